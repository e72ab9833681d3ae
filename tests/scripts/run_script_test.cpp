// scripts/run.sh with a dummy program: it starts the stand-in for the program, hands it the
// stand-in's certificate authority, lets a second run use the running stand-in, and stops the
// stand-in when the program that started it ends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_folder.h"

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

// Waits (in real time: another process works meanwhile) until the file is there.
bool AwaitFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!platform::FileExists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string Read(const std::string& path) {
    std::string contents;
    platform::ReadWholeFile(path, contents);
    return contents;
}

class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program: notes its arguments and certificate file, can reach the stand-in, and
        // ends with the status its first argument asks for once it is let go. Its notes appear
        // whole (written aside, then renamed), so the test never reads them half written.
        ASSERT_TRUE(platform::WriteFileAtomically(folder_.file("program.sh"), R"(#!/bin/bash
{ echo "ca=$TQ_CA_FILE"; [ -s "$TQ_CA_FILE" ] && echo "ca-present"
  (exec 9<>"/dev/tcp/127.0.0.1/$TQ_STANDIN_PORT") 2>/dev/null && echo "reached"
} > "$OUT/$2.writing" && mv "$OUT/$2.writing" "$OUT/$2.started"
while [ ! -e "$OUT/$2.go" ]; do sleep 0.02; done
exit "$1"
)",
                                                  0755));
    }

    // Runs the script and answers its exit status and output.
    std::pair<int, std::string> Run(const std::string& exitStatus, const std::string& name) {
        std::ostringstream command;
        command << "env TQ_HOME=" << folder_.file("home") << " TQ_STANDIN_PORT=" << port_
                << " TQ_RUN_PROGRAM=" << folder_.file("program.sh")
                << " TQ_RUN_NO_BUILD=1 OUT=" << folder_.path() << " bash "
                << std::getenv("TQ_SOURCE_DIR") << "/scripts/run.sh " << exitStatus << " " << name
                << " > " << folder_.file(name + ".log") << " 2>&1";
        const int status = std::system(command.str().c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(folder_.file(name + ".log"))};
    }
    void Go(const std::string& name) {
        ASSERT_TRUE(platform::WriteFileAtomically(folder_.file(name + ".go"), ""));
    }

    tqtest::TempFolder folder_;
    int port_ = tqtest::FreeLoopbackPort();
};

TEST_F(RunScriptTest, TheFirstRunOwnsTheStandinAndASecondRunUsesIt) {
    ASSERT_FALSE(Listening(port_));
    auto first = std::async(std::launch::async, [this] { return Run("3", "first"); });
    ASSERT_TRUE(AwaitFile(folder_.file("first.started")));
    const std::string ca = folder_.file("home") + "/standin/ca.pem";
    EXPECT_EQ(Read(folder_.file("first.started")), "ca=" + ca + "\nca-present\nreached\n");
    EXPECT_TRUE(Listening(port_));

    // A second run while the first program is open: the same stand-in, not a second one
    // failing on its port; it is left running when this run ends.
    Go("second");
    const auto [secondStatus, secondOutput] = Run("1", "second");
    EXPECT_EQ(secondStatus, 1);
    EXPECT_NE(secondOutput.find("using the stand-in already running"), std::string::npos)
        << secondOutput;
    EXPECT_EQ(Read(folder_.file("second.started")), "ca=" + ca + "\nca-present\nreached\n");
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
    EXPECT_FALSE(platform::FileExists(folder_.file("blocked.started")));
}

}  // namespace
