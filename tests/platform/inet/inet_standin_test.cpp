// The WinInet stand-in against the local service stand-in on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/base/text.h"
#include "platform/inet/inet.h"
#include "tests/support/free_port.h"
#include "tests/support/standin_suite.h"

namespace platform {
namespace {

// The outcome of one request. sent is false when the send failed, and then error holds that
// failure. After a send, readOk false means error holds the failure of the read loop.
struct Reply {
    bool sent = false;
    bool readOk = false;
    DWORD error = 0;
    DWORD status = 0;
    std::string body;
};

// Runs each test with a cleared cookie jar and a new session. Open keeps the connection in
// connection_ so it stays open while the caller uses the request it returns.
class InetStandinTest : public tqtest::StandinSuite {
protected:
    void SetUp() override {
        StandinSuite::SetUp();
        // If the base SetUp failed fatally, no session is opened and the test body does not run.
        if (HasFatalFailure()) {
            return;
        }
        // The jar is shared by every session, as OneCookieJarServesEveryRequest shows, so cookies
        // from an earlier test would otherwise be sent.
        InternetClearCookies();
        session_.reset(
            InternetOpenW(L"TQ test agent/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        ASSERT_NE(session_, nullptr);
    }

    // Opens `url` the way the HTTP client does: crack, connect, open, send, read all.
    InternetHandle Open(const std::string& url, const wchar_t* verb, DWORD flags,
                        const std::wstring& headers = L"", const std::string& body = "",
                        DWORD* error = nullptr) {
        std::wstring wide = Utf8ToWide(url);
        URL_COMPONENTSW parts;
        // Nonzero lengths ask for the host name and URL path components.
        parts.dwHostNameLength = parts.dwUrlPathLength = 1;
        EXPECT_TRUE(InternetCrackUrlW(wide.c_str(), 0, 0, &parts));
        // The cracked host points into wide and is followed by the rest of the URL, so it is
        // copied by its length.
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        connection_.reset(InternetConnectW(session_.get(), host.c_str(), parts.nPort, nullptr,
                                           nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        const wchar_t* accept[] = {L"*/*", nullptr};
        // An https URL gets INTERNET_FLAG_SECURE, so one helper serves both schemes.
        if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
            flags |= INTERNET_FLAG_SECURE;
        }
        InternetHandle request(HttpOpenRequestW(connection_.get(), verb, parts.lpszUrlPath, nullptr,
                                                nullptr, accept, flags, 0));
        EXPECT_NE(request, nullptr);
        if (!headers.empty()) {
            // A length of -1 means the header text is null-terminated.
            EXPECT_TRUE(HttpAddRequestHeadersW(request.get(), headers.c_str(),
                                               static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
        }
        // An empty body is sent as a null pointer with length 0, which the server sees as
        // content-length 0.
        if (!HttpSendRequestW(request.get(), nullptr, 0, body.empty() ? nullptr : body.data(),
                              static_cast<DWORD>(body.size()))) {
            // The error is stored only when the caller passed somewhere to put it; a null handle
            // alone already signals the failure.
            if (error != nullptr) {
                *error = GetLastInternetError();
            }
            return nullptr;
        }
        return request;
    }

    // Called only for a sent request, so sent is set to true. It reads the numeric status, then
    // appends 512-byte chunks until a read fails or returns zero bytes, which marks the end of the
    // body.
    static Reply ReadAll(HINTERNET request) {
        Reply reply;
        reply.sent = true;
        DWORD size = sizeof reply.status;
        EXPECT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                   &reply.status, &size, nullptr));
        char chunk[512];
        DWORD read = 0;
        // readOk is assigned on every pass, so after the loop it holds the result of the last
        // read.
        while ((reply.readOk = InternetReadFile(request, chunk, sizeof chunk, &read)) && read > 0) {
            reply.body.append(chunk, read);
        }
        if (!reply.readOk) {
            reply.error = GetLastInternetError();
        }
        return reply;
    }

    Reply Fetch(const std::string& url, const wchar_t* verb = L"GET", DWORD flags = 0,
                const std::wstring& headers = L"", const std::string& body = "") {
        DWORD error = 0;
        InternetHandle request = Open(url, verb, flags, headers, body, &error);
        // A failed send yields a Reply with sent false, status 0 and the send error.
        if (!request) {
            Reply failed;
            failed.error = error;
            return failed;
        }
        return ReadAll(request.get());
    }

    InternetHandle session_;
    InternetHandle connection_;
};

TEST_F(InetStandinTest, GetSendsAgentAcceptAndExtraHeaders) {
    // The query, including its escaped %26, reaches the server unchanged; the echo lists header
    // names in lower case.
    Reply reply = Fetch(standin_->HttpsUrl("/echo?b=2&a=%26x"), L"GET", 0, L"Range: bytes=0-9\r\n");
    ASSERT_TRUE(reply.sent);
    EXPECT_TRUE(reply.readOk);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_NE(reply.body.find("\"method\": \"GET\""), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("\"query\": \"b=2&a=%26x\""), std::string::npos);
    EXPECT_NE(reply.body.find("\"user-agent\": \"TQ test agent/1.0\""), std::string::npos);
    EXPECT_NE(reply.body.find("\"accept\": \"*/*\""), std::string::npos);
    EXPECT_NE(reply.body.find("\"range\": \"bytes=0-9\""), std::string::npos);
}

TEST_F(InetStandinTest, PostSendsItsBodyAsItIs) {
    Reply empty = Fetch(standin_->HttpUrl("/echo?x=1"), L"POST");
    EXPECT_EQ(empty.status, 200u);
    EXPECT_NE(empty.body.find("\"method\": \"POST\""), std::string::npos);
    EXPECT_NE(empty.body.find("\"content-length\": \"0\""), std::string::npos) << empty.body;

    // A 3000-byte body of plain characters, which must arrive without change.
    std::string xml(3000, 'x');
    Reply full = Fetch(standin_->HttpUrl("/echo"), L"POST", 0, L"", xml);
    EXPECT_NE(full.body.find("\"body\": \"" + xml + "\""), std::string::npos);
    // No Content-Type and no Expect header is added to the POST.
    EXPECT_EQ(full.body.find("content-type"), std::string::npos) << "no form type is added";
    EXPECT_EQ(full.body.find("expect"), std::string::npos);
}

TEST_F(InetStandinTest, QueriesHeadersAsNumbersAndTexts) {
    InternetHandle request =
        Open(standin_->HttpsUrl("/bytes/100?disposition=attachment%3B%20filename%3D%22a.epub%22"),
             L"GET", 0, L"Range: bytes=10-19\r\n");
    ASSERT_NE(request, nullptr);
    DWORD number = 0;
    DWORD size = sizeof number;
    ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                               &number, &size, nullptr));
    EXPECT_EQ(number, 206u);
    // size still holds sizeof number from the call above.
    ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                               &number, &size, nullptr));
    EXPECT_EQ(number, 10u);

    wchar_t text[256];
    size = sizeof text;
    ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr));
    EXPECT_EQ(std::wstring(text), L"bytes 10-19/100");
    // On success, size is in bytes without the terminator: 15 characters.
    EXPECT_EQ(size, 15 * sizeof(wchar_t));
    size = sizeof text;
    ASSERT_TRUE(
        HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_DISPOSITION, text, &size, nullptr));
    EXPECT_EQ(std::wstring(text), L"attachment; filename=\"a.epub\"");

    // A 4-byte buffer is too small. The call fails, and size becomes the bytes needed: 29
    // characters plus the terminator make 30.
    size = 4;
    EXPECT_FALSE(
        HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_DISPOSITION, text, &size, nullptr));
    EXPECT_EQ(GetLastInternetError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 30 * sizeof(wchar_t));

    Reply body = ReadAll(request.get());
    ASSERT_EQ(body.body.size(), 10u);
    // The body's first byte follows the formula for index 10, so the range really starts at offset
    // 10.
    EXPECT_EQ(static_cast<unsigned char>(body.body[0]), (10 * 7 + 3) % 256);

    // A 204 reply carries no Content-Disposition, so the query fails with
    // ERROR_HTTP_HEADER_NOT_FOUND.
    InternetHandle plain = Open(standin_->HttpUrl("/status/204"), L"GET", 0);
    ASSERT_NE(plain, nullptr);
    size = sizeof text;
    EXPECT_FALSE(HttpQueryInfoW(plain.get(), HTTP_QUERY_CONTENT_DISPOSITION, text, &size, nullptr));
    EXPECT_EQ(GetLastInternetError(), ERROR_HTTP_HEADER_NOT_FOUND);
}

TEST_F(InetStandinTest, OneCookieJarServesEveryRequest) {
    std::string signIn =
        "/services/service.aspx?UIAction=signIn&emailAddress=demo%40example.com"
        "&acctPassword=quillet";
    // The sign-in reply sets the session cookies, which are checked below.
    Reply reply = Fetch(standin_->HttpsUrl(signIn), L"POST");
    ASSERT_EQ(reply.status, 200u);

    std::wstring url = Utf8ToWide(standin_->HttpsUrl("/services/service.aspx"));
    DWORD size = 0;
    // With no buffer the call fails with ERROR_INSUFFICIENT_BUFFER and puts the needed size in
    // size.
    EXPECT_FALSE(InternetGetCookieW(url.c_str(), nullptr, nullptr, &size));
    EXPECT_EQ(GetLastInternetError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(size, 1u);
    std::wstring cookies(size, L'\0');
    ASSERT_TRUE(InternetGetCookieW(url.c_str(), nullptr, cookies.data(), &size));
    // The string is cut at the first null, since size may be larger than the cookie text.
    cookies.resize(cookies.find(L'\0'));
    EXPECT_NE(cookies.find(L"pds%5Fsess="), std::wstring::npos) << WideToUtf8(cookies);
    EXPECT_NE(cookies.find(L"pds%5Finactive="), std::wstring::npos);
    // Several cookies come back joined by "; ".
    EXPECT_NE(cookies.find(L"; "), std::wstring::npos);

    // A second session (as every client call opens one) sends them too.
    session_.reset(InternetOpenW(L"other", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    // The cookies set for the old session are sent by the new one too.
    Reply echoed = Fetch(standin_->HttpsUrl("/echo"));
    size_t cookieHeader = echoed.body.find("\"cookie\": \"");
    ASSERT_NE(cookieHeader, std::string::npos) << echoed.body;
    EXPECT_NE(echoed.body.find("pds%5Fsess=", cookieHeader), std::string::npos);

    InternetClearCookies();
    size = 0;
    // Once the jar is cleared, a lookup fails with ERROR_NO_MORE_ITEMS rather than asking for a
    // buffer.
    EXPECT_FALSE(InternetGetCookieW(url.c_str(), nullptr, nullptr, &size));
    EXPECT_EQ(GetLastInternetError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST_F(InetStandinTest, RedirectsAreFollowedOnlyWhenAsked) {
    // With INTERNET_FLAG_NO_AUTO_REDIRECT the 302 reply and its own body are handed back.
    Reply kept = Fetch(standin_->HttpsUrl("/redirect"), L"GET", INTERNET_FLAG_NO_AUTO_REDIRECT);
    EXPECT_EQ(kept.status, 302u);
    EXPECT_EQ(kept.body, "moved to /echo\n");

    std::wstring url = Utf8ToWide(standin_->HttpsUrl("/redirect"));
    // InternetOpenUrlW without that flag follows the redirect to /echo.
    InternetHandle opened(InternetOpenUrlW(session_.get(), url.c_str(), nullptr, 0,
                                           INTERNET_FLAG_EXISTING_CONNECT, 0));
    ASSERT_NE(opened, nullptr);
    Reply followed = ReadAll(opened.get());
    EXPECT_EQ(followed.status, 200u);
    EXPECT_NE(followed.body.find("\"path\": \"/echo\""), std::string::npos);
}

TEST_F(InetStandinTest, OpenUrlHandsOutAnyStatus) {
    std::wstring url = Utf8ToWide(standin_->HttpUrl("/status/404"));
    // InternetOpenUrlW returns a handle even for a 404, and the status is read from it.
    InternetHandle opened(InternetOpenUrlW(session_.get(), url.c_str(), nullptr, 0, 0, 0));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ReadAll(opened.get()).status, 404u);
}

TEST_F(InetStandinTest, OpenUrlReadsTheVersionFileAndCovers) {
    // The command sets what /version/ver.txt returns.
    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.28.cab"));
    std::wstring version = Utf8ToWide(standin_->HttpsUrl("/version/ver.txt"));
    InternetHandle text(InternetOpenUrlW(session_.get(), version.c_str(), nullptr, 0,
                                         INTERNET_FLAG_EXISTING_CONNECT, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ReadAll(text.get()).body, "TQQuillet_1.0.0.28.cab");

    std::wstring cover = Utf8ToWide(standin_->HttpUrl("/covers/9780000000001.png"));
    InternetHandle image(InternetOpenUrlW(session_.get(), cover.c_str(), nullptr, 0, 0, 0));
    ASSERT_NE(image, nullptr);
    Reply reply = ReadAll(image.get());
    EXPECT_EQ(reply.status, 200u);
    // The first 8 bytes are the standard PNG signature.
    EXPECT_EQ(reply.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(InetStandinTest, ABodyCutShortFailsTheRead) {
    // The next /bytes/ reply is cut after 700 bytes, once.
    ASSERT_TRUE(standin_->Command("fault /bytes/ truncate=700 times=1"));
    Reply reply = Fetch(standin_->HttpsUrl("/bytes/5000"));
    ASSERT_TRUE(reply.sent);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_FALSE(reply.readOk);
    // The send and status succeed, but the read loop fails with ERROR_INTERNET_CONNECTION_ABORTED
    // after at most 700 bytes.
    EXPECT_EQ(reply.error, ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_LE(reply.body.size(), 700u);
}

TEST_F(InetStandinTest, ADroppedConnectionFailsTheSend) {
    // The next /echo connection is dropped, so the send itself fails; any nonzero error is
    // accepted.
    ASSERT_TRUE(standin_->Command("fault /echo drop=1 times=1"));
    Reply reply = Fetch(standin_->HttpsUrl("/echo"));
    EXPECT_FALSE(reply.sent);
    EXPECT_NE(reply.error, 0u);
}

TEST_F(InetStandinTest, AClosedPortCannotConnect) {
    const int port = tqtest::FreeLoopbackPort();
    // FreeLoopbackPort returns a port with nothing listening on it, or 0 when it found none.
    ASSERT_NE(port, 0);
    Reply reply = Fetch("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_FALSE(reply.sent);
    EXPECT_EQ(reply.error, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(InetStandinTest, AnUnknownAuthorityIsRefused) {
    SetInternetCaFile("");
    Reply reply = Fetch(standin_->HttpsUrl("/echo"));
    EXPECT_FALSE(reply.sent);
    // After the CA file is set as shown, the HTTPS send fails before any reply, with
    // ERROR_INTERNET_INVALID_CA.
    EXPECT_EQ(reply.error, ERROR_INTERNET_INVALID_CA);
}

TEST_F(InetStandinTest, AWrongHostNameIsRefused) {
    // The certificate names 127.0.0.1 and localhost only.
    Reply reply = Fetch("https://127.0.0.2:" + std::to_string(standin_->httpsPort()) + "/echo");
    EXPECT_FALSE(reply.sent);
    EXPECT_NE(reply.error, 0u);
}

TEST_F(InetStandinTest, ASilentServerTimesOut) {
    ASSERT_TRUE(standin_->Command("fault /echo delay=5 times=1"));
    // A 300 ms receive timeout ends the wait long before the 3-second bound checked below.
    DWORD timeoutMs = 300;
    ASSERT_TRUE(InternetSetOptionW(session_.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs,
                                   sizeof timeoutMs));
    auto start = std::chrono::steady_clock::now();
    Reply reply = Fetch(standin_->HttpUrl("/echo"));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(reply.sent);
    // The send fails with ERROR_INTERNET_TIMEOUT, so no reply is read.
    EXPECT_EQ(reply.error, ERROR_INTERNET_TIMEOUT);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST_F(InetStandinTest, AnAbortEventCancelsTheTransfer) {
    Event abort = Event::Create(Event::Mode::ManualReset);
    ASSERT_TRUE(InternetSetAbortEvent(session_.get(), abort));
    // The event is already set when the request starts, so the send is cancelled with
    // ERROR_INTERNET_OPERATION_CANCELLED.
    abort.Set();
    Reply reply = Fetch(standin_->HttpUrl("/echo"));
    EXPECT_FALSE(reply.sent);
    EXPECT_EQ(reply.error, ERROR_INTERNET_OPERATION_CANCELLED);
}

}  // namespace
}  // namespace platform
