/*
 * Holds the shared pieces of the transport: the registered instance, the user agent, query
 * encoding and status mapping. The instance pointer is atomic and changed only by
 * compare-and-exchange, so registration takes the first client and unregistration clears only the
 * client being deleted.
 */
#include "server/http_client.h"

#include <atomic>

#include "platform/base/format.h"

namespace {

std::atomic<HttpClient*> g_instance{nullptr};

bool SentAsItIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$'()*,/:@?").find(static_cast<char>(c)) != std::string_view::npos;
}

// Each byte outside the plain set becomes %XX in upper-case hex, so a space becomes %20, '&'
// becomes %26 and '=' becomes %3D; a multi-byte UTF-8 character is encoded byte by byte.
void AppendEncoded(std::string& query, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (SentAsItIs(c)) {
            query += static_cast<char>(c);
        } else {
            query += '%';
            query += kHex[c >> 4];
            query += kHex[c & 15];
        }
    }
}

}  // namespace

std::string HttpClient::FormatUserAgent(const std::string& platform,
                                        const std::string& programVersion,
                                        const std::string& deviceId) {
    std::string agent =
        platform::FormatNarrow("TQ ClientAPI CPP/%s (Quillet;%s;%s;%s)", kClientLibraryVersion,
                               platform.c_str(), programVersion.c_str(), deviceId.c_str());
    // The cut is by bytes, so a long device id can lose its tail or the closing parenthesis.
    if (agent.size() > 255) {
        agent.resize(255);
    }
    return agent;
}

HttpClient::~HttpClient() {
    HttpClient* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

void HttpClient::setUserAgent(const std::string& userAgent) {
    std::lock_guard<std::mutex> lock(mutex_);
    userAgent_ = userAgent;
}

std::string HttpClient::userAgent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userAgent_;
}

void HttpClient::setInstance(HttpClient* client) {
    HttpClient* none = nullptr;
    g_instance.compare_exchange_strong(none, client);
}

HttpClient* HttpClient::instance() {
    return g_instance.load();
}

// Example: {"b": "x y", "a": "1"} gives "a=1&b=x%20y", with the map supplying the name order.
std::string HttpClient::buildQuery(const HttpFields& fields) {
    std::string query;
    for (const auto& [name, value] : fields) {
        if (!query.empty()) {
            query += '&';
        }
        AppendEncoded(query, name);
        query += '=';
        AppendEncoded(query, value);
    }
    return query;
}

// Example: 404 gives RC_HTTP_CLIENT_ERROR, and 0 gives RC_NETWORK_ERROR.
ResultCode HttpClient::mapStatus(std::uint32_t status) {
    if (status < 200) {
        return RC_NETWORK_ERROR;
    }
    if (status < 300) {
        return RC_OK;
    }
    if (status < 400) {
        return RC_HTTP_REDIRECTION;
    }
    if (status < 500) {
        return RC_HTTP_CLIENT_ERROR;
    }
    return RC_HTTP_SERVER_ERROR;
}
