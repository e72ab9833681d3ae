/*
 * Builds paths beside the program file and formats the product version. The wide-buffer form
 * converts to UTF-8, reuses the narrow builder and converts the result back.
 */
#include "foundation/platform_utils_module.h"

#include <algorithm>

#include "platform/base/format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/version.h"

std::string ModuleRelativePath(std::string_view name) {
    const std::string program = platform::ProgramFilePath();
    const size_t slash = program.rfind('/');
    if (name.empty() || slash == std::string::npos) {
        return "";
    }
    std::string path = program.substr(0, slash + 1);
    path += name;
    // Only the part from the folder's last slash on is rewritten, so backslashes in `name` become
    // '/' and the program folder stays as read. Example: "/d/prog" with "Books\a.css" gives
    // "/d/Books/a.css".
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(slash), path.end(), '\\', '/');
    return platform::FitsPathLimit(path) ? path : std::string();
}

std::string BooksFolderPath() {
    return ModuleRelativePath("Books");
}

bool GetModuleRelativePath(wchar_t* buffer, DWORD size, const wchar_t* name) {
    if (!buffer || size == 0 || !name) {
        return false;
    }
    const std::string narrow = ModuleRelativePath(platform::WideToUtf8(name));
    const std::wstring path = platform::Utf8ToWide(narrow);
    // The buffer needs room for the terminator: a size of 10 holds at most nine characters.
    if (narrow.empty() || path.size() + 1 > size) {
        return false;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = L'\0';
    return true;
}

std::wstring GetProductVersionString() {
    const auto block = platform::ReadVersionBlock();
    if (!block) {
        return L"";
    }
    const auto& v = block->productVersion;
    return platform::FormatWide(L"%d.%d.%d.%d", static_cast<int>(v[0]), static_cast<int>(v[1]),
                                static_cast<int>(v[2]), static_cast<int>(v[3]));
}
