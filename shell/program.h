#pragma once

// The program's entry: the single-instance rule, start-up in a fixed order, the message loop,
// and the teardown of the singletons in the reverse order of their users, then the restart
// when one was asked for.

#include <memory>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/win/win_defs.h"

class CMainFrame;

// Set on the user-interface thread only.
extern bool g_bQuickStart;
extern bool g_bRestartRequested;

// 0: this is the only instance (or the other one's window never turned up): run. 1: another
// instance was brought to the front: exit. E_FAIL or E_INVALIDARG: exit.
int CheckSingleInstance(HINSTANCE instance);

// The steps of WinMain apart, so that tests can drive the frame between start and shutdown.
// ProgramStart loads the modules, sets the flags and creates the frame (null when it could not
// be created); ProgramShutdown deletes the frame and every singleton in order and answers
// whether a restart was requested.
std::unique_ptr<CMainFrame> ProgramStart(HINSTANCE instance, const wchar_t* commandLine,
                                         int showCommand);
bool ProgramShutdown(std::unique_ptr<CMainFrame> frame);

// Start, message loop, shutdown: the exit code of the loop (0 when the frame could not be
// created). `restart` tells whether the program is to start again.
int RunProgram(HINSTANCE instance, const wchar_t* commandLine, int showCommand, bool* restart);

// The single-instance check, then RunProgram, then the restart in place when asked for.
// What the restart runs: the program's own executable with "Restart".
std::vector<std::string> RestartCommand();
// Replaces this process by that command (after the whole shutdown, so that two instances never
// share the library); returns only when it could not, false.
bool RestartProgram();

int WinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand);
