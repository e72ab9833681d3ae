#pragma once

// The synchronisation service as the tests and the benchmarks fake it, free of any test
// framework: the registered device, SyncML replies put together in the service's order, item
// payloads, and an HTTP client that answers each post from a script.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "server/http_client.h"

namespace synctest {

inline constexpr std::int64_t kLastAnchor = 1'690'000'000;
inline constexpr const char* kDeviceId = "DEV1";
inline constexpr const char* kEndpoint = "https://127.0.0.1:8443/sync/001/Default.aspx";

// Registers the device kDeviceId, last synchronised at kLastAnchor, in the open library.
ResultCode RegisterDevice();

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
    // The reply up to the end of its body so far: a reply too large to hold is written after
    // it piece by piece (Syncs from SyncStart to kSyncEnd), then kReplyEnd.
    std::string opening() const;
};

inline constexpr const char* kSyncEnd = "</Sync>";
inline constexpr const char* kReplyEnd = "<Final/></SyncBody></SyncML>";

// The start of a Sync of the store (URI); its item commands follow, then kSyncEnd.
std::string SyncStart(const std::string& storeUri);

// "<Add><CmdID>1</CmdID><Item><Source>..." with optional target and payload.
std::string ItemCommand(const std::string& command, const std::string& serverId,
                        const std::string& localId, const std::string& payload);
std::string LockerItemPayload(const std::string& ean, const std::string& deliveryId,
                              const std::string& title);
std::string StatePayload(const std::string& ean, const std::string& deliveryId,
                         const std::string& offset, std::int64_t lastUpdated);

// A reply's text, or what writes it into the stream as it arrives from the network (a reply
// too large to hold twice).
using ReplyBody = std::variant<std::string, std::function<void(std::ostream&)>>;
using Replies = std::vector<std::pair<ResultCode, ReplyBody>>;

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

    Replies replies;
    std::vector<std::string> sent;
    std::vector<std::string> urls;
    // Runs while the message is "on the network" (no transaction may be open then).
    std::function<void()> duringPost;
};

}  // namespace synctest
