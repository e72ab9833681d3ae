// The modules built from resources/: every id the program uses is there and well formed.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"
#include "platform/resources/resources.h"

namespace {

class BuiltModules : public ::testing::Test {
protected:
    void SetUp() override {
        language_ = LoadLibraryEx(L"TQQuillet.0409.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        graphics_ = LoadLibraryEx(platform::kGraphicsModuleName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(language_, nullptr);
        ASSERT_NE(graphics_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(language_);
        FreeLibrary(graphics_);
    }
    std::wstring Text(UINT id) {
        wchar_t buffer[512];
        LoadString(language_, id, buffer, 512);
        return buffer;
    }

    HINSTANCE language_ = nullptr;
    HINSTANCE graphics_ = nullptr;
};

std::vector<UINT> Range(UINT first, UINT last) {
    std::vector<UINT> ids;
    for (UINT id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// Collects the command ids of a menu item tree.
void Commands(const platform::MenuItemResource& item, std::set<UINT>* ids) {
    if (item.kind == platform::MenuItemResource::Kind::Command) {
        ids->insert(item.id);
    }
    for (const auto& child : item.items) {
        Commands(child, ids);
    }
}

}  // namespace

TEST_F(BuiltModules, EveryStringTheScreensUseIsThere) {
    std::vector<UINT> ids = {2000, 2084, 2085, 2086, 2088, 2115, 2116,
                             2117, 2118, 2121, 2122, 2123, 2137};
    for (auto range : {Range(2002, 2011), Range(2013, 2061), Range(2064, 2081), Range(2083, 2083),
                       Range(2098, 2113)}) {
        ids.insert(ids.end(), range.begin(), range.end());
    }
    for (UINT id : ids) {
        EXPECT_FALSE(Text(id).empty()) << id;
    }
}

TEST_F(BuiltModules, FormatTextsTakeTheirArguments) {
    EXPECT_TRUE(platform::FormatMatches(Text(2084), "sf")) << "2084";
    EXPECT_TRUE(platform::FormatMatches(Text(2107), "s")) << "2107";
    EXPECT_TRUE(platform::FormatMatches(Text(2108), "dd")) << "2108";
    EXPECT_TRUE(platform::FormatMatches(Text(2122), "ss")) << "2122";
    EXPECT_TRUE(platform::FormatMatches(Text(2025), ""));  // a prefix, never a format
}

TEST_F(BuiltModules, EveryImageIsThereAndDecodes) {
    std::vector<UINT> ids;
    for (auto range : {Range(3001, 3008), Range(3010, 3016), Range(3018, 3020), Range(3022, 3029),
                       Range(3031, 3040)}) {
        ids.insert(ids.end(), range.begin(), range.end());
    }
    for (UINT id : ids) {
        HRSRC resource = FindResource(graphics_, MAKEINTRESOURCE(id), L"PNG");
        ASSERT_NE(resource, nullptr) << id;
        platform::DecodedImage image;
        std::string error;
        EXPECT_TRUE(platform::DecodePng(LockResource(LoadResource(graphics_, resource)),
                                        SizeofResource(graphics_, resource), &image, &error))
            << id << ": " << error;
    }
    // The spinner strip is a row of square frames.
    HRSRC strip = FindResource(graphics_, MAKEINTRESOURCE(3023), L"PNG");
    platform::DecodedImage image;
    ASSERT_TRUE(platform::DecodePng(LockResource(LoadResource(graphics_, strip)),
                                    SizeofResource(graphics_, strip), &image, nullptr));
    EXPECT_EQ(image.width % image.height, 0);
    EXPECT_GE(image.width / image.height, 4);
}

TEST_F(BuiltModules, MenuBarsCarryTheCommandsOfTheirScreens) {
    struct Expected {
        UINT bar;
        std::vector<UINT> commands;
    };
    const Expected expected[] = {
        {4001, {5004}},
        {4002, {2006, 5004}},
        {4003, {5005}},
        {4004, {5006, 5004}},
        {4006, {5015}},
        {4007, {5016}},
        {4009, {5005, 5008, 5009, 5010, 5011, 5012, 5013, 5014}},
        {4012, {5019, 5000, 5001, 5002, 5003}},
    };
    for (const Expected& e : expected) {
        platform::MenuBarResource bar;
        ASSERT_TRUE(platform::LoadMenuBar(language_, e.bar, &bar)) << e.bar;
        std::set<UINT> commands;
        for (const auto& key : bar.softKeys) {
            Commands(key, &commands);
        }
        for (UINT command : e.commands) {
            EXPECT_TRUE(commands.count(command)) << e.bar << " lacks " << command;
        }
    }
    for (UINT id = 4001; id <= 4012; ++id) {
        platform::MenuBarResource bar;
        EXPECT_TRUE(platform::LoadMenuBar(language_, id, &bar)) << id;
    }
    // The library's sync command is its first soft key (it is greyed by index 0).
    platform::MenuBarResource library;
    ASSERT_TRUE(platform::LoadMenuBar(language_, 4012, &library));
    EXPECT_EQ(library.softKeys.at(0).id, 5019u);
    // The reader greys 5011-5013 in its second soft key's menu and 5008-5010 in that menu's
    // first submenu.
    platform::MenuBarResource reader;
    ASSERT_TRUE(platform::LoadMenuBar(language_, 4009, &reader));
    const auto& menu = reader.softKeys.at(1);
    ASSERT_EQ(menu.kind, platform::MenuItemResource::Kind::Popup);
    ASSERT_EQ(menu.items.at(0).kind, platform::MenuItemResource::Kind::Popup);
    std::set<UINT> submenu;
    Commands(menu.items[0], &submenu);
    EXPECT_EQ(submenu, (std::set<UINT>{5008, 5009, 5010}));
}
