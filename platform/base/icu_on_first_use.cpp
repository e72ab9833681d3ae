// libxml2 is linked statically; what it asks of ICU is answered here, and ICU is loaded on the
// first such question. libxml2 turns to ICU only for a document in an encoding that neither it
// nor the C library's iconv knows, yet its shared library links ICU into every process (two
// libraries of 30 MB mapped, 2 ms of each start, 1 MB resident before any work).
//
// The names below are ICU's own: its headers give them this ICU's version suffix, as libxml2
// was built with them. Without ICU a conversion fails as for an unknown encoding.

#include <unicode/ucnv.h>

#include "platform/base/shared_library.h"

namespace {

#define TQ_ICU_STRING(name) TQ_ICU_STRING_OF(name)
#define TQ_ICU_STRING_OF(name) #name

struct Icu {
    Icu() {
        library.bind(open, TQ_ICU_STRING(ucnv_open));
        library.bind(close, TQ_ICU_STRING(ucnv_close));
        library.bind(convertEx, TQ_ICU_STRING(ucnv_convertEx));
        library.bind(setFromUCallBack, TQ_ICU_STRING(ucnv_setFromUCallBack));
        library.bind(setToUCallBack, TQ_ICU_STRING(ucnv_setToUCallBack));
        library.bind(fromUStop, TQ_ICU_STRING(UCNV_FROM_U_CALLBACK_STOP));
        library.bind(toUStop, TQ_ICU_STRING(UCNV_TO_U_CALLBACK_STOP));
    }

    platform::SharedLibrary library{{"libicuuc.so." U_ICU_VERSION_SHORT}};
    decltype(&ucnv_open) open = nullptr;
    decltype(&ucnv_close) close = nullptr;
    decltype(&ucnv_convertEx) convertEx = nullptr;
    decltype(&ucnv_setFromUCallBack) setFromUCallBack = nullptr;
    decltype(&ucnv_setToUCallBack) setToUCallBack = nullptr;
    UConverterFromUCallback fromUStop = nullptr;
    UConverterToUCallback toUStop = nullptr;
};

// Null when ICU is not there or lacks one of them.
const Icu* LoadedIcu() {
    static const Icu icu;
    return icu.library.usable() ? &icu : nullptr;
}

// Only a converter that ICU opened reaches the others, so ICU is loaded there.
const Icu& Opened() {
    return *LoadedIcu();
}

}  // namespace

extern "C" {

UConverter* ucnv_open(const char* converterName, UErrorCode* err) {
    const Icu* icu = LoadedIcu();
    if (!icu) {
        *err = U_FILE_ACCESS_ERROR;
        return nullptr;
    }
    return icu->open(converterName, err);
}

void ucnv_close(UConverter* converter) {
    if (converter) {
        Opened().close(converter);
    }
}

void ucnv_convertEx(UConverter* targetCnv, UConverter* sourceCnv, char** target,
                    const char* targetLimit, const char** source, const char* sourceLimit,
                    UChar* pivotStart, UChar** pivotSource, UChar** pivotTarget,
                    const UChar* pivotLimit, UBool reset, UBool flush, UErrorCode* pErrorCode) {
    Opened().convertEx(targetCnv, sourceCnv, target, targetLimit, source, sourceLimit, pivotStart,
                       pivotSource, pivotTarget, pivotLimit, reset, flush, pErrorCode);
}

// libxml2 asks for ICU's stop callbacks by their addresses here, which stand for ICU's own.
void UCNV_FROM_U_CALLBACK_STOP(const void* context, UConverterFromUnicodeArgs* fromUArgs,
                               const UChar* codeUnits, int32_t length, UChar32 codePoint,
                               UConverterCallbackReason reason, UErrorCode* err) {
    Opened().fromUStop(context, fromUArgs, codeUnits, length, codePoint, reason, err);
}

void UCNV_TO_U_CALLBACK_STOP(const void* context, UConverterToUnicodeArgs* toUArgs,
                             const char* codeUnits, int32_t length, UConverterCallbackReason reason,
                             UErrorCode* err) {
    Opened().toUStop(context, toUArgs, codeUnits, length, reason, err);
}

void ucnv_setFromUCallBack(UConverter* converter, UConverterFromUCallback newAction,
                           const void* newContext, UConverterFromUCallback* oldAction,
                           const void** oldContext, UErrorCode* err) {
    const Icu& icu = Opened();
    if (newAction == UCNV_FROM_U_CALLBACK_STOP) {
        newAction = icu.fromUStop;
    }
    icu.setFromUCallBack(converter, newAction, newContext, oldAction, oldContext, err);
}

void ucnv_setToUCallBack(UConverter* converter, UConverterToUCallback newAction,
                         const void* newContext, UConverterToUCallback* oldAction,
                         const void** oldContext, UErrorCode* err) {
    const Icu& icu = Opened();
    if (newAction == UCNV_TO_U_CALLBACK_STOP) {
        newAction = icu.toUStop;
    }
    icu.setToUCallBack(converter, newAction, newContext, oldAction, oldContext, err);
}

}  // extern "C"
