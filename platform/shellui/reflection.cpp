/*
 * Finds the child control that a parent's message came from and resends the message to that
 * control, with its number raised by OCM__BASE. Sender maps each message kind to its control, and
 * ReflectNotifications checks that the control is a direct child before sending. For example,
 * WM_NOTIFY (0x004E) from a list control arrives there as 0x204E, which is OCM_NOTIFY.
 */
#include "platform/shellui/reflection.h"

#include "platform/win/win.h"

namespace {

// The report messages, by number (their names belong to the controls that send them).
constexpr UINT kDrawItem = 0x002B;
constexpr UINT kMeasureItem = 0x002C;
constexpr UINT kDeleteItem = 0x002D;
constexpr UINT kVKeyToItem = 0x002E;
constexpr UINT kCharToItem = 0x002F;
constexpr UINT kCompareItem = 0x0039;
constexpr UINT kCtlColorFirst = 0x0132;
constexpr UINT kCtlColorLast = 0x0138;

// Returns null for any message it does not know, so that message is never reflected.
HWND Sender(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case kVKeyToItem:
        case kCharToItem:
            // A menu or accelerator command carries 0 in lParam, so it yields null here and stays
            // with the parent.
            return reinterpret_cast<HWND>(lParam);
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // A null header pointer gives null rather than being read.
            return header ? header->hwndFrom : nullptr;
        }
        case kDrawItem:
        case kMeasureItem:
        case kDeleteItem:
        case kCompareItem:
            // Menus draw with id 0; a control's id names it among the parent's children.
            return wParam ? GetDlgItem(parent, static_cast<int>(wParam)) : nullptr;
        default:
            if (msg >= kCtlColorFirst && msg <= kCtlColorLast) {
                return reinterpret_cast<HWND>(lParam);
            }
            return nullptr;
    }
}

}  // namespace

bool ReflectNotifications(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const HWND control = Sender(parent, msg, wParam, lParam);
    // The control must still exist and its parent must be exactly `parent`, so a grandchild's or a
    // stranger's report is left alone.
    if (!control || !IsWindow(control) || GetParent(control) != parent) {
        return false;
    }
    // SendMessage waits for the control, so its answer can be handed back as the parent's own
    // result.
    const LRESULT answer = SendMessage(control, OCM__BASE + msg, wParam, lParam);
    if (result) {
        *result = answer;
    }
    return true;
}
