// The one cookie jar of the process, shared by every transfer through a libcurl share handle.

#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/inet/inet_internal.h"

namespace platform::inet {
namespace {

// One mutex per libcurl lock kind, indexed by curl_lock_data, so cookie and DNS access lock
// separately.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

// The access mode is ignored: shared and single access both take the mutex exclusively.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_shareLocks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
    g_shareLocks[data].unlock();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

std::string LowerCase(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool DomainMatches(const std::string& host, std::string domain, bool tailMatch) {
    domain = LowerCase(domain);
    if (!domain.empty() && domain[0] == '.') {
        domain.erase(0, 1);
    }
    if (host == domain) {
        return true;
    }
    return tailMatch && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// Cookie path /docs matches /docs and /docs/a but not /docsx; an empty cookie path matches every
// path.
bool PathMatches(const std::string& path, const std::string& cookiePath) {
    if (cookiePath.empty() || path == cookiePath) {
        return true;
    }
    if (path.compare(0, cookiePath.size(), cookiePath) != 0) {
        return false;
    }
    // Reaching here means path starts with cookiePath and is longer, so the index is in range.
    return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

// A transfer handle attached to the jar, for reading and clearing it.
struct JarHandle {
    CURL* easy;
    JarHandle() : easy(curl_easy_init()) {
        if (easy != nullptr) {
            curl_easy_setopt(easy, CURLOPT_SHARE, CookieShare());
            // An empty cookie file name turns on the cookie engine without reading a file; the
            // share makes this handle see the process jar.
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        }
    }
    ~JarHandle() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

}  // namespace

CURLSH* CookieShare() {
    // Built once under the static initialisation rules; every handle attached to the share uses
    // its cookie jar and DNS cache.
    static CURLSH* share = [] {
        EnsureCurl();
        CURLSH* handle = curl_share_init();
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &LockShare);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return handle;
    }();
    return share;
}

std::string CookiesForUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr || curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        curl_url_cleanup(parsed);
        return {};
    }
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed, CURLUPART_HOST, &host, 0);
    curl_url_get(parsed, CURLUPART_PATH, &path, 0);
    // Only https counts as secure, so Secure cookies are left out for any other scheme.
    bool secure = scheme != nullptr && std::string(scheme) == "https";
    std::string hostText = host != nullptr ? LowerCase(host) : "";
    std::string pathText = path != nullptr ? path : "/";
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(parsed);

    JarHandle jar;
    curl_slist* list = nullptr;
    if (jar.easy == nullptr ||
        curl_easy_getinfo(jar.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return {};
    }
    // Netscape lines: domain, tail match, path, secure, expiry, name, value.
    std::string result;
    std::time_t now = std::time(nullptr);
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        std::vector<std::string> fields = Split(item->data, '\t');
        if (fields.size() < 7) {
            continue;
        }
        std::string domain = fields[0];
        const std::string httpOnly = "#HttpOnly_";
        // libcurl marks HttpOnly cookies with a prefix on the domain field; stripping it lets the
        // domain match.
        if (domain.rfind(httpOnly, 0) == 0) {
            domain.erase(0, httpOnly.size());
        }
        long long expires = std::atoll(fields[4].c_str());
        if (!DomainMatches(hostText, domain, fields[1] == "TRUE") ||
            !PathMatches(pathText, fields[2]) || (fields[3] == "TRUE" && !secure) ||
            (expires != 0 && expires < now)) {
            continue;
        }
        if (!result.empty()) {
            result += "; ";
        }
        // Pairs are joined as in a Cookie header, for example a=1; b=2.
        result += fields[5] + "=" + fields[6];
    }
    curl_slist_free_all(list);
    return result;
}

void ClearCookies() {
    JarHandle jar;
    if (jar.easy != nullptr) {
        // ALL erases every cookie held in memory; through the share, this empties the jar for
        // every transfer.
        curl_easy_setopt(jar.easy, CURLOPT_COOKIELIST, "ALL");
    }
}

}  // namespace platform::inet
