// The program as processes on a virtual X server: one instance per data home, the second one
// raising the first and leaving; a data home of its own runs beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/base/files.h"
#include "tests/support/process_wait.h"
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
    return tqtest::AwaitChildExit(pid, ms);
}

// Waits until `ready()` holds, looking again after each change in `folder`; false when the
// process `pid` ended first (or, hung, did nothing for a minute).
bool AwaitInFolder(const std::string& folder, pid_t pid, const std::function<bool()>& ready) {
    const int changes = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(changes, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY);
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool held = ready();
    while (!held) {
        pollfd events[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(events, 2, 60000) <= 0 || (events[1].revents & POLLIN)) {
            held = ready();
            break;
        }
        char buffer[4096];
        [[maybe_unused]] const ssize_t n = read(changes, buffer, sizeof buffer);
        held = ready();
    }
    close(changes);
    close(ended);
    return held;
}

// Waits until the program made its library in the data home: it runs by then.
bool AwaitRunning(const std::string& home, pid_t pid) {
    return AwaitInFolder(home, pid, [&] { return platform::FileExists(home + "/TQ.db3"); }) &&
           AwaitExit(pid, 0) == -1;
}

TEST(ProgramProcess, ASecondInstanceRaisesTheFirstAndLeaves) {
    if (!getenv("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    tqtest::TempFolder home;
    tqtest::TempFolder otherHome;
    const pid_t first = Start(home.path());
    ASSERT_TRUE(AwaitRunning(home.path(), first));

    const pid_t second = Start(home.path());
    EXPECT_EQ(AwaitExit(second, 10000), 1);

    // Another data home is another program's.
    const pid_t other = Start(otherHome.path());
    EXPECT_TRUE(AwaitRunning(otherHome.path(), other));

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
    ASSERT_TRUE(AwaitRunning(home.path(), first));
    kill(first, SIGKILL);
    AwaitExit(first, 60000);

    // The library goes with it, so that the next instance's own tells that it runs.
    for (const char* file : {"TQ.db3", "TQ.db3-journal", "TQ.db3-wal", "TQ.db3-shm"}) {
        platform::DeleteFile(home.file(file));
    }
    const pid_t next = Start(home.path());
    EXPECT_TRUE(AwaitRunning(home.path(), next)) << "the next instance runs";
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
    ASSERT_TRUE(AwaitRunning(home.path(), pid));
    std::string errors;
    AwaitInFolder(install.path(), pid, [&] {
        platform::ReadWholeFile(install.file("errors.txt"), errors);
        return errors.find("pictures") != std::string::npos;
    });
    EXPECT_NE(errors.find("texts could not be loaded"), std::string::npos) << errors;
    EXPECT_NE(errors.find("pictures could not be loaded"), std::string::npos) << errors;
    EXPECT_EQ(AwaitExit(pid, 0), -1) << "the program runs on";
    kill(pid, SIGTERM);
    EXPECT_EQ(AwaitExit(pid, 20000), 0);
}

}  // namespace
