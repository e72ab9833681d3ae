// scripts/run.sh with a dummy program: it starts the stand-in for the program, hands it the
// stand-in's certificate authority, lets a second run use the running stand-in, and stops the
// stand-in when the program that started it ends; a stand-in of the user's own is used as the
// README shows; a second start with nothing changed goes straight to the program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_folder.h"
#include "tools/standin/standin_process.h"

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A named pipe between the test and a program the script starts, held open at both ends by the
// test: the program opens it at once, what the test writes waits there for the program, and
// the test's read waits for the program's words themselves.
class NamedPipe {
public:
    explicit NamedPipe(const std::string& path) {
        if (::mkfifo(path.c_str(), 0600) == 0) {
            fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        }
    }
    ~NamedPipe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool Write(const std::string& text) {
        return fd_ >= 0 &&
               ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // What came before the line `last`, once that line came; "" when the program said nothing
    // for far longer than it takes (it hangs: the test fails rather than hanging too).
    std::string ReadUntil(const std::string& last) {
        const std::string end = last + "\n";
        std::string text;
        while (text.size() < end.size() ||
               text.compare(text.size() - end.size(), end.size(), end) != 0) {
            pollfd p{fd_, POLLIN, 0};
            char c;
            if (fd_ < 0 || ::poll(&p, 1, 60000) <= 0 || ::read(fd_, &c, 1) != 1) {
                return "";
            }
            text += c;
        }
        return text.substr(0, text.size() - end.size());
    }
    // Whether nothing was written (and left unread) so far.
    bool Empty() {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, 0) == 0;
    }

private:
    int fd_ = -1;
};

std::string Read(const std::string& path) {
    std::string contents;
    platform::ReadWholeFile(path, contents);
    return contents;
}

class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program: notes its certificate file and whether it can reach the stand-in on
        // the pipe `<name>.started`, and ends with the status its first argument asks for once
        // a line on `<name>.go` lets it go.
        ASSERT_TRUE(platform::WriteFileAtomically(folder_.file("program.sh"), R"(#!/bin/bash
{ echo "ca=$TQ_CA_FILE"; [ -s "$TQ_CA_FILE" ] && echo "ca-present"
  (exec 9<>"/dev/tcp/127.0.0.1/$TQ_STANDIN_PORT") 2>/dev/null && echo "reached"
  echo "end"
} > "$OUT/$2.started"
read -r _ < "$OUT/$2.go"
exit "$1"
)",
                                                  0755));
    }

    // Runs the script (or the command line naming it, from the source folder) and answers its
    // exit status and output.
    std::pair<int, std::string> Run(const std::string& exitStatus, const std::string& name,
                                    const std::string& commandLine = "scripts/run.sh") {
        Pipe(name + ".started");
        Pipe(name + ".go");
        std::ostringstream command;
        command << "cd " << std::getenv("TQ_SOURCE_DIR")
                << " && export TQ_HOME=" << folder_.file("home") << " TQ_STANDIN_PORT=" << port_
                << " TQ_RUN_PROGRAM=" << folder_.file("program.sh")
                << " TQ_RUN_NO_BUILD=1 OUT=" << folder_.path() << " && " << commandLine << " "
                << exitStatus << " " << name << " > " << folder_.file(name + ".log") << " 2>&1";
        const int status = std::system(command.str().c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(folder_.file(name + ".log"))};
    }
    // What the program `name` noted once it started.
    std::string Started(const std::string& name) {
        return Pipe(name + ".started").ReadUntil("end");
    }
    void Go(const std::string& name) { ASSERT_TRUE(Pipe(name + ".go").Write("go\n")); }

    // A run on another thread makes its pipes while the test reads another's.
    NamedPipe& Pipe(const std::string& name) {
        const std::lock_guard<std::mutex> lock(pipesMutex_);
        auto& pipe = pipes_[name];
        if (!pipe) {
            pipe = std::make_unique<NamedPipe>(folder_.file(name));
        }
        return *pipe;
    }

    tqtest::TempFolder folder_;
    std::mutex pipesMutex_;
    std::map<std::string, std::unique_ptr<NamedPipe>> pipes_;
    int port_ = tqtest::FreeLoopbackPort();
};

TEST_F(RunScriptTest, TheFirstRunOwnsTheStandinAndASecondRunUsesIt) {
    ASSERT_FALSE(Listening(port_));
    auto first = std::async(std::launch::async, [this] { return Run("3", "first"); });
    const std::string ca = folder_.file("home") + "/standin/ca.pem";
    EXPECT_EQ(Started("first"), "ca=" + ca + "\nca-present\nreached\n");
    EXPECT_TRUE(Listening(port_));

    // A second run while the first program is open: the same stand-in, not a second one
    // failing on its port; it is left running when this run ends.
    Go("second");
    const auto [secondStatus, secondOutput] = Run("1", "second");
    EXPECT_EQ(secondStatus, 1);
    EXPECT_NE(secondOutput.find("using the stand-in already running"), std::string::npos)
        << secondOutput;
    EXPECT_EQ(Started("second"), "ca=" + ca + "\nca-present\nreached\n");
    EXPECT_TRUE(Listening(port_));

    // The first program ends: its status is the run's, and the stand-in goes with it.
    Go("first");
    const auto [firstStatus, firstOutput] = first.get();
    EXPECT_EQ(firstStatus, 3) << firstOutput;
    EXPECT_FALSE(Listening(port_));
    EXPECT_FALSE(platform::FileExists(folder_.file("home") + "/standin/standin.pid"));
}

TEST_F(RunScriptTest, APortHeldBySomethingElseIsReportedAndNothingStarts) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port_);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    Go("blocked");
    const auto [status, output] = Run("0", "blocked");
    ::close(fd);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("is taken by something"), std::string::npos) << output;
    EXPECT_TRUE(Pipe("blocked.started").Empty()) << "the program started";
}

// The line of the README's example that starts with `start`, without its indent; "" when gone.
std::string ReadmeLine(const std::string& start) {
    std::istringstream readme(Read(std::string(std::getenv("TQ_SOURCE_DIR")) + "/README.md"));
    for (std::string line; std::getline(readme, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at == 4 && line.compare(at, start.size(), start) == 0) {
            return line.substr(at);
        }
    }
    return "";
}

// Every `from` in `text` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(RunScriptTest, AStandinOfTheUsersOwnIsUsedAsTheReadmeShows) {
    // The README's two lines, on a free port and in the test's folder in place of /tmp.
    const std::string standinLine = ReadmeLine("python3 tools/standin/standin.py ");
    const std::string runLine = ReadmeLine("TQ_CA_FILE=");
    ASSERT_NE(standinLine, "");
    ASSERT_NE(runLine.find("scripts/run.sh"), std::string::npos) << runLine;
    const auto local = [this](const std::string& line) {
        return Replaced(Replaced(Replaced(line, "8443", std::to_string(port_)), "/tmp/standin",
                                 folder_.file("standin")),
                        "~/books", folder_.file("books"));
    };
    ASSERT_TRUE(platform::CreateFolder(folder_.file("books")));
    std::vector<std::string> arguments;
    std::istringstream words(local(standinLine).substr(standinLine.find(".py ") + 4));
    for (std::string word; words >> word;) {
        arguments.push_back(word);
    }
    standin::StandinProcess standin(arguments);
    ASSERT_TRUE(standin.ok());
    ASSERT_EQ(standin.httpsPort(), port_);

    Go("own");
    const auto [status, output] = Run("4", "own", local(runLine));
    EXPECT_EQ(status, 4) << output;
    EXPECT_EQ(Started("own"), "ca=" + folder_.file("standin") + "/ca.pem\nca-present\nreached\n")
        << output;
    // The user's stand-in is theirs: still there, and none of the command's own was started.
    EXPECT_TRUE(Listening(port_));
    EXPECT_FALSE(platform::FolderExists(folder_.file("home") + "/standin"));
}

TEST_F(RunScriptTest, ACertificateAuthorityWithNothingOnItsPortIsReported) {
    Go("alone");
    const std::string ca = folder_.file("ca.pem");
    ASSERT_TRUE(platform::WriteFileAtomically(ca, "-----BEGIN CERTIFICATE-----\n"));
    const auto [status, output] = Run("0", "alone", "TQ_CA_FILE=" + ca + " scripts/run.sh");
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("nothing listens on port " + std::to_string(port_)), std::string::npos)
        << output;
    EXPECT_TRUE(Pipe("alone.started").Empty()) << "the program started";
}

// The run command's steps before the program, seen through stand-ins of the tools it calls.
TEST_F(RunScriptTest, ASecondStartWithNothingChangedOnlyBuildsTheProgram) {
    const std::string tools = folder_.file("tools");
    const std::string steps = folder_.file("steps");
    const std::string build = folder_.file("build");
    ASSERT_TRUE(platform::CreateFolder(tools));
    // The configure step makes the build folder's rules, as CMake does.
    ASSERT_TRUE(platform::WriteFileAtomically(tools + "/cmake", R"(#!/bin/bash
echo "cmake $*" >> "$STEPS"
if [ "$1" = -S ] && [ "$3" = -B ]; then touch "$4/build.ninja"; fi
)",
                                              0755));
    ASSERT_TRUE(platform::WriteFileAtomically(tools + "/dpkg-query", R"(#!/bin/bash
echo "dpkg-query $*" >> "$STEPS"
for package in "${@:3}"; do echo "install ok installed $package"; done
)",
                                              0755));
    const auto start = [&] {
        platform::WriteFileAtomically(steps, "");
        const std::string command =
            "env PATH=" + tools + ":$PATH STEPS=" + steps + " TQ_BUILD_DIR=" + build +
            " TQ_NO_STANDIN=1 TQ_RUN_PROGRAM=/bin/true bash " + std::getenv("TQ_SOURCE_DIR") +
            "/scripts/run.sh > " + folder_.file("steps.log") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << Read(folder_.file("steps.log"));
        return Read(steps);
    };
    const std::string buildOnly = "cmake --build " + build + " -j " +
                                  std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) +
                                  " --target tq-quillet\n";

    const std::string first = start();
    EXPECT_NE(first.find("dpkg-query"), std::string::npos) << first;
    EXPECT_NE(first.find("cmake -S . -B " + build), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - std::min(first.size(), buildOnly.size())), buildOnly);

    // Nothing changed: no package check, no configure, and the program's build alone (the
    // fuzz targets' sub-builds are the test command's).
    EXPECT_EQ(start(), buildOnly);

    // Another list of packages is checked again.
    ASSERT_TRUE(platform::WriteFileAtomically(build + "/.packages-checked", "an older list\n"));
    EXPECT_NE(start().find("dpkg-query"), std::string::npos);
}

}  // namespace
