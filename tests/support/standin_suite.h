#pragma once

// A fixture for the tests that talk to the local service stand-in: one stand-in for all the
// tests of a suite (starting one takes a while), its authority trusted before each test, and
// its faults and recorded requests cleared after each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/inet.h"
#include "tools/standin/standin_process.h"

namespace tqtest {

class StandinSuite : public ::testing::Test {
protected:
    // A suite that needs the stand-in started with arguments declares its own
    // SetUpTestSuite calling StartStandin.
    static void SetUpTestSuite() { StartStandin({}); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    static void StartStandin(const std::vector<std::string>& arguments) {
        standin_ = new standin::StandinProcess(arguments);
    }

    void SetUp() override {
        ASSERT_TRUE(standin_->ok());
        platform::SetInternetCaFile(standin_->caFile());
    }
    void TearDown() override { standin_->Command("clear"); }

    static inline standin::StandinProcess* standin_ = nullptr;
};

}  // namespace tqtest
