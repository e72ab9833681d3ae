// Two real processes contending for the single instance (the probe program of this folder).
#include "platform/shellui/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "tests/support/temp_folder.h"

// posix_spawn is given an explicit environment, built from this process's own environment, which
// is read through environ.
extern char** environ;

namespace {

// A probe started with its output on a pipe.
class Probe {
public:
    // If pipe2 fails, the constructor returns with pid -1 and no output descriptor.
    Probe(const std::string& home, const std::string& mode) {
        int fds[2];
        // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on descriptor 1
        // survives the exec, because dup2 does not carry the flag over.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // TQ_HOME is set to the test's folder and any inherited TQ_HOME is skipped (rfind with
        // position 0 is a prefix test), so the probe sees exactly one value.
        const std::string variable = "TQ_HOME=" + home;
        std::vector<std::string> environment{variable};
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("TQ_HOME=", 0) != 0) {
                environment.emplace_back(*e);
            }
        }
        // envp points into the strings held by environment, which must stay alive until
        // posix_spawn returns.
        std::vector<char*> envp;
        for (auto& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = INSTANCE_PROBE;
        std::vector<char*> argv{program.data(), const_cast<char*>(mode.c_str()), nullptr};
        // On failure pid_ goes back to -1 so the destructor sends no signal.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The write end was closed just before this, so once the probe exits, read sees end of
        // file instead of waiting out the timeout.
        out_ = fds[0];
    }
    ~Probe() {
        // A probe still running when its test ends, such as after a failed expectation, is killed
        // and reaped so it cannot keep holding the instance.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }

    pid_t pid() const { return pid_; }

    // The next line of output; "" when the probe closed it or said nothing for long (a
    // hung probe must not hang the test).
    std::string Line() {
        std::string line;
        char c;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            // Reads one byte at a time so nothing past the newline is consumed; 20 seconds of
            // silence, an error or end of file returns what was read so far.
            if (::poll(&p, 1, 20000) <= 0 || ::read(out_, &c, 1) != 1) {
                return line;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    // The exit code, once it has exited (-1 when killed by a signal).
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // SIGKILL gives the probe no chance to clean up, and the killed-instance test relies on that.
    void Kill() {
        ::kill(pid_, SIGKILL);
        Wait();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
};

TEST(SingleInstanceTest, TheSecondInstanceRaisesTheFirstAndExitsWithOne) {
    tqtest::TempFolder home;
    Probe first(home.path(), "hold");
    // rfind("READY", 0) == 0 checks only that the line begins with READY.
    ASSERT_EQ(first.Line().rfind("READY", 0), 0u);
    Probe second(home.path(), "hold");
    // The second probe finds the first already running, raises it and exits with 1; the first then
    // reports RAISED and exits with 0.
    EXPECT_EQ(second.Line(), "RAISED-OTHER");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(first.Line(), "RAISED");
    EXPECT_EQ(first.Wait(), 0);
}

TEST(SingleInstanceTest, AKilledInstanceDoesNotBlockTheNext) {
    tqtest::TempFolder home;
    Probe crashed(home.path(), "hold");
    ASSERT_EQ(crashed.Line().rfind("READY", 0), 0u);
    crashed.Kill();
    Probe next(home.path(), "hold");
    ASSERT_EQ(next.Line().rfind("READY", 0), 0u) << "the dead one's lock and socket are gone";
    // While next holds the instance, another must still be refused with exit code 1, and it raises
    // next.
    Probe another(home.path(), "hold");
    EXPECT_EQ(another.Wait(), 1);
    EXPECT_EQ(next.Line(), "RAISED");
}

// Separate data homes give separate instances, so both probes report READY.
TEST(SingleInstanceTest, ProgramsOnTwoDataHomesRunSideBySide) {
    tqtest::TempFolder one, two;
    Probe a(one.path(), "hold");
    Probe b(two.path(), "hold");
    EXPECT_EQ(a.Line().rfind("READY", 0), 0u);
    EXPECT_EQ(b.Line().rfind("READY", 0), 0u);
}

TEST(SingleInstanceTest, ARestartReplacesTheProcessInPlaceAndTakesTheMutexAgain) {
    tqtest::TempFolder home;
    Probe probe(home.path(), "restart");
    const std::string before = probe.Line();
    const std::string pid = std::to_string(probe.pid());
    // The same pid before and after the restart shows the process image was replaced in place, and
    // owner=1 both times shows the mutex was taken again.
    EXPECT_EQ(before, "BEFORE " + pid + " owner=1");
    EXPECT_EQ(probe.Line(), "RESTARTED " + pid + " owner=1");
    EXPECT_EQ(probe.Wait(), 0);
}

TEST(SingleInstanceTest, MutexesWithinOneProcess) {
    tqtest::TempFolder home;
    // Points the data home at this test's temporary folder before any mutex is created.
    platform::SetDataHome(home.path());
    HANDLE first = CreateMutex(nullptr, FALSE, L"TQ Quillet");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Creating the same name again in one process returns a second handle but reports
    // ERROR_ALREADY_EXISTS.
    HANDLE second = CreateMutex(nullptr, FALSE, L"TQ Quillet");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_FALSE(CloseHandle(first)) << "a handle closes once";
    // Once both handles are closed the name is free again, so a new create reports ERROR_SUCCESS.
    HANDLE third = CreateMutex(nullptr, FALSE, L"TQ Quillet");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "closing released it";
    CloseHandle(third);

    // Something else by that name: ERROR_INVALID_HANDLE, as the program start reads it.
    ASSERT_TRUE(platform::CreateFolder(platform::NamedMutexLockPath(L"Taken")));
    EXPECT_EQ(CreateMutex(nullptr, FALSE, L"Taken"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    platform::SetDataHome("");
}

}  // namespace
