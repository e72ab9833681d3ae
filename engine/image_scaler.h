#pragma once

// Scales a picture down while its rows arrive from the decoder: each output pixel is the
// average of the source area it covers, and only one row of sums is held, so a large picture
// never has to be in memory whole to be shown small.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/image_codec.h"

namespace engine {

// An average of a picture's levels rounded to a byte as std::lround and a clamp to 0..255 would
// (never given a NaN), without a branch or a call, so that a loop of them becomes vector code.
inline int ScaledLevel(double level) {
    level = level > 0 ? level : 0.0;
    level = level < 255 ? level : 255.0;
    const int whole = static_cast<int>(level);
    // The fraction is exact: half away from zero, as lround rounds.
    return whole + (level - whole >= 0.5 ? 1 : 0);
}

// ScaledLevel(sums[i] / area) for each of `count` sums, into `levels`.
void RoundLevels(const float* sums, double area, int* levels, std::size_t count);

class AreaScaler : public platform::ImageRowSink {
public:
    // Writes premultiplied B, G, R, A rows of `width` x `height` pixels to `out`, `stride`
    // bytes apart.
    AreaScaler(std::uint8_t* out, int width, int height, int stride);

    // Refuses a source smaller than the output in either direction (that is an enlargement)
    // or larger than a book's pictures may be.
    bool begin(int width, int height) override;
    void row(int y, const std::uint8_t* bgra) override;

    // Every output row written: false after a picture that ended early.
    bool complete() const { return written_ == height_; }

private:
    struct Tap {
        int source;
        float weight;
    };
    void sumColumns(const std::uint8_t* bgra);
    void emit();

    std::uint8_t* out_;
    int width_, height_, stride_;
    int sourceWidth_ = 0, sourceHeight_ = 0;
    double scaleY_ = 1;
    std::vector<Tap> taps_;       // the source columns of each output column, in order
    std::vector<int> firstTap_;   // per output column, and one past the last
    std::vector<float> rowSums_;  // one source row, summed into output columns
    std::vector<float> sums_;     // the output row being gathered
    std::vector<int> levels_;     // that row rounded, before it is written
    int written_ = 0;
    int nextSourceRow_ = 0;
};

}  // namespace engine
