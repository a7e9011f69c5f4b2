#include "asr/TileOutput.h"

#include "asr/Transpose16.h"

#include <algorithm>
#include <cstddef>

namespace murvel::asr {

namespace {

#if defined(__x86_64__)
// Tiles of whole 16-row blocks: 16 × 16 blocks are transposed in registers, so that each output
// row's columns are written as one vector.
__attribute__((target("avx512f"))) void storeBlocks(const TileOutput& output, const float* tile, int tileRows,
                                                   int firstRow, int n0, int count)
{
    constexpr int lanes = 16;
    for (int j0 = 0; j0 < count; j0 += lanes) {
        const int columns = std::min(lanes, count - j0);
        const __mmask16 mask = __mmask16((1u << columns) - 1);
        const __m512 bias = output.bias ? _mm512_maskz_loadu_ps(mask, output.bias + n0 + j0) : _mm512_setzero_ps();
        for (int r0 = 0; r0 < tileRows && firstRow + r0 < output.m; r0 += lanes) {
            __m512i block[lanes];
            for (int j = 0; j < lanes; ++j)
                block[j] = j < columns ? _mm512_castps_si512(_mm512_loadu_ps(tile + std::size_t(j0 + j) * tileRows + r0))
                                       : _mm512_setzero_si512();
            transpose16(block);
            const int rows = std::min(lanes, output.m - firstRow - r0);
            for (int r = 0; r < rows; ++r)
                _mm512_mask_storeu_ps(output.out + std::size_t(firstRow + r0 + r) * output.ldo + n0 + j0, mask,
                                      _mm512_add_ps(_mm512_castsi512_ps(block[r]), bias));
        }
    }
}
#endif

} // namespace

void TileOutput::store(const float* tile, int tileRows, int firstRow, int n0, int count) const
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide && tileRows % 16 == 0)
        return storeBlocks(*this, tile, tileRows, firstRow, n0, count);
#endif
    const int rows = std::min(tileRows, m - firstRow);
    // Row by row, so that each output row's few columns are written together.
    for (int r = 0; r < rows; ++r) {
        float* row = out + std::size_t(firstRow + r) * ldo + n0;
        for (int j = 0; j < count; ++j)
            row[j] = tile[j * tileRows + r] + (bias ? bias[n0 + j] : 0.0f);
    }
}

} // namespace murvel::asr
