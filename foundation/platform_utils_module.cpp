#include "foundation/platform_utils_module.h"

#include <algorithm>

#include "platform/base/format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/version.h"

bool GetModuleRelativePath(wchar_t* buffer, DWORD size, const wchar_t* name) {
    if (!buffer || size == 0 || !name) {
        return false;
    }
    const std::wstring program = platform::Utf8ToWide(platform::ProgramFilePath());
    const size_t slash = program.rfind(L'/');
    if (slash == std::wstring::npos) {
        return false;
    }
    std::wstring path = program.substr(0, slash + 1) + name;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(slash), path.end(), L'\\', L'/');
    if (path.size() + 1 > size) {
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
