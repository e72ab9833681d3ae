#pragma once

// The window system: everything the program calls.

#include "platform/win/clipboard.h"
#include "platform/win/dialogs.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/win_defs.h"
#include "platform/win/window.h"
