#include "asr/TileOutput.h"

#include <algorithm>
#include <cstddef>

namespace murvel::asr {

void TileOutput::store(const float* tile, int tileRows, int firstRow, int n0, int count) const
{
    const int rows = std::min(tileRows, m - firstRow);
    // Row by row, so that each output row's few columns are written together.
    for (int r = 0; r < rows; ++r) {
        float* row = out + std::size_t(firstRow + r) * ldo + n0;
        for (int j = 0; j < count; ++j)
            row[j] = tile[j * tileRows + r] + (bias ? bias[n0 + j] : 0.0f);
    }
}

} // namespace murvel::asr
