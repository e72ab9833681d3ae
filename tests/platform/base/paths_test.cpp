/*
 * Checks the path helpers: JoinPath, the IsSafeFileName filter, where the data home comes from (an
 * override first, then the TQ_HOME, XDG_DATA_HOME and HOME environment variables), entering it,
 * and ExecutableFolder. The data home override, the working directory and the environment belong
 * to the whole process, so the tests that change them put them back before returning.
 */
#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(Paths, JoinPutsExactlyOneSlash) {
    const struct {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"/home/u", "Books", "/home/u/Books"},
        {"/home/u/", "Books", "/home/u/Books"},
        {"/home/u", "/Books", "/home/u/Books"},
        {"", "Books", "Books"},
        {"/home/u", "", "/home/u"},
        {"a", "b/c.epub", "a/b/c.epub"},
    };
    for (const auto& c : cases) {
        // Exactly one slash ends up between the parts whether each side brings none or one, and an
        // empty side gives back the other side unchanged.
        EXPECT_EQ(platform::JoinPath(std::string_view(c.a), std::string_view(c.b)), c.joined);
    }
    EXPECT_EQ(platform::JoinPath(std::wstring_view(L"/d\u00E9"), std::wstring_view(L"x")),
              L"/d\u00E9/x");
}

TEST(Paths, SafeFileNames) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"9781234567897.epub", true},
        {"cover_01-b.jpg", true},
        {"", false},
        {"..", false},
        {".", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"a..b", false},
        {"sp ace", false},
        {"caf\xC3\xA9", false},
        {"x\ny", false},
    };
    for (const auto& c : cases) {
        // Accepted names are made of plain ASCII letters, digits, '.', '_' and '-'; empty names,
        // dot names, path separators, "..", spaces, non-ASCII bytes and control characters are all
        // rejected.
        EXPECT_EQ(platform::IsSafeFileName(c.name), c.safe) << c.name;
    }
    // The name is rejected for its length alone, since every character in it is allowed.
    EXPECT_FALSE(platform::IsSafeFileName(std::string(256, 'a')));
}

TEST(Paths, DataHomeOverrideIsEnteredAndCreated) {
    tqtest::TempFolder temp;
    const std::string home = temp.file("data/home");
    // The override folder does not exist yet; EnterDataHome is expected to create it.
    platform::SetDataHome(home);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(platform::DataHome(), home);
    ASSERT_TRUE(platform::EnterDataHome());
    EXPECT_TRUE(platform::FolderExists(home));
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), home);
    // The program file path is the data home followed by "/TQQuillet".
    EXPECT_EQ(platform::ProgramFilePath(), home + "/TQQuillet");
    ASSERT_EQ(chdir(before), 0);
    // Clearing the override with an empty string lets DataHome fall back to the environment, which
    // the next test depends on.
    platform::SetDataHome("");
}

TEST(Paths, DataHomeFollowsTheEnvironment) {
    const char* savedTq = getenv("TQ_HOME");
    const char* savedXdg = getenv("XDG_DATA_HOME");
    // The getenv results are copied now, because the setenv calls below may overwrite the storage
    // those pointers refer to.
    const std::string tq = savedTq ? savedTq : "";
    const std::string xdg = savedXdg ? savedXdg : "";
    setenv("TQ_HOME", "/srv/tq", 1);
    setenv("XDG_DATA_HOME", "/srv/xdg", 1);
    // TQ_HOME wins when it is set; without it, XDG_DATA_HOME is used with "/tq-quillet" appended;
    // without both, HOME is used with "/.local/share/tq-quillet" appended.
    EXPECT_EQ(platform::DataHome(), "/srv/tq");
    unsetenv("TQ_HOME");
    EXPECT_EQ(platform::DataHome(), "/srv/xdg/tq-quillet");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::DataHome(), std::string(getenv("HOME")) + "/.local/share/tq-quillet");
    // Only variables that were set before are restored; ones that were absent stay unset.
    if (savedTq)
        setenv("TQ_HOME", tq.c_str(), 1);
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

TEST(Paths, ExecutableFolderHoldsThisTest) {
    // The folder is found by looking for this test binary, platform_base_tests, inside it.
    EXPECT_TRUE(platform::FileExists(platform::ExecutableFolder() + "/platform_base_tests"));
}

}  // namespace
