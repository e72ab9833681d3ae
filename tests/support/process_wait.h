#pragma once

// Waiting for a child process to end as an event of its own (a pidfd), not by looking at it
// again and again; the bound only keeps a test from hanging on a program that never ends.

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tqtest {

// The exit status of the child `pid` (128 + the signal when one ended it) once it ended, or -1
// when it runs on after `realTimeoutMs` (0: whether it has ended already).
inline int AwaitChildExit(pid_t pid, int realTimeoutMs) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        ::poll(&ended, 1, realTimeoutMs);
        ::close(fd);
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tqtest
