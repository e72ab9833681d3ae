#include "tools/standin/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern char** environ;

namespace standin {
namespace {

// Starting Python and making two keys takes well under a second; the limit only keeps a
// broken machine from hanging the test run.
constexpr int kStartLimitMs = 30000;

// Returns 0 when the key is missing. For "STANDIN READY https=4443 http=8080", key "http=" does
// not match inside "https=" and gives 8080.
int PortAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + key.size());
}

}  // namespace

StandinProcess::StandinProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // With O_CLOEXEC the parent's pipe ends are not inherited. dup2 onto 0 and 1 leaves those
    // copies without the flag, so the child keeps only its standard input and output.
    if (pipe2(input, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> argv = {TQ_PYTHON, TQ_STANDIN_SCRIPT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // If the spawn fails, pid_ becomes -1 and the ports stay 0, so ok() is false.
    if (posix_spawn(&pid_, TQ_PYTHON, &actions, nullptr, pointers.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends. Reads then end when the child exits, and the child sees
    // end of input once toChild_ is closed.
    close(input[0]);
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
    std::string line;
    // Only a first line starting with "STANDIN READY" is used. "ca=" takes the rest of that line
    // as the path.
    if (pid_ > 0 && ReadLine(line) && line.rfind("STANDIN READY", 0) == 0) {
        httpsPort_ = PortAfter(line, "https=");
        httpPort_ = PortAfter(line, "http=");
        size_t at = line.find("ca=");
        caFile_ = at == std::string::npos ? "" : line.substr(at + 3);
    }
}

StandinProcess::~StandinProcess() {
    if (toChild_ >= 0) {
        close(toChild_);
    }
    if (pid_ > 0) {
        // Closing its input stops it; a stand-in stuck in a reply is told by signal.
        bool ended = false;
        // The child gets up to 100 tries 20 ms apart, about two seconds, before SIGTERM and a
        // blocking wait.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended) {
                poll(nullptr, 0, 20);
            }
        }
        if (!ended) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
    }
}

std::string StandinProcess::HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::string StandinProcess::HttpUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

// Only an exact "ok" reply counts as success.
bool StandinProcess::Command(const std::string& line) {
    std::string text = line + "\n";
    if (toChild_ < 0 ||
        write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    std::string answer;
    return ReadLine(answer) && answer == "ok";
}

bool StandinProcess::Query(const std::string& line, std::string& answer) {
    std::string text = line + "\n";
    if (toChild_ < 0 ||
        write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    std::string reply;
    if (!ReadLine(reply) || reply.rfind("ok", 0) != 0) {
        return false;
    }
    // "ok 42" gives "42", and a bare "ok" gives an empty answer.
    answer = reply.size() > 3 ? reply.substr(3) : "";
    return true;
}

bool StandinProcess::ReadLine(std::string& line) {
    for (;;) {
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return true;
        }
        pollfd ready = {fromChild_, POLLIN, 0};
        // Every read waits at most kStartLimitMs for data, not only at startup. A timeout, an
        // error or end of file returns false.
        if (fromChild_ < 0 || poll(&ready, 1, kStartLimitMs) <= 0) {
            return false;
        }
        char chunk[512];
        ssize_t count = read(fromChild_, chunk, sizeof chunk);
        if (count <= 0) {
            return false;
        }
        buffered_.append(chunk, static_cast<size_t>(count));
    }
}

}  // namespace standin
