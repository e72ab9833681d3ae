#pragma once

// The bytes of the layout cache's small records (the fonts' recipes, the installed fonts'
// stamp): numbers in the machine's own order (the cache never leaves the device) and texts
// after their length. A reader that runs out of bytes, or meets a text longer than its limit,
// fails from there on and reads nothing more.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class RecordWriter {
public:
    template <typename T>
    void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view value) {
        put(static_cast<std::uint32_t>(value.size()));
        bytes_ += value;
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : rest_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return rest_.empty(); }

    template <typename T>
    T get() {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        if (!ok_ || rest_.size() < sizeof value) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return value;
    }
    // A view into the record's bytes.
    std::string_view text(std::size_t limit = std::numeric_limits<std::size_t>::max()) {
        const auto size = get<std::uint32_t>();
        if (!ok_ || size > limit || size > rest_.size()) {
            ok_ = false;
            return {};
        }
        const std::string_view value = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return value;
    }

private:
    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace engine
