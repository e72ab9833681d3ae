#pragma once

// A diagnostic trace, off unless the DWORD "Trace" under HKCU
// Software\Vellinghast\ZAdezAzuded is exactly 1 when the log is created. Writers chain texts and
// numbers and end the line; each ended line is appended to "TandQ.txt" (in the working
// directory, the data home) behind a UTC time stamp "day-month hour:minute:second ms  ".
//
// The user-interface thread, the sign-in thread and the session worker write at the same time,
// so every thread builds its own line and only the file write is shared: lines never mix and
// never tear. A disabled log formats, allocates and opens nothing.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TraceLog {
public:
    // Reads the switch. `fileName` is the trace file (tests point it elsewhere).
    TraceLog(unsigned initialCapacity, unsigned growthStep, std::string fileName = "TandQ.txt");
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Appends the text (nothing for a null pointer).
    TraceLog& operator<<(const char* text);
    // Appends the number in decimal.
    TraceLog& operator<<(int number);
    // Writes this thread's line, with its time stamp, and starts a new one.
    TraceLog& endLine();

    void append(const char* bytes, unsigned count);
    bool enabled() const { return enabled_; }

private:
    // One thread's line. The buffer keeps at least one byte free after the text.
    struct Line {
        std::unique_ptr<char[]> buffer;
        unsigned capacity = 0;
        unsigned length = 0;
    };

    // With mutex_ held: this thread's line, allocated at its first use.
    Line* CurrentLineLocked();
    // Grows the line so that `count` more bytes fit; a failed growth keeps the line as it was.
    void reserve(Line& line, unsigned count);
    void WriteLine(const Line& line);

    const unsigned initialCapacity_;
    const unsigned growthStep_;
    const std::string fileName_;
    const bool enabled_;

    std::mutex mutex_;  // the lines; the file
    std::map<std::thread::id, Line> lines_;
};

// The program-wide trace log as the program's code names it. It is created at its first use,
// never during static initialisation, so the switch is read once the registry can be read, and
// it is never destroyed, so a writer running late in the shutdown still finds it.
class LazyTraceLog {
public:
    TraceLog& instance();
    TraceLog& operator<<(const char* text) { return instance() << text; }
    TraceLog& operator<<(int number) { return instance() << number; }
    TraceLog& endLine() { return instance().endLine(); }
};

extern LazyTraceLog traceLog;
