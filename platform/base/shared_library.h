#pragma once

// Libraries few uses need (librsvg, libwebp, the WOFF2 decoder, ICU) are loaded when first
// needed rather than linked: linked in, each adds to the start of every process that uses them.
// A library once loaded stays for the life of the process.

#include <dlfcn.h>

#include <initializer_list>

namespace platform {

class SharedLibrary {
public:
    // The first of the names that loads.
    explicit SharedLibrary(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) {
                break;
            }
        }
    }

    // Points `function` at the symbol; false (and the library counts as missing) when it is
    // not there.
    template <typename Function>
    bool bind(Function& function, const char* symbol) {
        function = handle_ ? reinterpret_cast<Function>(dlsym(handle_, symbol)) : nullptr;
        complete_ = complete_ && function != nullptr;
        return function != nullptr;
    }

    // Loaded, and every symbol asked for found.
    bool usable() const { return handle_ != nullptr && complete_; }

private:
    void* handle_ = nullptr;
    bool complete_ = true;
};

}  // namespace platform
