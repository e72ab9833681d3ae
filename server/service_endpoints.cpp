#include "server/service_endpoints.h"

#include <cstdlib>
#include <mutex>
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
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(wchar_t)) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &size) == ERROR_SUCCESS) {
            value = buffer.data();
        }
    }
    RegCloseKey(key);
    return value;
}

// The stand-in's port: scripts/run.sh may start it on another port than the default one (when
// 8443 is taken), and says which in TQ_STANDIN_PORT; anything but a port number is ignored.
std::string StandinOrigin() {
    int port = 8443;
    if (const char* text = std::getenv("TQ_STANDIN_PORT")) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0 && value <= 65535) {
            port = static_cast<int>(value);
        }
    }
    return "https://127.0.0.1:" + std::to_string(port);
}

std::string SettingOr(const wchar_t* name, const char* fallbackPath) {
    std::wstring value = ReadSetting(name);
    return value.empty() ? StandinOrigin() + fallbackPath : platform::WideToUtf8(value);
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

bool ServiceEndpointsOnLoopback() {
    for (const std::string& url : {AccountServiceUrl(), DeliveryServiceUrl(), SyncServiceUrl()}) {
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
    std::call_once(once, [] {
        platform::SetServiceEndpointsLoopbackCheck(&ServiceEndpointsOnLoopback);
        platform::SetNetworkAvailableCheck(&ConnectionStateSaysConnected);
    });
}
