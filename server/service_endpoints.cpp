#include "server/service_endpoints.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/platform_utils_connection.h"
#include "platform/base/text.h"
#include "platform/connmgr/connmgr.h"
#include "platform/registry/registry.h"
#include "platform/registry/system_state.h"

namespace {

// The whole value, however long; "" when it is absent or not a string.
std::wstring ReadSetting(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kServiceSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    DWORD type = 0;
    DWORD size = 0;
    std::wstring value;
    // The first query asks only for the type and byte size; a value smaller than one wchar_t is
    // skipped.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(wchar_t)) {
        // One extra zero element keeps the text terminated even when the stored value lacks a
        // terminator; 10 bytes give 6 elements.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &size) == ERROR_SUCCESS) {
            value = buffer.data();
        }
    }
    RegCloseKey(key);
    return value;
}

// The local stand-in's address: scripts/run.sh names the port it started the stand-in on, so
// that a run on another port needs no settings written for it.
std::string StandinUrl(const char* path) {
    int port = 8443;
    if (const char* text = std::getenv("TQ_STANDIN_PORT"); text && *text) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The whole text must be a number from 1 to 65535; "80x" or "0" keeps 8443.
        if (*end == '\0' && value > 0 && value < 65536) {
            port = static_cast<int>(value);
        }
    }
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

std::string SettingOr(const wchar_t* name, const char* standinPath) {
    std::wstring value = ReadSetting(name);
    return value.empty() ? StandinUrl(standinPath) : platform::WideToUtf8(value);
}

}  // namespace

std::string AccountServiceUrl() {
    return SettingOr(L"AccountServiceUrl", "/services/service.aspx");
}

std::string DeliveryServiceUrl() {
    return SettingOr(L"DeliveryServiceUrl", "/EDS/EDSDeliverItem.aspx");
}

std::string SyncServiceUrl() {
    return SettingOr(L"SyncServiceUrl", "/sync/001/Default.aspx");
}

std::string VersionUrl() {
    return platform::WideToUtf8(ReadSetting(L"VersionUrl"));
}

bool IsSecureServiceUrl(const std::string& url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) {
        return false;
    }
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

bool ServiceEndpointsOnLoopback() {
    for (const std::string& url : {AccountServiceUrl(), DeliveryServiceUrl(), SyncServiceUrl()}) {
        // A single URL off the loopback host makes the answer false.
        if (!platform::IsLoopbackHost(platform::Utf8ToWide(url))) {
            return false;
        }
    }
    return true;
}

bool ConnectionStateSaysConnected() {
    return IsWifiConnected() || IsDesktopConnected() || IsCellularConnected();
}

void RegisterServiceEndpointRules() {
    static std::once_flag once;
    // call_once means that constructing several downloaders registers the callbacks only once.
    std::call_once(once, [] {
        platform::SetServiceEndpointsLoopbackCheck(&ServiceEndpointsOnLoopback);
        platform::SetNetworkAvailableCheck(&ConnectionStateSaysConnected);
    });
}
