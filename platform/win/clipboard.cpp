/*
 * Keeps one process-wide clipboard source behind a mutex. GetClipboardText copies the source under
 * the lock and calls the copy after releasing it, so a source that calls SetClipboardTextSource
 * itself does not deadlock.
 */
#include "platform/win/clipboard.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& SourceMutex() {
    static std::mutex mutex;
    return mutex;
}

ClipboardTextSource& Source() {
    static ClipboardTextSource source;
    return source;
}

}  // namespace

void SetClipboardTextSource(ClipboardTextSource source) {
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}

bool GetClipboardText(std::wstring* text) {
    ClipboardTextSource source;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = Source();
    }
    text->clear();
    if (!source || !source(text)) {
        // Cleared again because a failing source may have written part of the text.
        text->clear();
        return false;
    }
    return true;
}

}  // namespace platform
