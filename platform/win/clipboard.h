#pragma once

// The desktop's clipboard, as text. The real window installs a source that reads the
// desktop's clipboard; tests install one of their own. Without a source the clipboard is empty.

#include <functional>
#include <string>

namespace platform {

// `source` answers the clipboard's text, or false when it holds none. Null: no source.
using ClipboardTextSource = std::function<bool(std::wstring* text)>;
void SetClipboardTextSource(ClipboardTextSource source);

// The clipboard's text; false (and `text` emptied) when it holds none.
bool GetClipboardText(std::wstring* text);

}  // namespace platform
