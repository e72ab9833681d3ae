// The checks of the account service's replies.

#include "server/service_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row: a label for the failure message, the reply body, and whether checkSignInReply should
// report it refused (true means refused).
struct SignInCase {
    const char* name;
    const char* reply;
    bool refused;
};

TEST(SignInReplyTest, OnlyADataOfOneInAWellFormedReplySignsIn) {
    // The rows show the rule: a reply signs in only when it parses whole, holds no error element
    // before or after the data, is not typed error, and its data element has a name attribute and
    // text that reads 1 once blanks are trimmed; 0, 11, empty, nested or attribute-less data
    // refuse.
    const SignInCase cases[] = {
        {"accepted", "<response type=\"signIn\"><data name=\"signedIn\">1</data></response>",
         false},
        {"accepted with blanks",
         "<?xml version=\"1.0\"?>\n<response>\n  <data name=\"a\"> 1 </data>\n</response>\n",
         false},
        {"empty body", "", true},
        {"captive portal page", "<html><body><p>Log in to the hotel network</p></body></html>",
         true},
        {"not XML at all", "Service temporarily unavailable", true},
        {"data of 0", "<response><data name=\"signedIn\">0</data></response>", true},
        {"data of 11", "<response><data name=\"signedIn\">11</data></response>", true},
        {"empty data", "<response><data name=\"signedIn\"/></response>", true},
        {"data without attributes", "<response><data>1</data></response>", true},
        {"error document without error element",
         "<response type=\"error\" code=\"100\" message=\"No.\" detailcode=\"0\"/>", true},
        {"error before data",
         "<response><error code=\"1\">No</error><data name=\"a\">1</data></response>", true},
        {"error after data",
         "<response><data name=\"a\">1</data><error code=\"1\">No</error></response>", true},
        {"cut short after data", "<response><data name=\"a\">1</data><more>", true},
        {"nested element instead of text", "<response><data name=\"a\"><b>1</b></data></response>",
         true},
    };
    for (const SignInCase& c : cases) {
        EXPECT_EQ(checkSignInReply(c.reply), c.refused) << c.name;
    }
}

TEST(ErrorResponseTest, ReadsTheAttributesOfAnErrorResponseOnly) {
    // The outputs start as "x" so the test sees each one overwritten, down to empty when its
    // attribute is missing.
    std::string code = "x", message = "x", detail = "x";
    ASSERT_EQ(parseErrorResponse("<?xml version=\"1.0\"?><response type=\"error\" code=\"1604\" "
                                 "message=\"Not in your library.\" detailcode=\"16524\">"
                                 "<error code=\"1604\">x</error></response>",
                                 code, message, detail),
              RC_OK);
    EXPECT_EQ(code, "1604");
    EXPECT_EQ(message, "Not in your library.");
    EXPECT_EQ(detail, "16524");

    ASSERT_EQ(parseErrorResponse("<response type=\"error\" code=\"7\"/>", code, message, detail),
              RC_OK);
    EXPECT_EQ(code, "7");
    EXPECT_EQ(message, "");
    EXPECT_EQ(detail, "");

    // A response whose type is not error yields an empty code although it carries a code
    // attribute, and the result is still RC_OK.
    ASSERT_EQ(parseErrorResponse("<response type=\"signIn\" code=\"7\"/>", code, message, detail),
              RC_OK);
    EXPECT_EQ(code, "");

    // Input that does not parse, and empty input, are no error result either; the outputs come
    // back empty.
    ASSERT_EQ(parseErrorResponse("not xml", code, message, detail), RC_OK);
    EXPECT_EQ(code, "");
    ASSERT_EQ(parseErrorResponse("", code, message, detail), RC_OK);
    EXPECT_EQ(message, "");
}

TEST(ErrorResponseTest, EntitiesAreNotExpandedFromOutside) {
    std::string code, message, detail;
    // The DOCTYPE declares an external entity naming a local file and the message attribute refers
    // to it.
    ASSERT_EQ(parseErrorResponse("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<response type=\"error\" code=\"1\" message=\"&x;\"/>",
                                 code, message, detail),
              RC_OK);
    // The text "root:" could reach the message only if that file had been read in.
    EXPECT_EQ(message.find("root:"), std::string::npos);
}

}  // namespace
