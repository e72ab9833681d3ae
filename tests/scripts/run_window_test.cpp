// scripts/run.sh with the real program on a virtual X server: the stand-in starts on the port
// asked for, the program opens its window, the welcome dialog is on the screen, a click reaches
// it, and the sign-in that follows goes to the stand-in on that port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "tests/platform/display/xvfb_harness.h"
#include "tests/shell/real_program.h"
#include "tests/shell/real_screen_map.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace uitest;

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(RunWindow, TheRunCommandOpensTheProgramOnTheStandinOfItsPort) {
    if (!XvfbServer::Installed()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    tqtest::TempFolder folder;
    const std::string home = folder.file("home");
    const int port = FreePort();
    RealProgram run(server, "/bin/bash",
                    {"TQ_HOME=" + home, "TQ_STANDIN_PORT=" + std::to_string(port),
                     "TQ_RUN_NO_BUILD=1", std::string("TQ_RUN_PROGRAM=") + TQ_PROGRAM},
                    {std::string(std::getenv("TQ_SOURCE_DIR")) + "/scripts/run.sh"},
                    folder.file("run.log"));
    ASSERT_TRUE(run.AwaitWindow());
    const bool welcome = run.AwaitScreen(WelcomeShows);
    if (!welcome) {
        run.SaveScreen(::testing::TempDir() + "run_window_welcome.png");
    }
    ASSERT_TRUE(welcome) << "no welcome dialog; the screen: " << ::testing::TempDir()
                         << "run_window_welcome.png";

    XInput input(server, run.originX(), run.originY(), run.zoom());
    ASSERT_TRUE(input.ok());
    input.Click(kWelcomeSignIn.x, kWelcomeSignIn.y);
    ASSERT_TRUE(run.AwaitScreen(SignInShows));

    // The program signs in on the stand-in that the command started: the login is kept.
    input.Click(kSignInEmail.x, kSignInEmail.y);
    input.Type("demo@example.com");
    input.Click(kSignInPassword.x, kSignInPassword.y);
    input.Type("quillet");
    input.Key("F1");
    EXPECT_TRUE(run.AwaitCondition([&] {
        std::string settings;
        platform::ReadWholeFile(home + "/registry.txt", settings);
        return settings.find("\"Login\"=") != std::string::npos;
    })) << "the sign-in did not reach the stand-in on port "
        << port;

    // The program ends; the command ends with it and takes its stand-in along.
    ::kill(run.windowPid(), SIGTERM);
    EXPECT_EQ(run.AwaitExit(30000), 0);
    EXPECT_FALSE(platform::FileExists(home + "/standin/standin.pid"));
}

}  // namespace
