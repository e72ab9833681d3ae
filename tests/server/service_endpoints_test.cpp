#include "server/service_endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/system_state.h"

namespace {

class ServiceEndpointsTest : public ::testing::Test {
protected:
    static void Set(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, kServiceSettingsKey, name, value), S_OK);
    }
    platform::ScopedMemoryRegistry registry_;
};

TEST_F(ServiceEndpointsTest, DefaultsPointAtTheLocalStandin) {
    EXPECT_EQ(AccountServiceUrl(), "https://127.0.0.1:8443/services/service.aspx");
    EXPECT_EQ(DeliveryServiceUrl(), "https://127.0.0.1:8443/EDS/EDSDeliverItem.aspx");
    EXPECT_EQ(SyncServiceUrl(), "https://127.0.0.1:8443/sync/001/Default.aspx");
    EXPECT_EQ(VersionUrl(), "");
    EXPECT_TRUE(ServiceEndpointsOnLoopback());
}

TEST_F(ServiceEndpointsTest, TheStandinPortOfTheRunCommandMovesTheDefaults) {
    // Only a whole port number counts; anything else leaves the usual port.
    const std::pair<const char*, const char*> cases[] = {
        {"9443", "https://127.0.0.1:9443/sync/001/Default.aspx"},
        {"", "https://127.0.0.1:8443/sync/001/Default.aspx"},
        {"94x3", "https://127.0.0.1:8443/sync/001/Default.aspx"},
        {"70000", "https://127.0.0.1:8443/sync/001/Default.aspx"},
        {"0", "https://127.0.0.1:8443/sync/001/Default.aspx"},
    };
    for (const auto& [port, url] : cases) {
        ::setenv("TQ_STANDIN_PORT", port, 1);
        EXPECT_EQ(SyncServiceUrl(), url) << port;
    }
    ::setenv("TQ_STANDIN_PORT", "9443", 1);
    Set(L"SyncServiceUrl", L"https://sync.example.com/sync/001/Default.aspx");
    EXPECT_EQ(SyncServiceUrl(), "https://sync.example.com/sync/001/Default.aspx");
    ::unsetenv("TQ_STANDIN_PORT");
}

TEST_F(ServiceEndpointsTest, RegistryValuesReplaceTheDefaults) {
    std::wstring longUrl =
        L"https://books.example.com/services/service.aspx?" + std::wstring(600, L'x');
    Set(L"AccountServiceUrl", longUrl.c_str());
    Set(L"DeliveryServiceUrl", L"");  // empty: the default stands
    Set(L"VersionUrl", L"https://books.example.com/release/ver.txt");
    EXPECT_EQ(AccountServiceUrl().size(), longUrl.size());
    EXPECT_EQ(DeliveryServiceUrl(), "https://127.0.0.1:8443/EDS/EDSDeliverItem.aspx");
    EXPECT_EQ(VersionUrl(), "https://books.example.com/release/ver.txt");
    EXPECT_FALSE(ServiceEndpointsOnLoopback()) << "one service away from loopback is enough";
}

TEST_F(ServiceEndpointsTest, TheRegistryConnectionStateCountsLoopbackEndpoints) {
    RegisterServiceEndpointRules();
    EXPECT_TRUE(platform::ServiceEndpointsAreLoopback());
    Set(L"SyncServiceUrl", L"https://sync.example.com/sync/001/Default.aspx");
    EXPECT_FALSE(platform::ServiceEndpointsAreLoopback());
}

TEST_F(ServiceEndpointsTest, ConnectedFollowsThePublishedConnectionState) {
    struct Case {
        DWORD wifi;
        const wchar_t* descriptions;
        DWORD desktop;
        DWORD cellular;
        bool connected;
    } cases[] = {
        {0, L"", 0, 0, false},         {0x10, L"wlan0", 0, 0, true}, {0x10, L"", 0, 0, false},
        {0x00, L"wlan0", 0, 0, false}, {0, L"", 1, 0, true},         {0, L"", 0, 1, true},
    };
    for (const auto& c : cases) {
        platform::ScopedMemoryRegistry fresh;
        RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Hardware", L"Wifi", c.wifi);
        RegistrySetString(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Network",
                          L"Descriptions", c.descriptions);
        RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Desktop", L"Count",
                         c.desktop);
        RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Cellular System Connected",
                         c.cellular);
        EXPECT_EQ(ConnectionStateSaysConnected(), c.connected)
            << c.wifi << " " << c.desktop << " " << c.cellular;
    }
}

}  // namespace
