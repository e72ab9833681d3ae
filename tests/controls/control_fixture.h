#pragma once

// A headless phone for the control kit: a graphics module of plain pictures in known colours,
// a parent window that records the commands its children send (and can destroy the sender,
// as a dialog's command handler ends the dialog), a data home and settings of the test's own,
// and a cover manager whose downloads are only recorded.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "controls/cover_image_manager.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/scaling.h"
#include "platform/base/paths.h"
#include "platform/display/headless_display.h"
#include "platform/registry/registry_store.h"
#include "platform/win/win.h"
#include "server/image_job_queue.h"
#include "test_images.h"
#include "tests/support/temp_folder.h"

namespace controltest {

// Pictures of the test module, each one plain colour (corners opaque, so a corner pixel shows
// which set was drawn).
inline constexpr COLORREF kCornerColour = RGB(10, 20, 30);
inline constexpr COLORREF kAltCornerColour = RGB(30, 20, 10);
inline constexpr COLORREF kChevronColour = RGB(200, 0, 0);
inline constexpr COLORREF kCheckOffColour = RGB(0, 0, 200);
inline constexpr COLORREF kCheckOnColour = RGB(0, 160, 0);
inline constexpr COLORREF kMarkColour = RGB(220, 220, 0);
inline constexpr COLORREF kFrameColour = RGB(50, 50, 50);
inline constexpr COLORREF kStateColour = RGB(90, 30, 90);
inline constexpr COLORREF kOnDeviceColour = RGB(30, 90, 30);
inline constexpr COLORREF kRowChevronColour = RGB(120, 0, 60);
inline constexpr COLORREF kPlainThumbColour = RGB(0, 120, 120);
inline constexpr COLORREF kThumbColour = RGB(250, 120, 0);
inline constexpr int kCorner = 12;

// Records the downloads the cover manager queues; nothing runs them.
class RecordingJobs : public ImageJobQueue {
public:
    void QueueJob(ImageDownloader* downloader) override { queued.push_back(downloader); }
    void RemoveJobs(ImageDownloader*) override {}
    std::vector<ImageDownloader*> queued;
};

struct Command {
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

// Runs on every WM_COMMAND the parent hears, after it is recorded.
inline std::function<void(WPARAM)>& OnCommand() {
    static std::function<void(WPARAM)> handler;
    return handler;
}

inline LRESULT CommandParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        Commands().push_back(Command{wParam, lParam});
        if (OnCommand()) {
            OnCommand()(wParam);
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Picture `width` x `height` of one colour with alpha `a` (premultiplied as the codec wants).
inline std::string Picture(int width, int height, COLORREF c, std::uint8_t a = 255) {
    const auto scale = [a](int v) { return static_cast<std::uint8_t>(v * a / 255); };
    return Png(
        SolidImage(width, height, scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c)), a),
        a != 255);
}

// A frame picture: a border `ring` pixels wide in `c`, clear inside.
inline std::string FramePicture(int width, int height, COLORREF c, int ring) {
    platform::DecodedImage image = SolidImage(width, height, 0, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < ring || y < ring || x >= width - ring || y >= height - ring) {
                auto* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
                p[3] = 255;
            }
        }
    }
    return Png(image, true);
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpScreen(platform::DefaultScreen()); }
    void SetUpScreen(const platform::ScreenConfig& config) {
        platform::SetDataHome(home_.path());
        display_ = std::make_unique<platform::HeadlessDisplay>(config);
        g_bTouchScreen = true;
        ResetScalingCache();
        FontTable::ResetDensity();
        FontTable::GetInstance()->CreateFonts();
        Commands().clear();
        OnCommand() = nullptr;
        g_hGraphicsModule = LoadModule(WriteModule(folder_.file("graphics.dll"), ModuleEntries()));
        CoverImageManager::SetJobQueue(&jobs_);
        WNDCLASSW wc{};
        wc.lpfnWndProc = CommandParentProc;
        wc.lpszClassName = L"CommandParent";
        RegisterClass(&wc);
        parent_ = CreateWindowEx(0, L"CommandParent", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                 config.width, config.height, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        OnCommand() = nullptr;
        ReleaseCaches();
        CoverImageManager::DeleteInstance();
        CoverImageManager::SetJobQueue(nullptr);
        display_.reset();
        FreeLibrary(g_hGraphicsModule);
        g_hGraphicsModule = nullptr;
        g_bTouchScreen = false;
        ResetScalingCache();
        FontTable::ResetDensity();
        platform::SetDataHome("");
    }
    // Moves to the 240x320, 96 dpi phone (everything screen-bound is made anew).
    void UseSmallScreen() {
        TearDown();
        SetUpScreen(platform::SmallScreen());
    }
    static void ReleaseCaches();

    // The module's pictures; tests may add or drop entries before SetUp's module is replaced.
    virtual std::vector<platform::ModuleEntry> ModuleEntries() {
        std::vector<platform::ModuleEntry> entries = {
            {"PNG", 3012, Picture(kCorner, kCorner, kCornerColour)},
            {"PNG", 3013, Picture(kCorner, kCorner, kCornerColour)},
            {"PNG", 3014, Picture(kCorner, kCorner, kCornerColour)},
            {"PNG", 3015, Picture(kCorner, kCorner, kCornerColour)},
            {"PNG", 3032, Picture(kCorner, kCorner, kAltCornerColour)},
            {"PNG", 3033, Picture(kCorner, kCorner, kAltCornerColour)},
            {"PNG", 3034, Picture(kCorner, kCorner, kAltCornerColour)},
            {"PNG", 3035, Picture(kCorner, kCorner, kAltCornerColour)},
            {"PNG", 3016, Picture(20, 32, kRowChevronColour)},
            {"PNG", 3018, Picture(170, 32, kStateColour)},
            {"PNG", 3019, FramePicture(96, 136, kFrameColour, 2)},
            {"PNG", 3020, Picture(130, 196, RGB(1, 2, 3))},
            {"PNG", 3022, Picture(40, 20, kPlainThumbColour)},
            // Half-transparent black: blended twice it would darken.
            {"PNG", 3024, Picture(20, 20, RGB(0, 0, 0), 128)},
            {"PNG", 3025, Picture(16, 28, kChevronColour)},
            {"PNG", 3026, Picture(36, 36, kCheckOffColour)},
            {"PNG", 3027, Picture(36, 36, kCheckOnColour)},
            {"PNG", 3028, Picture(32, 32, kMarkColour)},
            {"PNG", 3031, Picture(170, 32, kOnDeviceColour)},
            {"PNG", 3036, Picture(36, 36, kThumbColour)},
        };
        return entries;
    }

    COLORREF Pixel(int x, int y) { return display_->PixelAt(x, y); }

    tqtest::TempFolder folder_;
    tqtest::TempFolder home_;
    platform::ScopedMemoryRegistry registry_;
    std::unique_ptr<platform::HeadlessDisplay> display_;
    RecordingJobs jobs_;
    HWND parent_ = nullptr;
};

}  // namespace controltest
