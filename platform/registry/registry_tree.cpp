/*
 * Builds and edits the in-memory registry: values made from texts and numbers, key paths checked
 * and joined, and a tree of keys indexed by folded path. Every lookup folds path and name with
 * FoldName, so spellings that differ only in case meet. Each key and value keeps the spelling it
 * was first stored with. The two roots always count as existing, and a root gets an entry only
 * when a value is set directly under it.
 */
#include "platform/registry/registry_tree.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

namespace platform {
namespace {

// The comparison uses folded forms, so either root's name in any case counts as a root.
bool IsRootName(std::wstring_view folded) {
    return folded == FoldName(kCurrentUserRootName) || folded == FoldName(kLocalMachineRootName);
}

}  // namespace

// The data is the text followed by one zero wchar_t, which resize supplies. Example: for "ab" it
// holds three characters' worth of bytes.
RegistryValue MakeStringValue(std::wstring name, std::wstring_view text) {
    RegistryValue value{std::move(name), 1 /* REG_SZ */, {}};
    value.data.resize((text.size() + 1) * sizeof(wchar_t));
    if (!text.empty()) {  // an empty view may hold no pointer at all
        std::memcpy(value.data.data(), text.data(), text.size() * sizeof(wchar_t));
    }
    return value;
}

RegistryValue MakeDwordValue(std::wstring name, DWORD number) {
    RegistryValue value{std::move(name), 4 /* REG_DWORD */, std::vector<BYTE>(sizeof number)};
    std::memcpy(value.data.data(), &number, sizeof number);
    return value;
}

// Bytes past the last whole wchar_t are dropped. The text ends at the first zero character, so the
// terminator MakeStringValue adds does not appear in the result.
std::wstring StringValueText(const std::vector<BYTE>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) {  // an empty value ("hex(1):") has no bytes to copy, nor a pointer
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    }
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) {
        text.resize(end);
    }
    return text;
}

// Each character maps to exactly one character, so a folded string has the same length as its
// input. CreateKey relies on this when it cuts folded prefixes at the input's separators.
std::wstring FoldName(std::wstring_view name) {
    // Folding follows Unicode (the "C" locale folds ASCII only) and no user locale (a Turkish
    // one folds 'I' elsewhere), so names meet the same way on every machine and every run.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        } else if (static_cast<std::uint32_t>(c) >= 0x80 && unicode) {
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), unicode));
        }
    }
    return folded;
}

// A part holds 1 to 255 characters. Backslash is refused because it separates parts, and controls
// and surrogates are refused as well.
bool IsValidKeyPart(std::wstring_view part) {
    if (part.empty() || part.size() > 255) {
        return false;
    }
    for (wchar_t c : part) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u < 0x20 || u == 0x7F || c == L'\\' || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            return false;
        }
    }
    return true;
}

std::optional<std::wstring> JoinKeyPath(std::wstring_view base, std::wstring_view subKey) {
    std::wstring path(base);
    size_t start = 0;
    while (start <= subKey.size()) {
        size_t end = subKey.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = subKey.size();
        }
        const std::wstring_view part = subKey.substr(start, end - start);
        if (!part.empty()) {
            if (!IsValidKeyPart(part)) {
                return std::nullopt;
            }
            if (!path.empty()) {
                path += L'\\';
            }
            path += part;
        }
        start = end + 1;
    }
    return path;
}

bool RegistryTree::HasKey(std::wstring_view path) const {
    const std::wstring folded = FoldName(path);
    return IsRootName(folded) || keys_.count(folded) > 0;
}

// Returns false for a root or an existing key. The first part is taken as the root and gets no
// entry. Each later prefix is looked up, and an existing one lends its stored spelling. Example:
// with HKEY_CURRENT_USER\Software stored, creating hkey_current_user\SOFTWARE\X adds
// HKEY_CURRENT_USER\Software\X.
bool RegistryTree::CreateKey(std::wstring_view path) {
    const std::wstring folded = FoldName(path);
    if (IsRootName(folded) || keys_.count(folded) > 0) {
        return false;
    }
    // Every missing parent is created too, keeping the spelling of those that exist.
    std::wstring written;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        const std::wstring prefixFolded = folded.substr(0, end);
        const std::wstring_view part = path.substr(start, end - start);
        if (written.empty()) {
            written = part;  // the root
        } else {
            auto found = keys_.find(prefixFolded);
            if (found == keys_.end()) {
                found = keys_
                            .emplace(prefixFolded,
                                     RegistryKey{written + L'\\' + std::wstring(part), {}})
                            .first;
            }
            written = found->second.path;
        }
        start = end + 1;
    }
    return true;
}

const RegistryValue* RegistryTree::FindValue(std::wstring_view path, std::wstring_view name) const {
    const auto key = keys_.find(FoldName(path));
    if (key == keys_.end()) {
        return nullptr;
    }
    const auto value = key->second.values.find(FoldName(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

void RegistryTree::SetValue(std::wstring_view path, RegistryValue value) {
    // For a root path CreateKey returns false and makes no entry, which is why the lookup below
    // can miss.
    CreateKey(path);
    const std::wstring foldedPath = FoldName(path);
    auto key = keys_.find(foldedPath);
    if (key == keys_.end()) {
        // A value directly under a root: the root gets an entry of its own.
        key = keys_.emplace(foldedPath, RegistryKey{std::wstring(path), {}}).first;
    }
    auto& values = key->second.values;
    const std::wstring folded = FoldName(value.name);
    const auto existing = values.find(folded);
    if (existing != values.end()) {
        // The name keeps the spelling it was first written with.
        value.name = existing->second.name;
        existing->second = std::move(value);
    } else {
        values.emplace(folded, std::move(value));
    }
}

// The key stays even after its last value is deleted. The result is false when the key or the name
// is missing.
bool RegistryTree::DeleteValue(std::wstring_view path, std::wstring_view name) {
    const auto key = keys_.find(FoldName(path));
    return key != keys_.end() && key->second.values.erase(FoldName(name)) > 0;
}

}  // namespace platform
