// Runs a test program on a virtual X server of its own: tq_xvfb_run PROGRAM [ARGUMENTS...].
//
// The server picks a free display itself (XvfbServer starts it with -displayfd), so tests run
// side by side under `ctest -j` never reach for the same display number, as xvfb-run -a's
// guess of a free one does. The program's exit status is the launcher's; the server ends with
// it.

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "xvfb_harness.h"

namespace {

volatile sig_atomic_t g_program = 0;

// ctest's time-out and an interrupted run end the launcher: the program goes first, and the
// server then with the launcher's own end.
void PassOn(int signal) {
    if (g_program > 0) {
        ::kill(g_program, signal);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    if (!uitest::XvfbServer::Installed()) {
        std::fprintf(stderr, "tq_xvfb_run: Xvfb is not installed\n");
        return 1;
    }
    uitest::XvfbServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "tq_xvfb_run: the virtual X server did not start\n");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = PassOn;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    const pid_t program = uitest::Spawn(std::vector<std::string>(argv + 1, argv + argc), {},
                                        {"DISPLAY=" + server.display()});
    if (program <= 0) {
        std::fprintf(stderr, "tq_xvfb_run: %s did not start\n", argv[1]);
        return 1;
    }
    g_program = program;
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(program, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0) {
        return 1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}
