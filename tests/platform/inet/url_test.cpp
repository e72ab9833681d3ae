/*
 * Checks the URL helpers against fixed inputs. InternetCanonicalizeUrlW is tested for escaping,
 * dot-segment removal, error codes and the size it reports when the buffer is too small.
 * InternetCrackUrlW is tested for splitting a URL into pointers into the caller's string, copying
 * the host into a caller's buffer, default ports and rejected URLs.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/inet/inet.h"

namespace platform {
namespace {

// Returns the canonical form, or "<error N>" with the last internet error so that failures can be
// compared as strings in the case table. On success, length must equal the characters written
// without the terminator.
std::wstring Canonical(const std::wstring& url) {
    wchar_t buffer[512];
    DWORD length = 512;
    if (!InternetCanonicalizeUrlW(url.c_str(), buffer, &length, 0)) {
        return L"<error " + std::to_wstring(GetLastInternetError()) + L">";
    }
    EXPECT_EQ(std::wstring(buffer).size(), length);
    return buffer;
}

// Each case pairs an input with the expected output or error string. Spaces, non-ASCII characters
// (encoded as UTF-8 bytes) and the characters <, > and " are escaped. Existing escapes such as %20
// and a lone trailing '?' are kept.
TEST(InternetCanonicalizeUrl, EscapesWhatIsUnsafeAndKeepsTheRest) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"https://127.0.0.1:8443/services/service.aspx?a=1&b=%20x",
         L"https://127.0.0.1:8443/services/service.aspx?a=1&b=%20x"},
        {L"http://host/a b?x=y z", L"http://host/a%20b?x=y%20z"},
        {L"http://host/a/./b/../c", L"http://host/a/c"},
        {L"http://host/a?", L"http://host/a?"},
        {L"http://host/caf\u00e9", L"http://host/caf%C3%A9"},
        {L"http://host/a?q=<\"x\">", L"http://host/a?q=%3C%22x%22%3E"},
        {L"ftp://host/file", L"<error 12006>"},
        {L"not a url", L"<error 12005>"},
    };
    for (const auto& c : cases) {
        // Streaming c.in names the failing input in the test output.
        EXPECT_EQ(Canonical(c.in), c.out) << c.in;
    }
}

TEST(InternetCanonicalizeUrl, ReportsTheSizeNeeded) {
    wchar_t buffer[4];
    DWORD length = 4;
    EXPECT_FALSE(InternetCanonicalizeUrlW(L"http://host/abc", buffer, &length, 0));
    EXPECT_EQ(GetLastInternetError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 16u);
}

TEST(InternetCrackUrl, PointsIntoTheUrl) {
    const wchar_t* url = L"https://user:pw@127.0.0.1:8443/EDS/x.aspx?delid=1&a=b#frag";
    URL_COMPONENTSW parts;
    // A nonzero length with no buffer asks for each part as a pointer into url plus a length,
    // instead of a copy.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
    ASSERT_TRUE(InternetCrackUrlW(url, 0, 0, &parts));
    EXPECT_EQ(parts.nScheme, INTERNET_SCHEME_HTTPS);
    EXPECT_EQ(parts.nPort, 8443);
    EXPECT_EQ(std::wstring(parts.lpszScheme, parts.dwSchemeLength), L"https");
    EXPECT_EQ(std::wstring(parts.lpszHostName, parts.dwHostNameLength), L"127.0.0.1");
    EXPECT_EQ(std::wstring(parts.lpszUserName, parts.dwUserNameLength), L"user");
    EXPECT_EQ(std::wstring(parts.lpszPassword, parts.dwPasswordLength), L"pw");
    EXPECT_EQ(std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength), L"/EDS/x.aspx");
    EXPECT_EQ(std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength), L"?delid=1&a=b#frag");
    // The object name of a request runs from the path to the end of the URL.
    EXPECT_EQ(std::wstring(parts.lpszUrlPath), L"/EDS/x.aspx?delid=1&a=b#frag");
}

TEST(InternetCrackUrl, DefaultPortsCopiesAndBadUrls) {
    URL_COMPONENTSW parts;
    wchar_t host[64];
    // With a buffer given, the host is copied into it, case kept, and terminated.
    parts.lpszHostName = host;
    parts.dwHostNameLength = 64;
    ASSERT_TRUE(InternetCrackUrlW(L"http://Example.org", 0, 0, &parts));
    EXPECT_EQ(std::wstring(host), L"Example.org");
    EXPECT_EQ(parts.nPort, 80);
    EXPECT_EQ(parts.nScheme, INTERNET_SCHEME_HTTP);

    URL_COMPONENTSW v6;
    v6.dwHostNameLength = 1;
    ASSERT_TRUE(InternetCrackUrlW(L"https://[::1]/x", 0, 0, &v6));
    EXPECT_EQ(std::wstring(v6.lpszHostName, v6.dwHostNameLength), L"[::1]");
    EXPECT_EQ(v6.nPort, 443);

    // None of these parse: no host, a port above 65535, or a scheme the cracker refuses.
    for (const wchar_t* bad : {L"mailto:x@y", L"http://", L"http://host:99999/", L"gopher://h/"}) {
        URL_COMPONENTSW any;
        EXPECT_FALSE(InternetCrackUrlW(bad, 0, 0, &any)) << bad;
    }
}

}  // namespace
}  // namespace platform
