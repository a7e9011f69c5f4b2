#pragma once

namespace murvel::asr {

// Where the register tiles of a product go: `m` rows of `ldo` floats, each output column plus its
// bias (when there is one).
struct TileOutput {
    float* out;
    int ldo;
    int m;
    const float* bias;

    // Writes a finished tile, [count][tileRows] for output columns [n0, n0 + count) and rows from
    // firstRow on, skipping rows past the last.
    void store(const float* tile, int tileRows, int firstRow, int n0, int count) const;
};

} // namespace murvel::asr
