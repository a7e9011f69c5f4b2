#include "asr/Bf16Product.h"

#include "asr/TileOutput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define MURVEL_X86 1
#endif

namespace murvel::asr {

namespace {

// Rows side by side in one vector.
constexpr int lanes = 16;
// Weight rows of one register tile.
constexpr int tileWeights = 6;
// Row blocks of one register tile: with six weight rows, as many as the registers hold.
constexpr int tileBlocks = 4;
// A few ranges of weight rows per thread, to even out threads that start late.
constexpr int tasksPerThread = 3;
// At most this many bytes of widened weights a task, so that they stay in the second-level cache
// beside a row tile's activations.
constexpr std::size_t widenedBytes = std::size_t(512) << 10;

// The activation rows as [block][k][lane] floats, zero past the last row: a tile's blocks are a
// few streams that stay in the second-level cache while every weight row of a task passes.
class PackedFloats {
public:
    PackedFloats(const float* a, int m, int lda, int depth, ThreadPool& pool)
        : blocks_((m + lanes - 1) / lanes), depth_(depth),
          values_(std::make_unique_for_overwrite<float[]>(std::size_t(blocks_) * lanes * depth))
    {
        // Every value is written here, by all threads at once.
        pool.run(std::size_t(blocks_), [&](std::size_t block) {
            const int rows = std::min(lanes, m - int(block) * lanes);
            const float* first = a + block * lanes * std::size_t(lda);
            float* dst = values_.get() + block * lanes * depth;
            // Written in order, read from the block's rows side by side.
            for (int k = 0; k < depth; ++k, dst += lanes)
                for (int lane = 0; lane < lanes; ++lane)
                    dst[lane] = lane < rows ? first[std::size_t(lane) * lda + k] : 0.0f;
        });
    }

    int blocks() const { return blocks_; }
    const float* at(int k, int block) const { return values_.get() + (std::size_t(block) * depth_ + k) * lanes; }

private:
    int blocks_, depth_;
    std::unique_ptr<float[]> values_;
};

#ifdef MURVEL_X86

// Row r of w as floats: BF16 values are the upper halves of floats.
__attribute__((target("avx512f"))) void widenRow(const WeightMatrix& w, int r, float* out)
{
    const uint8_t* row = w.codes() + std::size_t(r) * w.cols() * 2;
    int k = 0;
    for (; k + 16 <= w.cols(); k += 16) {
        const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * k));
        _mm512_storeu_ps(out + k, _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(halves), 16)));
    }
    w.readRow(r, k, w.cols() - k, out + k);
}

// `blocks` row blocks against six weight rows, widened to floats, of `depth` values each.
template <int blocks>
__attribute__((target("avx512f"))) void tileAvx512(const PackedFloats& rows, const float* const (&weights)[tileWeights],
                                                   int depth, int b0, float* tile)
{
    __m512 totals[tileWeights][blocks] = {};
    for (int k = 0; k < depth; ++k) {
        __m512 x[blocks];
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            x[b] = _mm512_loadu_ps(rows.at(k, b0 + b));
#pragma unroll
        for (int j = 0; j < tileWeights; ++j) {
            const __m512 weight = _mm512_set1_ps(weights[j][k]);
#pragma unroll
            for (int b = 0; b < blocks; ++b)
                totals[j][b] = _mm512_fmadd_ps(x[b], weight, totals[j][b]);
        }
    }
#pragma unroll
    for (int j = 0; j < tileWeights; ++j)
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            _mm512_storeu_ps(tile + (j * blocks + b) * lanes, totals[j][b]);
}

#endif

} // namespace

bool Bf16Product::suits(const WeightMatrix& w, InstructionSet isa)
{
    return w.format() == WeightFormat::bf16 && isa >= InstructionSet::avx512;
}

void Bf16Product::multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                           int ldo) const
{
#ifdef MURVEL_X86
    using Tile = void (*)(const PackedFloats&, const float* const (&)[tileWeights], int, int, float*);
    // Tiles by the number of row blocks they take.
    static constexpr Tile tiles[tileBlocks] = {tileAvx512<1>, tileAvx512<2>, tileAvx512<3>, tileAvx512<4>};
    const int depth = w.cols();
    const PackedFloats rows(a, m, lda, depth, pool_);
    const TileOutput output{out, ldo, m, bias};
    const int n = w.rows();
    // Tiles of weight rows shared out evenly, whole tiles to a task.
    const int weightTiles = (n + tileWeights - 1) / tileWeights;
    const std::size_t widenedTotal = std::size_t(n) * depth * sizeof(float);
    const int tasks = std::min(weightTiles, std::max(int(pool_.size()) * tasksPerThread,
                                                     int((widenedTotal + widenedBytes - 1) / widenedBytes)));
    pool_.run(std::size_t(tasks), [&](std::size_t task) {
        // The task's weight rows as floats, read by every row tile.
        thread_local std::vector<float> widened;
        const int first = int(task) * weightTiles / tasks * tileWeights;
        const int end = std::min(n, (int(task) + 1) * weightTiles / tasks * tileWeights);
        widened.resize(std::size_t(end - first) * depth);
        for (int r = first; r < end; ++r)
            widenRow(w, r, widened.data() + std::size_t(r - first) * depth);
        float tile[tileWeights * tileBlocks * lanes];
        for (int b0 = 0; b0 < rows.blocks(); b0 += tileBlocks) {
            const int blocks = std::min(tileBlocks, rows.blocks() - b0);
            for (int n0 = first; n0 < end; n0 += tileWeights) {
                const int count = std::min(tileWeights, end - n0);
                // Missing rows repeat the last; their results are not stored.
                const float* weights[tileWeights];
                for (int j = 0; j < tileWeights; ++j)
                    weights[j] = widened.data() + std::size_t(n0 + std::min(j, count - 1) - first) * depth;
                tiles[blocks - 1](rows, weights, depth, b0, tile);
                output.store(tile, blocks * lanes, b0 * lanes, n0, count);
            }
        }
    });
#else
    (void)a, (void)m, (void)lda, (void)w, (void)bias, (void)out, (void)ldo;
#endif
}

} // namespace murvel::asr
