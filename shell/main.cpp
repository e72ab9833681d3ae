// tq-quillet: the program in a real window.
//
//   tq-quillet [--small] [--zoom N] [PARAMETER]
//
// The data home ($TQ_HOME, else $XDG_DATA_HOME/tq-quillet, else ~/.local/share/tq-quillet) is
// made the working directory; a new one gets the first-run files installed beside the
// executable. Any parameter (the program passes "Restart" to itself) shortens the splash.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/conversions.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/screen.h"
#include "platform/resources/resources.h"
#include "platform/win/activity_event.h"
#include "shell/program.h"
#include "sync/first_run_files.h"

int main(int argc, char** argv) {
    platform::KeepLocalTimeZone();
    platform::ScreenConfig screen = platform::DefaultScreen();
    int zoom = 1;
    std::wstring parameters;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small") {
            screen = platform::SmallScreen();
        } else if (arg == "--zoom" && i + 1 < argc) {
            zoom = std::max(1, std::atoi(argv[++i]));
        } else {
            if (!parameters.empty()) {
                parameters += L' ';
            }
            parameters += AnsiToWide(arg).str();
        }
    }

    if (!platform::EnterDataHome()) {
        std::fprintf(stderr, "tq-quillet: cannot use the data home %s\n",
                     platform::DataHome().c_str());
        return 1;
    }
    FirstRunFiles::InstallForNewDataHome(platform::ExecutableFolder(), platform::DataHome());
    platform::PublishActivityEventName();

    const int check = CheckSingleInstance(GetProgramModule());
    if (check < 0 || check == 1) {
        // 1: the running instance was brought to the front.
        return check == 1 ? 1 : 2;
    }

    platform::SdlDisplay display;
    std::string error;
    if (!display.Open(screen, zoom, "TQ Quillet", &error)) {
        std::fprintf(stderr, "tq-quillet: no window: %s\n", error.c_str());
        return 1;
    }
    bool restart = false;
    const int result = RunProgram(GetProgramModule(), parameters.c_str(), SW_SHOW, &restart);
    display.Close();
    if (restart) {
        // Replaces this process: the new instance never overlaps this one on the database.
        RestartProgram();
    }
    return result;
}
