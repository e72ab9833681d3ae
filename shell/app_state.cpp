#include "shell/app_state.h"

#include "foundation/conversions.h"
#include "platform/registry/registry.h"
#include "server/service_endpoints.h"
#include "server/tq_server.h"

namespace {

// The program's own key, where the services' addresses live too.
constexpr const wchar_t* kSettingsKey = kServiceSettingsKey;
constexpr const wchar_t* kReadingValue = L"CurrentlyReading";

AppState* g_instance = nullptr;

// A first run has no value, and a value edited by hand may name no file: both are no book,
// which the reader understands, rather than a path it would try to open.
std::string UsableEan(const std::string& ean) {
    return TQServer::IsSafeEan(ean) ? ean : AppState::kNoBook;
}

}  // namespace

AppState* AppState::GetInstance() {
    if (g_instance == nullptr) {
        g_instance = new AppState();
    }
    return g_instance;
}

void AppState::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
}

AppState::AppState() {
    wchar_t buffer[kMaxReadingEanChars + 1] = {};
    RegistryGetString(HKEY_CURRENT_USER, kSettingsKey, kReadingValue, buffer,
                      kMaxReadingEanChars + 1);
    readingEan_ = UsableEan(WideToAnsi(buffer).str());
}

AppState::~AppState() {
    WriteReadingEan();
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

bool AppState::SetReadingEan(const std::string& ean) {
    const std::string usable = UsableEan(ean);
    if (usable == readingEan_) {
        return true;
    }
    readingEan_ = usable;
    return WriteReadingEan();
}

bool AppState::WriteReadingEan() const {
    return SUCCEEDED(RegistrySetString(HKEY_CURRENT_USER, kSettingsKey, kReadingValue,
                                       AnsiToWide(readingEan_).c_str()));
}
