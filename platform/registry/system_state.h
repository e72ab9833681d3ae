#pragma once

// The connection state that the phone publishes under HKLM System\State, derived live from
// the machine's network interfaces:
//   System\State\Hardware "Wifi": bit 0x10 while a wireless interface is up;
//   System\State\Connections\Network "Descriptions": the names of those interfaces;
//   System\State\Connections\Desktop "Count": wired interfaces that are up with a carrier,
//     plus one when the configured service endpoints are loopback addresses (the local
//     stand-in is then reachable, as through the phone's desktop pass-through);
//   System\State\Phone "Cellular System Connected": always 0 (no cellular modem is used).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/registry/registry_tree.h"

namespace platform {

struct NetworkInterface {
    std::string name;
    bool loopback = false;
    bool wireless = false;
    bool up = false;       // operational state "up"
    bool carrier = false;  // a link is detected
};

// The interfaces listed under `sysClassNet` (the kernel's /sys/class/net, or a copy of its
// shape in tests).
std::vector<NetworkInterface> ReadNetworkInterfaces(
    const std::string& sysClassNet = "/sys/class/net");

struct ConnectionState {
    DWORD wifi = 0;  // 0x10 when a wireless interface is up
    std::wstring descriptions;
    DWORD desktopCount = 0;
    DWORD cellularConnected = 0;
};

ConnectionState DeriveConnectionState(const std::vector<NetworkInterface>& interfaces,
                                      bool serviceEndpointsAreLoopback);

// The four values above under their keys (full paths, HKEY_LOCAL_MACHINE first).
std::vector<std::pair<std::wstring, RegistryValue>> ConnectionStateValues(
    const ConnectionState& state);
// True for HKLM System\State and every key below it, which the live state answers.
bool IsSystemStatePath(std::wstring_view fullKeyPath);

// The service endpoints are configured in the registry by the network code, which registers
// here how to tell whether all of them are loopback addresses. Without a registered check they
// count as not loopback. The check is called without any registry lock held, so it may read
// the registry.
void SetServiceEndpointsLoopbackCheck(std::function<bool()> check);
bool ServiceEndpointsAreLoopback();

// True when the host of a URL ("https://127.0.0.1:8443/x") or a bare host name or address is
// a loopback address: "localhost", 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
bool IsLoopbackHost(std::wstring_view urlOrHost);

// The live state: the kernel's interfaces and the registered endpoint check.
ConnectionState ReadLiveConnectionState();

}  // namespace platform
