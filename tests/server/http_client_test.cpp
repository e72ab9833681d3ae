/*
 * Tests the HTTP client's static helpers, its process-wide instance slot and the
 * Content-Disposition parser that a download reply goes through. buildQuery must sort fields by
 * name in byte order and percent-escape whatever would split or end a query, mapStatus must turn
 * each status class into one result code, and FormatUserAgent must cap its result at 255
 * characters. The instance slot keeps the first client set, ignores later ones while that client
 * lives, and empties when it is deleted. FakeClient exists only to give the slot a concrete
 * subclass whose transport calls do nothing.
 */
#include "server/http_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "server/content_disposition.h"

namespace {

// Fields go in unsorted and come out sorted by name. '&', '=', '#', '+', '%' and space become %XX
// with uppercase hex, each UTF-8 byte of "é" is escaped on its own, and '@' and '.' pass through.
// Keys are escaped the same way as values, so "delid=x&admin=1" cannot add a second field.
TEST(HttpClientQuery, SortsByNameAndEscapesWhatWouldBreakTheQuery) {
    struct Case {
        HttpFields fields;
        std::string query;
    } cases[] = {
        {{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
        {{}, ""},
        {{{"emailAddress", "demo@example.com"}, {"clientVersion", "1.0.0.27"}},
         "clientVersion=1.0.0.27&emailAddress=demo@example.com"},
        {{{"acctPassword", "a&b=c#d+e%f g"}}, "acctPassword=a%26b%3Dc%23d%2Be%25f%20g"},
        {{{"delid", "x&admin=1"}}, "delid=x%26admin%3D1"},
        {{{"name", "caf\xC3\xA9"}}, "name=caf%C3%A9"},
        {{{"key with space", "v"}}, "key%20with%20space=v"},
        {{{"B", "upper"}, {"a", "lower"}}, "B=upper&a=lower"},  // byte order: 'B' < 'a'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::buildQuery(c.fields), c.query);
    }
    // A long query is never cut.
    std::string longValue(5000, 'x');
    // "v=" plus 5000 value bytes is 5002, so nothing is dropped.
    EXPECT_EQ(HttpClient::buildQuery({{"v", longValue}}).size(), 5002u);
}

// Each class is probed at its edges: 0 to 199 give one code, 200 to 299 another, 300 to 399 a
// third, 400 to 499 a fourth. Everything from 500 up, including 600 to 999, which no status class
// uses, gives the last.
TEST(HttpClientStatus, MapsEveryStatusClass) {
    struct Case {
        std::uint32_t status;
        ResultCode result;
    } cases[] = {
        {0, 1017},   {100, 1017}, {199, 1017}, {200, 1000}, {204, 1000}, {206, 1000}, {299, 1000},
        {300, 1014}, {302, 1014}, {399, 1014}, {400, 1015}, {404, 1015}, {499, 1015}, {500, 1016},
        {599, 1016}, {600, 1016}, {610, 1016}, {650, 1016}, {999, 1016},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::mapStatus(c.status), c.result) << c.status;
    }
}

TEST(HttpClientUserAgent, IsBuiltFromTheLibraryVersionAndTheClient) {
    EXPECT_EQ(HttpClient::FormatUserAgent("winmobile", "1.0.0.27", "UJ37127635"),
              "TQ ClientAPI CPP/1.0.0.1151 (Quillet;winmobile;1.0.0.27;UJ37127635)");
    // A 400-digit version would make a string of over 400 characters; it is cut to exactly 255
    // rather than refused.
    EXPECT_EQ(HttpClient::FormatUserAgent("winmobile", std::string(400, '9'), "x").size(), 255u);
}

// Every request method returns RC_OK without writing to its stream, and the session calls do
// nothing, so the class only fills the instance slot.
class FakeClient : public HttpClient {
public:
    ResultCode get(const std::string&, const std::string&, const HttpFields&,
                   std::ostream&) override {
        return RC_OK;
    }
    ResultCode postParams(const std::string&, const std::string&, const HttpFields&,
                          std::ostream&) override {
        return RC_OK;
    }
    ResultCode post(const std::string&, const std::string&, const std::string&,
                    std::ostream&) override {
        return RC_OK;
    }
    ResultCode download(const std::string&, const HttpFields&, HttpProgressCallback, void*,
                        DownloadResult&, std::ostream&, std::uint32_t, std::uint32_t) override {
        return RC_OK;
    }
    void clearSession() override {}
    std::string sessionUrl() override { return {}; }
    void setSessionUrl(const std::string&) override {}
};

// The first assertion needs an empty slot, so no earlier test in the process may leave an instance
// behind. While first lives, setInstance(&second) is ignored; deleting first empties the slot, and
// only then is second accepted.
TEST(HttpClientInstance, KeepsTheFirstAndForgetsADeletedOne) {
    ASSERT_EQ(HttpClient::instance(), nullptr);
    auto first = std::make_unique<FakeClient>();
    FakeClient second;
    HttpClient::setInstance(first.get());
    HttpClient::setInstance(&second);
    EXPECT_EQ(HttpClient::instance(), first.get());
    first.reset();
    EXPECT_EQ(HttpClient::instance(), nullptr);
    HttpClient::setInstance(&second);
    EXPECT_EQ(HttpClient::instance(), &second);
}

// The cases cover quoted and bare values, other parameters before or after, an upper-case
// parameter name, a semicolon and an escaped quote inside quotes, and the filename* form decoded
// to UTF-8. The extension is the text after the last dot, kept only if it is 1 to 8 letters or
// digits. In "../../etc/passwd" that text is "/etc/passwd", so it gives "". In "..\\x.epub" it is
// "epub", and the backslash before it does not matter.
TEST(ContentDisposition, FindsTheFileNameAmongTheParameters) {
    struct Case {
        const char* header;
        const char* name;
        const char* extension;
    } cases[] = {
        {"attachment; filename=\"9781234567890.epub\"", "9781234567890.epub", "epub"},
        {"attachment; filename=9781234567890.epub", "9781234567890.epub", "epub"},
        {"attachment; filename=\"a.epub\"; size=3", "a.epub", "epub"},
        {"attachment; filename=a.epub; size=3", "a.epub", "epub"},
        {"attachment; size=3; FILENAME=\"A.EPUB\"", "A.EPUB", "EPUB"},
        {"attachment; filename=\"semi;colon.pdb\"", "semi;colon.pdb", "pdb"},
        {"attachment; filename=\"q\\\"uote.epub\"", "q\"uote.epub", "epub"},
        {"attachment; filename*=UTF-8''caf%C3%A9.epub", "caf\xC3\xA9.epub", "epub"},
        {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd", ""},
        {"attachment; filename=\"evil.ep/ub\"", "evil.ep/ub", ""},
        {"attachment; filename=\"..\\\\x.epub\"", "..\\x.epub", "epub"},
        {"attachment; filename=\"a.tar.gz\"", "a.tar.gz", "gz"},
        {"attachment; filename=\"noextension\"", "noextension", ""},
        {"attachment; filename=\"a.verylongext\"", "a.verylongext", ""},
        {"attachment; filename=\"a.ep ub\"", "a.ep ub", ""},
        {"attachment; filename=\"a.\"", "a.", ""},
        {"attachment", "", ""},
        {"", "", ""},
    };
    // The name keeps any separators exactly as sent; only the extension is checked here.
    for (const auto& c : cases) {
        std::string name = ContentDispositionFileName(c.header);
        EXPECT_EQ(name, c.name) << c.header;
        EXPECT_EQ(SafeFileExtension(name), c.extension) << c.header;
    }
}

}  // namespace
