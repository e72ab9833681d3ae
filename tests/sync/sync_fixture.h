#pragma once

// A library file with a registered device, a hand-driven clock and an in-memory registry, plus
// helpers that the synchronisation tests share: books with states, local position saves,
// SyncML replies and a scripted HTTP client.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/registry/registry_store.h"
#include "server/http_client.h"
#include "tests/store/store_fixture.h"

namespace synctest {

inline constexpr std::int64_t kStartSeconds = 1'700'000'000;
inline constexpr std::int64_t kLastAnchor = 1'690'000'000;
inline constexpr const char* kDeviceId = "DEV1";
inline constexpr const char* kEndpoint = "https://127.0.0.1:8443/sync/001/Default.aspx";

// The parts of a reply, put together in the service's order.
struct ReplyBuilder {
    int headerStatus = 200;
    std::vector<std::string> body;  // Status and Sync elements in order

    ReplyBuilder& alerts(int code);  // one Alert status per store
    ReplyBuilder& status(const std::string& cmd, const std::string& targetRef,
                         const std::string& sourceRef, int code);
    // A Sync of the store (URI) with the given item commands.
    ReplyBuilder& sync(const std::string& storeUri, const std::vector<std::string>& commands);
    std::string text() const;
};

// "<Add><CmdID>1</CmdID><Item><Source>..." with optional target and payload.
std::string ItemCommand(const std::string& command, const std::string& serverId,
                        const std::string& localId, const std::string& payload);
std::string LockerItemPayload(const std::string& ean, const std::string& deliveryId,
                              const std::string& title);
std::string StatePayload(const std::string& ean, const std::string& deliveryId,
                         const std::string& offset, std::int64_t lastUpdated);

// Answers every post from a list of replies (the last one repeats) and keeps the messages.
class ScriptedHttpClient : public HttpClient {
public:
    ScriptedHttpClient();
    ~ScriptedHttpClient() override;

    ResultCode get(const std::string&, const std::string&, const HttpFields&,
                   std::ostream&) override {
        return RC_NETWORK_ERROR;
    }
    ResultCode postParams(const std::string&, const std::string&, const HttpFields&,
                          std::ostream&) override {
        return RC_NETWORK_ERROR;
    }
    ResultCode post(const std::string& url, const std::string& text, const std::string& body,
                    std::ostream& out) override;
    ResultCode download(const std::string&, const HttpFields&, HttpProgressCallback, void*,
                        DownloadResult&, std::ostream&, std::uint32_t, std::uint32_t) override {
        return RC_NETWORK_ERROR;
    }
    void clearSession() override {}
    std::string sessionUrl() override { return ""; }
    void setSessionUrl(const std::string&) override {}

    std::vector<std::pair<ResultCode, std::string>> replies;
    std::vector<std::string> sent;
    std::vector<std::string> urls;
    // Runs while the message is "on the network" (no transaction may be open then).
    std::function<void()> duringPost;
};

class SyncTest : public storetest::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A product with its locker item and a state of locker status 1; the state's row id.
    std::int64_t addBook(const std::string& ean, const std::string& deliveryId,
                         const std::string& position = "", bool sideloaded = false);
    // Saves a reading position as the reader does (state update plus journal row).
    ResultCode savePosition(const std::string& ean, const std::string& position);
    std::string positionOf(const std::string& ean);
    void advanceSeconds(int seconds) { clock_.Advance(seconds * 1000LL); }

    platform::ScopedMemoryRegistry registry_;
    platform::ManualClock clock_{kStartSeconds * 1000};
    platform::ScopedClock scopedClock_{clock_};
};

// libxml2 reads the text as a whole document without error.
bool IsWellFormed(const std::string& xml);

}  // namespace synctest
