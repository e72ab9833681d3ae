#pragma once

// Soft-key bars for tests: a language module written from menu-bar source text, and a bar made
// from it the way the program makes its bars.

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"
#include "platform/shellui/menu_bar.h"
#include "platform/win/win.h"

namespace shelltest {

// Writes the bars of `source` (menu_bar.h's text) as a module at `path` and loads it; null
// when the source or the file is bad.
inline HINSTANCE LoadBarsModule(const std::string& path, const char* source) {
    std::vector<platform::MenuBarResource> bars;
    std::vector<platform::ModuleEntry> entries;
    std::string bytes, error;
    if (!platform::ParseMenuBars(source, &bars, &error)) {
        return nullptr;
    }
    for (const auto& bar : bars) {
        entries.push_back({"MENUBAR", bar.id, platform::SerializeMenuBar(bar)});
    }
    if (!platform::SerializeModule(entries, &bytes, &error) ||
        !platform::WriteFileAtomically(path, bytes)) {
        return nullptr;
    }
    return LoadLibraryEx(platform::Utf8ToWide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Bar `id` of `module` for `owner`, taking the Back key for it; null when the shell makes none.
inline HWND MakeMenuBar(HWND owner, HINSTANCE module, UINT id,
                        DWORD flags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = owner;
    info.dwFlags = flags;
    info.nToolBarId = id;
    info.hInstRes = module;
    if (!SHCreateMenuBar(&info)) {
        return nullptr;
    }
    SendMessage(info.hwndMB, SHCMBM_OVERRIDEKEY, VK_TBACK,
                MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
    return info.hwndMB;
}

}  // namespace shelltest
