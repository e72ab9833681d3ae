#pragma once

// Scales a picture down while its rows arrive from the decoder: each output pixel is the
// average of the source area it covers, and only one row of sums is held, so a large picture
// never has to be in memory whole to be shown small.

#include <cstdint>
#include <vector>

#include "platform/gdi/image_codec.h"

namespace engine {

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
    // One source row's pixels under an output column, weighted, summed per channel.
    static void SumTaps(const std::uint8_t* bgra, const Tap* tap, const Tap* end, float* sums);
    void emit();

    std::uint8_t* out_;
    int width_, height_, stride_;
    int sourceWidth_ = 0, sourceHeight_ = 0;
    double scaleY_ = 1;
    std::vector<Tap> taps_;       // the source columns of each output column, in order
    std::vector<int> firstTap_;   // per output column, and one past the last
    std::vector<float> rowSums_;  // one source row, summed into output columns
    std::vector<float> sums_;     // the output row being gathered
    int written_ = 0;
    int nextSourceRow_ = 0;
};

}  // namespace engine
