#pragma once

#include "asr/SpeechModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace murvel::asr {

// Keys (after normalisation and rotation) and values of every decoder layer, per key/value head,
// as IEEE halves: attention reads every stored row at every step, and halves read half the bytes
// at more precision than the model's own BF16 weights carry. Storage comes in pages of `pagePositions` positions, [layer][head][position][headDim] each,
// that never move: a longer context adds a page instead of copying every stored row, which
// stalled a decode step for as long as it took to fault in and fill the larger copy.
class KeyValueCache : public DecoderCache {
public:
    static constexpr int pagePositions = 256;

    KeyValueCache(int layers, int heads, int headDim);

    int length() const { return length_; }
    // Makes room for `count` more positions.
    void reserve(int count);
    // Marks `count` more positions as filled.
    void advance(int count) { length_ += count; }

    // Rows of one head from `position` on are stored one after another up to this position.
    static int pageEnd(int position) { return (position / pagePositions + 1) * pagePositions; }

    // The row of `position`, which must be below length() + the count last reserved.
    uint16_t* key(int layer, int head, int position) { return row(keyPages_, layer, head, position); }
    uint16_t* value(int layer, int head, int position) { return row(valuePages_, layer, head, position); }

private:
    uint16_t* row(std::vector<std::unique_ptr<uint16_t[]>>& pages, int layer, int head, int position)
    {
        const std::size_t block = std::size_t(layer) * heads_ + head;
        return pages[position / pagePositions].get()
               + (block * pagePositions + position % pagePositions) * std::size_t(headDim_);
    }

    int layers_, heads_, headDim_;
    int length_ = 0;
    // Positions past length() are never read, so pages start uninitialised.
    std::vector<std::unique_ptr<uint16_t[]>> keyPages_;
    std::vector<std::unique_ptr<uint16_t[]>> valuePages_;
};

} // namespace murvel::asr
