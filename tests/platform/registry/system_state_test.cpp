#include "platform/registry/system_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::NetworkInterface;

// A folder shaped like /sys/class/net.
class FakeSysClassNet {
public:
    void Add(const std::string& name, const std::string& operstate, const std::string& carrier,
             int type = 1, bool wireless = false) {
        const std::string dir = platform::JoinPath(folder_.path(), name);
        platform::CreateFolder(dir);
        platform::WriteFileAtomically(platform::JoinPath(dir, "operstate"), operstate + "\n");
        platform::WriteFileAtomically(platform::JoinPath(dir, "carrier"), carrier + "\n");
        platform::WriteFileAtomically(platform::JoinPath(dir, "type"), std::to_string(type) + "\n");
        platform::WriteFileAtomically(platform::JoinPath(dir, "flags"),
                                      type == 772 ? "0x9\n" : "0x1003\n");
        if (wireless) {
            platform::CreateFolder(platform::JoinPath(dir, "wireless"));
        }
    }
    const std::string& path() const { return folder_.path(); }

private:
    tqtest::TempFolder folder_;
};

TEST(SystemStateTest, ReadsTheKernelsViewOfEachInterface) {
    FakeSysClassNet net;
    net.Add("lo", "unknown", "1", 772);
    net.Add("eth0", "up", "1");
    net.Add("wlan0", "dormant", "0", 1, true);
    net.Add("eth1", "down", "");  // the kernel refuses to read a down interface's carrier
    const auto interfaces = platform::ReadNetworkInterfaces(net.path());
    ASSERT_EQ(interfaces.size(), 4u);
    EXPECT_EQ(interfaces[0].name, "eth0");
    EXPECT_TRUE(interfaces[0].up && interfaces[0].carrier && !interfaces[0].wireless);
    EXPECT_FALSE(interfaces[1].up || interfaces[1].carrier);
    EXPECT_TRUE(interfaces[2].loopback);
    EXPECT_TRUE(interfaces[3].wireless);
    EXPECT_FALSE(interfaces[3].up);
    EXPECT_TRUE(platform::ReadNetworkInterfaces(net.path() + "/missing").empty());
}

TEST(SystemStateTest, DerivesTheConnectionValues) {
    const NetworkInterface lo{"lo", true, false, true, true};
    const NetworkInterface wiredUp{"eth0", false, false, true, true};
    const NetworkInterface wiredNoCarrier{"eth1", false, false, true, false};
    const NetworkInterface wiredDown{"eth2", false, false, false, true};
    const NetworkInterface wifiUp{"wlan0", false, true, true, true};
    const NetworkInterface wifi2Up{"wlp2s0", false, true, true, false};
    const NetworkInterface wifiDown{"wlan1", false, true, false, false};
    struct Case {
        std::vector<NetworkInterface> interfaces;
        bool loopbackEndpoints;
        DWORD wifi;
        std::wstring descriptions;
        DWORD desktop;
    };
    const Case cases[] = {
        {{}, false, 0, L"", 0},
        {{lo}, false, 0, L"", 0},
        {{lo}, true, 0, L"", 1},
        {{wiredUp, wiredNoCarrier, wiredDown}, false, 0, L"", 1},
        {{wiredUp, wiredUp}, true, 0, L"", 3},
        {{wifiUp}, false, 0x10, L"wlan0", 0},
        {{wifiUp, wifi2Up, wifiDown, wiredUp}, false, 0x10, L"wlan0, wlp2s0", 1},
        {{wifiDown}, false, 0, L"", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto state =
            platform::DeriveConnectionState(cases[i].interfaces, cases[i].loopbackEndpoints);
        EXPECT_EQ(state.wifi, cases[i].wifi) << i;
        EXPECT_EQ(state.descriptions, cases[i].descriptions) << i;
        EXPECT_EQ(state.desktopCount, cases[i].desktop) << i;
        EXPECT_EQ(state.cellularConnected, 0u) << i;
    }
}

TEST(SystemStateTest, TellsLoopbackHosts) {
    struct Case {
        const wchar_t* text;
        bool loopback;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:8080/account", true},
        {L"https://localhost/sync", true},
        {L"https://LocalHost:443", true},
        {L"http://127.10.20.30", true},
        {L"http://[::1]:9000/x", true},
        {L"https://user:secret@127.0.0.1/x", true},
        {L"::1", true},
        {L"[::ffff:127.0.0.1]", true},
        {L"127.0.0.1", true},
        {L"https://example.com/", false},
        {L"http://128.0.0.1/", false},
        {L"http://localhost.example.com/", false},
        {L"http://127.0.0.1.example.com/", false},
        {L"http://[::2]/", false},
        {L"", false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(platform::IsLoopbackHost(item.text), item.loopback) << item.text;
    }
}

TEST(SystemStateTest, TheLoopbackCheckIsRegisteredByTheNetworkCode) {
    EXPECT_FALSE(platform::ServiceEndpointsAreLoopback());
    platform::SetServiceEndpointsLoopbackCheck([] { return true; });
    EXPECT_TRUE(platform::ServiceEndpointsAreLoopback());
    platform::SetServiceEndpointsLoopbackCheck(nullptr);
    EXPECT_FALSE(platform::ServiceEndpointsAreLoopback());
}

TEST(SystemStateTest, TheFileStoreAnswersSystemStateLive) {
    tqtest::TempFolder folder;
    FakeSysClassNet net;
    net.Add("wlan0", "up", "1", 1, true);
    const std::string netPath = net.path();
    platform::RegistryStore store([path = folder.file("registry.txt")] { return path; },
                                  [netPath] {
                                      return platform::DeriveConnectionState(
                                          platform::ReadNetworkInterfaces(netPath),
                                          platform::ServiceEndpointsAreLoopback());
                                  });
    platform::ScopedRegistryStore scope(store);
    // The check reads the registry, as the network code's will: no lock may be held.
    platform::SetServiceEndpointsLoopbackCheck([] {
        wchar_t url[260];
        RegistryGetString(HKEY_CURRENT_USER, L"Endpoints", L"Sync", url, 260);
        return platform::IsLoopbackHost(url);
    });
    ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"Endpoints", L"Sync", L"http://127.0.0.1/"),
              S_OK);

    DWORD number = 0;
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Hardware", L"Wifi", &number),
              S_OK);
    EXPECT_EQ(number, 0x10u);
    wchar_t text[260];
    EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, L"system\\state\\connections\\network",
                                L"descriptions", text, 260),
              S_OK);
    EXPECT_STREQ(text, L"wlan0");
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Desktop", L"Count",
                               &number),
              S_OK);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Phone",
                               L"Cellular System Connected", &number),
              S_OK);
    EXPECT_EQ(number, 0u);

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\State\\Connections", 0, 0, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\State\\Other", 0, 0, &key),
              ERROR_FILE_NOT_FOUND);
    // The live values are not the program's to change, and are never stored.
    EXPECT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Hardware", L"Wifi", 0),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    std::string file;
    ASSERT_TRUE(platform::ReadWholeFile(folder.file("registry.txt"), file));
    EXPECT_EQ(file.find("System\\State"), std::string::npos);

    platform::SetServiceEndpointsLoopbackCheck(nullptr);
}

}  // namespace
