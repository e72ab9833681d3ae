#pragma once

// Soft-key menu bars as the language module holds them. A bar has up to two soft keys; a soft
// key is a command or a popup menu; a popup holds commands, separators and nested popups.
//
// Source text (UTF-8), one item a line, nesting by four spaces of indentation:
//
//   menubar 4012
//       command 5019 "Sync"
//       popup "Menu"
//           command 5000 "All items"
//           separator
//           popup "Go to"
//               command 5008 "Contents"
//
// Texts are in double quotes; \" and \\ escape inside them. Lines starting with '#' and empty
// lines are ignored. The language module stores each bar's source block under type "MENUBAR".

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

struct MenuItemResource {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    UINT id = 0;  // commands
    std::wstring text;
    std::vector<MenuItemResource> items;  // popups
};

struct MenuBarResource {
    UINT id = 0;
    std::vector<MenuItemResource> softKeys;  // at most two: commands or popups
};

// Parses every bar of a source text. False with `error` (naming the line) on any fault.
bool ParseMenuBars(std::string_view source, std::vector<MenuBarResource>* bars, std::string* error);
// The source text of one bar, which ParseMenuBars reads back as the same bar.
std::string SerializeMenuBar(const MenuBarResource& bar);

}  // namespace platform
