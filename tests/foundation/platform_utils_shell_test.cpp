/*
 * Checks how the shell helpers turn addresses, files and programs into started processes.
 * ScopedShellOpenRecorder captures each argument list instead of launching it, and one real launch
 * through StartProgram shows that arguments reach a script unchanged. Each recorded list is
 * compared whole, so the quoting, the splitting and the order of starts are all fixed by the
 * tests.
 */
#include "foundation/platform_utils_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "tests/support/temp_folder.h"

namespace {

using Arguments = std::vector<std::string>;

// Anything that is not an executable file goes to xdg-open as a single argument, shell characters
// included, while an executable file is started directly. A leading dash gets "./" in front so it
// cannot be read as an option. Empty and null inputs still return 1 but record no start.
TEST(ShellOpenTest, OpensAddressesAndFilesWithTheDesktopsProgram) {
    tqtest::TempFolder folder;
    const std::string document = folder.file("book.epub");
    platform::WriteFileAtomically(document, "x");
    const std::string program = folder.file("tool");
    // Mode 0755 makes this file executable, which sends it down the direct-start path instead of
    // to xdg-open.
    platform::WriteFileAtomically(program, "#!/bin/sh\n", 0755);

    ScopedShellOpenRecorder recorder;
    EXPECT_EQ(ShellOpen(L"https://example.com/store?a=1&b=$(reboot);`x`"), 1);
    EXPECT_EQ(ShellOpen(platform::Utf8ToWide(document).c_str()), 1);
    EXPECT_EQ(ShellOpen(platform::Utf8ToWide(program).c_str()), 1);
    EXPECT_EQ(ShellOpen(L"mailto:help@example.com"), 1);
    EXPECT_EQ(ShellOpen(L"--help"), 1);
    EXPECT_EQ(ShellOpen(L""), 1);
    EXPECT_EQ(ShellOpen(nullptr), 1);
    EXPECT_EQ(recorder.started(), (std::vector<Arguments>{
                                      {"xdg-open", "https://example.com/store?a=1&b=$(reboot);`x`"},
                                      {"xdg-open", document},
                                      {program},
                                      {"xdg-open", "mailto:help@example.com"},
                                      {"xdg-open", "./--help"},
                                  }));
}

// Parameters are split on runs of spaces and tabs only, with no shell parsing, so ';' and quotes
// stay inside their words: "  one  two;rm\t'x' " gives one, two;rm and 'x'.
TEST(ShellOpenTest, StartsProgramsWithTheirParametersAsSeparateArguments) {
    tqtest::TempFolder home;
    platform::SetDataHome(home.path());
    const std::string program = home.file("tool");
    platform::WriteFileAtomically(program, "#!/bin/sh\n", 0755);

    ScopedShellOpenRecorder recorder;
    ShellOpenWithParameters(platform::Utf8ToWide(program).c_str(), L"  one  two;rm\t'x' ");
    ShellOpenWithParameters(platform::Utf8ToWide(program).c_str(), nullptr);
    // This program's own file restarts the running executable.
    ShellOpenWithParameters(platform::Utf8ToWide(platform::ProgramFilePath() + ".exe").c_str(),
                            L"Restart");
    // The data home is reset before the assertions, so a failing ASSERT cannot leave it pointing
    // at this test's folder.
    platform::SetDataHome("");
    const auto started = recorder.started();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0], (Arguments{program, "one", "two;rm", "'x'"}));
    EXPECT_EQ(started[1], (Arguments{program}));
    ASSERT_EQ(started[2].size(), 2u);
    // Only the file name is compared, because the folder of the running executable depends on
    // where the tests run.
    EXPECT_EQ(started[2][0].substr(started[2][0].rfind('/') + 1), "foundation_tests");
    EXPECT_EQ(started[2][1], "Restart");
}

// A real child process runs here: the script prints each argument on its own line into the file
// named by OUT, so the file shows exactly what arrived.
TEST(ShellOpenTest, StartedProgramsGetTheirArgumentsUntouched) {
    tqtest::TempFolder folder;
    const std::string script = folder.file("echo-args");
    const std::string out = folder.file("out.txt");
    platform::WriteFileAtomically(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\n", 0755);
    setenv("OUT", out.c_str(), 1);
    const Arguments arguments{script, "a b", "$(touch x)", "; rm -rf /", "'\"", "Zoë"};
    const pid_t pid = StartProgram(arguments);
    unsetenv("OUT");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(out, text));
    EXPECT_EQ(text, "a b\n$(touch x)\n; rm -rf /\n'\"\nZoë\n");
    // If a shell had evaluated the arguments, "$(touch x)" would have created this file.
    EXPECT_FALSE(platform::FileExists(folder.file("x")));

    // A program that cannot be started and an empty list both give -1 instead of a process id.
    EXPECT_EQ(StartProgram({folder.file("missing")}), -1);
    EXPECT_EQ(StartProgram({}), -1);
}

}  // namespace
