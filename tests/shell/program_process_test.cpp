// The program as processes on a virtual X server: one instance per data home, the second one
// raising the first and leaving; a data home of its own runs beside it.

#include <fcntl.h>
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

// Starts the program (`program`, else the one built) on the data home; its standard error goes
// to `errors` when given.
pid_t Start(const std::string& home, const std::string& program = TQ_PROGRAM,
            const std::string& errors = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TQ_HOME", home.c_str(), 1);
        if (!errors.empty()) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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

TEST(ProgramProcess, MissingAndDamagedModulesAreToldAndTheProgramRuns) {
    if (!getenv("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    // An installation without its language module and with a damaged graphics module.
    tqtest::TempFolder install;
    tqtest::TempFolder home;
    std::string binary;
    ASSERT_TRUE(platform::ReadWholeFile(TQ_PROGRAM, binary));
    const std::string program = install.file("tq-quillet");
    ASSERT_TRUE(platform::WriteFileAtomically(program, binary, 0755));
    ASSERT_TRUE(platform::WriteFileAtomically(install.file("TQQuilletGraphics.dll"), "damaged"));

    const pid_t pid = Start(home.path(), program, install.file("errors.txt"));
    ASSERT_TRUE(AwaitRunning(home.path()));
    std::string errors;
    for (int i = 0; i < 250 && errors.find("pictures") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::ReadWholeFile(install.file("errors.txt"), errors);
    }
    EXPECT_NE(errors.find("texts could not be loaded"), std::string::npos) << errors;
    EXPECT_NE(errors.find("pictures could not be loaded"), std::string::npos) << errors;
    EXPECT_EQ(AwaitExit(pid, 0), -1) << "the program runs on";
    kill(pid, SIGTERM);
    EXPECT_EQ(AwaitExit(pid, 20000), 0);
}

}  // namespace
