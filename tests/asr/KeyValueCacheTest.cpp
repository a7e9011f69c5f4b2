#include "asr/KeyValueCache.h"

#include <gtest/gtest.h>

namespace murvel::asr {
namespace {

// Rows hold halves as bits: a pattern for each place.
uint16_t stored(int layer, int head, int position, int i)
{
    return uint16_t(layer * 40000 + head * 9000 + position * 8 + i);
}

TEST(KeyValueCacheTest, GrowingKeepsEveryStoredRowWhereItWas)
{
    const int layers = 2, heads = 3, headDim = 4;
    KeyValueCache cache(layers, heads, headDim);
    uint16_t* firstKey = nullptr;
    // Steps of uneven size, across several pages and ending inside one.
    for (int step : {5, 300, 1, 400}) {
        cache.reserve(step);
        for (int l = 0; l < layers; ++l)
            for (int h = 0; h < heads; ++h)
                for (int p = cache.length(); p < cache.length() + step; ++p)
                    for (int i = 0; i < headDim; ++i) {
                        cache.key(l, h, p)[i] = stored(l, h, p, i);
                        cache.value(l, h, p)[i] = uint16_t(~stored(l, h, p, i));
                    }
        cache.advance(step);
        if (!firstKey)
            firstKey = cache.key(1, 2, 3);
    }
    ASSERT_EQ(cache.length(), 706);
    EXPECT_EQ(cache.key(1, 2, 3), firstKey) << "a stored row moved";
    for (int l = 0; l < layers; ++l)
        for (int h = 0; h < heads; ++h)
            for (int p = 0; p < cache.length(); ++p)
                for (int i = 0; i < headDim; ++i) {
                    ASSERT_EQ(cache.key(l, h, p)[i], stored(l, h, p, i));
                    ASSERT_EQ(cache.value(l, h, p)[i], uint16_t(~stored(l, h, p, i)));
                }
}

} // namespace
} // namespace murvel::asr
