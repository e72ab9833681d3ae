// The image cache without the network: file paths, settings and the tidy walk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "server/image_cache_path.h"
#include "server/image_cache_settings.h"
#include "server/image_cache_tidy.h"
#include "server/image_downloader.h"
#include "tests/support/temp_folder.h"

namespace {

// 24 × 60 × 60 × 1000 milliseconds.
constexpr std::int64_t kDayMs = 86400000;

// The hash runs over UTF-16 units, so the emoji counts as two units. A wide string of 32-bit
// wchar_t would hash differently if its characters were not split first.
TEST(ImageCachePath, HashOverUtf16UnitsOfTheFolderPart) {
    const struct {
        const wchar_t* text;
        std::uint32_t hash;
    } cases[] = {
        {L"", 0x1505},
        {L"a", 0x2B606},
        {L"https://img.example.com/covers/2010", 0xC3E26FC7},
        {L"http://x/\u00e9", 0xE86492ED},
        {L"http://x/\U0001F600", 0xF5139061},  // two UTF-16 units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageCacheHash(c.text), c.hash) << platform::WideToUtf8(c.text);
    }
    // "cover.jpg" has no '/', so its folder part is empty and it takes the empty string's hash,
    // 0x1505, written as "1505". Longer hashes show the name is written in uppercase hex.
    EXPECT_EQ(ImageCacheFolderName(L"cover.jpg"), L"1505");
    EXPECT_EQ(ImageCacheFolderName(L"https://img.example.com/covers/2010/x.jpg"), L"C3E26FC7");
}

// Only the part before the last '/' picks the folder: a.jpg and b.jpg under .../2010 share
// C3E26FC7. Changing 2010 to 2011 moves a.jpg to another folder, and the last segment becomes the
// file name.
TEST(ImageCachePath, FolderByUrlFolderAndNameByLastPart) {
    const std::wstring a = ImageCachePath(L"/cache", L"https://img.example.com/covers/2010/a.jpg");
    const std::wstring b = ImageCachePath(L"/cache", L"https://img.example.com/covers/2010/b.jpg");
    const std::wstring c = ImageCachePath(L"/cache", L"https://img.example.com/covers/2011/a.jpg");
    EXPECT_EQ(a, L"/cache/C3E26FC7/a.jpg");
    EXPECT_EQ(b, L"/cache/C3E26FC7/b.jpg");
    EXPECT_NE(c.substr(0, c.rfind(L'/')), L"/cache/C3E26FC7");
    EXPECT_EQ(ImageCachePath(L"/cache", L"cover.jpg"), L"/cache/1505/cover.jpg");
}

// Last segments that are empty, "." or "..", hold a backslash, query text, a space or non-ASCII
// are replaced by '_' and 16 more characters, 17 in all, which pass IsSafeFileName. The folder is
// still the hash of the URL's folder part. The last check shows that the replacement depends on
// more than the last segment: "a b" under /c/ and under /d/ gets different names.
TEST(ImageCachePath, HostileNamesAreNamedByAHashAndStayInTheirFolder) {
    const wchar_t* hostile[] = {
        L"http://h/c/..\\..\\evil.png", L"http://h/c/..",         L"http://h/c/",
        L"http://h/c/x.png?s=..%2Fx",   L"http://h/c/a b",        L"http://h/c/.",
        L"..\\..\\etc\\passwd",         L"http://h/c/\u00e9.png",
    };
    for (const wchar_t* url : hostile) {
        const std::wstring name = ImageCacheFileName(url);
        SCOPED_TRACE(platform::WideToUtf8(url));
        EXPECT_EQ(name.size(), 17u);
        EXPECT_EQ(name[0], L'_');
        EXPECT_TRUE(platform::IsSafeFileName(platform::WideToUtf8(name)));
        const std::wstring path = ImageCachePath(L"/cache", url);
        EXPECT_EQ(path, L"/cache/" + ImageCacheFolderName(url) + L"/" + name);
    }
    EXPECT_NE(ImageCacheFileName(L"http://h/c/a b"), ImageCacheFileName(L"http://h/d/a b"));
}

// A URL of 520 characters is refused and one of 519 is accepted. A cache root of 300 characters
// works but one of 4100 does not. Each refusal, and an empty URL, gives "" rather than a path.
TEST(ImageCachePath, OverlongUrlsAndPathsAreRefused) {
    const std::wstring longUrl = L"http://h/" + std::wstring(520 - 9, L'a');
    ASSERT_EQ(longUrl.size(), 520u);
    EXPECT_EQ(ImageCachePath(L"/c", longUrl), L"");
    EXPECT_NE(ImageCachePath(L"/c", longUrl.substr(0, 519)).size(), 0u);
    // A cache path is as long as the system allows.
    EXPECT_NE(ImageCachePath(L"/" + std::wstring(300, L'r'), L"http://h/x.png"), L"");
    EXPECT_EQ(ImageCachePath(L"/" + std::wstring(4100, L'r'), L"http://h/x.png"), L"");
    EXPECT_EQ(ImageCachePath(L"/c", L""), L"");
}

// Last access set on the process clock, as the cover manager's touch does.
void TouchAt(platform::ManualClock& clock, std::int64_t unixMs, const std::string& path) {
    clock.SetUtcUnixMs(unixMs);
    // TouchFile reads the time from the clock just set. A failing ASSERT here returns only from
    // this helper, and the calling test goes on.
    ASSERT_TRUE(ImageDownloader::TouchFile(platform::Utf8ToWide(path))) << path;
}

// Each test gets an in-memory registry and a manual process clock, so stored settings and times
// start empty and read back exactly.
class ImageCacheSettings : public ::testing::Test {
protected:
    DWORD Read(const wchar_t* name) {
        DWORD value = 0;
        RegistryGetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, name, &value);
        return value;
    }
    // The next tidy time is a 64-bit file time split over two DWORDs: T1 holds the high half and
    // T2 the low half. Missing values read as 0.
    std::uint64_t StoredNext() {
        return (static_cast<std::uint64_t>(Read(L"T1")) << 32) | Read(L"T2");
    }

    platform::ScopedMemoryRegistry registry_;
    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
};

// A missing or zero value gives the default of 7 days. Values above 3650 clamp to 3650, even
// 0xFFFFFFFF.
TEST_F(ImageCacheSettings, CycleDaysDefaultAndClamp) {
    const struct {
        bool present;
        DWORD value;
        DWORD days;
    } cases[] = {{false, 0, 7},      {true, 0, 7},       {true, 3, 3},
                 {true, 3650, 3650}, {true, 3651, 3650}, {true, 0xFFFFFFFF, 3650}};
    for (const auto& c : cases) {
        // The value is deleted first, so a case with no value never sees the one left by the case
        // before it.
        RegistryDeleteValue(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"CacheTidyCycleDays");
        if (c.present) {
            RegistrySetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"CacheTidyCycleDays",
                             c.value);
        }
        EXPECT_EQ(GetImageCacheTidyCycleDays(), c.days) << c.value;
    }
}

// With no Path value, the root is TQImages under the data home; a stored Path is used exactly as
// written.
TEST_F(ImageCacheSettings, RootFromRegistryElseDataHome) {
    EXPECT_EQ(GetImageCacheRoot(),
              platform::Utf8ToWide(platform::JoinPath(platform::DataHome(), "TQImages")));
    RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path", L"/tmp/covers");
    EXPECT_EQ(GetImageCacheRoot(), L"/tmp/covers");
}

// The first IsTidyDue finds no stored time, stores now plus 3 days and answers false. At 3 days
// minus 1 ms it is still not due; at exactly 3 days it is. That answer moves the stored time a
// full cycle past the new now, so a call made at once after it answers false again.
TEST_F(ImageCacheSettings, FirstCheckStoresTheNextTimeAndTheTidyIsDueOnceItComes) {
    RegistrySetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"CacheTidyCycleDays", 3);
    const std::uint64_t start = LocalFileTimeNow();
    EXPECT_FALSE(IsTidyDue());
    EXPECT_EQ(StoredNext(), start + 3 * kFileTimeUnitsPerDay);
    clock_.Advance(3 * kDayMs - 1);
    EXPECT_FALSE(IsTidyDue());
    clock_.Advance(1);
    EXPECT_TRUE(IsTidyDue());
    EXPECT_EQ(StoredNext(), LocalFileTimeNow() + 3 * kFileTimeUnitsPerDay);
    EXPECT_FALSE(IsTidyDue());
}

// The file was last used 30 days before the downloader starts, but with no stored tidy time, Start
// only stores one. The inner block destroys the downloader before the checks run.
TEST_F(ImageCacheSettings, FirstStartWritesTheTidyTimeAndDeletesNothing) {
    tqtest::TempFolder root;
    RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path",
                      platform::Utf8ToWide(root.path()).c_str());
    ASSERT_TRUE(platform::CreateFolder(root.file("ABC")));
    ASSERT_TRUE(platform::WriteFileAtomically(root.file("ABC/old.png"), "x"));
    ImageDownloader::TouchFile(platform::Utf8ToWide(root.file("ABC/old.png")));
    clock_.Advance(30 * kDayMs);
    {
        ImageDownloader downloader(nullptr);
        downloader.Start();
        EXPECT_EQ(downloader.CacheRoot(), platform::Utf8ToWide(root.path()));
    }
    EXPECT_NE(StoredNext(), 0u);
    EXPECT_TRUE(platform::FileExists(root.file("ABC/old.png")));
}

// The check at 543 stores start plus 3 days, which equals now, so the tidy is due when Start runs.
// old.png was last used 1 ms more than a cycle before now and is deleted; used.png, 1 ms less than
// a cycle before now, is kept. WaitForTidy holds the checks until the tidy has finished.
TEST_F(ImageCacheSettings, ADueTidyAtStartDeletesFilesUnusedForTheCycle) {
    tqtest::TempFolder root;
    RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path",
                      platform::Utf8ToWide(root.path()).c_str());
    RegistrySetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"CacheTidyCycleDays", 3);
    EXPECT_FALSE(IsTidyDue());  // stores the first tidy time
    ASSERT_TRUE(platform::CreateFolder(root.file("ABC")));
    const std::int64_t now = clock_.UtcUnixMs() + 3 * kDayMs;
    for (const char* file : {"ABC/old.png", "ABC/used.png"}) {
        ASSERT_TRUE(platform::WriteFileAtomically(root.file(file), "x"));
    }
    TouchAt(clock_, now - 3 * kDayMs - 1, root.file("ABC/old.png"));
    TouchAt(clock_, now - 3 * kDayMs + 1, root.file("ABC/used.png"));
    clock_.SetUtcUnixMs(now);
    ImageDownloader downloader(nullptr);
    downloader.Start();
    downloader.WaitForTidy();
    EXPECT_FALSE(platform::FileExists(root.file("ABC/old.png")));
    EXPECT_TRUE(platform::FileExists(root.file("ABC/used.png")));
}

// Only hash-named folders are walked. keep.txt at the root and notes/old.txt stay, though they are
// just as old. The two deletions are C3E26FC7/old.png and 1505/old.jpg. 1505 is left empty and
// removed, which is the single folder counted. Both links are left in place and not followed, so
// the files outside the cache survive. C3E26FC7 stays because fresh.png and link.png are still in
// it.
TEST(ImageCacheTidy, DeletesFilesUnusedForTheCycleAndNothingOutsideTheCache) {
    tqtest::TempFolder root;
    tqtest::TempFolder outside;
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    const std::int64_t now = clock.UtcUnixMs();

    ASSERT_TRUE(platform::CreateFolder(root.file("C3E26FC7")));
    ASSERT_TRUE(platform::CreateFolder(root.file("1505")));
    ASSERT_TRUE(platform::CreateFolder(root.file("notes")));
    ASSERT_TRUE(platform::CreateFolder(outside.file("victim")));
    for (const char* file :
         {"C3E26FC7/old.png", "C3E26FC7/fresh.png", "1505/old.jpg", "keep.txt", "notes/old.txt"}) {
        ASSERT_TRUE(platform::WriteFileAtomically(root.file(file), "picture"));
        TouchAt(clock, now - 10 * kDayMs, root.file(file));
    }
    TouchAt(clock, now - 2 * kDayMs, root.file("C3E26FC7/fresh.png"));
    ASSERT_TRUE(platform::WriteFileAtomically(outside.file("target.png"), "keep me"));
    ASSERT_TRUE(platform::WriteFileAtomically(outside.file("victim/old.png"), "keep me"));
    TouchAt(clock, now - 10 * kDayMs, outside.file("target.png"));
    TouchAt(clock, now - 10 * kDayMs, outside.file("victim/old.png"));
    // Links planted in the cache: to a file from a hash folder, to a folder as a hash folder.
    ASSERT_EQ(symlink(outside.file("target.png").c_str(), root.file("C3E26FC7/link.png").c_str()),
              0);
    ASSERT_EQ(symlink(outside.file("victim").c_str(), root.file("DEADBEEF").c_str()), 0);

    std::atomic<bool> abort{false};
    // The cycle is 3 days: files touched 10 days ago fall past it, and fresh.png, touched 2 days
    // ago, falls within it.
    const ImageCacheTidyCounts counts = TidyImageCache(root.path(), now, 3 * kDayMs, abort);
    EXPECT_EQ(counts.filesDeleted, 2);
    EXPECT_EQ(counts.foldersRemoved, 1);
    EXPECT_FALSE(platform::FileExists(root.file("C3E26FC7/old.png")));
    EXPECT_FALSE(platform::FolderExists(root.file("1505")));
    EXPECT_TRUE(platform::FileExists(root.file("C3E26FC7/fresh.png")));
    EXPECT_TRUE(platform::FileExists(root.file("keep.txt")));
    EXPECT_TRUE(platform::FileExists(root.file("notes/old.txt")));
    struct stat info {};
    EXPECT_EQ(lstat(root.file("C3E26FC7/link.png").c_str(), &info), 0);
    EXPECT_EQ(lstat(root.file("DEADBEEF").c_str(), &info), 0);
    EXPECT_TRUE(platform::FileExists(outside.file("target.png")));
    EXPECT_TRUE(platform::FileExists(outside.file("victim/old.png")));

    // With the flag already set, the walk deletes nothing, even though fresh.png is now 10 days
    // old.
    abort = true;
    TouchAt(clock, now - 10 * kDayMs, root.file("C3E26FC7/fresh.png"));
    EXPECT_EQ(TidyImageCache(root.path(), now, 3 * kDayMs, abort).filesDeleted, 0);
    EXPECT_TRUE(platform::FileExists(root.file("C3E26FC7/fresh.png")));
}

}  // namespace
