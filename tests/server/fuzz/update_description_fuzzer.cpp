// libFuzzer target: the update description ("ver.txt") a version server sends, and the version
// texts it holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"
#include "server/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::wstring base = L"https://updates.example.com/tq/";
    std::wstring updateUrl;
    if (EvaluateUpdateDescription(body, base + L"ver.txt", L"1.0.0.27", updateUrl) == 1) {
        // The release named must be a file beside the description, nothing elsewhere.
        const std::wstring name = updateUrl.substr(base.size());
        if (updateUrl.compare(0, base.size(), base) != 0 || name.empty() ||
            name.find_first_of(L"/\\?#") != std::wstring::npos || name.find(L"..") == 0) {
            abort();
        }
    }
    const std::wstring wide = platform::Utf8ToWide(body);
    const std::wstring version = ReleaseVersion(wide);
    CompareVersions(version, L"1.0.0.27");
    CompareVersions(wide, wide);
    return 0;
}
