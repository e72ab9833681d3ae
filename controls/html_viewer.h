#pragma once

// The HTML text viewer, the window class "DISPLAYCLASS" of the phone's shell: it shows a piece
// of HTML (paragraphs, line breaks, bold, italic, lists, headings, entities...) wrapped to its
// width and scrolled by its vertical scroll bar. The text is laid out by the document engine,
// once per width, and painted a window's height at a time.
//
// Messages:
//   WM_SETTEXT        the whole text, as HTML (an empty text clears the viewer)
//   DTM_ADDTEXTW      appends wParam 0: HTML, else plain text (lParam: the wide text); the
//                     pieces of one text may come in several calls
//   DTM_ENDOFSOURCE   the text is complete: it is laid out at once
//   WM_VSCROLL        SB_LINEUP/DOWN (a line of text), SB_PAGEUP/DOWN, SB_THUMBTRACK and
//                     SB_THUMBPOSITION (the track position), SB_TOP, SB_BOTTOM
// The scroll bar's range is the laid-out text's height in pixels (0 .. height - 1) and its
// page the window's height, so GetScrollInfo tells how tall the text is.

#include "platform/win/win_defs.h"

inline constexpr wchar_t kHtmlViewerClassName[] = L"DISPLAYCLASS";

inline constexpr UINT DTM_ADDTEXTW = WM_USER + 102;
inline constexpr UINT DTM_ENDOFSOURCE = WM_USER + 104;

// Registers the window class (program start); TRUE when it is registered afterwards.
BOOL RegisterHtmlViewerClass();
BOOL UnregisterHtmlViewerClass();
