#include "controls/res_string.h"

#include <new>

#include "controls/globals.h"
#include "foundation/trace_log.h"
#include "platform/resources/resources.h"

namespace {

struct FormatUse {
    UINT id;
    const char* arguments;
};

// The texts the program formats, with what it passes: the About version line (version text,
// megabytes of books), "downloading <title>", "page n of m" and the signed-in store URL
// (session and inactivity cookie values) and the sign-in whose login could not be kept (the
// reason).
constexpr FormatUse kFormats[] = {
    {2084, "sf"}, {2107, "s"}, {2108, "dd"}, {2122, "ss"}, {2139, "s"},
};

}  // namespace

const char* CResString::FormatArguments(UINT id) {
    for (const FormatUse& use : kFormats) {
        if (use.id == id) {
            return use.arguments;
        }
    }
    return nullptr;
}

CResString::CResString(UINT id, int unused) {
    (void)unused;
    m_pText = Load(id);
}

CResString::~CResString() {
    delete[] m_pText;
}

wchar_t* CResString::Load(UINT id) {
    wchar_t* text = new (std::nothrow) wchar_t[kBufferLength];
    if (!text) {
        return nullptr;
    }
    text[0] = L'\0';
    LoadString(g_hLanguageModule, id, text, kBufferLength);
    const char* arguments = FormatArguments(id);
    if (arguments && text[0] && !platform::FormatMatches(text, arguments)) {
        text[0] = L'\0';
        traceLog << "CResString::Load() format text does not match its use, id "
                 << static_cast<int>(id);
        traceLog.endLine();
    }
    return text;
}
