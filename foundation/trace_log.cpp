/*
 * Builds each thread's trace line in a heap buffer, kept in a map keyed by thread id under one
 * mutex. On endLine it appends that line with a UTC stamp to the trace file and discards it. The
 * switch is read once in the constructor, and every writer returns at once when it is off.
 */
#include "foundation/trace_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/registry/registry.h"

namespace {

constexpr const wchar_t* kSwitchKey = L"Software\\Vellinghast\\ZAdezAzuded";
constexpr const wchar_t* kSwitchValue = L"Trace";

// A failed read gives false through SUCCEEDED, whatever value holds; only exactly 1 enables the
// trace.
bool ReadSwitch() {
    DWORD value = 0;
    return SUCCEEDED(RegistryGetDWORD(HKEY_CURRENT_USER, kSwitchKey, kSwitchValue, &value)) &&
           value == 1;
}

// "day-month hour:minute:second milliseconds  " of the UTC time, without leading zeros.
std::string TimeStampPrefix() {
    const std::int64_t utcMs = platform::GetClock().UtcUnixMs();
    std::int64_t seconds = utcMs / 1000;
    std::int64_t ms = utcMs % 1000;
    // Division truncates toward zero, so a time before the epoch borrows a second: -1 ms gives
    // second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r fills a struct owned by the caller, so concurrent writers share no static result.
    gmtime_r(&time, &parts);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%i-%i %i:%i:%i %i  ", parts.tm_mday, parts.tm_mon + 1,
                  parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms));
    return prefix;
}

}  // namespace

LazyTraceLog traceLog;

TraceLog& LazyTraceLog::instance() {
    // A function-local static is initialised once even when threads race to the first call. Lines
    // start at 2048 bytes and grow in 256-byte steps.
    static TraceLog* const log = new TraceLog(2048, 256);
    return *log;
}

TraceLog::TraceLog(unsigned initialCapacity, unsigned growthStep, std::string fileName)
    : initialCapacity_(initialCapacity),
      growthStep_(growthStep),
      fileName_(std::move(fileName)),
      enabled_(ReadSwitch()) {}

TraceLog::~TraceLog() = default;

TraceLog& TraceLog::operator<<(const char* text) {
    if (enabled_ && text) {
        append(text, static_cast<unsigned>(std::strlen(text)));
    }
    return *this;
}

TraceLog& TraceLog::operator<<(int number) {
    if (enabled_) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%i", number);
        append(text, static_cast<unsigned>(length));
    }
    return *this;
}

TraceLog::Line* TraceLog::CurrentLineLocked() {
    Line& line = lines_[std::this_thread::get_id()];
    if (!line.buffer) {
        // The value-initialised buffer starts zeroed. If the allocation fails, the empty map entry
        // is erased, so no thread keeps a Line without a buffer.
        line.buffer.reset(new (std::nothrow) char[initialCapacity_]());
        if (!line.buffer) {
            lines_.erase(std::this_thread::get_id());
            return nullptr;
        }
        line.capacity = initialCapacity_;
    }
    return &line;
}

void TraceLog::reserve(Line& line, unsigned count) {
    // The strict less-than keeps one byte free. With capacity 2048, length 2040 and count 10, the
    // line grows to 2048 + 256 + 10 = 2314.
    if (static_cast<unsigned long long>(line.length) + count < line.capacity) {
        return;
    }
    const unsigned long long wanted =
        static_cast<unsigned long long>(line.capacity) + growthStep_ + count;
    // Capacity is unsigned, so a size past its range is refused and the line stays as it was.
    if (wanted > 0xFFFFFFFFu) {
        return;
    }
    std::unique_ptr<char[]> grown(new (std::nothrow) char[wanted]());
    if (!grown) {
        return;
    }
    std::memcpy(grown.get(), line.buffer.get(), line.length);
    line.buffer = std::move(grown);
    line.capacity = static_cast<unsigned>(wanted);
}

void TraceLog::append(const char* bytes, unsigned count) {
    if (!enabled_ || count == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    Line* line = CurrentLineLocked();
    if (!line) {
        return;
    }
    reserve(*line, count);
    // This is checked again because reserve reports nothing.
    if (static_cast<unsigned long long>(line->length) + count >= line->capacity) {
        return;  // the buffer could not grow: these bytes are dropped
    }
    std::memcpy(line->buffer.get() + line->length, bytes, count);
    line->length += count;
}

TraceLog& TraceLog::endLine() {
    if (!enabled_) {
        return *this;
    }
    // The terminator goes through append first, then the lock is taken anew; only this thread uses
    // its own entry in between.
    append("\r\n", 2);
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = lines_.find(std::this_thread::get_id());
    if (found == lines_.end()) {
        return *this;  // not even a line could be allocated
    }
    WriteLine(found->second);
    lines_.erase(found);
    return *this;
}

void TraceLog::WriteLine(const Line& line) {
    // The trace tells what the user read and did: for the user's eyes only.
    platform::CreatePrivateFile(fileName_);
    // The file is opened and closed for every line while endLine holds the mutex, so lines from
    // different threads land whole and one after another.
    std::FILE* file = std::fopen(fileName_.c_str(), "a+");
    if (!file) {
        return;  // the line is dropped
    }
    const std::string prefix = TimeStampPrefix();
    std::fwrite(prefix.data(), 1, prefix.size(), file);
    std::fwrite(line.buffer.get(), 1, line.length, file);
    std::fclose(file);
}
