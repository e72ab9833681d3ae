/*
 * Checks how the service addresses are chosen: loopback defaults whose port follows
 * TQ_STANDIN_PORT, replaced by non-empty values under kServiceSettingsKey in the user's hive, and
 * how the loopback and connection-state checks read the registry. Each test runs on the fixture's
 * ScopedMemoryRegistry, so settings written by one test never reach the next. The connection-state
 * test opens a further memory registry for each of its cases.
 */
#include "server/service_endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/system_state.h"

namespace {

class ServiceEndpointsTest : public ::testing::Test {
protected:
    // Writes a string setting where the endpoint functions read it; a failed ASSERT_EQ here ends
    // only this helper, not the calling test.
    static void Set(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, kServiceSettingsKey, name, value), S_OK);
    }
    // The in-memory registry lives as long as the test, so every test starts with no service
    // settings.
    platform::ScopedMemoryRegistry registry_;
};

TEST_F(ServiceEndpointsTest, DefaultsPointAtTheLocalStandin) {
    EXPECT_EQ(AccountServiceUrl(), "https://127.0.0.1:8443/services/service.aspx");
    EXPECT_EQ(DeliveryServiceUrl(), "https://127.0.0.1:8443/EDS/EDSDeliverItem.aspx");
    EXPECT_EQ(SyncServiceUrl(), "https://127.0.0.1:8443/sync/001/Default.aspx");
    // With no VersionUrl setting the result is empty, not a loopback default like the three
    // service addresses.
    EXPECT_EQ(VersionUrl(), "");
    EXPECT_TRUE(ServiceEndpointsOnLoopback());
}

TEST_F(ServiceEndpointsTest, RegistryValuesReplaceTheDefaults) {
    // The 600 extra characters show a long value is read whole rather than cut at some fixed
    // buffer size; only the lengths are compared.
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

TEST_F(ServiceEndpointsTest, DefaultsFollowTheStandinPortOfTheRunCommand) {
    // Of these rows only the all-digit 18457 replaces 8443; an empty value, one with a letter,
    // 70000 past the port range and 0 all fall back to 8443.
    struct Case {
        const char* port;
        const char* account;
    } cases[] = {
        {"18457", "https://127.0.0.1:18457/services/service.aspx"},
        {"", "https://127.0.0.1:8443/services/service.aspx"},
        {"84x3", "https://127.0.0.1:8443/services/service.aspx"},
        {"70000", "https://127.0.0.1:8443/services/service.aspx"},
        {"0", "https://127.0.0.1:8443/services/service.aspx"},
    };
    for (const auto& c : cases) {
        // The last argument 1 overwrites the variable, and each call reads the port again, so
        // every case sees its own value.
        setenv("TQ_STANDIN_PORT", c.port, 1);
        EXPECT_EQ(AccountServiceUrl(), c.account) << c.port;
    }
    setenv("TQ_STANDIN_PORT", "18457", 1);
    EXPECT_EQ(SyncServiceUrl(), "https://127.0.0.1:18457/sync/001/Default.aspx");
    Set(L"SyncServiceUrl", L"https://sync.example.com/sync/001/Default.aspx");
    EXPECT_EQ(SyncServiceUrl(), "https://sync.example.com/sync/001/Default.aspx")
        << "a configured address outranks the stand-in's";
    // Unset so later tests in this program see the 8443 defaults again.
    unsetenv("TQ_STANDIN_PORT");
}

TEST_F(ServiceEndpointsTest, TheRegistryConnectionStateCountsLoopbackEndpoints) {
    // Registers the endpoint rules that platform::ServiceEndpointsAreLoopback consults; both
    // checks below follow it.
    RegisterServiceEndpointRules();
    EXPECT_TRUE(platform::ServiceEndpointsAreLoopback());
    Set(L"SyncServiceUrl", L"https://sync.example.com/sync/001/Default.aspx");
    EXPECT_FALSE(platform::ServiceEndpointsAreLoopback());
}

TEST_F(ServiceEndpointsTest, ConnectedFollowsThePublishedConnectionState) {
    // The rows show Wi-Fi counts only when its value is 0x10 and Descriptions is not empty; a
    // desktop count of 1 or a connected cellular system counts on its own.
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
        // A fresh memory registry per case, so values written for one row are gone for the next.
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
