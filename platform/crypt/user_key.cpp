#include "platform/crypt/user_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/base/files.h"
#include "platform/base/paths.h"

namespace platform {

namespace {

constexpr const char* kKeyFileName = "TQLogin.key";

bool ReadKeyFile(const std::string& path, UserKey& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // One byte more than a key, to tell a longer file from a key.
    std::uint8_t buffer[kUserKeyBytes + 1];
    std::size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const bool whole = total == kUserKeyBytes;
    if (whole) {
        std::copy(buffer, buffer + kUserKeyBytes, key.begin());
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return whole;
}

// Writes a new key beside the key file and moves it into place unless a key appeared there
// meanwhile; true when the file now holds a key (this one or the other).
bool CreateKeyFile(const std::string& path) {
    UserKey fresh;
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
        return false;
    }
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        ForgetUserKey(fresh);
        return false;
    }
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t total = 0;
    while (written && total < fresh.size()) {
        const ssize_t n = ::write(fd, fresh.data() + total, fresh.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        total += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    ForgetUserKey(fresh);
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return false;
    }
    const bool placed = RenameNoReplace(temporary, path);
    if (!placed) {
        ::unlink(temporary.c_str());
    }
    return placed || FileExists(path);
}

}  // namespace

std::string UserKeyFilePath() {
    return JoinPath(DataHome(), kKeyFileName);
}

bool LoadUserKey(UserKey& key, bool create) {
    const std::string path = UserKeyFilePath();
    if (ReadKeyFile(path, key)) {
        return true;
    }
    // A file that exists but holds no key is left alone: replacing it would make every
    // secret sealed under it unreadable for good.
    if (!create || FileExists(path)) {
        return false;
    }
    CreateFolder(DataHome());
    return CreateKeyFile(path) && ReadKeyFile(path, key);
}

void ForgetUserKey(UserKey& key) {
    OPENSSL_cleanse(key.data(), key.size());
}

}  // namespace platform
