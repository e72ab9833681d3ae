#include "tests/shell/program_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace uitest {

namespace {

constexpr std::uint32_t kFolderChanges =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

}  // namespace

ProgramWatch::ProgramWatch(Display* display, const std::string& folder)
    : display_(display), folder_(folder) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    WatchFolders();
    if (!display_) {
        return;
    }
    int errorBase = 0;
    if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase)) {
        damageEventBase_ = -1;
    }
    // Selected before the tree is read: a window made in between is heard of, not missed.
    const Window root = DefaultRootWindow(display_);
    XSelectInput(display_, root, SubstructureNotifyMask);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Watch(children[i]);
        }
        if (children) {
            XFree(children);
        }
    }
    XFlush(display_);
}

ProgramWatch::~ProgramWatch() {
    if (display_) {
        XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
        for (const auto& [window, damage] : damages_) {
            XSelectInput(display_, window, NoEventMask);
            if (damage != 0) {
                XDamageDestroy(display_, damage);
            }
        }
        XSync(display_, True);
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
    }
}

void ProgramWatch::Watch(unsigned long window) {
    if (damages_.count(window) != 0) {
        return;
    }
    // Its name comes as a property; what it draws as damage.
    XSelectInput(display_, window, PropertyChangeMask);
    damages_[window] = hearsDrawing() ? XDamageCreate(display_, window, XDamageReportNonEmpty) : 0;
}

void ProgramWatch::WatchFolders() {
    if (inotify_ < 0 || folder_.empty()) {
        return;
    }
    namespace fs = std::filesystem;
    const fs::path folder(folder_);
    // The parent tells when the folder itself is made.
    ::inotify_add_watch(inotify_, folder.parent_path().c_str(), kFolderChanges | IN_ONLYDIR);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return;
    }
    // Watching a folder twice changes nothing, so every pass adds what is new.
    ::inotify_add_watch(inotify_, folder.c_str(), kFolderChanges | IN_ONLYDIR);
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error)) {
            ::inotify_add_watch(inotify_, it->path().c_str(), kFolderChanges | IN_ONLYDIR);
        }
    }
}

void ProgramWatch::TakeNotices() {
    TakeXNotices();
    TakeFolderNotices();
}

void ProgramWatch::TakeXNotices() {
    if (!display_) {
        return;
    }
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == CreateNotify &&
            event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            Watch(event.xcreatewindow.window);
        } else if (event.type == DestroyNotify) {
            // Its damage went with it.
            damages_.erase(event.xdestroywindow.window);
        } else if (hearsDrawing() && event.type == damageEventBase_ + XDamageNotify) {
            // Reported once until taken: taking it asks for the next drawing's report.
            XDamageSubtract(display_, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None,
                            None);
        }
    }
    XFlush(display_);
}

void ProgramWatch::TakeFolderNotices() {
    if (inotify_ < 0) {
        return;
    }
    alignas(inotify_event) char buffer[4096];
    bool newFolder = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            newFolder = newFolder || (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (newFolder) {
        WatchFolders();
    }
}

void ProgramWatch::Await(int ms) {
    // What the caller's own requests brought in with their replies is already queued, and
    // the socket would stay quiet about it.
    if (display_ && XPending(display_) > 0) {
        TakeNotices();
        return;
    }
    std::vector<pollfd> fds;
    if (display_) {
        fds.push_back(pollfd{ConnectionNumber(display_), POLLIN, 0});
    }
    if (inotify_ >= 0) {
        fds.push_back(pollfd{inotify_, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), ms);
    TakeNotices();
}

}  // namespace uitest
