#pragma once

// The engine's text handle: UTF-8 bytes shared by reference count, so that copying a handle
// never copies the text. A null handle (no text at all) is distinct from a handle of "".

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class EngineString {
public:
    EngineString() = default;
    // A null pointer gives the null handle.
    EngineString(const char* utf8);  // NOLINT(google-explicit-constructor)
    EngineString(const char* data, std::size_t length);
    explicit EngineString(std::string text);

    bool isNull() const { return !text_; }
    // The bytes, NUL-terminated; "" for the null handle.
    const char* utf8() const { return text_ ? text_->c_str() : ""; }
    std::size_t length() const { return text_ ? text_->size() : 0; }
    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    std::string str() const { return text_ ? *text_ : std::string(); }

    // Null equals only null; otherwise the bytes are compared.
    friend bool operator==(const EngineString& a, const EngineString& b);

private:
    std::shared_ptr<const std::string> text_;
};
