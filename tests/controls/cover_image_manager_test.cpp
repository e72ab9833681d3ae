#include "controls/cover_image_manager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "control_fixture.h"
#include "controls/cover_file_path.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace controltest {
namespace {

constexpr COLORREF kCoverColour = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const wchar_t kWebCover[] = L"http://img.example/covers/9780000000001_t.jpg";

TEST(CoverFilePathTest, OnlyPlainPathsBelowTheBooksFolderAreTaken) {
    struct Case {
        const wchar_t* url;
        const wchar_t* path;  // "" when refused
    };
    // The scheme is matched without regard to case and backslashes become slashes. Refused: any ..
    // segment, a path after a third slash, an empty segment, a trailing slash, an empty path,
    // another scheme, a single slash after the colon, and null.
    const Case cases[] = {
        {L"file://cover.png", L"/home/Books/cover.png"},
        {L"FILE://covers/x.png", L"/home/Books/covers/x.png"},
        {L"File://a/b/c.jpg", L"/home/Books/a/b/c.jpg"},
        {L"file://covers\\x.png", L"/home/Books/covers/x.png"},
        {L"file://../secret.png", L""},
        {L"file://covers/../../x.png", L""},
        {L"file://..\\x.png", L""},
        {L"file:///etc/passwd", L""},
        {L"file://covers//x.png", L""},
        {L"file://covers/", L""},
        {L"file://", L""},
        {L"http://img/x.png", L""},
        {L"file:/x.png", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? platform::WideToUtf8(c.url) : "null");
        EXPECT_EQ(FileCoverPath(L"/home/Books", c.url), c.path);
    }
    // A very long relative part is refused, while a 300-character books folder with a short name
    // still joins with one slash.
    EXPECT_EQ(FileCoverPath(L"/home/Books", (L"file://" + std::wstring(4100, L'a')).c_str()), L"");
    EXPECT_EQ(FileCoverPath(L"/" + std::wstring(300, L'h'), L"file://a.png"),
              L"/" + std::wstring(300, L'h') + L"/a.png");
}

class CoverTest : public ControlTest {
protected:
    CoverImageManager& Manager() { return *CoverImageManager::GetInstance(); }
    // Writes a w x h cover of `colour` at `path` (UTF-8).
    static void WriteCover(const std::string& path, int w, int h, COLORREF colour = kCoverColour) {
        // The parent folder is made first; an ASSERT failing inside this helper ends only the
        // helper, not the calling test.
        platform::CreateFolder(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(platform::WriteFileAtomically(path, Picture(w, h, colour)));
    }
    std::string BooksFile(const std::string& name) {
        return platform::WideToUtf8(Manager().BooksFolder()) + "/" + name;
    }
    std::string CacheFile(const wchar_t* url) {
        std::wstring path;
        Manager().Downloader().GetCachePath(&path, url);
        return platform::WideToUtf8(path);
    }
    static std::int64_t LastAccessSeconds(const std::string& path) {
        // Zero-initialised, so a failed stat yields 0; st_atim is the POSIX last-access time, read
        // in whole seconds.
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_atim.tv_sec;
    }
};

TEST_F(CoverTest, SideloadedCoversComeFromTheBooksFolderFramed) {
    WriteCover(BooksFile("covers/x.png"), 60, 90);
    CBitmapBuffer* bitmap = nullptr;
    EXPECT_TRUE(
        Manager().GetCover(L"FILE://covers/x.png", parent_, 3, COVER_FRAMED_THUMB, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    // A 60 x 90 file lands in the 96-wide framed bitmap: its centre (48, 68) shows the cover and
    // its corner the 2-pixel frame ring. Nothing is queued, because file covers are not
    // downloaded.
    EXPECT_EQ(bitmap->GetWidth(), 96);
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 48, 68), kCoverColour);
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 0, 0), kFrameColour);
    EXPECT_TRUE(jobs_.queued.empty());
}

TEST_F(CoverTest, ARefusedFilePathIsNotReadAndGoesOnToTheDownloader) {
    // A real file exists at the refused spot, so a false result shows it was not read; a
    // placeholder bitmap may still come back, hence the delete.
    WriteCover(platform::WideToUtf8(Manager().BooksFolder()) + "/../outside.png", 60, 90);
    CBitmapBuffer* bitmap = nullptr;
    EXPECT_FALSE(Manager().GetCover(L"file://../outside.png", parent_, 0, COVER_HEADER, &bitmap));
    delete bitmap;
}

TEST_F(CoverTest, ACachedCoverIsShownAndItsFileTouched) {
    const std::string cached = CacheFile(kWebCover);
    WriteCover(cached, 200, 300);
    // Access time is set to 1000 s after the epoch so the touch is visible; it must then equal the
    // display clock in seconds.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, cached.c_str(), old, 0);
    CBitmapBuffer* bitmap = nullptr;
    EXPECT_TRUE(Manager().GetCover(kWebCover, parent_, 0, COVER_HEADER, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    // The header style is 130 wide; the 200 x 300 file is scaled into it, and (65, 98) is the
    // centre.
    EXPECT_EQ(bitmap->GetWidth(), 130);
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 65, 98), kCoverColour);  // scaled to the bitmap
    EXPECT_EQ(LastAccessSeconds(cached), display_->clock().UtcUnixMs() / 1000);
    EXPECT_FALSE(Manager().Downloader().IsQueued(kWebCover));
    EXPECT_TRUE(jobs_.queued.empty());
    delete bitmap;
}

TEST_F(CoverTest, AMissingCoverShowsThePlaceholderAndQueuesItsDownload) {
    CBitmapBuffer* bitmap = nullptr;
    // The call returns false but still hands out a bitmap holding the placeholder.
    EXPECT_FALSE(Manager().GetCover(kWebCover, parent_, 42, COVER_HEADER, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    // Grey 127 is the half-alpha black PNG 3024 over white, centred, while the margin at (5, 5)
    // stays white.
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 65, 98), RGB(127, 127, 127));  // PNG 3024, centred
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 5, 5), kWhite);
    EXPECT_TRUE(Manager().Downloader().IsQueued(kWebCover));
    EXPECT_EQ(jobs_.queued.size(), 1u);

    // The caller keeps showing its placeholder and asks again: the bitmap is left alone, and
    // the download is asked for again (a given-up or finished one may come back).
    const CBitmapBuffer* shown = bitmap;
    // The marked pixel shows whether the next call redraws the bitmap; clearing the queue makes
    // the later IsQueued prove a fresh request.
    SetPixel(bitmap->m_hDC, 5, 5, RGB(1, 2, 3));
    Manager().Downloader().ClearQueue();
    EXPECT_FALSE(Manager().GetCover(kWebCover, parent_, 42, COVER_HEADER, &bitmap));
    EXPECT_EQ(bitmap, shown);
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 5, 5), RGB(1, 2, 3));
    EXPECT_TRUE(Manager().Downloader().IsQueued(kWebCover));

    // The download arrives: the next call shows it.
    WriteCover(CacheFile(kWebCover), 130, 196);
    // The same bitmap object now gets the cover, and a full 130 x 196 cover paints over the marked
    // pixel.
    EXPECT_TRUE(Manager().GetCover(kWebCover, parent_, 42, COVER_HEADER, &bitmap));
    EXPECT_EQ(bitmap, shown);
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 5, 5), kCoverColour);
    delete bitmap;
}

TEST_F(CoverTest, TheSharedPlaceholderDoesNotDarkenOverManyMisses) {
    CBitmapBuffer* bitmap = nullptr;
    Manager().GetCover(kWebCover, parent_, 0, COVER_FRAMED_THUMB, &bitmap);
    ASSERT_NE(bitmap, nullptr);
    const COLORREF first = GetPixel(bitmap->m_hDC, 48, 68);
    EXPECT_EQ(first, RGB(127, 127, 127));
    // A hundred misses, each with a null pointer: the shared placeholder must not be blended
    // again, or the half-alpha picture would darken 127 further.
    for (int i = 0; i < 100; ++i) {
        bitmap = nullptr;
        EXPECT_FALSE(Manager().GetCover(kWebCover, parent_, i, COVER_FRAMED_THUMB, &bitmap));
    }
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 48, 68), first);
    // The frame ring is 2 pixels wide, so (1, 1) is still on it.
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 1, 1), kFrameColour);
}

TEST_F(CoverTest, FramedThumbnailsShareOneBitmapAndAreKeptDecoded) {
    WriteCover(BooksFile("a.png"), 60, 90, RGB(0, 0, 255));
    WriteCover(BooksFile("b.png"), 60, 90, RGB(0, 255, 0));
    CBitmapBuffer *a = nullptr, *b = nullptr;
    EXPECT_TRUE(Manager().GetCover(L"file://a.png", parent_, 0, COVER_FRAMED_THUMB, &a));
    EXPECT_TRUE(Manager().GetCover(L"file://b.png", parent_, 1, COVER_FRAMED_THUMB, &b));
    // Both calls return one shared bitmap; the second redrew it green.
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetPixel(b->m_hDC, 48, 68), RGB(0, 255, 0));
    // The count is of decoded pictures kept, not of bitmaps.
    EXPECT_EQ(Manager().ThumbnailCount(), 2u);
    // Kept: the file is not read again, and the picture keeps its transparent margins.
    platform::DeleteFile(BooksFile("a.png"));
    CBitmapBuffer* again = nullptr;
    EXPECT_TRUE(Manager().GetCover(L"file://a.png", parent_, 0, COVER_FRAMED_THUMB, &again));
    EXPECT_EQ(GetPixel(again->m_hDC, 48, 68), RGB(0, 0, 255));
    EXPECT_TRUE(again->m_bTransparent);
}

TEST_F(CoverTest, TheKeptThumbnailsAreBounded) {
    const size_t count = CoverImageManager::kThumbnailCapacity + 4;
    // Each file is deleted right after loading, so afterwards only a kept picture can give true.
    for (size_t i = 0; i < count; ++i) {
        WriteCover(BooksFile(std::to_string(i) + ".png"), 8, 8);
        CBitmapBuffer* bitmap = nullptr;
        ASSERT_TRUE(Manager().GetCover((L"file://" + std::to_wstring(i) + L".png").c_str(), parent_,
                                       i, COVER_FRAMED_THUMB, &bitmap));
        platform::DeleteFile(BooksFile(std::to_string(i) + ".png"));
    }
    EXPECT_EQ(Manager().ThumbnailCount(), CoverImageManager::kThumbnailCapacity);
    CBitmapBuffer* bitmap = nullptr;
    // The first cover loaded has been dropped while the last one is still kept.
    EXPECT_FALSE(Manager().GetCover(L"file://0.png", parent_, 0, COVER_FRAMED_THUMB, &bitmap));
    EXPECT_TRUE(Manager().GetCover((L"file://" + std::to_wstring(count - 1) + L".png").c_str(),
                                   parent_, 0, COVER_FRAMED_THUMB, &bitmap));
}

TEST_F(CoverTest, StylesOutsideTheThreeAreRefused) {
    // Values outside the three style constants give no bitmap, a zero size and no queued download.
    for (int style : {-1, 3, 99}) {
        CBitmapBuffer* bitmap = nullptr;
        EXPECT_FALSE(Manager().GetCover(kWebCover, parent_, 0, style, &bitmap));
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(Manager().GetCoverSize(style).cx, 0);
    }
    EXPECT_TRUE(jobs_.queued.empty());
    // 40 is the width of PNG 3022, the plain thumbnail picture.
    EXPECT_EQ(Manager().GetCoverSize(COVER_PLAIN_THUMB).cx, 40);
}

TEST_F(CoverTest, ThePlainThumbnailPlaceholderIsItsPicture) {
    CBitmapBuffer* bitmap = nullptr;
    EXPECT_FALSE(
        Manager().GetCover(L"http://img/welcome.png", parent_, 0, COVER_PLAIN_THUMB, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    // For plain thumbnails the placeholder is PNG 3022 itself, so its colour shows at the corner.
    EXPECT_EQ(GetPixel(bitmap->m_hDC, 0, 0), kPlainThumbColour);
    delete bitmap;
}

TEST_F(CoverTest, PngPicturesAreDecodedOnceAndMissingOnesStayEmpty) {
    CImage* chevron = Manager().GetImage(3025);
    // The same pointer comes back for a repeated id, so it is decoded once.
    EXPECT_EQ(Manager().GetImage(3025), chevron);
    EXPECT_EQ(chevron->GetWidth(), 16);
    // An id missing from the module still yields a non-null, unloaded image of width 0, and that
    // one is reused too.
    CImage* missing = Manager().GetImage(3999);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(Manager().GetImage(3999), missing);
    EXPECT_EQ(missing->GetWidth(), 0);
}

class DensityTest : public ControlTest {
protected:
    std::vector<platform::ModuleEntry> ModuleEntries() override {
        auto entries = ControlTest::ModuleEntries();
        // Half-size low-density twins for 3025 and 3019 only.
        entries.push_back({"PNG96", 3025, Picture(8, 14, kChevronColour)});
        entries.push_back({"PNG96", 3019, FramePicture(48, 68, kFrameColour, 1)});
        return entries;
    }
};

TEST_F(DensityTest, EachScreenTakesThePicturesOfItsDensity) {
    EXPECT_EQ(CoverImageManager::GetInstance()->GetImage(3025)->GetWidth(), 16);
    EXPECT_EQ(CoverImageManager::GetInstance()->GetCoverSize(COVER_FRAMED_THUMB).cx, 96);
    // UseSmallScreen tears everything down and sets it up again on the small screen, so a new
    // manager takes the PNG96 pictures: 8 and 48 wide.
    UseSmallScreen();
    EXPECT_EQ(CoverImageManager::GetInstance()->GetImage(3025)->GetWidth(), 8);
    EXPECT_EQ(CoverImageManager::GetInstance()->GetCoverSize(COVER_FRAMED_THUMB).cx, 48);
    // A picture the module has at one density only serves both.
    EXPECT_EQ(CoverImageManager::GetInstance()->GetImage(3026)->GetWidth(), 36);
}

TEST(GraphicsModuleTest, EveryPictureComesAtHalfItsSizeForTheSmallScreen) {
    // Loads the built graphics module as data and walks ids 3001 to 3054.
    HINSTANCE module = LoadLibraryEx(platform::Utf8ToWide(TQ_GRAPHICS_MODULE_PATH).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    int checked = 0;
    for (UINT id = 3001; id <= 3054; ++id) {
        HRSRC large = FindResource(module, MAKEINTRESOURCE(id), L"PNG");
        HRSRC small = FindResource(module, MAKEINTRESOURCE(id), platform::kLowDensityPngType);
        // Each id has both densities or neither, and the low one is exactly half the size in each
        // dimension.
        ASSERT_EQ(large != nullptr, small != nullptr) << id;
        if (!large) {
            continue;
        }
        platform::DecodedImage big, half;
        ASSERT_TRUE(platform::DecodeImage(LockResource(LoadResource(module, large)),
                                          SizeofResource(module, large), &big, nullptr));
        ASSERT_TRUE(platform::DecodeImage(LockResource(LoadResource(module, small)),
                                          SizeofResource(module, small), &half, nullptr));
        EXPECT_EQ(half.width * 2, big.width) << id;
        EXPECT_EQ(half.height * 2, big.height) << id;
        ++checked;
    }
    // More than 30 checked ids, so a module with too few pictures cannot pass by skipping them
    // all.
    EXPECT_GT(checked, 30);
    FreeLibrary(module);
}

}  // namespace
}  // namespace controltest
