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
// Several tasks per thread, to even out threads that start late.
constexpr int tasksPerThread = 8;
// Register tiles of rows a task takes at most: each weight widened serves them all.
constexpr int rowTilesPerTask = 2;
// Depth of one pass over a row tile: its activations (tileBlocks blocks of this many floats a
// lane) stay in the first-level cache while every weight tile of a task passes over them.
constexpr int depthStep = 128;

// The activation rows as [block][k][lane] floats, zero past the last row: a tile's blocks are a
// few streams, a depth step of which stays in the first-level cache while a task's weights pass.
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

// Columns [k0, k1) of row r of w as floats: BF16 values are the upper halves of floats.
__attribute__((target("avx512f"))) void widenRow(const WeightMatrix& w, int r, int k0, int k1, float* out)
{
    const uint8_t* row = w.codes() + std::size_t(r) * w.cols() * 2;
    int k = k0;
    for (; k + 16 <= k1; k += 16) {
        const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * k));
        _mm512_storeu_ps(out + k - k0, _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(halves), 16)));
    }
    w.readRow(r, k, k1 - k, out + k - k0);
}

// `blocks` row blocks, columns [k0, k0 + depth), against six weight rows of those columns widened
// to floats. Adds to the sums in `tile` when `resume`, else starts from zero.
template <int blocks>
__attribute__((target("avx512f"))) void tileAvx512(const PackedFloats& rows, const float* const (&weights)[tileWeights],
                                                   int k0, int depth, int b0, bool resume, float* tile)
{
    __m512 totals[tileWeights][blocks];
#pragma unroll
    for (int j = 0; j < tileWeights; ++j)
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            totals[j][b] = resume ? _mm512_loadu_ps(tile + (j * blocks + b) * lanes) : _mm512_setzero_ps();
    for (int k = 0; k < depth; ++k) {
        __m512 x[blocks];
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            x[b] = _mm512_loadu_ps(rows.at(k0 + k, b0 + b));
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

// Row blocks [b0, b0 + blocks) against weight rows [first, end), into `output`.
void multiplyGroup(const PackedFloats& rows, int b0, int blocks, const WeightMatrix& w, int first, int end,
                   const TileOutput& output)
{
    using Tile = void (*)(const PackedFloats&, const float* const (&)[tileWeights], int, int, int, bool, float*);
    // Tiles by the number of row blocks they take.
    static constexpr Tile tiles[tileBlocks] = {tileAvx512<1>, tileAvx512<2>, tileAvx512<3>, tileAvx512<4>};
    constexpr int tileFloats = tileWeights * tileBlocks * lanes;
    const int rowTiles = (blocks + tileBlocks - 1) / tileBlocks;
    const int weightTiles = (end - first + tileWeights - 1) / tileWeights;
    // First block of each row tile, of even sizes.
    const auto rowTile = [&](int i) { return b0 + i * blocks / rowTiles; };
    // The weight rows as floats, one depth step of them at a time, and the sums of every tile
    // over the steps done so far.
    thread_local std::vector<float> widened, sums;
    widened.resize(std::size_t(end - first) * depthStep);
    sums.resize(std::size_t(rowTiles) * weightTiles * tileFloats);
    for (int k0 = 0; k0 < w.cols(); k0 += depthStep) {
        const int step = std::min(depthStep, w.cols() - k0);
        for (int r = first; r < end; ++r)
            widenRow(w, r, k0, k0 + step, widened.data() + std::size_t(r - first) * depthStep);
        for (int i = 0; i < rowTiles; ++i)
            for (int t = 0; t < weightTiles; ++t) {
                const int n0 = first + t * tileWeights, count = std::min(tileWeights, end - n0);
                // Missing rows repeat the last; their results are not stored.
                const float* weights[tileWeights];
                for (int j = 0; j < tileWeights; ++j)
                    weights[j] = widened.data() + std::size_t(n0 + std::min(j, count - 1) - first) * depthStep;
                tiles[rowTile(i + 1) - rowTile(i) - 1](rows, weights, k0, step, rowTile(i), k0 > 0,
                                                       sums.data() + std::size_t(i * weightTiles + t) * tileFloats);
            }
    }
    for (int i = 0; i < rowTiles; ++i)
        for (int t = 0; t < weightTiles; ++t) {
            const int n0 = first + t * tileWeights;
            output.store(sums.data() + std::size_t(i * weightTiles + t) * tileFloats, (rowTile(i + 1) - rowTile(i)) * lanes,
                         rowTile(i) * lanes, n0, std::min(tileWeights, end - n0));
        }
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
    const int depth = w.cols();
    const PackedFloats rows(a, m, lda, depth, pool_);
    const TileOutput output{out, ldo, m, bias};
    const int n = w.rows();
    // Each task takes one group of row blocks and one range of weight rows, so that no task reads
    // all the activations; groups of even size, ranges of whole weight tiles.
    const int groups = (rows.blocks() + tileBlocks * rowTilesPerTask - 1) / (tileBlocks * rowTilesPerTask);
    const int groupBlocks = (rows.blocks() + groups - 1) / groups;
    const int weightTiles = (n + tileWeights - 1) / tileWeights;
    const int ranges = std::min(weightTiles, (int(pool_.size()) * tasksPerThread + groups - 1) / groups);
    pool_.run(std::size_t(groups) * ranges, [&](std::size_t task) {
        const int b0 = int(task) / ranges * groupBlocks, range = int(task) % ranges;
        const int first = range * weightTiles / ranges * tileWeights;
        const int end = std::min(n, (range + 1) * weightTiles / ranges * tileWeights);
        multiplyGroup(rows, b0, std::min(groupBlocks, rows.blocks() - b0), w, first, end, output);
    });
#else
    (void)a, (void)m, (void)lda, (void)w, (void)bias, (void)out, (void)ldo;
#endif
}

} // namespace murvel::asr
