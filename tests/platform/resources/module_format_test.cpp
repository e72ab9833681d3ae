#include <gtest/gtest.h>

#include "platform/resources/menu_bar.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"
#include "platform/resources/string_table.h"

using platform::MenuBarResource;
using platform::MenuItemResource;

TEST(ModuleFormat, RoundTripAndDuplicates) {
    std::vector<platform::ModuleEntry> entries = {
        {"STRING", 2000, "Hello"}, {"PNG", 3001, std::string("\x89PNG\0x", 6)}, {"STRING", 7, ""}};
    std::string bytes, error;
    ASSERT_TRUE(platform::SerializeModule(entries, &bytes, &error)) << error;
    std::vector<platform::ModuleEntryView> views;
    ASSERT_TRUE(platform::ParseModule(bytes, &views, &error)) << error;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[1].type, "PNG");
    EXPECT_EQ(views[1].id, 3001u);
    EXPECT_EQ(views[1].data, std::string_view(std::string("\x89PNG\0x", 6)));
    EXPECT_EQ(views[2].data, "");

    entries.push_back({"STRING", 2000, "again"});
    EXPECT_FALSE(platform::SerializeModule(entries, &bytes, &error));
}

TEST(ModuleFormat, MalformedFilesAreRefused) {
    std::string good, error;
    ASSERT_TRUE(platform::SerializeModule({{"STRING", 1, "abc"}}, &good, &error));
    std::vector<std::string> bad = {"", "TQRES", good.substr(0, good.size() - 1),
                                    good.substr(0, 14)};
    std::string hugeCount = good;
    hugeCount[8] = '\xFF';
    hugeCount[9] = '\xFF';
    hugeCount[10] = '\xFF';
    bad.push_back(hugeCount);
    std::string pastEnd = good;
    pastEnd[8 + 4 + 2 + 6 + 4] = '\x7F';  // the entry's offset
    bad.push_back(pastEnd);
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    bad.push_back(wrongMagic);
    for (const std::string& bytes : bad) {
        std::vector<platform::ModuleEntryView> views;
        EXPECT_FALSE(platform::ParseModule(bytes, &views, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(StringTable, ParsesIdsTextsAndEscapes) {
    std::map<std::uint32_t, std::string> strings;
    std::string error;
    ASSERT_TRUE(platform::ParseStringTable(
        "# comment\n\n2000 TQ Quillet\n2025\tby\\s\n2084 Version %s\\n%.1f MB\r\n2001 a\\\\b\n",
        &strings, &error))
        << error;
    EXPECT_EQ(strings[2000], "TQ Quillet");
    EXPECT_EQ(strings[2025], "by ");
    EXPECT_EQ(strings[2084], "Version %s\n%.1f MB");
    EXPECT_EQ(strings[2001], "a\\b");
    for (const char* bad : {"2000\n", "abc def\n", "1 x\n1 y\n", "5 a\\q\n", "5 trailing\\\n"}) {
        EXPECT_FALSE(platform::ParseStringTable(bad, &strings, &error)) << bad;
        EXPECT_NE(error.find("line"), std::string::npos);
    }
}

TEST(MenuBars, ParseNestedPopupsAndSerializeBack) {
    const char* source =
        "menubar 4009\n"
        "    command 5005 \"Back\"\n"
        "    popup \"Menu\"\n"
        "        popup \"Go to\"\n"
        "            command 5008 \"Contents \\\"all\\\"\"\n"
        "        separator\n"
        "        command 5014 \"Settings\"\n"
        "menubar 4003\n"
        "    command 5005 \"Zur\xC3\xBC"
        "ck\"\n";
    std::vector<MenuBarResource> bars;
    std::string error;
    ASSERT_TRUE(platform::ParseMenuBars(source, &bars, &error)) << error;
    ASSERT_EQ(bars.size(), 2u);
    const MenuBarResource& reader = bars[0];
    EXPECT_EQ(reader.id, 4009u);
    ASSERT_EQ(reader.softKeys.size(), 2u);
    EXPECT_EQ(reader.softKeys[0].id, 5005u);
    const MenuItemResource& menu = reader.softKeys[1];
    ASSERT_EQ(menu.kind, MenuItemResource::Kind::Popup);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].items[0].text, L"Contents \"all\"");
    EXPECT_EQ(menu.items[1].kind, MenuItemResource::Kind::Separator);
    EXPECT_EQ(bars[1].softKeys[0].text, L"Zur\u00FCck");

    std::vector<MenuBarResource> again;
    ASSERT_TRUE(platform::ParseMenuBars(platform::SerializeMenuBar(reader), &again, &error));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].softKeys[1].items[0].items[0].text, L"Contents \"all\"");
    EXPECT_EQ(again[0].softKeys[1].items[2].id, 5014u);
}

TEST(MenuBars, FaultsNameTheLine) {
    const char* bad[] = {
        "command 5 \"x\"\n",               // outside a bar
        "menubar 1\n  command 5 \"x\"\n",  // odd indent
        "menubar 1\n    command \"x\"\n",  // no id
        "menubar 1\n    popup \"x\"\n",    // empty popup
        "menubar 1\n    command 1 \"a\"\n    command 2 \"b\"\n    command 3 \"c\"\n",
        "menubar 1\n    separator\n",            // separator soft key
        "menubar 1\n    command 1 \"a\n",        // open quote
        "menubar 1\nmenubar 1\n",                // twice
        "menubar 1\n        command 1 \"a\"\n",  // jump in depth
    };
    for (const char* source : bad) {
        std::vector<MenuBarResource> bars;
        std::string error;
        EXPECT_FALSE(platform::ParseMenuBars(source, &bars, &error)) << source;
        EXPECT_FALSE(error.empty());
    }
}

TEST(FormatCheck, ConversionsMustMatchTheArguments) {
    struct Case {
        const wchar_t* text;
        const char* kinds;
        bool matches;
    };
    const Case cases[] = {
        {L"Downloading %s", "s", true},
        {L"Downloading", "s", false},
        {L"%s and %s", "s", false},
        {L"%d of %d", "dd", true},
        {L"%d of %s", "dd", false},
        {L"Version %s\n%.1f MB (100%%)", "sf", true},
        {L"%5.2f%%", "f", true},
        {L"%-8ld", "d", true},
        {L"%S", "s", false},
        {L"%n%s", "s", false},
        {L"%*d", "d", false},
        {L"%p", "d", false},
        {L"50%", "", false},
        {L"plain text", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FormatMatches(c.text, c.kinds), c.matches) << c.text;
    }
}

TEST(ModuleFormat, DamagedModulesNeverCrash) {
    std::string good, error;
    ASSERT_TRUE(platform::SerializeModule(
        {{"STRING", 1, "abc"}, {"PNG", 3001, std::string(40, 'p')}, {"MENUBAR", 4003, "x"}}, &good,
        &error));
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = good;
        damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
        if (round % 7 == 0) {
            damaged.resize(next() % damaged.size());
        }
        std::vector<platform::ModuleEntryView> views;
        if (platform::ParseModule(damaged, &views, &error)) {
            for (const auto& view : views) {
                // Every entry lies inside the bytes.
                EXPECT_GE(view.data.data(), damaged.data());
                EXPECT_LE(view.data.data() + view.data.size(), damaged.data() + damaged.size());
            }
        }
    }
}
