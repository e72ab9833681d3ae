// The program as processes on a virtual X server: one instance per data home, the second one
// raising the first and leaving; a data home of its own runs beside it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "tests/support/temp_folder.h"

namespace {

pid_t Start(const std::string& home) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TQ_HOME", home.c_str(), 1);
        execl(TQ_PROGRAM, TQ_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when the process has not ended within `ms` of real time.
int AwaitExit(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits until the program made its library in the data home: it runs by then.
bool AwaitRunning(const std::string& home) {
    for (int i = 0; i < 500; ++i) {
        if (platform::FileExists(home + "/TQ.db3")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ProgramProcess, ASecondInstanceRaisesTheFirstAndLeaves) {
    if (!getenv("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    tqtest::TempFolder home;
    tqtest::TempFolder otherHome;
    const pid_t first = Start(home.path());
    ASSERT_TRUE(AwaitRunning(home.path()));

    const pid_t second = Start(home.path());
    EXPECT_EQ(AwaitExit(second, 10000), 1);

    // Another data home is another program's.
    const pid_t other = Start(otherHome.path());
    EXPECT_TRUE(AwaitRunning(otherHome.path()));
    EXPECT_EQ(AwaitExit(other, 500), -1);

    // Asked to end as the desktop asks, each ends by its own shutdown.
    kill(first, SIGTERM);
    kill(other, SIGTERM);
    EXPECT_EQ(AwaitExit(first, 20000), 0);
    EXPECT_EQ(AwaitExit(other, 20000), 0);
}

TEST(ProgramProcess, AKilledInstanceDoesNotBlockTheNext) {
    if (!getenv("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    tqtest::TempFolder home;
    const pid_t first = Start(home.path());
    ASSERT_TRUE(AwaitRunning(home.path()));
    kill(first, SIGKILL);
    AwaitExit(first, 5000);

    const pid_t next = Start(home.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(AwaitExit(next, 0), -1) << "the next instance runs";
    kill(next, SIGTERM);
    EXPECT_EQ(AwaitExit(next, 20000), 0);
}

}  // namespace
