#pragma once

// The registry kept in a settings file (home/registry.txt in a fresh temporary folder, the
// folder itself not made), in use for the length of a test.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "tests/support/temp_folder.h"

namespace registrytest {

class RegistryFileTestBase : public ::testing::Test {
protected:
    std::function<std::string()> PathSource() {
        return [path = path_] { return path; };
    }
    // What a fresh start of the program would read from the file.
    platform::RegistryTree ReadBack() {
        platform::RegistryStore fresh(PathSource(), nullptr);
        return fresh.Snapshot();
    }

    tqtest::TempFolder folder_;
    std::string path_ = folder_.file("home/registry.txt");
    platform::RegistryStore store_{PathSource(), nullptr};
    platform::ScopedRegistryStore scope_{store_};
};

}  // namespace registrytest
