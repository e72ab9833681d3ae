#pragma once

// HttpClient over the WinInet stand-in. Every call opens its own session, connection and
// request (so the instance holds no per-request state and any thread may call it) and closes
// them when it returns. Certificates and host names are always verified; redirects are not
// followed (a 3xx reply is the result).

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/event.h"
#include "platform/inet/inet.h"
#include "server/http_client.h"

class WinInetHttpClient : public HttpClient {
public:
    WinInetHttpClient();
    ~WinInetHttpClient() override;

    ResultCode get(const std::string& url, const std::string& text, const HttpFields& fields,
                   std::ostream& out) override;
    ResultCode postParams(const std::string& url, const std::string& text, const HttpFields& fields,
                          std::ostream& out) override;
    ResultCode post(const std::string& url, const std::string& text, const std::string& body,
                    std::ostream& out) override;
    ResultCode download(const std::string& url, const HttpFields& fields,
                        HttpProgressCallback progress, void* context, DownloadResult& result,
                        std::ostream& errors, std::uint32_t rangeStart,
                        std::uint32_t rangeLength) override;
    // Nothing to clear: the session cookies live in the process-wide jar.
    void clearSession() override {}
    std::string sessionUrl() override;
    void setSessionUrl(const std::string& url) override;

    // Transfers fail soon after `event` is signalled (a stopping worker sets it).
    void setAbortEvent(const platform::Event& event);

    // While one lives, transfers that the constructing thread starts answer to `event` in
    // place of the client's own, so one thread's work (a sign-in on the start-up thread) can be
    // cut without touching the others'. Scopes nest.
    class ThreadAbortScope {
    public:
        explicit ThreadAbortScope(const platform::Event& event);
        ~ThreadAbortScope();
        ThreadAbortScope(const ThreadAbortScope&) = delete;
        ThreadAbortScope& operator=(const ThreadAbortScope&) = delete;

    private:
        platform::Event previous_;
    };
    // Connect and receive time-outs in milliseconds; 0 keeps the transport's default.
    void setTimeouts(DWORD connectMs, DWORD receiveMs);

    // The handles of one request; closed together.
    struct OpenRequest {
        platform::InternetHandle session;
        platform::InternetHandle connection;
        platform::InternetHandle request;
        explicit operator bool() const { return request != nullptr; }
    };
    // Canonicalises and cracks the URL, then opens a GET or POST request for it.
    OpenRequest openRequest(const std::string& url, bool post);

    // Header readers of a sent request.
    // Content-Length; 0 when absent or not a number.
    static std::uint32_t contentLength(platform::HINTERNET request);
    // The file name of Content-Disposition ("" when there is none).
    static std::string contentDispositionName(platform::HINTERNET request);
    // "bytes first-last/total" of Content-Range; false (outputs unchanged) when absent.
    static bool contentRange(platform::HINTERNET request, std::uint32_t& first, std::uint32_t& last,
                             std::uint32_t& total);

private:
    // True, traced, when `url` is no HTTPS address: nothing may go to it.
    static bool refusedAsInsecure(const std::string& url);
    ResultCode exchange(const std::string& url, bool post, const std::string& body,
                        std::ostream& out);

    std::mutex mutex_;
    std::string sessionUrl_;
    platform::Event abortEvent_;
    DWORD connectTimeoutMs_ = 0;
    DWORD receiveTimeoutMs_ = 0;
};
