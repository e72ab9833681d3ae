// libFuzzer target: the stored login ("Login" in the settings) as a damaged or forged settings
// file may hold it. The first byte chooses: the value as it comes (the seal's reader), or a
// plain record sealed here first (the record's reader behind the seal, which a forger without
// the key never reaches, but a damaged record written by an older program might).

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "server/stored_login.h"

namespace {

const wchar_t kKey[] = L"Software\\Vellinghast\\ZAdezAzuded";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The user's sealing key is made in the data home: a private one for the process.
    char folder[] = "/tmp/tq-login-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        abort();
    }
    setenv("TQ_HOME", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    platform::ScopedMemoryRegistry registry;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string value = bytes;
    if (data[0] & 1) {
        if (!ProtectBlob(bytes, value)) {
            return 0;
        }
    }
    std::string plain;
    UnprotectBlob(value, plain);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        abort();
    }
    RegSetValueEx(key, L"Login", 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                  static_cast<DWORD>(value.size()));
    RegCloseKey(key);
    std::wstring email, password;
    if (LoadLoginCredentials(email, password) &&
        (email.size() > kMaxLoginChars || password.size() > kMaxLoginChars)) {
        abort();  // the dialog's limits hold for what comes back
    }
    return 0;
}
