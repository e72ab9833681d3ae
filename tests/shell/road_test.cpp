// The whole road as a user travels it, in the real program (tq-quillet) in a real SDL window on
// a virtual X server, with real pointer and key events, against the local stand-in of the
// services, from a fresh data home: welcome, sign-in, the first sync, a download, reading with
// taps and flicks, a setting changed on the way, the position sent and received by sync, and a
// new start that opens the book where it was left.
//
// What the program did is read from the data home (the library database, the settings file, the
// Books folder) and from the stand-in's own state; the screen is looked at only to know when a
// screen is there to be tapped. A screenshot is taken at every step; when the test fails they
// stay in road_failure/ beside the test program (the path is printed), and they stay after a
// pass too when TQ_ROAD_KEEP_SHOTS is set.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/base/files.h"
#include "tests/platform/display/xvfb_harness.h"
#include "tests/shell/real_program.h"
#include "tests/shell/real_screen_map.h"
#include "tests/support/occurrences.h"
#include "tests/support/temp_folder.h"
#include "tools/standin/standin_process.h"

namespace {

using namespace uitest;

constexpr const char* kEmail = "demo@example.com";
constexpr int kDemoBooks = 4;

std::string ShotsFolder() {
    return std::string(TQ_ROAD_SHOTS_DIR);
}

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbServer::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        std::filesystem::remove_all(ShotsFolder());
        std::filesystem::create_directories(ShotsFolder());
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(standin_.ok());
        // The services' addresses, as a user points the program at them in the settings file;
        // the trace log is on so that a failure leaves the program's own account of it.
        const std::string key = "[HKEY_CURRENT_USER\\Software\\Vellinghast\\ZAdezAzuded]\n";
        ASSERT_TRUE(platform::WriteFileAtomically(
            home_.file("registry.txt"),
            key + "\"AccountServiceUrl\"=\"" + standin_.HttpsUrl("/services/service.aspx") +
                "\"\n\"DeliveryServiceUrl\"=\"" + standin_.HttpsUrl("/EDS/EDSDeliverItem.aspx") +
                "\"\n\"SyncServiceUrl\"=\"" + standin_.HttpsUrl("/sync/001/Default.aspx") +
                "\"\n\"Trace\"=dword:00000001\n",
            0600));
    }

    void TearDown() override {
        if (program_) {
            Shot("last");
        }
        input_.reset();
        program_.reset();
        if (HasFailure()) {
            // The program's own account of the road goes with the screenshots.
            std::filesystem::copy_file(home_.file("TandQ.txt"), ShotsFolder() + "/TandQ.txt",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(home_.file("errors.txt"), ShotsFolder() + "/errors.txt",
                                       std::filesystem::copy_options::overwrite_existing);
            std::printf("The road's screenshots: %s\n", ShotsFolder().c_str());
        } else if (!std::getenv("TQ_ROAD_KEEP_SHOTS")) {
            std::filesystem::remove_all(ShotsFolder());
        }
    }

    // Starts the program on the data home and waits for its window.
    void Start() {
        program_ = std::make_unique<RealProgram>(
            server_, TQ_PROGRAM,
            std::vector<std::string>{"TQ_HOME=" + home_.path(), "TQ_CA_FILE=" + standin_.caFile()},
            std::vector<std::string>{}, home_.file("errors.txt"));
        ASSERT_TRUE(program_->AwaitWindow());
        input_ = std::make_unique<XInput>(server_, program_->originX(), program_->originY(),
                                          program_->zoom());
        ASSERT_TRUE(input_->ok());
    }

    // Ends the program as the desktop asks a program to end; its own shutdown runs.
    void Quit() {
        input_.reset();
        program_->Terminate();
        EXPECT_EQ(program_->AwaitExit(20000), 0);
        program_.reset();
    }

    void Shot(const std::string& name) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++shots_);
        program_->SaveScreen(ShotsFolder() + "/" + number + name + ".png");
    }

    void Tap(Point p) { input_->Click(p.x, p.y); }
    // A finger's quick stroke: six moves 10 ms apart.
    void Drag(Point from, Point to) { input_->Drag(from.x, from.y, to.x, to.y, 6, 10); }

    // Waits until the screen shows `what`, then keeps a picture of it (named after the step,
    // which the failure names too).
    bool Sees(const std::string& name, const std::function<bool(const Screen&)>& what) {
        const bool shown = program_->AwaitScreen(what);
        Shot(name);
        return shown;
    }
    // ---- the data home and the stand-in --------------------------------------------------------

    std::string Settings() const {
        std::string text;
        platform::ReadWholeFile(home_.file("registry.txt"), text);
        return text;
    }
    // A string setting's text ("" when absent).
    std::string SettingText(const std::string& name) const {
        const std::string settings = Settings();
        const std::string key = "\"" + name + "\"=\"";
        const size_t at = settings.find(key);
        if (at == std::string::npos) {
            return "";
        }
        const size_t start = at + key.size();
        return settings.substr(start, settings.find('"', start) - start);
    }
    // The names of the book files on the device.
    std::set<std::string> BookFiles() const {
        std::set<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(home_.file("Books"), error)) {
            if (entry.path().extension() == ".epub") {
                files.insert(entry.path().filename().string());
            }
        }
        return files;
    }
    bool SettingIs(const std::string& name, int value) const {
        char line[64];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", name.c_str(), value);
        return Settings().find(line) != std::string::npos;
    }

    // How many synchronisations ended, as the program's trace log tells.
    int SyncsEnded() const {
        std::string trace;
        platform::ReadWholeFile(home_.file("TandQ.txt"), trace);
        return static_cast<int>(tqtest::Occurrences(trace, "synchronize ret"));
    }
    // The library's Sync soft key, once it can be pressed; returns when that sync has ended.
    void SyncNow() {
        ASSERT_TRUE(Sees("before-sync", SyncKeyEnabled));
        const int before = SyncsEnded();
        input_->Key("F1");
        ASSERT_TRUE(program_->AwaitCondition([&] { return SyncsEnded() > before; }));
        ASSERT_TRUE(Sees("synced", SyncKeyEnabled));
    }

    // One text from the library database (read-only, beside the running program).
    std::string Query(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::string answer = "<none>";
        if (sqlite3_open_v2(home_.file("TQ.db3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                answer = text ? reinterpret_cast<const char*>(text) : "";
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return answer;
    }
    std::string StoredPosition() const {
        return Query(std::string("select reading_position from tq_client_product_states where "
                                 "product_ean = '") +
                     ean_ + "'");
    }
    // The demo library's books in the store (besides the first-run book of a new data home),
    // or whether `ean` is one of them.
    int DemoBooks(const std::string& ean = "978100000%") const {
        return std::atoi(
            Query("select count(*) from tq_client_products where ean like '" + ean + "'").c_str());
    }

    std::string ServicePosition() {
        std::string answer;
        return standin_.Query(std::string("sync-get-position ") + kEmail + " " + ean_, answer)
                   ? answer
                   : "<no answer>";
    }

    XvfbServer server_;
    standin::StandinProcess standin_;
    tqtest::TempFolder home_;
    std::unique_ptr<RealProgram> program_;
    std::unique_ptr<XInput> input_;
    int shots_ = 0;
    std::string ean_ = "<none>";  // the book read on the road
};

TEST_F(Road, FromTheWelcomeToTheBookWhereItWasLeft) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // After the splash's four seconds nobody is signed in: the library welcomes the user.
    ASSERT_TRUE(Sees("welcome", WelcomeShows));
    Tap(kWelcomeSignIn);
    ASSERT_TRUE(Sees("sign-in", SignInShows));
    Tap(kSignInEmail);
    input_->Type(kEmail);
    Tap(kSignInPassword);
    input_->Type("quillet");
    Shot("sign-in-filled");
    input_->Key("F1");
    // The first sync fills the library from the stand-in.
    ASSERT_TRUE(program_->AwaitCondition([&] { return DemoBooks() == kDemoBooks; }))
        << DemoBooks() << " of the demo books in the library";
    ASSERT_TRUE(
        Sees("signed-in", [](const Screen& s) { return TabBarShows(s) && SyncKeyEnabled(s); }));

    // The page-turn setting: taps on the left or right.
    Tap(kTabSettings);
    ASSERT_TRUE(Sees("settings", SettingsShows));
    Tap(kSettingPageTurns);
    ASSERT_TRUE(Sees("page-turn-picker", PickerShows));
    Tap(PickerRow(2));
    ASSERT_TRUE(program_->AwaitCondition([&] { return SettingIs("PageTurnGesture", 2); }));
    ASSERT_TRUE(Sees("settings-again", SettingsShows));

    // The first book of the list (the demo books came in the same second, so which one that is
    // the download tells): downloaded from its row's button, then opened from the row.
    Tap(kTabLibrary);
    ASSERT_TRUE(Sees("library-filled", [](const Screen& s) {
        return LibraryShows(s) && LibraryRowOffersDownload(s, 0);
    }));
    const std::set<std::string> before = BookFiles();
    Tap(LibraryRowButton(0));
    ASSERT_TRUE(program_->AwaitCondition([&] { return BookFiles().size() > before.size(); }));
    for (const std::string& file : BookFiles()) {
        if (!before.count(file)) {
            ean_ = file.substr(0, file.find('.'));
        }
    }
    ASSERT_EQ(DemoBooks(ean_), 1) << ean_;
    Shot("downloaded");
    const std::string opened = StoredPosition();
    Tap(LibraryRowText(0));
    ASSERT_TRUE(Sees("reader", ReaderShows));
    EXPECT_TRUE(program_->AwaitCondition([&] { return SettingText("CurrentlyReading") == ean_; }));

    // Pages turned by taps on the right half: the first turn also hides the bars.
    for (int turn = 1; turn <= 2; ++turn) {
        Screen before;
        ASSERT_TRUE(program_->Capture(&before));
        Tap(kPageRight);
        ASSERT_TRUE(Sees("tap-turn-" + std::to_string(turn),
                         [&](const Screen& s) { return ReaderShows(s) && !SamePage(s, before); }));
    }

    // A flick brings the bars back (with taps turning pages, flicks only switch full screen);
    // the reader's menu leads to the settings: flicks turn pages now, and a larger font.
    Drag({240, 300}, {240, 600});
    ASSERT_TRUE(Sees("bars-back", [](const Screen& s) { return SoftKeysShow(s); }));
    input_->Key("F2");
    ASSERT_TRUE(Sees("reader-menu", MenuShows));
    Tap(kReaderMenuSettings);
    ASSERT_TRUE(Sees("settings-from-reader", SettingsShows));
    // Leaving the reader kept the place the taps reached.
    const std::string tapped = StoredPosition();
    EXPECT_NE(tapped, opened);
    Tap(kSettingPageTurns);
    ASSERT_TRUE(Sees("page-turn-picker-2", PickerShows));
    Tap(PickerRow(0));
    ASSERT_TRUE(program_->AwaitCondition([&] { return SettingIs("PageTurnGesture", 0); }));
    ASSERT_TRUE(Sees("settings-3", SettingsShows));
    Tap(kSettingFontSize);
    ASSERT_TRUE(Sees("font-size-picker", PickerShows));
    Tap(PickerRow(3));
    ASSERT_TRUE(program_->AwaitCondition([&] { return SettingIs("FontSize", 3); }));
    ASSERT_TRUE(Sees("settings-4", SettingsShows));

    // Back to the book, at the same place, laid out in the new size.
    input_->Key("F1");
    ASSERT_TRUE(Sees("reader-larger", ReaderShows));
    Screen larger;
    ASSERT_TRUE(program_->Capture(&larger));
    // A flick to the left turns the page.
    Drag({420, 450}, {60, 450});
    ASSERT_TRUE(Sees("flick-turn",
                     [&](const Screen& s) { return ReaderShows(s) && !SamePage(s, larger); }));
    EXPECT_EQ(StoredPosition(), tapped) << "reopening the book moved nothing";
    // A vertical flick brings the bars back; Back returns to the settings, the library tab to
    // the library.
    Drag({240, 300}, {240, 600});
    ASSERT_TRUE(Sees("bars-back-2", [](const Screen& s) { return SoftKeysShow(s); }));
    input_->Key("F1");
    ASSERT_TRUE(Sees("settings-5", SettingsShows));
    const std::string flicked = StoredPosition();
    EXPECT_NE(flicked, tapped);
    Tap(kTabLibrary);
    ASSERT_TRUE(Sees("library-2", LibraryShows));

    // A sync sends the position; the stand-in keeps it (it took it before the program heard
    // the reply that ended the sync, so the program's writes after that wake the wait).
    ASSERT_NO_FATAL_FAILURE(SyncNow());
    EXPECT_TRUE(program_->AwaitCondition([&] { return ServicePosition() == flicked; }))
        << ServicePosition() << " on the service, " << flicked << " here";

    // A position changed on the service (read on another device) arrives with the next sync.
    const std::string elsewhere = "OEBPS/chapter2.xhtml#point(/1/4/9:3)";
    ASSERT_TRUE(standin_.Command(std::string("sync-set-position ") + kEmail + " " + ean_ + " " +
                                 elsewhere));
    ASSERT_NO_FATAL_FAILURE(SyncNow());
    ASSERT_TRUE(program_->AwaitCondition([&] { return StoredPosition() == elsewhere; }))
        << StoredPosition();

    // The reader tab opens the book there; this page is what the next start must show.
    Tap(kTabReader);
    ASSERT_TRUE(Sees("reader-elsewhere", ReaderShows));
    Screen there;
    ASSERT_TRUE(program_->Capture(&there));
    Quit();

    // Start again: the reader tab opens the book where it was left.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Sees("library-after-start", LibraryShows));
    Tap(kTabReader);
    ASSERT_TRUE(Sees("reader-after-start",
                     [&](const Screen& s) { return ReaderShows(s) && SamePage(s, there); }));
    EXPECT_EQ(StoredPosition(), elsewhere);
    EXPECT_EQ(SettingText("CurrentlyReading"), ean_);
}

}  // namespace
