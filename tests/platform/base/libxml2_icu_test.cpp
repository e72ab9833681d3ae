// libxml2 is linked statically and finds ICU only when a document needs it.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unicode/uvernum.h>

#include <optional>
#include <string>

namespace {

// The text of a document's root, or nullopt when it does not parse.
std::optional<std::string> RootText(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        return std::nullopt;
    }
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    xmlFreeDoc(doc);
    return text;
}

bool IcuLoaded() {
    void* handle = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST(LibXml2IcuTest, IcuIsLoadedOnlyForAnEncodingOnlyItKnows) {
    // UTF-8, Latin-1 and what iconv knows need no ICU.
    EXPECT_EQ(RootText("<?xml version='1.0' encoding='UTF-8'?><a>caf\xC3\xA9</a>"), "café");
    EXPECT_EQ(RootText("<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>"), "€");
    EXPECT_EQ(RootText("<?xml version='1.0' encoding='Shift_JIS'?><a>\x82\xA0</a>"), "あ");
    EXPECT_FALSE(IcuLoaded());
    // ICU's own name for a Shift-JIS table: iconv does not know it.
    EXPECT_EQ(RootText("<?xml version='1.0' encoding='ibm-943_P15A-2003'?><a>\x82\xA0</a>"), "あ");
    EXPECT_TRUE(IcuLoaded());
    // An encoding nobody knows fails as before.
    EXPECT_EQ(RootText("<?xml version='1.0' encoding='no-such-encoding'?><a>x</a>"), std::nullopt);
}

}  // namespace
