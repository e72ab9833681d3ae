#pragma once

// The phone shell's services, as the program calls them.

#include "platform/shellui/desktop_focus.h"
#include "platform/shellui/full_screen.h"
#include "platform/shellui/menu.h"
#include "platform/shellui/menu_bar.h"
#include "platform/shellui/reflection.h"
#include "platform/shellui/shell_execute.h"
#include "platform/shellui/shell_noops.h"
#include "platform/shellui/single_instance.h"
#include "platform/shellui/ui_language.h"
