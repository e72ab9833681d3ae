#include "engine/image_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/image_decoder.h"

namespace engine {

namespace {

// sums[i] += row[i] * weight for `count` (a multiple of 4) values.
void AddWeighted(const float* row, float weight, float* sums, std::size_t count) {
#if defined(__SSE2__)
    const __m128 factor = _mm_set1_ps(weight);
    for (std::size_t i = 0; i < count; i += 4) {
        _mm_storeu_ps(sums + i, _mm_add_ps(_mm_loadu_ps(sums + i),
                                           _mm_mul_ps(_mm_loadu_ps(row + i), factor)));
    }
#else
    for (std::size_t i = 0; i < count; ++i) {
        sums[i] += row[i] * weight;
    }
#endif
}

}  // namespace

void RoundLevels(const float* sums, double area, int* levels, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // ScaledLevel two at a time: the clamps as max and min, the half as the whole of twice the
    // fraction (both exact).
    const __m128d divisor = _mm_set1_pd(area);
    const __m128d zero = _mm_setzero_pd();
    const __m128d top = _mm_set1_pd(255);
    auto level = [&](__m128d sum) {
        const __m128d value = _mm_min_pd(_mm_max_pd(_mm_div_pd(sum, divisor), zero), top);
        const __m128i whole = _mm_cvttpd_epi32(value);
        const __m128d fraction = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
        return _mm_add_epi32(whole, _mm_cvttpd_epi32(_mm_add_pd(fraction, fraction)));
    };
    for (; i + 4 <= count; i += 4) {
        const __m128 four = _mm_loadu_ps(sums + i);
        const __m128i low = level(_mm_cvtps_pd(four));
        const __m128i high = level(_mm_cvtps_pd(_mm_movehl_ps(four, four)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), _mm_unpacklo_epi64(low, high));
    }
#endif
    for (; i < count; ++i) {
        levels[i] = ScaledLevel(sums[i] / area);
    }
}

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
    levels_.assign(static_cast<std::size_t>(width_) * 4, 0);
    written_ = 0;
    nextSourceRow_ = 0;
    return true;
}

// One source row summed into the output's columns, its four channels side by side (with SSE2,
// the same products added in the same order as one at a time).
void AreaScaler::sumColumns(const std::uint8_t* bgra) {
    const Tap* taps = taps_.data();
    float* out = rowSums_.data();
    for (int x = 0; x < width_; ++x, out += 4) {
#if defined(__SSE2__)
        const __m128i none = _mm_setzero_si128();
        __m128 sum = _mm_setzero_ps();
        for (int t = firstTap_[x]; t < firstTap_[x + 1]; ++t) {
            std::int32_t pixel;
            std::memcpy(&pixel, bgra + static_cast<std::size_t>(taps[t].source) * 4, 4);
            const __m128i bytes = _mm_cvtsi32_si128(pixel);
            const __m128 channels =
                _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, none), none));
            sum = _mm_add_ps(sum, _mm_mul_ps(channels, _mm_set1_ps(taps[t].weight)));
        }
        _mm_storeu_ps(out, sum);
#else
        float b = 0, g = 0, r = 0, a = 0;
        for (int t = firstTap_[x]; t < firstTap_[x + 1]; ++t) {
            const std::uint8_t* p = bgra + static_cast<std::size_t>(taps[t].source) * 4;
            const float w = taps[t].weight;
            b += p[0] * w;
            g += p[1] * w;
            r += p[2] * w;
            a += p[3] * w;
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
#endif
    }
}

void AreaScaler::row(int y, const std::uint8_t* bgra) {
    // Rows come in order; one out of order (never from our decoders) is ignored.
    if (y != nextSourceRow_ || written_ >= height_) {
        return;
    }
    ++nextSourceRow_;
    sumColumns(bgra);
    // The source row covers [y, y + 1) of the picture; an output row covers
    // [written * scaleY, (written + 1) * scaleY), the last one ending at the picture's end.
    double from = y;
    const double to = y + 1.0;
    while (written_ < height_) {
        const double boundary = written_ + 1 == height_ ? sourceHeight_ : (written_ + 1) * scaleY_;
        const double share = std::min(to, boundary) - from;
        if (share > 0) {
            AddWeighted(rowSums_.data(), static_cast<float>(share), sums_.data(), sums_.size());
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
    // Every level of the row first, in vector instructions (rounding through lround, a library
    // call per channel, took half of a full-page picture's decode), then the bytes.
    RoundLevels(sums_.data(), area, levels_.data(), sums_.size());
    for (int x = 0; x < width_; ++x) {
        const int* level = &levels_[static_cast<std::size_t>(x) * 4];
        const int alpha = level[3];
        // Premultiplied colour never exceeds its alpha, whatever the rounding did.
        out[x * 4] = static_cast<std::uint8_t>(std::min(level[0], alpha));
        out[x * 4 + 1] = static_cast<std::uint8_t>(std::min(level[1], alpha));
        out[x * 4 + 2] = static_cast<std::uint8_t>(std::min(level[2], alpha));
        out[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    ++written_;
}

}  // namespace engine
