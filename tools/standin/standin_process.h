#pragma once

// Starts the local service stand-in (standin.py) for a test and stops it again: the stand-in
// picks free ports itself and reports them, with the CA file that its certificate chains to.

#include <sys/types.h>
#include <string>
#include <vector>

namespace standin {

class StandinProcess {
public:
    // `arguments` go to the script as they are ("--library", path, ...).
    explicit StandinProcess(const std::vector<std::string>& arguments = {});
    // Closes its standard input (the stand-in stops), then waits for it.
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    // False when it did not start or did not report its ports.
    bool ok() const { return httpsPort_ != 0 && httpPort_ != 0; }
    int httpsPort() const { return httpsPort_; }
    int httpPort() const { return httpPort_; }
    const std::string& caFile() const { return caFile_; }
    // "https://127.0.0.1:<port>" + path, and the same for plain HTTP.
    std::string HttpsUrl(const std::string& path) const;
    std::string HttpUrl(const std::string& path) const;

    // Sends one command line ("fault /echo status=500 times=1", "clear", "version X") and
    // returns whether the stand-in answered "ok".
    bool Command(const std::string& line);
    // The same for a command that answers "ok <text>": true with the text in `answer`.
    bool Query(const std::string& line, std::string& answer);

private:
    bool ReadLine(std::string& line);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    std::string caFile_;
};

}  // namespace standin
