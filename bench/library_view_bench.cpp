// The library view with 2,000 books: building its rows from the store, and scrolling the list
// a frame at a time (the screen composed), 16 pixels a frame near the top (every cover kept by
// the cover manager) and a row a frame through the whole list (covers read from the image
// cache as they come into view). A frame at 60 frames a second has 16.7 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/cover_image_manager.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/display/compositor.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/image_codec.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/resources/resources.h"
#include "platform/shellui/list_view.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/image_cache_settings.h"
#include "server/tq_server.h"
#include "shell/frame_messages.h"
#include "shell/library_view.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "store/database.h"
#include "store/device.h"
#include "store/product.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kBooks = 2000;
constexpr int kStep = 16;  // pixels a frame of a slow drag

std::string CoverPng() {
    platform::DecodedImage image;
    image.width = 120;
    image.height = 180;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0xFF);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = static_cast<std::uint8_t>(i % 251);
    }
    std::string png;
    platform::EncodePng(image, false, &png);
    return png;
}

// Stores the account (so the list ends without the signed-out placeholder row) and the books,
// each with a cover already in the image cache.
void StoreLibrary() {
    std::unique_ptr<Device> device = Device::loadCurrent();
    device->setEmail("reader@example.com");
    device->save();
    const std::string png = CoverPng();
    Database* database = Database::instance();
    (void)database->beginTransaction();
    for (int i = 0; i < kBooks; ++i) {
        const std::string ean = std::to_string(9790000000000LL + i);
        const std::string url = "https://covers.example.com/thumbs/" + ean + ".png";
        StandardProduct product(
            ean, {"A book with a title of some length, " + std::to_string(i + 1)},
            {std::make_shared<Contributor>("Ada", "Writer " + std::to_string(i % 97), "Author")},
            "Press", "", std::make_unique<ProductImage>(url, "cover", 120, 180), nullptr);
        product.setFileSize(4096);
        auto item = std::make_unique<LockerItem>();
        item->setEan(ean);
        product.setLockerItem(std::move(item));
        ProductState state;
        state.setProductEan(ean);
        state.setLockerStatus(1);
        if (product.insert() == 0 || state.insert() == 0) {
            std::fprintf(stderr, "the library could not be stored\n");
            std::exit(1);
        }

        std::wstring path;
        CoverImageManager::GetInstance()->Downloader().GetCachePath(
            &path, platform::Utf8ToWide(url).c_str());
        const std::string file = platform::WideToUtf8(path);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << png;
    }
    if (database->commitTransaction() != RC_OK) {
        std::fprintf(stderr, "the library could not be stored\n");
        std::exit(1);
    }
}

struct Program {
    platform::ScopedMemoryRegistry registry;
    std::unique_ptr<platform::HeadlessDisplay> display;
    std::unique_ptr<CMainFrame> frame;

    CViewMyLibrary* Library() const { return dynamic_cast<CViewMyLibrary*>(frame->GetView()); }
};

Program* g_program = nullptr;

void BM_FillList(benchmark::State& state) {
    for (auto _ : state) {
        SendMessage(g_program->Library()->m_hWnd, WM_VIEW_CREATED, 0, 0);
        g_program->display->PumpUntilIdle();
    }
    state.counters["rows"] = static_cast<double>(g_program->Library()->Items().size());
}

// Scrolls `step` pixels a frame down to row `rows` and back.
void ScrollFrames(benchmark::State& state, int rows, int step) {
    HWND list = g_program->Library()->GetListWindow();
    int direction = step;
    for (auto _ : state) {
        const int top = static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0));
        if (top >= rows) {
            direction = -step;
        } else if (GetScrollPos(list, SB_VERT) == 0) {
            direction = step;
        }
        SendMessage(list, LVM_SCROLL, 0, direction);
        g_program->display->PumpUntilIdle();
        platform::ComposeScreen();
    }
}

// A slow drag near the top: every cover is kept.
void BM_ScrollNearTop(benchmark::State& state) {
    ScrollFrames(state, 20, kStep);
}

// A fast flick, a row a frame, through the whole list: the covers are read from the image
// cache as they come into view.
void BM_FlickThroughAll(benchmark::State& state) {
    ScrollFrames(state, kBooks, g_program->Library()->ItemHeight());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const tqtest::TempFolder temporary;
    const std::string& home = temporary.path();
    int exitCode = 0;
    {
        Program program;
        g_program = &program;
        platform::SetDataHome(home);
        platform::EnterDataHome();
        RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path",
                          platform::Utf8ToWide(platform::JoinPath(home, "covers")).c_str());
        program.display = std::make_unique<platform::HeadlessDisplay>();
        program.frame = ProgramStart(GetProgramModule(), L"Bench", SW_SHOW);
        if (!program.frame) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        program.display->PumpUntilIdle();
        TQServer::GetInstance();
        StoreLibrary();
        program.display->Advance(CMainFrame::kQuickSplashMs);
        program.display->PumpUntilIdle();
        if (program.Library() == nullptr) {
            std::fprintf(stderr, "the library view is not shown\n");
            exitCode = 1;
        } else {
            benchmark::RegisterBenchmark("FillList/2000", BM_FillList)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("ScrollFrame/NearTop/2000", BM_ScrollNearTop)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("ScrollFrame/FlickThroughAll/2000", BM_FlickThroughAll)
                ->Unit(benchmark::kMillisecond);
            benchmark::RunSpecifiedBenchmarks();
        }
        platform::EndUiThread();
        ProgramShutdown(std::move(program.frame));
        g_program = nullptr;
    }
    benchmark::Shutdown();
    return exitCode;
}
