/*
 * Tests TraceLog, which appends time-prefixed lines to a file only when the Trace registry value
 * is the number 1. The fixture installs an in-memory registry, a manual clock fixed at
 * kDecemberEvening and a temporary folder, so the switch, the timestamps and the file are all
 * under the test's control. Text is gathered with operator<< and written out by endLine. The tests
 * cover the switch, the prefix format, the file mode, the edge cases of a line, concurrent writers
 * and the program-wide traceLog.
 */
#include "foundation/trace_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/support/temp_folder.h"

namespace {

// Key under HKEY_CURRENT_USER that holds the Trace switch.
constexpr const wchar_t* kAppKey = L"Software\\Vellinghast\\ZAdezAzuded";
// 2009-12-10 21:05:03.042 UTC
constexpr std::int64_t kDecemberEvening = 1260479103042;

class TraceLogTest : public ::testing::Test {
protected:
    // Must be called before a TraceLog is constructed, because the log reads the switch when it is
    // created.
    void SwitchOn() { ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kAppKey, L"Trace", 1), S_OK); }
    std::string FileText() {
        std::string text;
        platform::ReadWholeFile(file_, text);
        return text;
    }

    platform::ScopedMemoryRegistry registry_;
    platform::ManualClock clock_{kDecemberEvening};
    // clock_ is declared before clockScope_, so the clock already exists when the scope installs
    // it.
    platform::ScopedClock clockScope_{clock_};
    tqtest::TempFolder folder_;
    std::string file_ = folder_.file("TandQ.txt");
};

// Only a DWORD of exactly 1 turns the log on; 0, 2 and the string "1" do not. The name "TRACE"
// matches "Trace" regardless of case. A log that is off creates no file at all.
TEST_F(TraceLogTest, WritesOnlyWhenTheSwitchIsExactlyOne) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool enabled;
    };
    const Case cases[] = {
        {"absent", [] {}, false},
        {"0", [] { RegistrySetDWORD(HKEY_CURRENT_USER, kAppKey, L"Trace", 0); }, false},
        {"2", [] { RegistrySetDWORD(HKEY_CURRENT_USER, kAppKey, L"Trace", 2); }, false},
        {"text 1", [] { RegistrySetString(HKEY_CURRENT_USER, kAppKey, L"Trace", L"1"); }, false},
        {"1", [] { RegistrySetDWORD(HKEY_CURRENT_USER, kAppKey, L"TRACE", 1); }, true},
    };
    for (const auto& item : cases) {
        // A fresh scoped registry for each case means only that case's value is seen.
        platform::ScopedMemoryRegistry registry;
        item.set();
        TraceLog log(2048, 256, file_);
        log << "TQServer::DoSync()" << 7;
        log.endLine();
        EXPECT_EQ(log.enabled(), item.enabled) << item.name;
        EXPECT_EQ(platform::FileExists(file_), item.enabled) << item.name;
        platform::DeleteFile(file_);
    }
}

// The prefix is day-month hour:minute:second millisecond with no zero padding, followed by two
// spaces, and each line ends in CRLF. For example, 42 ms prints as "42" and 7 ms as "7".
TEST_F(TraceLogTest, PrefixesEachLineWithTheUtcTime) {
    SwitchOn();
    TraceLog log(2048, 256, file_);
    log << "TQServer::DoSync()";
    log.endLine();
    (log << "state " << -5 << " of " << INT_MAX).endLine();
    clock_.SetUtcUnixMs(2209086245007);  // 2040-01-02 03:04:05.007, past 2038
    log << "later";
    log.endLine();
    EXPECT_EQ(FileText(),
              "10-12 21:5:3 42  TQServer::DoSync()\r\n"
              "10-12 21:5:3 42  state -5 of 2147483647\r\n"
              "2-1 3:4:5 7  later\r\n");
}

TEST_F(TraceLogTest, TheFileIsTheUsersAloneWhateverTheUmask) {
    SwitchOn();
    // With the umask at 0, a 0600 result shows the log sets that mode itself instead of relying on
    // the umask.
    const mode_t previous = ::umask(0);
    {
        TraceLog log(2048, 256, file_);
        log << "opened a book";
        log.endLine();
    }
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceLogTest, EdgeCasesOfALine) {
    SwitchOn();
    // The existing "kept" line must survive, which shows the log appends and does not truncate.
    platform::WriteFileAtomically(file_, "kept\r\n");
    TraceLog log(2048, 256, file_);
    // Two ends without text: two lines of the prefix alone, appended to what was there.
    log.endLine();
    log.endLine();
    // A null text adds nothing.
    log << static_cast<const char*>(nullptr) << "x";
    log.endLine();
    // Lines beyond the first capacity, and one at its edge, are written whole.
    const std::string longLine(5000, 'L');
    const std::string edgeLine(2047, 'E');
    log << longLine.c_str();
    log.endLine();
    log << edgeLine.c_str();
    log.endLine();
    EXPECT_EQ(FileText(),
              "kept\r\n"
              "10-12 21:5:3 42  \r\n"
              "10-12 21:5:3 42  \r\n"
              "10-12 21:5:3 42  x\r\n"
              "10-12 21:5:3 42  " +
                  longLine + "\r\n10-12 21:5:3 42  " + edgeLine + "\r\n");
}

TEST_F(TraceLogTest, ThreadsWritingAtOnceKeepTheirLinesApart) {
    SwitchOn();
    // With sizes this small, every line outgrows the buffer, so growth happens while other threads
    // are appending.
    TraceLog log(16, 4, file_);  // small, so the lines grow while the threads race
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                log << "thread " << t << " line " << i << " ends here";
                log.endLine();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each thread's lines must appear whole and in the order that thread wrote them; nextLine
    // holds the number expected next for each thread.
    std::vector<int> nextLine(kThreads, 0);
    const std::string text = FileText();
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        int thread = -1;
        int number = -1;
        char tail[16] = {};
        // A line matches only if it has the prefix, a thread number, a line number and a tail of
        // letters and spaces, and that tail must read "ends here".
        ASSERT_EQ(std::sscanf(line.c_str(), "10-12 21:5:3 42  thread %d line %d %15[a-z ]", &thread,
                              &number, tail),
                  3)
            << line;
        ASSERT_EQ(std::string(tail), "ends here") << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, nextLine[thread]++) << line;
        ++lines;
        // Skips the two CRLF characters.
        start = end + 2;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

// traceLog is created at its first use, so it sees this test's registry. It writes a relative
// TandQ.txt, which is why the working directory is moved to the temporary folder for the call.
TEST_F(TraceLogTest, TheProgramWideLogIsCreatedAtItsFirstUse) {
    // Had it been created before this test installed its registry, the switch would read 0.
    SwitchOn();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    traceLog << "TQServer::DoSync()";
    traceLog.endLine();
    // The working directory is restored before the remaining checks, so later tests do not run
    // inside the temporary folder.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(traceLog.instance().enabled());
    EXPECT_EQ(FileText(), "10-12 21:5:3 42  TQServer::DoSync()\r\n");
}

}  // namespace
