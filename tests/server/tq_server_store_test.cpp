// The session server hands on how the library opened, so that the program can tell the user.

#include "server/tq_server.h"

#include <string>

#include "platform/base/files.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

TEST_F(TQServerTest, ANewLibraryOpensHealthy) {
    EXPECT_EQ(Server().GetStoreOpenResult(), StoreOpenStatus::Healthy);
}

TEST_F(TQServerTest, ADamagedLibraryIsReportedAndKept) {
    const std::string damaged(16384, '\x5A');
    ASSERT_TRUE(platform::WriteFileAtomically(home_.file("TQ.db3"), damaged));
    EXPECT_EQ(Server().GetStoreOpenResult(), StoreOpenStatus::Damaged);
    std::string kept;
    ASSERT_TRUE(platform::ReadWholeFile(home_.file("TQ.db3"), kept));
    EXPECT_EQ(kept, damaged);
}

}  // namespace
}  // namespace servertest
