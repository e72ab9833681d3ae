/*
 * Implements named mutexes as flock locks on files in the data home. The holder's background
 * thread answers one-line requests on an abstract Unix socket whose name hashes the data home and
 * the mutex name. A process that finds a lock held remembers that socket and installs FindForeign
 * and RaiseForeign as the window layer's foreign-window handler. FindForeign asks holders for a
 * top-level window with FIND and hands back a tagged handle indexing g_foreignWindows.
 * RaiseForeign turns such a handle into a RAISE request to the same holder. g_mutex guards the
 * known sockets, the foreign windows and the handler flag.
 */
#include "platform/shellui/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace {

// A reply that does not come within this much real time counts as none (the other process is
// stuck or gone); the asking side tries again as its caller decides.
constexpr int kReplyTimeoutMs = 2000;
// Handles of other processes' windows carry this tag in their top 16 bits; bit 0 is left free
// for the phone's "handle OR 1".
constexpr std::uint64_t kForeignTag = 0x7F5E;

// Xors each byte in, then multiplies. The same name and data home always give the same lock file
// and socket name in every process.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// 16 lowercase hex digits, zero-padded; the buffer also holds the terminator.
std::string Hex(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Two hex digits per byte keep spaces and newlines out of the request line. "-" stands for an
// absent or empty text, and UnhexText turns it back into nullopt.
std::string HexText(std::string_view text) {
    std::string out;
    char buffer[3];
    for (unsigned char c : text) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out.empty() ? "-" : out;
}

// "4142" gives "AB". stoi throws on a non-hex pair, and Answer catches that as NONE.
std::optional<std::string> UnhexText(std::string_view hex) {
    if (hex == "-") {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// The socket of the holder of mutex `name` in the current data home.
std::string SocketName(const std::string& name) {
    // Because the data home is hashed in, one mutex name in two data homes gives two sockets.
    return "tq-quillet/" + Hex(Fnv1a(platform::DataHome() + '\n' + name));
}

// The length covers only the leading zero and the copied name, since an abstract address is
// matched on exactly those bytes.
sockaddr_un SocketAddress(const std::string& name, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: the first byte is 0 and the name is not a file.
    std::memcpy(address.sun_path + 1, name.data(),
                std::min(name.size(), sizeof address.sun_path - 2));
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                     std::min(name.size(), sizeof address.sun_path - 2));
    return address;
}

// Only a process of this same user is listened to.
bool PeerIsSameUser(int fd) {
    // SO_PEERCRED reports the credentials of the process at the other end, checked on both sides
    // before any text is read or sent.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

bool SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that would end
        // the process. The loop covers partial sends.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One line, without its end; nullopt on time-out, close or error.
std::optional<std::string> ReadLine(int fd) {
    std::string line;
    // A line longer than 4096 bytes counts as none. The time-out applies per byte, so a slow line
    // can take longer in total.
    while (line.size() < 4096) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReplyTimeoutMs) <= 0) {
            return std::nullopt;
        }
        char c;
        if (::recv(fd, &c, 1, 0) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return std::nullopt;
}

// Asks the holder of a mutex one question; nullopt when there is no answer.
std::optional<std::string> Ask(const std::string& socketName, const std::string& request) {
    // Close-on-exec keeps the socket out of a program that replaces this one.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    socklen_t length;
    const sockaddr_un address = SocketAddress(socketName, &length);
    std::optional<std::string> reply;
    // With no server listening (its holder failed to start one), connect fails and the answer is
    // nullopt.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        PeerIsSameUser(fd) && SendAll(fd, request + "\n")) {
        reply = ReadLine(fd);
    }
    ::close(fd);
    return reply;
}

// ---- the holder's side ----------------------------------------------------------------------

// Runs on the user-interface thread, posted there as a timer message with its procedure:
// the raise must not keep the answering thread waiting for a busy user-interface thread.
void RaisePosted(HWND, UINT, UINT_PTR target, DWORD) {
    SetForegroundWindow(reinterpret_cast<HWND>(target));
}

// Runs on the server thread. "FIND <hex class> <hex title>" answers "WINDOW <decimal handle>" or
// "NONE". "RAISE <decimal handle>" answers "OK" or "FAIL". Any other verb answers "FAIL".
std::string Answer(const std::string& request) {
    const std::size_t space = request.find(' ');
    const std::string verb = request.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : request.substr(space + 1);
    if (verb == "FIND") {
        const std::size_t split = rest.find(' ');
        if (split == std::string::npos) {
            return "NONE";
        }
        std::optional<std::string> className, title;
        try {
            className = UnhexText(rest.substr(0, split));
            title = UnhexText(rest.substr(split + 1));
        } catch (const std::exception&) {
            return "NONE";
        }
        // Only this process's own windows: the tree, never FindWindow, which would ask on.
        for (const platform::WindowInfo& info : platform::SnapshotWindowTree()) {
            // Depth 0 means top-level. The first match in the tree's order wins.
            if (info.depth != 0 ||
                (className && info.className != platform::Utf8ToWide(*className)) ||
                (title && info.text != platform::Utf8ToWide(*title))) {
                continue;
            }
            // The handle is this process's own value, meaningful only here, which is why the asker
            // wraps it in a tagged handle.
            return "WINDOW " + std::to_string(static_cast<std::uint64_t>(
                                   reinterpret_cast<std::uintptr_t>(info.hwnd)));
        }
        return "NONE";
    }
    if (verb == "RAISE") {
        std::uint64_t value = 0;
        try {
            value = std::stoull(rest);
        } catch (const std::exception&) {
            return "FAIL";
        }
        const HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
        // Refuses handles that no longer name a window, and child windows.
        if (!IsWindow(target) || (GetWindowLong(target, GWL_STYLE) & WS_CHILD)) {
            return "FAIL";
        }
        const auto proc = reinterpret_cast<LPARAM>(&RaisePosted);
        // "OK" means only that the raise was posted, not that it has happened.
        return PostMessage(nullptr, WM_TIMER, reinterpret_cast<WPARAM>(target), proc) ? "OK"
                                                                                      : "FAIL";
    }
    return "FAIL";
}

// Start opens and binds both descriptors before the thread runs. Stop sets the stop request, wakes
// the poll and joins before closing, so the thread never uses a closed descriptor. The destructor
// does the same.
class InstanceServer {
public:
    ~InstanceServer() { Stop(); }

    bool Start(const std::string& socketName) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        socklen_t length;
        const sockaddr_un address = SocketAddress(socketName, &length);
        // Whichever descriptors did open are closed again, leaving the server stopped.
        if (listen_ < 0 || wake_ < 0 ||
            ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::listen(listen_, 8) != 0) {
            Close();
            return false;
        }
        // The thread's lambda captures `this`, so Stop must join it before the object goes away,
        // as the destructor ensures.
        return thread_.Start([this](const platform::StopToken& stop) { Run(stop); });
    }

    void Stop() {
        if (thread_.Running()) {
            thread_.Stop();
            const std::uint64_t one = 1;
            // Without this write, poll with no time-out would keep waiting until a client
            // connected. The result is deliberately ignored.
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        }
        // Waits even when the thread has already ended on a poll error, before its descriptors are
        // closed.
        thread_.Wait();
        Close();
    }

private:
    void Close() {
        if (listen_ >= 0) {
            ::close(listen_);
        }
        if (wake_ >= 0) {
            ::close(wake_);
        }
        listen_ = wake_ = -1;
    }

    void Run(const platform::StopToken& stop) {
        while (!stop.StopRequested()) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // An interrupted poll is retried; any other error ends the thread.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            if (!(fds[0].revents & POLLIN)) {
                continue;
            }
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            // One request per connection, served one at a time, so a client that never finishes
            // its line holds the others up until the read times out.
            if (PeerIsSameUser(client)) {
                if (auto request = ReadLine(client)) {
                    SendAll(client, Answer(*request) + "\n");
                }
            }
            ::close(client);
        }
    }

    int listen_ = -1;
    int wake_ = -1;
    platform::Thread thread_;
};

// ---- the asking side ------------------------------------------------------------------------

struct ForeignWindow {
    std::string socketName;
    // The window's handle as the holder's process knows it.
    std::uint64_t remote;
};

std::mutex g_mutex;
std::vector<std::string> g_heldElsewhere;  // sockets of mutexes found held by another process
// An entry's position is its index in the tagged handle. Entries are only appended, so a handle
// once given keeps its meaning.
std::vector<ForeignWindow> g_foreignWindows;
bool g_handlerInstalled = false;

HWND FindForeign(LPCWSTR className, LPCWSTR windowName) {
    std::vector<std::string> sockets;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A copy is taken, so the network waits in Ask do not hold g_mutex.
        sockets = g_heldElsewhere;
    }
    // Class L"Main" with no title gives "FIND 4d61696e -".
    const std::string request =
        "FIND " + (className ? HexText(platform::WideToUtf8(className)) : std::string("-")) + " " +
        (windowName ? HexText(platform::WideToUtf8(windowName)) : std::string("-"));
    // Holders are asked in the order they were found; the first WINDOW answer wins.
    for (const std::string& socket : sockets) {
        const auto reply = Ask(socket, request);
        if (!reply || reply->rfind("WINDOW ", 0) != 0) {
            continue;
        }
        std::uint64_t remote = 0;
        try {
            remote = std::stoull(reply->substr(7));
        } catch (const std::exception&) {
            continue;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_foreignWindows.push_back({socket, remote});
        const std::uint64_t index = g_foreignWindows.size() - 1;
        // tag << 48 | index << 1: index 3 gives 0x7F5E000000000006, with bit 0 left clear.
        return reinterpret_cast<HWND>(
            static_cast<std::uintptr_t>((kForeignTag << 48) | (index << 1)));
    }
    return nullptr;
}

// nullopt leaves the handle to the window layer as not foreign. FALSE covers an unknown index and
// any reply other than "OK".
std::optional<BOOL> RaiseForeign(HWND hwnd) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
    if ((value >> 48) != kForeignTag) {
        return std::nullopt;
    }
    // Undoes the encoding on the low 48 bits. A handle ORed with 1 gives the same index.
    const std::uint64_t index = (value & 0xFFFFFFFFFFFFull) >> 1;
    ForeignWindow window;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (index >= g_foreignWindows.size()) {
            return FALSE;
        }
        window = g_foreignWindows[index];
    }
    const auto reply = Ask(window.socketName, "RAISE " + std::to_string(window.remote));
    return reply && *reply == "OK" ? TRUE : FALSE;
}

// The caller holds g_mutex; the handler is installed once per process.
void InstallForeignHandlerLocked() {
    if (!g_handlerInstalled) {
        platform::SetForeignWindowHandler({FindForeign, RaiseForeign});
        g_handlerInstalled = true;
    }
}

// `fd` carries the flock, so the lock lasts as long as the descriptor stays open.
struct NamedMutex {
    int fd = -1;
    std::string socketName;
    std::unique_ptr<InstanceServer> server;  // while this process holds it
};

void Release(const std::shared_ptr<NamedMutex>& mutex) {
    // A holder found elsewhere stays known: the program closes the handle before it looks for
    // the other instance's window.
    if (mutex->server) {
        // The server and its socket are closed before the lock is let go, so the next process to
        // take the lock can bind the same abstract name.
        mutex->server->Stop();
    }
    if (mutex->fd >= 0) {
        ::close(mutex->fd);
    }
}

}  // namespace

HANDLE CreateMutex(void*, BOOL, LPCWSTR name) {
    // An unnamed mutex is a handle with nothing behind it, and it is never reported as already
    // existing.
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return platform::RegisterHandle(nullptr);
    }
    const std::string home = platform::DataHome();
    // The folder must exist before the lock file can be created in it.
    platform::CreateFolder(home);
    const std::string path = platform::NamedMutexLockPath(name);
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        // Something other than a regular file at the path is reported as ERROR_INVALID_HANDLE, as
        // for a name taken by another kind of object. Any other failure reports access denied.
        const bool otherObject = fd >= 0 || error == EISDIR || error == ELOOP || error == ENXIO ||
                                 error == ENOTDIR || error == EWOULDBLOCK;
        SetLastError(otherObject ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto mutex = std::make_shared<NamedMutex>();
    mutex->fd = fd;
    mutex->socketName = SocketName(platform::WideToUtf8(name));
    DWORD result = ERROR_SUCCESS;
    // The descriptor is close-on-exec, so ReplaceProgram's exec lets go of the lock for the
    // restarted instance.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        mutex->server = std::make_unique<InstanceServer>();
        // A server that cannot start is only reported; the lock is still held and the handle
        // returns with ERROR_SUCCESS, but askers get no answers.
        if (!mutex->server->Start(mutex->socketName)) {
            std::fprintf(stderr, "single instance: cannot answer on the instance socket: %s\n",
                         std::strerror(errno));
        }
    } else if (errno == EWOULDBLOCK) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A socket is added once, so repeated calls never make FindForeign ask one holder twice.
        if (std::find(g_heldElsewhere.begin(), g_heldElsewhere.end(), mutex->socketName) ==
            g_heldElsewhere.end()) {
            g_heldElsewhere.push_back(mutex->socketName);
        }
        InstallForeignHandlerLocked();
        result = ERROR_ALREADY_EXISTS;
    } else {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The callback owns the mutex record through the shared pointer and runs Release.
    HANDLE handle = platform::RegisterHandle([mutex] { Release(mutex); });
    // Set last, after registering, so the result is the last error the caller reads.
    SetLastError(result);
    return handle;
}

namespace platform {

std::string NamedMutexLockPath(const std::wstring& name) {
    // Only the mutex name is hashed; the data home supplies the folder, so one name gives one file
    // per data home.
    return JoinPath(DataHome(), ".mutex-" + Hex(Fnv1a(WideToUtf8(name))) + ".lock");
}

}  // namespace platform
