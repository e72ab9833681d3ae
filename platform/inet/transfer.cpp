/*
 * Runs one HTTP request on a libcurl easy handle driven by its own multi handle, so the request
 * advances only while Pump runs on the caller's thread. Start configures the handle and pumps
 * until ReplyHeaders reports a final reply's headers. Read then pumps until OnBody has queued
 * bytes and hands them out from pending_. OnHeader and OnBody run inside curl_multi_perform and
 * stamp lastActivityMs_ for the receive time-out. The destructor frees whatever Start managed to
 * create.
 */
#include "platform/inet/transfer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/inet/inet.h"
#include "platform/inet/inet_internal.h"

namespace platform::inet {
namespace {

// Network time-outs are measured in real time (the one exception to the injectable clock):
// libcurl itself measures its connect time-out so.
std::int64_t RealNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Upper bound of each wait in curl_multi_poll, so the abort event and the receive time-out are
// looked at at least every 50 ms, even with no traffic.
constexpr int kPollMs = 50;

}  // namespace

Transfer::Transfer(TransferOptions options)
    : options_(std::move(options)), reply_(options_.followRedirects) {}

Transfer::~Transfer() {
    // The easy handle is taken off the multi handle before either is cleaned up. The same path
    // serves a Start that failed early, since null handles are skipped and curl_slist_free_all
    // accepts a null list.
    if (added_) {
        curl_multi_remove_handle(multi_, easy_);
    }
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
    curl_slist_free_all(headerList_);
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* context) {
    auto* self = static_cast<Transfer*>(context);
    const std::string_view line(data, size * count);
    self->lastActivityMs_ = RealNowMs();
    long status = 0;
    // The response code is fetched only for status lines; other lines pass 0, which take does not
    // use.
    if (line.rfind("HTTP/", 0) == 0) {
        curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    }
    self->reply_.take(line, status);
    // Returning the full byte count tells libcurl the data was taken; any other value would make
    // it abort the transfer.
    return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* context) {
    auto* self = static_cast<Transfer*>(context);
    self->lastActivityMs_ = RealNowMs();
    // The buffer is reset only once fully handed out, so unread bytes keep their place under
    // pendingOffset_. For example, with 100 bytes pending and 60 read, a new 40-byte chunk is
    // appended, giving 140 with the offset still 60.
    if (self->pendingOffset_ == self->pending_.size()) {
        self->pending_.clear();
        self->pendingOffset_ = 0;
    }
    self->pending_.append(data, size * count);
    return size * count;
}

bool Transfer::Start(DWORD* error) {
    EnsureCurl();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, options_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_SHARE, CookieShare());
    // An empty cookie file name turns on libcurl's cookie engine without reading any file, so the
    // shared jar both receives and sends cookies.
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl copies string options, so this local copy may go away after the call.
    std::string caFile = CaFile();
    if (!caFile.empty()) {
        curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile.c_str());
    }
    if (options_.directAccess) {
        curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, options_.agent.c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeoutMs));
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
    if (!options_.followRedirects && !options_.requestTarget.empty()) {
        curl_easy_setopt(easy_, CURLOPT_REQUEST_TARGET, options_.requestTarget.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (options_.post) {
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options_.body.size()));
        // libcurl does not copy CURLOPT_POSTFIELDS. The pointer stays valid because options_.body
        // lives as long as this Transfer.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, options_.body.c_str());
        // WinInet sends a body as it is: no form content type, no 100-continue round trip.
        headerList_ = curl_slist_append(headerList_, "Content-Type:");
        headerList_ = curl_slist_append(headerList_, "Expect:");
    } else {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    if (options_.verb != "GET" && options_.verb != "POST") {
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, options_.verb.c_str());
    }
    for (const auto& header : options_.headers) {
        headerList_ = curl_slist_append(headerList_, header.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    // From here on the destructor must detach the easy handle from the multi handle.
    added_ = true;
    if (!Pump([this] { return reply_.done(); }, error)) {
        return false;
    }
    // Pump returns true when libcurl finishes cleanly even if the headers never ended, for example
    // when the server closes the connection mid-reply. That case is reported as an invalid server
    // response.
    if (!reply_.done()) {
        // Ended without a reply we could hand out.
        *error = result_ == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : ErrorFromCurl(result_);
        return false;
    }
    return true;
}

template <typename Done>
bool Transfer::Pump(Done done, DWORD* error) {
    // Silence is counted only while this call waits: a reader that takes its time between
    // chunks does not make the server look silent.
    lastActivityMs_ = RealNowMs();
    while (!done() && !finished_) {
        // Wait(0) only looks at the event without blocking, so cancellation is checked before
        // every step.
        if (options_.abortEvent.valid() && options_.abortEvent.Wait(0) == WAIT_OBJECT_0) {
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
            return false;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        // All queued messages are drained; with a single easy handle, a CURLMSG_DONE message is
        // always this transfer's.
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                finished_ = true;
                result_ = message->data.result;
            }
        }
        if (done() || finished_) {
            break;
        }
        // libcurl applies the connect time-out itself; once connected, silence for longer
        // than the receive time-out ends the transfer.
        curl_off_t connected = 0;
        curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &connected);
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        if (uploaded != uploadedBytes_) {
            // A long request body on a slow link is progress too.
            uploadedBytes_ = uploaded;
            lastActivityMs_ = RealNowMs();
        }
        // The pre-transfer time stays 0 until a connection is set up, and until then the activity
        // stamp keeps being renewed, so only libcurl's connect time-out applies. After that, with
        // a receive time-out of 30000, more than 30 s without header, body or upload progress
        // gives ERROR_INTERNET_TIMEOUT.
        if (connected > 0 && RealNowMs() - lastActivityMs_ > options_.receiveTimeoutMs) {
            *error = ERROR_INTERNET_TIMEOUT;
            return false;
        }
        if (connected == 0) {
            lastActivityMs_ = RealNowMs();
        }
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    // A failure is reported here only when the awaited condition was not met. Bytes that arrived
    // before a failure are handed out first, and the error comes from a later Read that finds
    // nothing left.
    if (finished_ && result_ != CURLE_OK && !done()) {
        *error = ErrorFromCurl(result_);
        return false;
    }
    return true;
}

bool Transfer::Read(void* buffer, DWORD size, DWORD* read, DWORD* error) {
    *read = 0;
    if (size == 0) {
        return true;
    }
    // Returns once bytes are pending or the transfer has ended; an ended transfer with nothing
    // left gives TRUE with 0 bytes when it succeeded.
    if (!Pump([this] { return pendingOffset_ < pending_.size(); }, error)) {
        return false;
    }
    size_t available = pending_.size() - pendingOffset_;
    if (available == 0) {
        if (result_ != CURLE_OK) {
            *error = ErrorFromCurl(result_);
            return false;
        }
        return true;
    }
    // count never exceeds size, so the cast to DWORD below cannot overflow.
    size_t count = std::min<size_t>(available, size);
    std::memcpy(buffer, pending_.data() + pendingOffset_, count);
    pendingOffset_ += count;
    *read = static_cast<DWORD>(count);
    return true;
}

std::optional<std::string> Transfer::Header(const std::string& name) const {
    return reply_.get(name);
}

}  // namespace platform::inet
