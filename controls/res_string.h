#pragma once

// One user-interface text loaded by id from the language module. Texts that the program uses
// as printf formats are checked against the arguments their use passes: a text from the
// module whose conversions do not match reads as empty, as a missing id does, and the trace
// log names the id.

#include "platform/base/win_types.h"

class CResString {
public:
    static constexpr int kBufferLength = 512;

    // The second argument is not used (callers pass 0).
    explicit CResString(UINT id, int unused = 0);
    virtual ~CResString();
    CResString(const CResString&) = delete;
    CResString& operator=(const CResString&) = delete;

    // Allocates a new buffer with the text of `id` (empty when missing), cut to 511
    // characters. Null when no memory could be had. The caller owns the result.
    virtual wchar_t* Load(UINT id);

    // The text, or null (treat as empty).
    const wchar_t* Text() const { return m_pText; }
    operator const wchar_t*() const { return m_pText ? m_pText : L""; }

    // The arguments the program passes to format text `id` ('s' wide text, 'd' integer,
    // 'f' double), or null when the text is not used as a format.
    static const char* FormatArguments(UINT id);

    wchar_t* m_pText = nullptr;
};
