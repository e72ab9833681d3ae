// The installed font set's stamp: a kept identity stands only while every path fontconfig read
// and every variable that steers it is as recorded; a damaged record is never trusted.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/font_set_stamp.h"
#include "engine/layout_cache.h"
#include "platform/base/files.h"
#include "tests/support/temp_folder.h"

namespace {

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Files made by a test are younger than the process: a record of them must be allowed.
constexpr std::int64_t kAnyTime = std::numeric_limits<std::int64_t>::max();
const std::string kIdentity = "0123456789abcdef0123456789abcdef";

// Gives a path times long past, so that any change made to it now shows in them (file times
// come from a coarse clock: two changes a millisecond apart may carry the same time).
void MakeOld(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class FontSetStampTest : public testing::Test {
protected:
    void SetUp() override {
        previousFolder = engine::LayoutCacheFolder();
        engine::SetLayoutCacheFolder(cacheFolder());
        MakePaths();
    }
    void TearDown() override {
        engine::SetLayoutCacheFolder(previousFolder);
        engine::SetLayoutCacheLimit(96ull << 20);
    }

    // A configuration file and a font folder, both old, and a path not there.
    void MakePaths() {
        std::filesystem::remove_all(absent());
        std::filesystem::remove_all(fonts());
        std::filesystem::create_directories(fonts());
        ASSERT_TRUE(platform::WriteFileAtomically(configFile(), "<fontconfig/>"));
        MakeOld(configFile());
        MakeOld(fonts());
    }

    std::string cacheFolder() const { return folder.path() + "/LayoutCache"; }
    std::string fonts() const { return folder.path() + "/fonts"; }
    std::string configFile() const { return folder.path() + "/fonts.conf"; }
    std::string absent() const { return folder.path() + "/later"; }

    engine::FontSetReading Reading() const {
        return {kIdentity, {configFile(), fonts(), absent()}};
    }
    std::string Stamp() const {
        auto record = engine::MakeFontSetStamp(Reading(), kAnyTime);
        EXPECT_TRUE(record);
        return record.value_or("");
    }
    std::string RecordPath() const {
        return cacheFolder() + "/" + engine::FontSetStampKey() + ".layout";
    }

    tqtest::TempFolder folder;
    std::string previousFolder;
};

TEST_F(FontSetStampTest, TheIdentityStandsUntilAPathOrAVariableChanges) {
    EXPECT_EQ(engine::CheckFontSetStamp(Stamp()), kIdentity);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a font added to a recorded folder",
         [&] { ASSERT_TRUE(platform::WriteFileAtomically(fonts() + "/new.ttf", "font")); }},
        {"a configuration file touched",
         [&] { utimensat(AT_FDCWD, configFile().c_str(), nullptr, 0); }},
        {"a configuration file rewritten, its times kept",
         [&] {
             ASSERT_TRUE(platform::WriteFileAtomically(configFile(), "<fontconfig></fontconfig>"));
             MakeOld(configFile());
         }},
        {"an absent path appearing", [&] { std::filesystem::create_directory(absent()); }},
        {"a recorded path disappearing", [&] { std::filesystem::remove(configFile()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        MakePaths();
        const std::string record = Stamp();
        ASSERT_EQ(engine::CheckFontSetStamp(record), kIdentity);
        change();
        EXPECT_FALSE(engine::CheckFontSetStamp(record));
    }
}

TEST_F(FontSetStampTest, ADifferentEnvironmentFailsTheRecord) {
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        SCOPED_TRACE(name);
        {
            ScopedVariable unset(name, nullptr);
            const std::string record = Stamp();
            EXPECT_EQ(engine::CheckFontSetStamp(record), kIdentity);
            ScopedVariable set(name, "");  // set, even empty, is not unset
            EXPECT_FALSE(engine::CheckFontSetStamp(record));
        }
        ScopedVariable first(name, "/one");
        const std::string record = Stamp();
        ScopedVariable second(name, "/two");
        EXPECT_FALSE(engine::CheckFontSetStamp(record));
    }
}

TEST_F(FontSetStampTest, APathChangedAfterTheReadingBeganLeavesNoRecord) {
    // The reading may have seen the folder before the change or after: nothing to record.
    utimensat(AT_FDCWD, fonts().c_str(), nullptr, 0);
    struct stat info {};
    ASSERT_EQ(stat(fonts().c_str(), &info), 0);
    EXPECT_FALSE(engine::MakeFontSetStamp(Reading(), info.st_ctim.tv_sec));
    EXPECT_TRUE(engine::MakeFontSetStamp(Reading(), info.st_ctim.tv_sec + 1));
}

TEST_F(FontSetStampTest, DamagedTruncatedOrForgedRecordsFail) {
    const std::string record = Stamp();
    for (std::size_t size = 0; size < record.size(); ++size) {
        ASSERT_FALSE(engine::CheckFontSetStamp(record.substr(0, size))) << size;
    }
    EXPECT_FALSE(engine::CheckFontSetStamp(record + "x"));
    // A path count no record holds, and a length past the end, are refused before any use.
    const std::string noPaths = engine::MakeFontSetStamp({kIdentity, {}}, kAnyTime).value();
    EXPECT_EQ(engine::CheckFontSetStamp(noPaths), kIdentity);
    const std::string huge("\xff\xff\xff\x7f", 4);
    EXPECT_FALSE(engine::CheckFontSetStamp(noPaths.substr(0, noPaths.size() - 4) + huge));
    EXPECT_FALSE(engine::CheckFontSetStamp(noPaths.substr(0, 4) + huge + noPaths.substr(8)));

    // On disk the layout cache's checksum catches what the fields cannot (the identity itself).
    engine::StoreCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag, record);
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(RecordPath(), bytes));
    bytes[16 + 4 + 4 + 4] ^= 0x01;
    ASSERT_TRUE(platform::WriteFileAtomically(RecordPath(), bytes));
    EXPECT_FALSE(engine::LoadCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag));
}

TEST_F(FontSetStampTest, TheFastWayReturnsTheRecordedIdentityTheSlowWayWritesItAgain) {
    engine::StoreCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag, Stamp());
    EXPECT_EQ(engine::ReadFontSetIdentity(), kIdentity);

    // A font folder changed: read the slow way, and the record now holds the real identity.
    ASSERT_TRUE(platform::WriteFileAtomically(fonts() + "/new.ttf", "font"));
    const std::string real = engine::ReadFontSetIdentity();
    EXPECT_NE(real, kIdentity);
    auto record = engine::LoadCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag);
    ASSERT_TRUE(record);
    EXPECT_EQ(engine::CheckFontSetStamp(*record), real);
    EXPECT_EQ(engine::ReadFontSetIdentity(), real);
    FcConfig* config = FcConfigReference(nullptr);
    EXPECT_EQ(engine::ReadFontSet(config).identity, real);
    FcConfigDestroy(config);

    // A damaged record is ignored (and replaced).
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(RecordPath(), bytes));
    ASSERT_TRUE(platform::WriteFileAtomically(RecordPath(), bytes.substr(0, bytes.size() - 3)));
    EXPECT_EQ(engine::ReadFontSetIdentity(), real);
    EXPECT_TRUE(engine::LoadCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag));
}

TEST_F(FontSetStampTest, WithTheCacheOffNoRecordIsReadOrWritten) {
    engine::StoreCachedRecord(engine::FontSetStampKey(), engine::kFontSetStampTag, Stamp());
    engine::SetLayoutCacheLimit(0);
    EXPECT_NE(engine::ReadFontSetIdentity(), kIdentity);
    std::filesystem::remove_all(cacheFolder());
    engine::ReadFontSetIdentity();
    EXPECT_FALSE(std::filesystem::exists(cacheFolder()));
}

// A configuration of its own: one font folder with a font in a subfolder.
struct OwnConfig {
    explicit OwnConfig(const std::string& root) : config(FcConfigCreate()) {
        const std::string xml = "<fontconfig><dir>" + root + "/fonts</dir><cachedir>" + root +
                                "/cache</cachedir></fontconfig>";
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                       FcTrue);
        FcConfigBuildFonts(config);
    }
    ~OwnConfig() { FcConfigDestroy(config); }
    FcConfig* config;
};

TEST_F(FontSetStampTest, TheSlowWayRecordsEveryFolderItScannedAndSeesAFontAdded) {
    std::filesystem::create_directories(fonts() + "/serif");
    std::filesystem::copy_file(kFontFile, fonts() + "/serif/a.ttf");
    MakeOld(fonts());
    MakeOld(fonts() + "/serif");
    std::optional<std::string> record;
    std::string before;
    {
        OwnConfig own(folder.path());
        const engine::FontSetReading reading = engine::ReadFontSet(own.config);
        for (const std::string& path : {fonts(), fonts() + "/serif"}) {
            EXPECT_NE(std::find(reading.paths.begin(), reading.paths.end(), path),
                      reading.paths.end())
                << path;
        }
        before = reading.identity;
        record = engine::MakeFontSetStamp(reading, kAnyTime);
        ASSERT_TRUE(record);
        EXPECT_EQ(engine::CheckFontSetStamp(*record), before);
    }
    std::filesystem::copy_file(kFontFile, fonts() + "/serif/b.ttf");
    EXPECT_FALSE(engine::CheckFontSetStamp(*record));
    OwnConfig own(folder.path());
    EXPECT_NE(engine::ReadFontSet(own.config).identity, before);
}

}  // namespace
