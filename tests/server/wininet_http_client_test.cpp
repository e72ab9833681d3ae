// The HTTP client against the local service stand-in on loopback.

#include "server/wininet_http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "platform/base/files.h"
#include "platform/registry/registry_store.h"
#include "tests/support/free_port.h"
#include "tests/support/standin_suite.h"
#include "tests/support/temp_folder.h"

namespace {

// This is the exact header that the echo must report. SetUp builds it with FormatUserAgent from
// the three values it passes.
const char* kUserAgent = "TQ ClientAPI CPP/1.0.0.1151 (Quillet;winmobile;1.0.0.27;UJ37127635)";

class WinInetHttpClientTest : public tqtest::StandinSuite {
protected:
    // Creates the library folder once for the whole suite and writes D1.epub into it: a four-byte
    // prefix plus 3000 bytes, 3004 in all. The folder is passed to the service with --library when
    // the service starts.
    static void SetUpTestSuite() {
        library_ = new tqtest::TempFolder();
        std::string book = "PK\x03\x04" + std::string(3000, 'b');
        platform::WriteFileAtomically(library_->file("D1.epub"), book);
        StartStandin({"--library", library_->path()});
    }
    // The service is stopped before the library folder it serves is deleted.
    static void TearDownTestSuite() {
        StandinSuite::TearDownTestSuite();
        delete library_;
    }
    void SetUp() override {
        StandinSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The cookies are cleared so that one test's sign-in cookies never go out with another
        // test's requests.
        platform::InternetClearCookies();
        client_.setUserAgent(HttpClient::FormatUserAgent("winmobile", "1.0.0.27", "UJ37127635"));
    }

    std::string Https(const std::string& path) const { return standin_->HttpsUrl(path); }

    // Posts the sign-in parameters. A successful reply leaves the session cookies in the cookie
    // store for later requests.
    ResultCode SignIn() {
        std::ostringstream reply;
        return client_.postParams(Https("/services/service.aspx"), "",
                                  {{"UIAction", "signIn"},
                                   {"emailAddress", "demo@example.com"},
                                   {"acctPassword", "quillet"}},
                                  reply);
    }

    // Shared by the whole suite and deleted in TearDownTestSuite.
    static tqtest::TempFolder* library_;
    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder downloads_;
    WinInetHttpClient client_;
};

tqtest::TempFolder* WinInetHttpClientTest::library_ = nullptr;

TEST_F(WinInetHttpClientTest, AServiceAddressThatIsNotHttpsIsRefusedBeforeAnythingIsSent) {
    // The stand-in serves plain HTTP too: without the refusal these would all be answered.
    const std::string plain = standin_->HttpUrl("/services/service.aspx");
    // Refused targets: plain http, an upper-case HTTP scheme, ftp, an address without a scheme,
    // and an empty string.
    for (const std::string& url : {plain, "HTTP" + plain.substr(4), std::string("ftp://h/x"),
                                   std::string("127.0.0.1/x"), std::string()}) {
        SCOPED_TRACE(url);
        std::ostringstream reply;
        EXPECT_EQ(client_.postParams(url, "", {{"acctPassword", "quillet"}}, reply),
                  RC_INSECURE_SERVICE);
        EXPECT_EQ(client_.get(url, "", {}, reply), RC_INSECURE_SERVICE);
        EXPECT_EQ(client_.post(url, "", "<SyncML/>", reply), RC_INSECURE_SERVICE);
        DownloadResult download;
        download.destination = downloads_.file("book");
        download.filePath = download.destination;
        std::ostringstream errors;
        // Every one of the four calls must be refused before anything is sent or any file is made.
        EXPECT_EQ(client_.download(url, {}, nullptr, nullptr, download, errors, 0, 0),
                  RC_INSECURE_SERVICE);
        // The same reply stream is used for three calls, so an empty result shows none of them
        // wrote anything.
        EXPECT_EQ(reply.str(), "");
        EXPECT_FALSE(platform::FileExists(download.destination));
    }
    // HTTPS in any case of its scheme goes out.
    std::ostringstream reply;
    const std::string secure = Https("/services/service.aspx");
    // The upper-case "HTTPS" scheme is accepted, so the scheme check ignores case.
    EXPECT_EQ(client_.postParams("HTTPS" + secure.substr(5), "",
                                 {{"UIAction", "signIn"},
                                  {"emailAddress", "demo@example.com"},
                                  {"acctPassword", "quillet"}},
                                 reply),
              RC_OK);
}

TEST_F(WinInetHttpClientTest, GetSendsTheExactQueryAndUserAgent) {
    std::ostringstream out;
    // The parameters are given as b then a, but the target lists them in name order as a=1&b=2.
    ASSERT_EQ(client_.get(Https("/echo"), "", {{"b", "2"}, {"a", "1"}}, out), RC_OK);
    std::string reply = out.str();
    EXPECT_NE(reply.find("\"target\": \"/echo?a=1&b=2\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"user-agent\": \"" + std::string(kUserAgent) + "\""), std::string::npos);
    EXPECT_NE(reply.find("\"accept\": \"*/*\""), std::string::npos);
    EXPECT_NE(reply.find("\"method\": \"GET\""), std::string::npos);

    std::ostringstream empty;
    ASSERT_EQ(client_.get(Https("/echo"), "", {}, empty), RC_OK);
    // An empty parameter set still leaves a trailing "?" on the target.
    EXPECT_NE(empty.str().find("\"target\": \"/echo?\""), std::string::npos) << empty.str();
}

// Reserved characters and non-ASCII bytes are percent-escaped, the latter byte by byte: & becomes
// %26, a space %20, # %23, + %2B, % %25 and = %3D. The parameters travel in the query and the body
// stays empty.
TEST_F(WinInetHttpClientTest, PostParamsEscapesValuesTheServiceReadsBackWhole) {
    std::ostringstream out;
    ASSERT_EQ(client_.postParams(Https("/echo"), "",
                                 {{"acctPassword", "p&ss w#rd+%=\xC3\xA9"}, {"x", "1"}}, out),
              RC_OK);
    std::string reply = out.str();
    EXPECT_NE(reply.find("\"method\": \"POST\""), std::string::npos);
    EXPECT_NE(reply.find("\"query\": \"acctPassword=p%26ss%20w%23rd%2B%25%3D%C3%A9&x=1\""),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find("\"body\": \"\""), std::string::npos);
}

TEST_F(WinInetHttpClientTest, PostSendsTheBodyToTheUrlAsItIs) {
    std::ostringstream out;
    std::string message = "<SyncML><SyncHdr/></SyncML>";
    // The query already in the URL is kept as it is, and the body arrives unchanged.
    ASSERT_EQ(client_.post(Https("/echo?keep=me"), "", message, out), RC_OK);
    EXPECT_NE(out.str().find("\"target\": \"/echo?keep=me\""), std::string::npos);
    EXPECT_NE(out.str().find("\"body\": \"" + message + "\""), std::string::npos);
}

// 2xx gives RC_OK and 3xx gives RC_HTTP_REDIRECTION, without the redirect being followed. 4xx
// gives a client error, while 5xx and the unknown 650 give a server error. The body is written out
// in every case.
TEST_F(WinInetHttpClientTest, StatusesMapToResultsAndKeepTheirBodies) {
    struct Case {
        const char* path;
        ResultCode result;
        const char* body;
    } cases[] = {
        {"/status/200", RC_OK, "status 200\n"},
        {"/status/204", RC_OK, ""},
        {"/redirect", RC_HTTP_REDIRECTION, "moved to /echo\n"},  // not followed
        {"/status/404", RC_HTTP_CLIENT_ERROR, "status 404\n"},
        {"/status/500", RC_HTTP_SERVER_ERROR, "status 500\n"},
        {"/status/650", RC_HTTP_SERVER_ERROR, "status 650\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(client_.get(Https(c.path), "", {}, out), c.result) << c.path;
        EXPECT_EQ(out.str(), c.body) << c.path;
    }
}

TEST_F(WinInetHttpClientTest, CookiesOfTheSignInGoWithTheNextRequest) {
    ASSERT_EQ(SignIn(), RC_OK);
    std::ostringstream out;
    ASSERT_EQ(client_.get(Https("/echo"), "", {}, out), RC_OK);
    // The cookie names appear percent-escaped in the echo, so the search is for the escaped form.
    EXPECT_NE(out.str().find("pds%5Fsess="), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("pds%5Finactive="), std::string::npos);
}

TEST_F(WinInetHttpClientTest, DownloadsABookUnderTheNameTheServiceGives) {
    ASSERT_EQ(SignIn(), RC_OK);
    DownloadResult result;
    result.destination = downloads_.file("9780000000001");
    result.filePath = result.destination;
    std::ostringstream errors;
    ASSERT_EQ(client_.download(Https("/EDS/EDSDeliverItem.aspx"),
                               {{"delid", "D1"}, {"mediaProfile", "epub"}}, nullptr, nullptr,
                               result, errors, 0, 0),
              RC_OK)
        << errors.str();
    // The extension comes from the name the service gives, and it is appended to the destination.
    EXPECT_EQ(result.filePath, result.destination + ".epub");
    EXPECT_EQ(result.dispositionName, "D1.epub");
    // The reply is 3004 bytes, the 4-byte prefix plus the 3000 bytes written in SetUpTestSuite.
    EXPECT_EQ(result.contentLength, 3004u);
    EXPECT_EQ(result.bytesWritten, 3004u);
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(result.filePath, contents));
    EXPECT_EQ(contents.substr(0, 4), "PK\x03\x04");
    // No file with a ".part" suffix remains once the download has succeeded.
    EXPECT_FALSE(platform::FileExists(result.filePath + ".part"));
}

// No sign-in happens here, so the delivery is refused. The service's error document goes to the
// errors stream and no book file is made.
TEST_F(WinInetHttpClientTest, ARefusedDownloadWritesItsErrorDocumentAndNoFile) {
    DownloadResult result;
    result.destination = result.filePath = downloads_.file("book");
    std::ostringstream errors;
    EXPECT_EQ(client_.download(Https("/EDS/EDSDeliverItem.aspx"), {{"delid", "D1"}}, nullptr,
                               nullptr, result, errors, 0, 0),
              RC_HTTP_CLIENT_ERROR);
    EXPECT_NE(errors.str().find("<response type=\"error\" code=\"112\""), std::string::npos);
    EXPECT_FALSE(platform::FileExists(result.destination));
    EXPECT_FALSE(platform::FileExists(result.destination + ".epub"));
}

// Only the extension of the given name is used. A name with path parts but a plain extension still
// gives just that extension. A name whose extension holds a slash, or that has no extension at
// all, gives no suffix.
TEST_F(WinInetHttpClientTest, TheFileNameOfTheReplyGivesOnlyAnExtension) {
    struct Case {
        const char* disposition;  // "" for no header
        const char* suffix;
    } cases[] = {
        {"attachment; filename=\"9780000000001.epub\"", ".epub"},
        {"attachment; filename=9780000000001.epub", ".epub"},
        {"attachment; filename=X.epub; size=64", ".epub"},
        {"attachment; size=64; filename=\"X.pdb\"", ".pdb"},
        {"attachment; filename=\"../../escape\"", ""},
        {"attachment; filename=\"/tmp/elsewhere.epub\"", ".epub"},
        {"attachment; filename=\"x.ep/ub\"", ""},
        {"attachment", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        DownloadResult result;
        result.destination = result.filePath = downloads_.file("target");
        std::ostringstream errors;
        HttpFields fields;
        if (*c.disposition != '\0') {
            // The service sends this value back as the Content-Disposition header.
            fields["disposition"] = c.disposition;  // the stand-in sends it back as the header
        }
        ASSERT_EQ(
            client_.download(Https("/bytes/64"), fields, nullptr, nullptr, result, errors, 0, 0),
            RC_OK)
            << c.disposition;
        EXPECT_EQ(result.filePath, result.destination + c.suffix) << c.disposition;
        EXPECT_TRUE(platform::FileExists(result.filePath)) << c.disposition;
        // The file is removed so that the next case starts without one.
        platform::DeleteFile(result.filePath);
    }
}

TEST_F(WinInetHttpClientTest, ARangeRequestReadsTheReplyRange) {
    DownloadResult result;
    result.destination = result.filePath = downloads_.file("part");
    std::ostringstream errors;
    // Offset 10 and length 10 ask for bytes 10 through 19.
    ASSERT_EQ(client_.download(Https("/bytes/100"), {}, nullptr, nullptr, result, errors, 10, 10),
              RC_OK);
    EXPECT_EQ(result.rangeStart, 10u);
    // 19 is the last byte in the range: 10 + 10 - 1.
    EXPECT_EQ(result.rangeEnd, 19u);
    EXPECT_EQ(result.bytesWritten, 10u);
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(result.filePath, contents));
    ASSERT_EQ(contents.size(), 10u);
    // Byte i of the service's pattern is (i*7+3)%256, so the first byte read, at offset 10, is 73.
    EXPECT_EQ(static_cast<unsigned char>(contents[0]), (10 * 7 + 3) % 256);
}

TEST_F(WinInetHttpClientTest, ATruncatedBodyGivesANetworkErrorAndNoFile) {
    std::string target = downloads_.file("kept");
    platform::WriteFileAtomically(target, "the old file");
    // Replies under /bytes/ are cut after 1000 bytes, here out of the 4000 that were announced.
    ASSERT_TRUE(standin_->Command("fault /bytes/ truncate=1000"));
    DownloadResult result;
    result.destination = result.filePath = target;
    std::ostringstream errors;
    EXPECT_EQ(client_.download(Https("/bytes/4000"), {}, nullptr, nullptr, result, errors, 0, 0),
              RC_NETWORK_ERROR);
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(target, contents));
    // The failed download leaves the existing file at the destination untouched.
    EXPECT_EQ(contents, "the old file");
    EXPECT_FALSE(platform::FileExists(target + ".part"));

    std::ostringstream out;
    // get reports the cut reply as a network error too.
    EXPECT_EQ(client_.get(Https("/bytes/4000"), "", {}, out), RC_NETWORK_ERROR);
}

TEST_F(WinInetHttpClientTest, NetworkFailuresGiveANetworkError) {
    // A free loopback port has no listener, so the connection is refused.
    const int port = tqtest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::ostringstream out;
    std::string closed = "https://127.0.0.1:" + std::to_string(port) + "/x";
    EXPECT_EQ(client_.get(closed, "", {}, out), RC_NETWORK_ERROR);

    ASSERT_TRUE(standin_->Command("fault /echo drop=1 times=1"));
    EXPECT_EQ(client_.get(Https("/echo"), "", {}, out), RC_NETWORK_ERROR);
    // The dropped connection gives no status, so nothing reaches the output stream.
    EXPECT_EQ(out.str(), "") << "nothing is written before a status is known";

    // An https address with no host is a network error, not an insecure-service refusal.
    EXPECT_EQ(client_.get("https://", "", {}, out), RC_NETWORK_ERROR);
}

TEST_F(WinInetHttpClientTest, AnUnknownAuthorityIsRefused) {
    // With an empty CA file, the service's certificate no longer verifies.
    platform::SetInternetCaFile("");
    EXPECT_EQ(SignIn(), RC_NETWORK_ERROR);
}

TEST_F(WinInetHttpClientTest, AConfiguredTimeOutEndsASilentReply) {
    ASSERT_TRUE(standin_->Command("fault /echo delay=5 times=1"));
    // The 300 ms limit ends the wait for a reply held 5 s, well within the 3 s bound checked
    // below.
    client_.setTimeouts(0, 300);
    auto start = std::chrono::steady_clock::now();
    std::ostringstream out;
    EXPECT_EQ(client_.get(Https("/echo"), "", {}, out), RC_NETWORK_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(WinInetHttpClientTest, AStoppingWorkerAbortsTheTransfer) {
    platform::Event stop = platform::Event::Create(platform::Event::Mode::ManualReset);
    // The event is set before the request starts, so get gives up with a network error.
    client_.setAbortEvent(stop);
    stop.Set();
    std::ostringstream out;
    EXPECT_EQ(client_.get(Https("/echo"), "", {}, out), RC_NETWORK_ERROR);
}

TEST_F(WinInetHttpClientTest, ADownloadNeedsADestination) {
    // A default DownloadResult has no destination, so the call is refused with
    // RC_INVALID_ARGUMENT.
    DownloadResult result;
    std::ostringstream errors;
    EXPECT_EQ(client_.download(Https("/bytes/10"), {}, nullptr, nullptr, result, errors, 0, 0),
              RC_INVALID_ARGUMENT);
}

}  // namespace
