/*
 * Sets up the trace log and a scratch folder for every test in the program. A global gtest
 * environment, before any test runs, creates a temporary folder, makes it the data home and
 * working directory with a Books subfolder, and turns the trace switch on while an in-memory
 * registry is in scope. ClearTrace and TraceLines then work on "TandQ.txt" in that working
 * directory, and TraceLines strips each line's prefix up to the first double space. TearDown
 * leaves the folder before deleting it.
 */
#include "tests/host/trace_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "foundation/trace_log.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/support/temp_folder.h"

namespace hosttest {

namespace {

// Being a function-local static, the folder is shared by the environment and the helpers. It is
// null before SetUp and after TearDown, and TestDataHome then answers an empty string.
std::unique_ptr<tqtest::TempFolder>& Folder() {
    static std::unique_ptr<tqtest::TempFolder> folder;
    return folder;
}

class TraceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Folder() = std::make_unique<tqtest::TempFolder>();
        platform::SetDataHome(Folder()->path());
        ASSERT_TRUE(platform::CreateFolder(Folder()->file("Books")));
        ASSERT_EQ(chdir(Folder()->path().c_str()), 0);
        // The switch is read once, when the log is first used.
        platform::ScopedMemoryRegistry registry;
        ASSERT_EQ(
            RegistrySetDWORD(HKEY_CURRENT_USER, L"Software\\Vellinghast\\ZAdezAzuded", L"Trace", 1),
            S_OK);
        // This enabled() call is the log's first use, made while the scoped registry still holds
        // Trace=1, so tracing stays on after the registry goes.
        ASSERT_TRUE(traceLog.instance().enabled());
    }
    void TearDown() override {
        // The working directory must leave the folder before the folder is deleted.
        ASSERT_EQ(chdir("/"), 0);
        Folder().reset();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TraceEnvironment);

}  // namespace

std::string TestDataHome() {
    return Folder() ? Folder()->path() : std::string();
}

void ClearTrace() {
    platform::DeleteFile(std::string("TandQ.txt"));
}

std::vector<std::string> TraceLines() {
    std::string text;
    platform::ReadWholeFile("TandQ.txt", text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        // A line "STAMP  text" yields "text". A line without two spaces is kept whole.
        const std::size_t stamp = line.find("  ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
        // Skips the CRLF. A final line without one ends at the text's end, and the loop stops
        // there.
        start = end + 2;
    }
    return lines;
}

}  // namespace hosttest
