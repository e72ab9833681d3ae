// The modules built from resources/ are taken whole by the program start: every id the screens
// use is in them.

#include <gtest/gtest.h>

#include <string>

#include "controls/resource_modules.h"
#include "platform/base/paths.h"
#include "tests/support/temp_folder.h"

TEST(BuiltResourceModules, BothModulesAreTakenWithoutAProblem) {
    tqtest::TempFolder home;
    platform::SetDataHome(home.path());
    std::string problem = "left over";
    HINSTANCE language = LoadLanguageModule(0x0409, &problem);
    EXPECT_NE(language, GetProgramModule());
    EXPECT_EQ(problem, "");
    HINSTANCE graphics = LoadGraphicsModule(&problem);
    EXPECT_NE(graphics, nullptr);
    EXPECT_EQ(problem, "");
    FreeLibrary(language);
    FreeLibrary(graphics);
    platform::SetDataHome("");
}
