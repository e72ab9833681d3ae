#include "engine/image_scaler.h"

#include <algorithm>
#include <cmath>

#include "engine/image_decoder.h"

namespace engine {

AreaScaler::AreaScaler(std::uint8_t* out, int width, int height, int stride)
    : out_(out), width_(width), height_(height), stride_(stride) {}

bool AreaScaler::begin(int width, int height) {
    if (width < width_ || height < height_ || width_ <= 0 || height_ <= 0 ||
        static_cast<long long>(width) * height > kMaxBookImagePixels) {
        return false;
    }
    sourceWidth_ = width;
    sourceHeight_ = height;
    scaleY_ = static_cast<double>(height) / height_;
    const double scaleX = static_cast<double>(width) / width_;
    taps_.clear();
    firstTap_.assign(static_cast<std::size_t>(width_) + 1, 0);
    for (int x = 0; x < width_; ++x) {
        firstTap_[x] = static_cast<int>(taps_.size());
        const double start = x * scaleX;
        const double end = x + 1 == width_ ? width : (x + 1) * scaleX;
        for (int source = static_cast<int>(start); source < width && source < end; ++source) {
            double weight = std::min(end, source + 1.0) - std::max(start, double(source));
            if (weight > 1e-9) {
                taps_.push_back({source, static_cast<float>(weight)});
            }
        }
    }
    firstTap_[width_] = static_cast<int>(taps_.size());
    rowSums_.assign(static_cast<std::size_t>(width_) * 4, 0.0f);
    sums_.assign(static_cast<std::size_t>(width_) * 4, 0.0f);
    written_ = 0;
    nextSourceRow_ = 0;
    return true;
}

void AreaScaler::row(int y, const std::uint8_t* bgra) {
    // Rows come in order; one out of order (never from our decoders) is ignored.
    if (y != nextSourceRow_ || written_ >= height_) {
        return;
    }
    ++nextSourceRow_;
    for (int x = 0; x < width_; ++x) {
        float b = 0, g = 0, r = 0, a = 0;
        for (int t = firstTap_[x]; t < firstTap_[x + 1]; ++t) {
            const std::uint8_t* p = bgra + static_cast<std::size_t>(taps_[t].source) * 4;
            const float w = taps_[t].weight;
            b += p[0] * w;
            g += p[1] * w;
            r += p[2] * w;
            a += p[3] * w;
        }
        float* s = &rowSums_[static_cast<std::size_t>(x) * 4];
        s[0] = b;
        s[1] = g;
        s[2] = r;
        s[3] = a;
    }
    // The source row covers [y, y + 1) of the picture; an output row covers
    // [written * scaleY, (written + 1) * scaleY), the last one ending at the picture's end.
    double from = y;
    const double to = y + 1.0;
    while (written_ < height_) {
        const double boundary = written_ + 1 == height_ ? sourceHeight_ : (written_ + 1) * scaleY_;
        const double share = std::min(to, boundary) - from;
        if (share > 0) {
            const auto weight = static_cast<float>(share);
            for (std::size_t i = 0; i < sums_.size(); ++i) {
                sums_[i] += rowSums_[i] * weight;
            }
        }
        if (to < boundary) {
            break;  // the source row ends inside this output row
        }
        emit();
        from = boundary;
        if (to == boundary) {
            break;
        }
    }
}

void AreaScaler::emit() {
    const double top = written_ * scaleY_;
    const double bottom = written_ + 1 == height_ ? sourceHeight_ : (written_ + 1) * scaleY_;
    const double area = (bottom - top) * (static_cast<double>(sourceWidth_) / width_);
    std::uint8_t* out = out_ + static_cast<std::size_t>(written_) * stride_;
    for (int x = 0; x < width_; ++x) {
        const float* s = &sums_[static_cast<std::size_t>(x) * 4];
        auto level = [&](float sum) {
            return static_cast<int>(std::clamp(std::lround(sum / area), 0L, 255L));
        };
        const int alpha = level(s[3]);
        // Premultiplied colour never exceeds its alpha, whatever the rounding did.
        out[x * 4] = static_cast<std::uint8_t>(std::min(level(s[0]), alpha));
        out[x * 4 + 1] = static_cast<std::uint8_t>(std::min(level(s[1]), alpha));
        out[x * 4 + 2] = static_cast<std::uint8_t>(std::min(level(s[2]), alpha));
        out[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    ++written_;
}

}  // namespace engine
