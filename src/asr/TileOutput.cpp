#include "asr/TileOutput.h"

#include <algorithm>
#include <cstddef>

namespace murvel::asr {

void TileOutput::store(const float* tile, int tileRows, int firstRow, int n0, int count) const
{
    const int rows = std::min(tileRows, m - firstRow);
    for (int j = 0; j < count; ++j) {
        const float add = bias ? bias[n0 + j] : 0.0f;
        for (int r = 0; r < rows; ++r)
            out[std::size_t(firstRow + r) * ldo + n0 + j] = tile[j * tileRows + r] + add;
    }
}

} // namespace murvel::asr
