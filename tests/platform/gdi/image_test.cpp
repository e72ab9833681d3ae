/*
 * Checks the shared picture codecs, the drawing and scaling helpers and the snapshot compare
 * against small pictures built here in memory. libpng, giflib and a JPEG encoder write the PNG,
 * GIF and JPEG inputs, so each test knows exactly which pixels, palette entries and densities a
 * decoder must give back. Decoded pictures are read through Pixel() as four bytes in blue, green,
 * red, alpha order, with colour premultiplied by alpha. Drawing tests paint into a white DibCanvas
 * and read single pixels back as COLORREF values.
 */
#include <gif_lib.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_codec.h"
#include "platform/gdi/imaging.h"
#include "platform/gdi/snapshot.h"
#include "tests/platform/gdi/gdi_fixture.h"
#include "tests/support/jpeg_encoder.h"
#include "tests/support/solid_image.h"
#include "tests/support/temp_folder.h"

using gditest::DibCanvas;
using platform::DecodedImage;
using platform::ImagePixelFormat;
using tqtest::SolidImage;

namespace {

// Writes one pixel as four bytes in the same blue, green, red, alpha order that Pixel() reads, at
// offset (y * width + x) * 4; (1, 0) in a 3-wide picture is bytes 4 to 7. Nothing checks bounds,
// and callers pass colour already premultiplied by alpha.
void SetPixelOf(DecodedImage& image, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                std::uint8_t a) {
    std::uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

// libpng write callback: the I/O pointer is the std::string that PalettePng hands to
// png_set_write_fn, and every chunk libpng emits is appended to it.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// A 3x1 palette PNG: red, green, and a fully transparent blue.
std::string PalettePng() {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, 3, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 3);
    // tRNS gives one alpha per palette entry, so only entry 2, the blue one, is fully transparent.
    png_byte alpha[3] = {255, 255, 0};
    png_set_tRNS(png, info, alpha, 3, nullptr);
    // Palette indices 0, 1, 2 from left to right make the pixels red, green, then transparent
    // blue.
    png_byte row[3] = {0, 1, 2};
    png_bytep rows[1] = {row};
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG of `height` copies of one row of samples (`components` a pixel) in that colour space;
// `header` sets what the defaults do not.
std::string JpegOfRow(int width, int height, J_COLOR_SPACE space, int components, int quality,
                      const std::vector<unsigned char>& row,
                      const std::function<void(jpeg_compress_struct&)>& header = nullptr) {
    // The callback ignores the row number and copies the same samples for every line, so `row`
    // must hold width * components bytes.
    return tqtest::EncodeJpeg(
        width, height, space, components, quality,
        [&](int, unsigned char* out) { std::memcpy(out, row.data(), row.size()); }, header);
}

// A red JPEG whose JFIF header gives that density.
std::string Jpeg(int width, int height, int densityUnit, int density) {
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        // Samples go in R, G, B order for JCS_RGB; the decoder's Pixel()[2] reads the 200 back as
        // red.
        row[x * 3] = 200;
        row[x * 3 + 1] = 40;
        row[x * 3 + 2] = 40;
    }
    // Density unit 1 means dots per inch, 2 dots per centimetre and 0 only an aspect ratio; the
    // density test relies on all three.
    return JpegOfRow(width, height, JCS_RGB, 3, 95, row, [&](jpeg_compress_struct& info) {
        info.write_JFIF_header = TRUE;
        info.density_unit = static_cast<UINT8>(densityUnit);
        info.X_density = static_cast<UINT16>(density);
        info.Y_density = static_cast<UINT16>(density);
    });
}

// A 2x1 CMYK JPEG (as print tools write them, Adobe-inverted): red, then black.
std::string CmykJpeg() {
    std::vector<unsigned char> row(16 * 4);
    // Columns 0 to 7 are red and 8 to 15 black, so at 16x8 each colour fills whole 8x8 blocks and
    // the test samples away from the seam.
    for (int x = 0; x < 16; ++x) {
        // Inverted CMYK: red is C=0, M=Y=100%, K=0; black is K=100%.
        const bool red = x < 8;
        // In the inverted form 255 means no ink, so cyan is absent in both halves.
        row[x * 4] = 255;
        row[x * 4 + 1] = red ? 0 : 255;
        row[x * 4 + 2] = red ? 0 : 255;
        row[x * 4 + 3] = red ? 255 : 0;
    }
    return JpegOfRow(16, 8, JCS_CMYK, 4, 100, row);
}

// giflib output function: UserData is the string given to EGifOpen. Returning the full length
// reports every byte as written.
int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

// A 2x2 GIF whose palette index 1 is transparent.
std::string Gif() {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    // Entry 0 is red 10, green 20, blue 30, so a decoded opaque pixel shows blue 30 at Pixel()[0].
    GifColorType colours[2] = {{10, 20, 30}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    // The graphics control extension that carries transparency belongs to GIF89a, hence the
    // version flag.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 2, 2, 1, 0, map);
    GraphicsControlBlock control{};
    // Marks palette index 1 as transparent; its black entry is never seen as colour.
    control.TransparentColor = 1;
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
    // A diagonal pattern: (0,0) and (1,1) show the colour, while (1,0) and (0,1) are transparent.
    GifPixelType rows[2][2] = {{0, 1}, {1, 0}};
    EGifPutLine(gif, rows[0], 2);
    EGifPutLine(gif, rows[1], 2);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace

TEST(ImageCodec, PngRoundTripKeepsAlphaAndResolution) {
    DecodedImage source = SolidImage(3, 2, 0, 0, 0, 0);
    SetPixelOf(source, 0, 0, 10, 20, 30, 255);
    // Premultiplied green 64 at alpha 128 must come back as exactly 64, so any unpremultiply and
    // repremultiply round trip has to be lossless here.
    SetPixelOf(source, 1, 0, 0, 64, 0, 128);  // half-transparent green, premultiplied
    std::string png;
    // true keeps alpha in the file and 192 sets the resolution the decoder must report.
    ASSERT_TRUE(platform::EncodePng(source, true, &png, 192));
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage(png.data(), png.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.format, ImagePixelFormat::Argb32);
    EXPECT_NEAR(decoded.dpiX, 192.0, 0.01);
    EXPECT_NEAR(decoded.dpiY, 192.0, 0.01);
    EXPECT_EQ(decoded.Pixel(0, 0)[0], 10);
    EXPECT_EQ(decoded.Pixel(0, 0)[2], 30);
    EXPECT_EQ(decoded.Pixel(1, 0)[1], 64);
    EXPECT_EQ(decoded.Pixel(1, 0)[3], 128);
    // Pixel (2,1) was never set, so it stays all zero and its alpha of 0 must survive.
    EXPECT_EQ(decoded.Pixel(2, 1)[3], 0);

    // Without alpha the file is RGB, decoded as Rgb24 with alpha forced to 255, and without a dpi
    // argument it carries no resolution, so the default of 96 comes back.
    ASSERT_TRUE(platform::EncodePng(source, false, &png));
    ASSERT_TRUE(platform::DecodePng(png.data(), png.size(), &decoded, &error));
    EXPECT_EQ(decoded.format, ImagePixelFormat::Rgb24);
    EXPECT_EQ(decoded.dpiX, 96.0);  // no pHYs
    EXPECT_EQ(decoded.Pixel(2, 1)[3], 255);
}

TEST(ImageCodec, PalettePngIsIndexedAndExpanded) {
    const std::string png = PalettePng();
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage(png.data(), png.size(), &decoded, &error)) << error;
    // The format records the palette origin, but the pixels are still expanded to BGRA.
    EXPECT_EQ(decoded.format, ImagePixelFormat::Indexed8);
    EXPECT_EQ(decoded.Pixel(0, 0)[2], 255);
    EXPECT_EQ(decoded.Pixel(1, 0)[1], 255);
    EXPECT_EQ(decoded.Pixel(2, 0)[3], 0);
    EXPECT_EQ(decoded.Pixel(2, 0)[0], 0);  // premultiplied: transparent is black
}

TEST(ImageCodec, JpegSizeColourAndDensity) {
    const std::string jpeg = Jpeg(16, 8, 1, 300);
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage(jpeg.data(), jpeg.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, 16);
    EXPECT_EQ(decoded.height, 8);
    EXPECT_EQ(decoded.format, ImagePixelFormat::Rgb24);
    // Unit 1 with density 300 is read directly as 300 dpi.
    EXPECT_EQ(decoded.dpiX, 300.0);
    // JPEG is lossy, so colours get a tolerance of 4.
    EXPECT_NEAR(decoded.Pixel(5, 5)[2], 200, 4);
    EXPECT_NEAR(decoded.Pixel(5, 5)[1], 40, 4);
    EXPECT_EQ(decoded.Pixel(5, 5)[3], 255);
    const std::string perCm = Jpeg(4, 4, 2, 100);
    ASSERT_TRUE(platform::DecodeJpeg(perCm.data(), perCm.size(), &decoded, &error));
    // 100 dots per centimetre times 2.54 gives 254 dpi.
    EXPECT_NEAR(decoded.dpiX, 254.0, 0.01);
    const std::string aspectOnly = Jpeg(4, 4, 0, 1);
    ASSERT_TRUE(platform::DecodeJpeg(aspectOnly.data(), aspectOnly.size(), &decoded, &error));
    // Unit 0 carries only an aspect ratio, so the decoder falls back to 96 dpi.
    EXPECT_EQ(decoded.dpiX, 96.0);
}

TEST(ImageCodec, CmykJpegBecomesRgb) {
    const std::string jpeg = CmykJpeg();
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage(jpeg.data(), jpeg.size(), &decoded, &error)) << error;
    // Column 2 lies inside the red block and column 13 inside the black one; row 4 sits mid-height
    // away from block edges.
    EXPECT_NEAR(decoded.Pixel(2, 4)[2], 255, 6);  // red
    EXPECT_NEAR(decoded.Pixel(2, 4)[1], 0, 6);
    EXPECT_NEAR(decoded.Pixel(13, 4)[2], 0, 6);  // black
    EXPECT_NEAR(decoded.Pixel(13, 4)[0], 0, 6);
}

TEST(ImageCodec, GifFirstFrameWithTransparency) {
    const std::string gif = Gif();
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage(gif.data(), gif.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.format, ImagePixelFormat::Indexed8);
    // Pixel()[0] is blue, the 30 of palette entry 0.
    EXPECT_EQ(decoded.Pixel(0, 0)[0], 30);
    EXPECT_EQ(decoded.Pixel(0, 0)[3], 255);
    EXPECT_EQ(decoded.Pixel(1, 0)[3], 0);
    EXPECT_EQ(decoded.Pixel(0, 1)[3], 0);
}

TEST(ImageCodec, BrokenInputFailsWithAMessage) {
    DecodedImage decoded;
    std::string error;
    const std::string png = PalettePng();
    const std::string jpeg = Jpeg(16, 16, 1, 72);
    const std::string gif = Gif();
    // Cases: empty input, text with no known signature, half a PNG, a JPEG cut to 30 bytes, a GIF
    // cut to 12 bytes, and a valid PNG signature followed by junk.
    const std::string inputs[] = {"",
                                  "hello world",
                                  png.substr(0, png.size() / 2),
                                  jpeg.substr(0, 30),
                                  gif.substr(0, 12),
                                  std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')};
    for (const std::string& input : inputs) {
        // Cleared each round so that every input must write its own message.
        error.clear();
        EXPECT_FALSE(platform::DecodeImage(input.data(), input.size(), &decoded, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(platform::DecodeImageFile("/nonexistent/picture.png", &decoded, &error));
}

namespace {

// Keeps the rows a decoder hands over, as a whole picture to compare.
struct CollectedRows : platform::ImageRowSink {
    // begin() sizes and zeroes the picture; row() copies width * 4 bytes into line y and counts
    // calls, so a skipped row leaves both a zeroed line and a short count.
    DecodedImage image;
    int rows = 0;
    bool begin(int width, int height) override {
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return true;
    }
    void row(int y, const std::uint8_t* bgra) override {
        std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.width * 4, bgra,
                    static_cast<size_t>(image.width) * 4);
        ++rows;
    }
};

}  // namespace

TEST(ImageCodec, RowByRowDecodingGivesTheWholeDecodesPixels) {
    DecodedImage source = SolidImage(5, 3, 0, 0, 0, 0);
    SetPixelOf(source, 1, 0, 0, 64, 0, 128);
    SetPixelOf(source, 4, 2, 10, 20, 30, 255);
    std::string png;
    ASSERT_TRUE(platform::EncodePng(source, true, &png));
    // Covers alpha PNG, palette PNG, JPEG and GIF through both paths; a least size of 0, 0 asks
    // for no reduction.
    for (const std::string& file : {png, PalettePng(), Jpeg(16, 8, 1, 72), Gif()}) {
        DecodedImage whole;
        std::string error;
        ASSERT_TRUE(platform::DecodeImage(file.data(), file.size(), &whole, &error)) << error;
        CollectedRows rows;
        ASSERT_TRUE(platform::DecodeImageRows(file.data(), file.size(), 0, 0, rows, &error))
            << error;
        EXPECT_EQ(rows.rows, whole.height);
        EXPECT_EQ(rows.image.width, whole.width);
        // Byte equality, even for JPEG, requires the row path to decode exactly as the
        // whole-picture path does.
        EXPECT_EQ(rows.image.pixels, whole.pixels);
    }
}

TEST(ImageCodec, JpegRowsComeReducedButNeverBelowTheSizeAsked) {
    const std::string jpeg = Jpeg(64, 32, 1, 72);
    std::string error;
    CollectedRows rows;
    // 3/8 gives 24x12; 2/8 would give 16, narrower than asked.
    ASSERT_TRUE(platform::DecodeImageRows(jpeg.data(), jpeg.size(), 20, 9, rows, &error));
    EXPECT_EQ(rows.image.width, 24);
    EXPECT_EQ(rows.image.height, 12);
    EXPECT_NEAR(rows.image.Pixel(10, 6)[2], 200, 4);
    // Larger than the picture: full size, never enlarged.
    ASSERT_TRUE(platform::DecodeImageRows(jpeg.data(), jpeg.size(), 100, 100, rows, &error));
    EXPECT_EQ(rows.image.width, 64);

    // `rows` is reused from the calls above; only the failure and its message are checked.
    for (const std::string& broken :
         {jpeg.substr(0, 30), PalettePng().substr(0, 40), std::string("hello world")}) {
        error.clear();
        EXPECT_FALSE(platform::DecodeImageRows(broken.data(), broken.size(), 0, 0, rows, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Imaging, FrameOfAStripLandsOnItsPixelsAt96And192Dpi) {
    // Seven frames of 13 pixels, each its own colour; the frame is addressed in 0.01 mm as a
    // control does: pixels * 2540 / dpi, truncated.
    for (double dpi : {96.0, 192.0}) {
        const int frame = 13, frames = 7;
        DecodedImage strip = SolidImage(frame * frames, 9, 0, 0, 0);
        strip.dpiX = strip.dpiY = dpi;
        for (int f = 0; f < frames; ++f) {
            for (int x = 0; x < frame; ++x) {
                for (int y = 0; y < 9; ++y) {
                    // Frame f gets blue f * 30, green 100 and red 200, so any pixel from a
                    // neighbouring frame shows a different blue.
                    SetPixelOf(strip, f * frame + x, y, static_cast<std::uint8_t>(f * 30), 100, 200,
                               255);
                }
            }
        }
        for (int f = 0; f < frames; ++f) {
            // Filled white first, so a column the draw misses shows as white rather than a frame
            // colour.
            DibCanvas canvas(frame, 9);
            canvas.Fill(RGB(255, 255, 255));
            // At 96 dpi frame 1 starts at 13 * 2540 / 96 = 343.95, truncated to 343; converting
            // back must still land on pixel 13, not 12. At 192 dpi it is 171.97, truncated to 171.
            const RECT source{platform::PixelsToHimetric(f * frame, dpi), 0,
                              platform::PixelsToHimetric((f + 1) * frame, dpi),
                              platform::PixelsToHimetric(9, dpi)};
            ASSERT_TRUE(platform::DrawImage(canvas.dc, strip, RECT{0, 0, frame, 9}, &source));
            for (int x = 0; x < frame; ++x) {
                EXPECT_EQ(canvas.Colour(x, 4), RGB(200, 100, f * 30))
                    << dpi << " " << f << " " << x;
            }
        }
    }
}

TEST(Imaging, DrawBlendsByAlphaAndHonoursTheViewport) {
    DecodedImage image = SolidImage(2, 1, 0, 0, 0, 0);
    SetPixelOf(image, 0, 0, 0, 0, 128, 128);  // half red
    SetPixelOf(image, 1, 0, 0, 255, 0, 255);  // green
    DibCanvas canvas(4, 1);
    canvas.Fill(RGB(255, 255, 255));
    // Moving the viewport origin one pixel right shifts the picture's 0..2 rectangle onto columns
    // 1 and 2.
    SetViewportOrgEx(canvas.dc, 1, 0, nullptr);
    ASSERT_TRUE(platform::DrawImage(canvas.dc, image, RECT{0, 0, 2, 1}, nullptr));
    EXPECT_EQ(canvas.Colour(0, 0), RGB(255, 255, 255));
    // Premultiplied red 128 at alpha 128 over white gives red 128 + 255 * (1 - 128/255) = 255 and
    // green 0 + 127 = 127.
    EXPECT_EQ(canvas.Colour(1, 0), RGB(255, 127, 127));
    EXPECT_EQ(canvas.Colour(2, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas.Colour(3, 0), RGB(255, 255, 255));
}

TEST(Imaging, AreaAveragingScale) {
    DecodedImage stripes = SolidImage(4, 2, 0, 0, 0);
    SetPixelOf(stripes, 1, 0, 255, 255, 255, 255);
    SetPixelOf(stripes, 3, 0, 255, 255, 255, 255);
    SetPixelOf(stripes, 1, 1, 255, 255, 255, 255);
    SetPixelOf(stripes, 3, 1, 255, 255, 255, 255);
    DecodedImage scaled;
    // Each output pixel covers two black and two white source pixels: 510 / 4 = 127.5, rounded to
    // 128.
    ASSERT_TRUE(platform::ScaleImage(stripes, 2, 1, &scaled));
    EXPECT_EQ(scaled.Pixel(0, 0)[0], 128);
    EXPECT_EQ(scaled.Pixel(1, 0)[1], 128);
    // A transparent pixel beside an opaque red one gives half-covering red, not dark red.
    DecodedImage edge = SolidImage(2, 1, 0, 0, 0, 0);
    SetPixelOf(edge, 1, 0, 0, 0, 255, 255);
    ASSERT_TRUE(platform::ScaleImage(edge, 1, 1, &scaled));
    // Averaging premultiplied values gives red (0 + 255) / 2 and alpha the same, about 128 each:
    // half-covering red, where averaging straight colour would give dark red.
    EXPECT_EQ(scaled.Pixel(0, 0)[2], 128);
    EXPECT_EQ(scaled.Pixel(0, 0)[3], 128);
    // Enlarging keeps a uniform picture uniform.
    ASSERT_TRUE(platform::ScaleImage(SolidImage(3, 3, 7, 6, 5), 7, 5, &scaled));
    EXPECT_EQ(scaled.Pixel(6, 4)[2], 7);
    // A zero target width is refused.
    EXPECT_FALSE(platform::ScaleImage(stripes, 0, 3, &scaled));
}

TEST(Snapshot, WritesPngsAndComparesWithTolerance) {
    tqtest::TempFolder folder;
    DibCanvas canvas(4, 3);
    canvas.Fill(RGB(10, 20, 30));
    // The DC's bitmap is written to a file and decoded back as the reference picture.
    ASSERT_TRUE(platform::WriteDcPng(canvas.dc, folder.file("shot.png")));
    DecodedImage expected;
    ASSERT_TRUE(platform::DecodeImageFile(folder.file("shot.png"), &expected, nullptr));
    DecodedImage actual;
    ASSERT_TRUE(platform::ReadBitmapPixels(canvas.bitmap, &actual));
    EXPECT_TRUE(platform::CompareImages(actual, expected, 0).Matches());
    // Red off by 3 stays within the tolerance of 3; the next pixel's red is off by 200 - 10 = 190,
    // so exactly one pixel differs and maxDelta is 190.
    SetPixel(canvas.dc, 1, 1, RGB(13, 20, 30));
    SetPixel(canvas.dc, 2, 2, RGB(200, 20, 30));
    ASSERT_TRUE(platform::ReadBitmapPixels(canvas.bitmap, &actual));
    const auto result = platform::CompareImages(actual, expected, 3, folder.file("diff.png"));
    EXPECT_EQ(result.differingPixels, 1);
    EXPECT_EQ(result.maxDelta, 190);
    DecodedImage diff;
    ASSERT_TRUE(platform::DecodeImageFile(folder.file("diff.png"), &diff, nullptr));
    // The diff picture marks the differing pixel pure red.
    EXPECT_EQ(diff.Pixel(2, 2)[2], 255);
    EXPECT_EQ(diff.Pixel(2, 2)[1], 0);
    EXPECT_FALSE(platform::CompareImages(SolidImage(1, 1, 0, 0, 0), expected, 0).Matches());
}

TEST(ImageCodec, DamagedPicturesNeverCrash) {
    // Covers come from the network: flipped bytes and cut files must fail cleanly or decode.
    DecodedImage source = SolidImage(9, 7, 30, 200, 10, 255);
    SetPixelOf(source, 3, 3, 0, 0, 0, 0);
    std::string png;
    ASSERT_TRUE(platform::EncodePng(source, true, &png, 144));
    const std::string originals[] = {png, PalettePng(), Jpeg(24, 16, 1, 300), CmykJpeg(), Gif()};
    // A fixed-seed linear congruential generator keeps every run's damage the same; shifting out
    // the low 8 bits drops its short-period low bits.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int decoded = 0;
    for (const std::string& original : originals) {
        for (int round = 0; round < 300; ++round) {
            std::string damaged = original;
            // Each round overwrites one to four random bytes with random values.
            const int flips = 1 + static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f) {
                damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
            }
            // Every fifth round also cuts the file to a random shorter length, possibly zero.
            if (round % 5 == 0) {
                damaged.resize(next() % damaged.size());
            }
            DecodedImage image;
            std::string error;
            if (platform::DecodeImage(damaged.data(), damaged.size(), &image, &error)) {
                ++decoded;
                EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height * 4);
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
    // At least one damaged file must still decode, so the success branch's size check is reached.
    EXPECT_GT(decoded, 0);
}

TEST(ImageCodec, AGifFrameLargerThanTheBoundIsRefusedBeforeItIsAllocated) {
    // A 2x2 screen whose first frame says 32770x65026: giflib would allocate its 2 GB raster.
    const std::string gif(
        "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x02\x80\x02\xfe\x03\x02\x02\x84Q\x00;",
        44);
    DecodedImage image;
    std::string error;
    // DecodeGif must refuse the frame with this exact message instead of letting giflib allocate
    // the raster.
    EXPECT_FALSE(platform::DecodeGif(gif.data(), gif.size(), &image, &error));
    EXPECT_EQ(error, "GIF frame too large");
}
