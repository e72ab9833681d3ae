/*
 * The constructors allocate shared text only for non-null input, so a null pointer leaves the null
 * handle. Equality then keeps null apart from "".
 */
#include "engine/engine_string.h"

EngineString::EngineString(const char* utf8) {
    if (utf8) {
        text_ = std::make_shared<const std::string>(utf8);
    }
}

EngineString::EngineString(const char* data, std::size_t length) {
    if (data) {
        text_ = std::make_shared<const std::string>(data, length);
    }
}

EngineString::EngineString(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))) {}

bool operator==(const EngineString& a, const EngineString& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull();
    }
    return a.view() == b.view();
}
