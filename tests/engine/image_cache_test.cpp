// The renderer's decoded pictures: kept while they are on show, let go once a paint no longer
// shows them.

#include "engine/image_cache.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/pictures_ahead.h"

namespace {

TEST(ImageCache, KeepsThePicturesOnShowAndLetsTheOthersGo) {
    engine::ImageCache cache;
    int made = 0;
    auto make = [&] {
        ++made;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    };
    auto broken = [&]() -> cairo_surface_t* {
        ++made;
        return nullptr;
    };
    // First screen: a picture and a broken one, painted twice.
    for (int paint = 0; paint < 2; ++paint) {
        EXPECT_NE(cache.get("a", make), nullptr);
        EXPECT_EQ(cache.get("broken", broken), nullptr);
        cache.dropUnused();
    }
    EXPECT_EQ(made, 2);
    // Next screen: another picture; the first screen's are let go.
    cache.get("b", make);
    cache.dropUnused();
    EXPECT_EQ(made, 3);
    EXPECT_LT(cache.bytes(), 10u * 10 * 4 + 200);
    cache.get("a", make);
    EXPECT_EQ(made, 4);
}

}  // namespace

namespace {

// Pictures decoded beside a layout are handed over before the first paint: that paint finds
// them, a paint of another screen lets them go, and one handed over twice is kept once.
TEST(ImageCache, TakesPicturesDecodedElsewhere) {
    engine::ImageCache cache;
    int made = 0;
    auto make = [&] {
        ++made;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    };
    cache.put("a", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10));
    cache.put("a", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10));
    cache.put("broken", nullptr);
    EXPECT_LT(cache.bytes(), 10u * 10 * 4 + 200);
    // The paint of a new screen first lets the last screen's pictures go: not these.
    cache.dropUnused();
    EXPECT_NE(cache.get("a", make), nullptr);
    EXPECT_EQ(cache.get("broken", make), nullptr);
    EXPECT_EQ(made, 0);
    cache.dropUnused();
    // A paint that did not show them lets them go.
    cache.put("c", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10));
    cache.dropUnused();
    cache.dropUnused();
    cache.get("c", make);
    EXPECT_EQ(made, 1);
}

// Pictures decoded on the side while the layout goes on: the paint takes those its screen shows
// (each decoded once, even when added twice); the others, and one whose decoding ran out of
// memory, are left for the paint to decode when it needs them.
TEST(PicturesAhead, HandsOverThePicturesOfTheScreenAndDropsTheRest) {
    int decoded = 0;
    auto picture = [&] {
        ++decoded;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    };
    auto outOfMemory = []() -> cairo_surface_t* { throw std::bad_alloc(); };
    engine::ImageCache cache;
    {
        engine::PicturesAhead ahead;
        ahead.add("shown", picture);
        ahead.add("shown", picture);
        ahead.add("unreadable", [] { return static_cast<cairo_surface_t*>(nullptr); });
        ahead.add("elsewhere", picture);
        ahead.add("no memory", outOfMemory);
        EXPECT_FALSE(ahead.empty());
        ahead.handOver({"shown", "unreadable", "no memory"}, cache);
        EXPECT_TRUE(ahead.empty());
        // A later layout's pictures, never taken: dropped with it.
        ahead.add("next", picture);
    }
    int painted = 0;
    auto paint = [&] {
        ++painted;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    };
    EXPECT_NE(cache.get("shown", paint), nullptr);
    EXPECT_EQ(cache.get("unreadable", paint), nullptr);
    EXPECT_EQ(painted, 0);
    EXPECT_NE(cache.get("no memory", paint), nullptr);
    EXPECT_NE(cache.get("elsewhere", paint), nullptr);
    EXPECT_EQ(painted, 2);
    EXPECT_LE(decoded, 3);
}

}  // namespace
