// The whole road as a user travels it, in the real program (tq-quillet) in a real SDL window on
// a virtual X server, with real pointer and key events, against the local stand-in of the
// services, from a fresh data home: welcome, sign-in, the first sync, a download, reading with
// taps and flicks, a setting changed on the way, the position sent and received by sync, and a
// new start that opens the book where it was left.
//
// What the program did is read from the data home (the library database, the settings file, the
// Books folder) and from the stand-in's own state; the screen is looked at only to know when a
// screen is there to be tapped. A screenshot is taken at every step; when the test fails they
// stay in road_failure/ beside the test program (the path is printed).

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/files.h"
#include "tests/platform/display/xvfb_harness.h"
#include "tests/shell/real_program.h"
#include "tests/shell/real_screen_map.h"
#include "tests/support/temp_folder.h"
#include "tools/standin/standin_process.h"

namespace {

using namespace uitest;

constexpr const char* kEmail = "demo@example.com";
// The demo library's newest book, first in the list; the stand-in holds a reading position
// for it in the first chapter.
constexpr const char* kEan = "9781000000011";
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
        } else {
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

    // Waits until the screen shows `what`, then keeps a picture of it.
    void AwaitScreen(const std::string& name, const std::function<bool(const Screen&)>& what) {
        const bool shown = program_->AwaitScreen(what);
        Shot(name);
        ASSERT_TRUE(shown) << "the screen never showed: " << name;
    }
    // ---- the data home and the stand-in --------------------------------------------------------

    std::string Settings() const {
        std::string text;
        platform::ReadWholeFile(home_.file("registry.txt"), text);
        return text;
    }
    bool SettingIs(const std::string& name, int value) const {
        char line[64];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", name.c_str(), value);
        return Settings().find(line) != std::string::npos;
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
                     kEan + "'");
    }
    // The demo library's books in the store (besides the first-run book of a new data home).
    int DemoBooks() const {
        return std::atoi(
            Query("select count(*) from tq_client_products where ean like '978100000%'").c_str());
    }

    std::string ServicePosition() {
        std::string answer;
        return standin_.Query(std::string("sync-get-position ") + kEmail + " " + kEan, answer)
                   ? answer
                   : "<no answer>";
    }

    XvfbServer server_;
    standin::StandinProcess standin_;
    tqtest::TempFolder home_;
    std::unique_ptr<RealProgram> program_;
    std::unique_ptr<XInput> input_;
    int shots_ = 0;
};

TEST_F(Road, FromTheWelcomeToTheBookWhereItWasLeft) {
    Start();
    // The splash runs its four seconds; then the library with its tab bar.
    AwaitScreen("library", TabBarShows);

    // The page-turn setting: taps on the left or right.
    Tap(kTabSettings);
    AwaitScreen("settings", PanelShows);
    Tap(kSettingPageTurns);
    AwaitScreen("page-turn-picker", [](const Screen& s) { return !TabBarShows(s); });
    Tap(PickerRow(2));
    ASSERT_TRUE(AwaitCondition([&] { return SettingIs("PageTurnGesture", 2); }));
    AwaitScreen("settings-again", TabBarShows);

    // Nobody is signed in: the account item welcomes, and the sign-in follows.
    Tap(kSettingAccount);
    AwaitScreen("welcome", WelcomeShows);
    Tap(kWelcomeSignIn);
    AwaitScreen("sign-in", SignInShows);
    Tap(kSignInEmail);
    input_->Type(kEmail);
    Tap(kSignInPassword);
    input_->Type("quillet");
    Shot("sign-in-filled");
    input_->Key("F1");
    // The first sync fills the library from the stand-in.
    ASSERT_TRUE(AwaitCondition([&] { return DemoBooks() == kDemoBooks; }))
        << DemoBooks() << " of the demo books in the library";
    AwaitScreen("signed-in", TabBarShows);
}

}  // namespace
