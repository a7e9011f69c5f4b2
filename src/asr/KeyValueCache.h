#pragma once

#include "asr/SpeechModel.h"

#include <memory>

namespace murvel::asr {

// Keys (after normalisation and rotation) and values of every decoder layer, per key/value head:
// [layer][head][position][headDim].
class KeyValueCache : public DecoderCache {
public:
    KeyValueCache(int layers, int heads, int headDim);

    int length() const { return length_; }
    // Makes room for `count` more positions.
    void reserve(int count);
    // Marks `count` more positions as filled.
    void advance(int count) { length_ += count; }

    float* keys(int layer, int head) { return block(keys_, layer, head); }
    float* values(int layer, int head) { return block(values_, layer, head); }

private:
    float* block(std::unique_ptr<float[]>& store, int layer, int head)
    {
        return store.get() + (std::size_t(layer) * heads_ + head) * std::size_t(capacity_) * headDim_;
    }
    void grow(std::unique_ptr<float[]>& store, int capacity);

    int layers_, heads_, headDim_;
    int capacity_ = 0;
    int length_ = 0;
    // Positions past length() are never read, so storage starts uninitialised.
    std::unique_ptr<float[]> keys_;
    std::unique_ptr<float[]> values_;
};

} // namespace murvel::asr
