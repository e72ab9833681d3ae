/*
 * Builds the connection state published under HKLM System\State from the kernel's per-interface
 * files. ReadNetworkInterfaces reads each folder of the net class directory into a
 * NetworkInterface. DeriveConnectionState folds those into the Wifi bit, the wireless names and a
 * desktop count, and ConnectionStateValues turns the result into four registry values with their
 * key paths. The desktop count also depends on the registered endpoint check, which sits in a
 * global guarded by a mutex; ServiceEndpointsAreLoopback copies it out under the lock and runs it
 * outside. IsLoopbackHost judges one URL or host, for use by such a check.
 */
#include "platform/registry/system_state.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace platform {
namespace {

// Compared with the number in an interface's type file; a match marks the interface loopback.
constexpr int kArphrdLoopback = 772;
// Bit of the hexadecimal flags file that also marks an interface loopback, so either test alone is
// enough.
constexpr unsigned kIffLoopback = 0x8;
// The phone's readers take the descriptions into 260 characters with the terminator.
constexpr size_t kMaxDescriptionsLength = 259;

// Guards only g_endpointsLoopbackCheck, and is never held while the check itself runs.
std::mutex g_checkMutex;
std::function<bool()> g_endpointsLoopbackCheck;

// A missing or unreadable file reads as an empty string, which matches neither "up" nor "1" and
// parses as zero type and flags.
std::string ReadFirstLine(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        return "";
    }
    // Sysfs values end in a newline; cutting at the first line break leaves just the value.
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool ParseIpv4Loopback(const std::string& host) {
    in_addr address;
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

std::vector<NetworkInterface> ReadNetworkInterfaces(const std::string& sysClassNet) {
    std::vector<NetworkInterface> interfaces;
    std::error_code error;
    // A missing or unreadable folder sets `error` and the loop runs zero times, giving an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(sysClassNet, error)) {
        const std::string folder = entry.path().string();
        NetworkInterface item;
        item.name = entry.path().filename().string();
        // Flags are written in hexadecimal such as 0x1003; base 16 also accepts the 0x prefix.
        const unsigned long flags =
            std::strtoul(ReadFirstLine(JoinPath(folder, "flags")).c_str(), nullptr, 16);
        item.loopback =
            std::atoi(ReadFirstLine(JoinPath(folder, "type")).c_str()) == kArphrdLoopback ||
            (flags & kIffLoopback) != 0;
        // Either subfolder marks the interface wireless.
        item.wireless =
            IsFolder(JoinPath(folder, "wireless")) || IsFolder(JoinPath(folder, "phy80211"));
        item.up = ReadFirstLine(JoinPath(folder, "operstate")) == "up";
        item.carrier = ReadFirstLine(JoinPath(folder, "carrier")) == "1";
        interfaces.push_back(std::move(item));
    }
    // Directory order is unspecified; sorting by name fixes the order of the description list.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetworkInterface& a, const NetworkInterface& b) { return a.name < b.name; });
    return interfaces;
}

ConnectionState DeriveConnectionState(const std::vector<NetworkInterface>& interfaces,
                                      bool serviceEndpointsAreLoopback) {
    ConnectionState state;
    for (const NetworkInterface& item : interfaces) {
        // Loopback and down interfaces count for nothing, whatever their other flags.
        if (item.loopback || !item.up) {
            continue;
        }
        if (item.wireless) {
            state.wifi = 0x10;
            if (!state.descriptions.empty()) {
                state.descriptions += L", ";
            }
            state.descriptions += Utf8ToWide(item.name);
        } else if (item.carrier) {
            ++state.desktopCount;
        }
    }
    // The cut is in wide characters and can fall inside a name: a 300-character list keeps its
    // first 259.
    if (state.descriptions.size() > kMaxDescriptionsLength) {
        state.descriptions.resize(kMaxDescriptionsLength);
    }
    // Loopback endpoints add exactly one, however many interfaces are up.
    if (serviceEndpointsAreLoopback) {
        ++state.desktopCount;
    }
    return state;
}

std::vector<std::pair<std::wstring, RegistryValue>> ConnectionStateValues(
    const ConnectionState& state) {
    // Ends with '\', so each key below is appended directly.
    const std::wstring base = std::wstring(kLocalMachineRootName) + L"\\System\\State\\";
    return {
        {base + L"Hardware", MakeDwordValue(L"Wifi", state.wifi)},
        {base + L"Connections\\Network", MakeStringValue(L"Descriptions", state.descriptions)},
        {base + L"Connections\\Desktop", MakeDwordValue(L"Count", state.desktopCount)},
        {base + L"Phone", MakeDwordValue(L"Cellular System Connected", state.cellularConnected)},
    };
}

// After the folded prefix the path must end or continue with '\', so "...\System\State\Phone"
// matches but "...\System\StateX" does not.
bool IsSystemStatePath(std::wstring_view fullKeyPath) {
    const std::wstring folded = FoldName(fullKeyPath);
    const std::wstring prefix = FoldName(kLocalMachineRootName) + L"\\system\\state";
    return folded.compare(0, prefix.size(), prefix) == 0 &&
           (folded.size() == prefix.size() || folded[prefix.size()] == L'\\');
}

void SetServiceEndpointsLoopbackCheck(std::function<bool()> check) {
    std::lock_guard<std::mutex> guard(g_checkMutex);
    g_endpointsLoopbackCheck = std::move(check);
}

// The check is copied under the lock and called after it is released, so the check can call back
// into this file without blocking on g_checkMutex. With none registered the empty function makes
// the result false.
bool ServiceEndpointsAreLoopback() {
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> guard(g_checkMutex);
        check = g_endpointsLoopbackCheck;
    }
    return check && check();
}

bool IsLoopbackHost(std::wstring_view urlOrHost) {
    std::string text = WideToUtf8(urlOrHost);
    // scheme://[user@]host[:port][/path]
    if (const size_t scheme = text.find("://"); scheme != std::string::npos) {
        text.erase(0, scheme + 3);
    }
    text = text.substr(0, text.find_first_of("/?#"));
    if (const size_t at = text.rfind('@'); at != std::string::npos) {
        text.erase(0, at + 1);
    }
    std::string host;
    // A bracketed IPv6 host such as "[::1]:80" yields "::1"; an unclosed bracket is not a loopback
    // host.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = text.substr(1, close - 1);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        host = text.substr(0, text.find(':'));  // host:port
    } else {
        host = text;  // a name, an IPv4 address, or a bare IPv6 address
    }
    // ASCII-only lower-casing, which covers "LOCALHOST" and the hex digits of IPv6 text.
    std::string lower;
    for (char c : host) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The trailing-dot form is the fully qualified name.
    if (lower == "localhost" || lower == "localhost.") {
        return true;
    }
    if (ParseIpv4Loopback(lower)) {
        return true;
    }
    in6_addr address6;
    if (inet_pton(AF_INET6, lower.c_str(), &address6) != 1) {
        return false;
    }
    if (std::memcmp(&address6, &in6addr_loopback, sizeof address6) == 0) {
        return true;
    }
    // IPv4-mapped IPv6: ten zero bytes and two 0xFF bytes, then the IPv4 address, whose first byte
    // must be 127.
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address6.s6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0 &&
           address6.s6_addr[12] == 127;
}

// Reads the kernel's interfaces under the default path on every call; nothing is cached.
ConnectionState ReadLiveConnectionState() {
    return DeriveConnectionState(ReadNetworkInterfaces(), ServiceEndpointsAreLoopback());
}

}  // namespace platform
