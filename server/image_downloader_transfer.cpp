// The download side of the cover-image downloader: the job body, its own connection, and the
// transfer of one picture into the cache.

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "server/image_downloader.h"

using namespace platform;

namespace {

// What the Connection Manager is asked for: the Internet destination network, user-interactive.
CONNMGR_CONNECTIONINFO ImageConnectionRequest() {
    CONNMGR_CONNECTIONINFO info;
    info.cbSize = 64;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    ParseGuid(L"{436EF144-B4FB-4863-A041-8F905A62C572}", &info.guidDestNet);
    return info;
}

void PostToLiveWindow(HWND window, UINT message, WPARAM wParam) {
    // The notification is dropped when the requesting window was destroyed meanwhile.
    if (window != nullptr && IsWindow(window)) {
        PostMessage(window, message, wParam, 0);
    }
}

}  // namespace

void ImageDownloader::Run() {
    if (abort_.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // Each accepted request queues a job, but one job drains every request, so later jobs
        // often find the queue empty.
        if (queue_.empty()) {
            return;  // an earlier job took this one's request
        }
    }
    if (!Connect()) {
        return;  // the requests wait for the next job
    }
    InternetHandle session(
        InternetOpenW(L"Vellinghast", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!session) {
        ReleaseConnection(true);
        return;
    }
    // Tying the session to stopEvent_ lets Stop cut a blocked open or read short.
    InternetSetAbortEvent(session.get(), stopEvent_);
    // One buffer is reused for every chunk of every request in this job.
    std::vector<char> buffer(kReadChunk);
    std::unique_ptr<Request> request;
    // The loop ends on abort, on a dropped connection or on an empty queue. A request taken and
    // then left by break is not queued again.
    while (!abort_.load() && IsConnected() && TakeNewest(request)) {
        // An existing target needs no download: the current mark is cleared and no message is
        // posted.
        if (FileExists(request->targetPath)) {
            SetCurrent(L"");
            request.reset();
            continue;
        }
        // Creates the folder part of the target, everything before its last '/'.
        CreateFolder(WideToUtf8(request->targetPath.substr(0, request->targetPath.rfind(L'/'))));
        Outcome outcome = DownloadOne(*request, session.get(), buffer);
        if (outcome == Outcome::Broken) {
            // One more try once the link has had a moment to recover.
            if (stopEvent_.Wait(kRetryDelayMs) == WAIT_OBJECT_0) {
                outcome = Outcome::Stopped;
            } else if (IsConnected()) {
                outcome = DownloadOne(*request, session.get(), buffer);
            }
        }
        if (outcome == Outcome::Stopped) {
            break;
        }
        // Only NothingThere goes to the failed list; a second Broken attempt is dropped without a
        // message and may be queued again later.
        if (outcome == Outcome::NothingThere) {
            std::lock_guard<std::mutex> lock(queueLock_);
            failed_.push_back(request->url);
        }
        SetCurrent(L"");
        if (outcome == Outcome::Done) {
            // Posted only after the rename, so the window finds the whole file.
            PostToLiveWindow(request->window, request->message, request->wParam);
        }
        request.reset();
    }
    // Runs however the loop ended; the session is closed before the connection is released.
    SetCurrent(L"");
    request.reset();
    session.reset();
    ReleaseConnection(true);
}

bool ImageDownloader::Connect() {
    const CONNMGR_CONNECTIONINFO info = ImageConnectionRequest();
    // Up to 6 tries of up to 5000 ms each, about 30 s in all; abort stops further tries.
    for (int attempt = 0; attempt < kConnectTries && !abort_.load(); ++attempt) {
        ReleaseConnection(false);
        HCONNMGR connection = nullptr;
        DWORD status = CONNMGR_STATUS_UNKNOWN;
        const HRESULT result =
            ConnMgrEstablishConnectionSync(&info, &connection, kConnectTimeoutMs, &status);
        // Kept even when the try fails, so that the next try's ReleaseConnection, or the one after
        // the loop, frees it.
        connection_ = connection;
        if (SUCCEEDED(result) && status == CONNMGR_STATUS_CONNECTED) {
            return true;
        }
    }
    ReleaseConnection(false);
    return false;
}

bool ImageDownloader::IsConnected() const {
    DWORD status = CONNMGR_STATUS_UNKNOWN;
    return connection_ != nullptr && SUCCEEDED(ConnMgrConnectionStatus(connection_, &status)) &&
           status == CONNMGR_STATUS_CONNECTED;
}

void ImageDownloader::ReleaseConnection(bool cache) {
    if (connection_ != nullptr) {
        ConnMgrReleaseConnection(connection_, cache ? 1 : 0);
        connection_ = nullptr;
    }
}

ImageDownloader::Outcome ImageDownloader::DownloadOne(Request& request, HINTERNET session,
                                                      std::vector<char>& buffer) {
    request.bytesReceived = 0;
    Outcome outcome = DownloadToFile(request, session, buffer);
    // A set stop event overrides any outcome, and done and giveUp are then left untouched.
    if (stopEvent_.Wait(0) == WAIT_OBJECT_0) {
        return Outcome::Stopped;
    }
    request.done = true;
    request.giveUp = outcome == Outcome::NothingThere;
    return outcome;
}

ImageDownloader::Outcome ImageDownloader::DownloadToFile(Request& request, HINTERNET session,
                                                         std::vector<char>& buffer) {
    InternetHandle reply(
        InternetOpenUrlW(session, request.url.c_str(), nullptr, 0,
                         INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!reply) {
        // No handle means no reply at all, which counts as NothingThere.
        return Outcome::NothingThere;
    }
    // Anything but the picture itself (an error page, a redirect's body) is not a cover.
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfoW(reply.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &size, nullptr) ||
        status != 200) {
        return Outcome::NothingThere;
    }
    // Written beside the target and renamed only when whole, so that a cache file is never a
    // broken picture that would be kept for good.
    const std::string target = WideToUtf8(request.targetPath);
    const std::string partial = target + ".part";
    FileWriteHandle file;
    if (!file.Create(partial)) {
        return Outcome::NothingThere;
    }
    auto discard = [&](Outcome outcome) {
        file.Close();
        DeleteFile(partial);
        return outcome;
    };
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(reply.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                              &read)) {
            // A read error discards the part file and reports Broken, which Run retries once.
            return discard(Outcome::Broken);
        }
        if (read == 0) {
            break;
        }
        if (!file.Write(buffer.data(), read)) {
            // A failed local write is NothingThere and is not retried.
            return discard(Outcome::NothingThere);
        }
        request.bytesReceived += read;
        // The link is checked after each chunk of up to 5120 bytes.
        if (!IsConnected()) {
            return discard(Outcome::Broken);
        }
    }
    if (request.bytesReceived == 0) {
        // A 200 reply with an empty body counts as a failure.
        return discard(Outcome::NothingThere);
    }
    // The target appears only after a successful close and rename; either failure removes the part
    // file.
    if (!file.Close() || !RenameReplacing(partial, target)) {
        DeleteFile(partial);
        return Outcome::NothingThere;
    }
    return Outcome::Done;
}
