#pragma once

// The client library's HTTP transport: one program-wide instance through which the account
// service, the delivery service and the synchronisation reach their endpoints. A request is a
// URL and an ordered map of fields (sent in the query string); the reply's body goes to a
// stream or, for a download, to a file; the HTTP status becomes a ResultCode.

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "store/result_code.h"

// Request fields, sent in byte-wise ascending order of their names.
using HttpFields = std::map<std::string, std::string>;

// Accepted by HttpClient::download for its callers' sake; the transport does not call it.
using HttpProgressCallback = int (*)(int event, int result, int extra, void* context);

struct DownloadResult {
    std::uint32_t contentLength = 0;  // the reply's Content-Length, 0 when absent
    std::uint32_t bytesWritten = 0;
    std::uint32_t rangeStart = 0;  // from the reply's Content-Range (range requests only)
    std::uint32_t rangeEnd = 0;
    std::string destination;      // path of the file without extension, set by the caller
    std::string filePath;         // the written file; the caller presets it to `destination`
    std::string dispositionName;  // the file name the reply's Content-Disposition offered
};

class HttpClient {
public:
    // "TQ ClientAPI CPP/<client library version> (Quillet;<platform>;<program version>;
    // <device id>)", at most 255 bytes.
    static constexpr const char* kClientLibraryVersion = "1.0.0.1151";
    static std::string FormatUserAgent(const std::string& platform,
                                       const std::string& programVersion,
                                       const std::string& deviceId);

    virtual ~HttpClient();

    // GET and POST with the fields in the query string ("url?query"; the '?' is there even
    // without fields; POST sends an empty body). `text` is accepted and ignored. The body is
    // written to `out` whatever the status.
    virtual ResultCode get(const std::string& url, const std::string& text,
                           const HttpFields& fields, std::ostream& out) = 0;
    virtual ResultCode postParams(const std::string& url, const std::string& text,
                                  const HttpFields& fields, std::ostream& out) = 0;
    // POST of `body` to the URL as it is.
    virtual ResultCode post(const std::string& url, const std::string& text,
                            const std::string& body, std::ostream& out) = 0;
    // GET into a file: the destination plus the extension of the reply's file name. A non-2xx
    // reply writes its body to `errors` and no file. `rangeLength` 0 asks for the whole body.
    virtual ResultCode download(const std::string& url, const HttpFields& fields,
                                HttpProgressCallback progress, void* context,
                                DownloadResult& result, std::ostream& errors,
                                std::uint32_t rangeStart, std::uint32_t rangeLength) = 0;
    virtual void clearSession() = 0;
    virtual std::string sessionUrl() = 0;
    virtual void setSessionUrl(const std::string& url) = 0;

    void setUserAgent(const std::string& userAgent);
    std::string userAgent();

    // Registers the program-wide instance when none is registered yet; a deleted client
    // unregisters itself.
    static void setInstance(HttpClient* client);
    static HttpClient* instance();

    // Every field as name=value in name order, joined with '&'; names and values are
    // percent-encoded as UTF-8, so plain values (letters, digits, "-._~!$'()*,/:@?") are sent
    // as they are and nothing in a value can end it or add a field.
    static std::string buildQuery(const HttpFields& fields);
    // 2xx 1000, 3xx 1014, 4xx 1015, 5xx and above 1016, no status or below 200 1017.
    static ResultCode mapStatus(std::uint32_t status);

private:
    std::mutex mutex_;
    std::string userAgent_;
};
