#include "engine/image_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/image_decoder.h"

namespace engine {

namespace {

#if defined(__SSE2__)
// Two lanes of what the portable Level below does, in doubles: clamped to 0-255, then rounded
// half up (which is lround's rounding away from zero for these non-negative levels).
__m128d RoundedLevels(__m128 sums, double area) {
    const __m128d level =
        _mm_min_pd(_mm_max_pd(_mm_div_pd(_mm_cvtps_pd(sums), _mm_set1_pd(area)), _mm_setzero_pd()),
                   _mm_set1_pd(255));
    const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(level));
    const __m128d up = _mm_cmpge_pd(_mm_sub_pd(level, whole), _mm_set1_pd(0.5));
    return _mm_add_pd(whole, _mm_and_pd(up, _mm_set1_pd(1)));
}

// The portable code's four levels at once: the same divisions, clamps and roundings.
void Levels(const float* sums, double area, std::uint8_t* out) {
    const __m128 four = _mm_loadu_ps(sums);
    const __m128d blueGreen = RoundedLevels(four, area);
    const __m128d redAlpha = RoundedLevels(_mm_movehl_ps(four, four), area);
    const __m128d alpha = _mm_unpackhi_pd(redAlpha, redAlpha);
    const __m128i levels =
        _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(blueGreen, alpha)),
                           _mm_cvttpd_epi32(_mm_move_sd(redAlpha, _mm_min_sd(redAlpha, alpha))));
    const __m128i words = _mm_packs_epi32(levels, levels);
    const __m128i bytes = _mm_packus_epi16(words, words);
    const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &pixel, sizeof pixel);
}
#else
// The average of an area as a byte, rounded half away from zero as std::lround does (a call
// into the maths library that took longer than the averaging).
int Level(float sum, double area) {
    const double level = sum / area;
    if (!(level > 0)) {
        return 0;
    }
    if (level >= 255) {
        return 255;
    }
    // Exact: the whole part of a double below 256 leaves its fraction without rounding.
    const int whole = static_cast<int>(level);
    return level - whole >= 0.5 ? whole + 1 : whole;
}

void Levels(const float* sums, double area, std::uint8_t* out) {
    const int alpha = Level(sums[3], area);
    // Premultiplied colour never exceeds its alpha, whatever the rounding did.
    out[0] = static_cast<std::uint8_t>(std::min(Level(sums[0], area), alpha));
    out[1] = static_cast<std::uint8_t>(std::min(Level(sums[1], area), alpha));
    out[2] = static_cast<std::uint8_t>(std::min(Level(sums[2], area), alpha));
    out[3] = static_cast<std::uint8_t>(alpha);
}
#endif

}  // namespace

#if defined(__SSE2__)
// The four channels of a pixel side by side: each lane does what the portable code does for
// its channel (a product, then a sum, in the same order), so the sums are the same floats.
void AreaScaler::SumTaps(const std::uint8_t* bgra, const Tap* tap, const Tap* end, float* sums) {
    const __m128i zero = _mm_setzero_si128();
    __m128 sum = _mm_setzero_ps();
    for (; tap != end; ++tap) {
        std::int32_t pixel;
        std::memcpy(&pixel, bgra + static_cast<std::size_t>(tap->source) * 4, sizeof pixel);
        const __m128i bytes = _mm_cvtsi32_si128(pixel);
        const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(words), _mm_set1_ps(tap->weight)));
    }
    _mm_storeu_ps(sums, sum);
}
#else
void AreaScaler::SumTaps(const std::uint8_t* bgra, const Tap* tap, const Tap* end, float* sums) {
    float b = 0, g = 0, r = 0, a = 0;
    for (; tap != end; ++tap) {
        const std::uint8_t* p = bgra + static_cast<std::size_t>(tap->source) * 4;
        const float w = tap->weight;
        b += p[0] * w;
        g += p[1] * w;
        r += p[2] * w;
        a += p[3] * w;
    }
    sums[0] = b;
    sums[1] = g;
    sums[2] = r;
    sums[3] = a;
}
#endif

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
        SumTaps(bgra, &taps_[firstTap_[x]], &taps_[firstTap_[x + 1]],
                &rowSums_[static_cast<std::size_t>(x) * 4]);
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
        Levels(&sums_[static_cast<std::size_t>(x) * 4], area, out + x * 4);
    }
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    ++written_;
}

}  // namespace engine
