#include "asr/Bf16Product.h"

#include "asr/CeilDiv.h"
#include "asr/TileOutput.h"
#include "asr/TileUnit.h"
#include "asr/Transpose16.h"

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
    PackedFloats(const float* a, int m, int lda, int depth, ThreadPool& pool, ScratchMemory& scratch)
        : blocks_(ceilDiv(m, lanes)), depth_(depth), buffer_(scratch.take(std::size_t(blocks_) * lanes * depth))
    {
        // Every value is written here, by all threads at once.
        pool.run(std::size_t(blocks_), [&](std::size_t block) {
            const int rows = std::min(lanes, m - int(block) * lanes);
            const float* first = a + block * lanes * std::size_t(lda);
            float* dst = buffer_.data() + block * lanes * depth;
            // Written in order, read from the block's rows side by side.
            for (int k = 0; k < depth; ++k, dst += lanes)
                for (int lane = 0; lane < lanes; ++lane)
                    dst[lane] = lane < rows ? first[std::size_t(lane) * lda + k] : 0.0f;
        });
        values_ = buffer_.data();
    }

    int blocks() const { return blocks_; }
    const float* at(int k, int block) const { return values_ + (std::size_t(block) * depth_ + k) * lanes; }

private:
    int blocks_, depth_;
    ScratchMemory::Buffer buffer_;
    const float* values_;
};

// BF16 values in one tile row: one depth step of a tile product.
constexpr int stepDepth = TileUnit::rowBytes / 2;
// Pairs of row blocks a task of the tile unit takes at most.
constexpr int pairsPerTask = 2;
// Tasks of the tile unit per thread, to even out threads that start late.
constexpr int tileTasksPerThread = 4;

// One tile's bytes, at the start of a cache line.
struct alignas(64) TileBytes {
    uint8_t bytes[TileUnit::rows * TileUnit::rowBytes];
};

// The activation rows as the tile unit's BF16 products take them. Each value is split into a high
// part, its nearest BF16, and a low part, the BF16 nearest what is left. For each block of 16 rows
// and each depth step, the high tile then the low tile: tile row p holds columns 2p and 2p + 1 of
// the block's 16 rows side by side. Zeros past the last row and column.
class PackedPairs {
public:
    PackedPairs(const float* a, int m, int lda, int depth, ThreadPool& pool, ScratchMemory& scratch);

    int blocks() const { return blocks_; }
    int steps() const { return steps_; }
    // Part 0 is the high part, 1 the low part.
    const uint8_t* tile(int block, int step, int part) const
    {
        return tiles_[(std::size_t(block) * steps_ + step) * 2 + part].bytes;
    }

private:
    int blocks_, steps_;
    ScratchMemory::Buffer buffer_;
    TileBytes* tiles_;
};

// Sixteen weight rows as the tile unit reads them: whole depth steps from `rows` (the matrix, or a
// zero-padded copy of a last partial tile), `stride` bytes apart; a last partial step from `tail`,
// a copy padded with zeros.
struct WeightTile {
    const uint8_t* rows;
    std::size_t stride;
    int wholeSteps;
    const uint8_t* tail;

    const uint8_t* step(int s) const { return s < wholeSteps ? rows + std::size_t(s) * TileUnit::rowBytes : tail; }
    std::size_t stepStride(int s) const { return s < wholeSteps ? stride : TileUnit::rowBytes; }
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
    const int rowTiles = ceilDiv(blocks, tileBlocks);
    const int weightTiles = ceilDiv(end - first, tileWeights);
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


// The float bits of the BF16 nearest each value (ties to even), low halves zero.
__attribute__((target("avx512f"))) __m512i nearestBf16(__m512 x)
{
    const __m512i bits = _mm512_castps_si512(x);
    const __m512i odd = _mm512_and_si512(_mm512_srli_epi32(bits, 16), _mm512_set1_epi32(1));
    const __m512i rounded = _mm512_add_epi32(bits, _mm512_add_epi32(odd, _mm512_set1_epi32(0x7fff)));
    return _mm512_and_si512(rounded, _mm512_set1_epi32(int(0xffff0000u)));
}

// The upper halves of 32 floats' bits (two vectors) as 16 pairs.
__attribute__((target("avx512f,avx512bw"))) __m512i upperHalves(__m512i first, __m512i second)
{
    const __m512i odd = _mm512_set_epi16(63, 61, 59, 57, 55, 53, 51, 49, 47, 45, 43, 41, 39, 37, 35, 33, 31, 29, 27, 25,
                                         23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    return _mm512_permutex2var_epi16(first, odd, second);
}

// Columns [k, k + 32) of a block's rows (`depths[lane]` columns of row `lane`, none for a row past
// the last) into the high and the low tile of one depth step.
__attribute__((target("avx512f,avx512bw"))) void packStep(const float* const (&rows)[TileUnit::rows],
                                                         const int (&depths)[TileUnit::rows], int k, uint8_t* high,
                                                         uint8_t* low)
{
    __m512i highPairs[TileUnit::rows], lowPairs[TileUnit::rows];
    for (int lane = 0; lane < TileUnit::rows; ++lane) {
        const auto mask = [&](int from) {
            const int count = std::clamp(depths[lane] - from, 0, 16);
            return __mmask16(count == 16 ? 0xffff : (1u << count) - 1);
        };
        const __m512 x0 = _mm512_maskz_loadu_ps(mask(k), rows[lane] + k);
        const __m512 x1 = _mm512_maskz_loadu_ps(mask(k + 16), rows[lane] + k + 16);
        const __m512i high0 = nearestBf16(x0), high1 = nearestBf16(x1);
        highPairs[lane] = upperHalves(high0, high1);
        lowPairs[lane] = upperHalves(nearestBf16(_mm512_sub_ps(x0, _mm512_castsi512_ps(high0))),
                                     nearestBf16(_mm512_sub_ps(x1, _mm512_castsi512_ps(high1))));
    }
    transpose16(highPairs);
    transpose16(lowPairs);
    for (int p = 0; p < TileUnit::rows; ++p) {
        _mm512_store_si512(high + p * TileUnit::rowBytes, highPairs[p]);
        _mm512_store_si512(low + p * TileUnit::rowBytes, lowPairs[p]);
    }
}

__attribute__((target("amx-tile"))) void zeroSums()
{
    _tile_zero(0);
    _tile_zero(1);
    _tile_zero(2);
    _tile_zero(3);
}

// Sums over the whole depth of two weight tiles against two row blocks, in tiles 0-3: weights in
// tiles 4 and 5, activations in 6 and 7, high parts then low parts. `sums` is [32 weights][32 rows].
__attribute__((target("amx-tile,amx-bf16"))) void tiles2x2(const PackedPairs& rows, int block, const WeightTile& w0,
                                                          const WeightTile& w1, float* sums)
{
    zeroSums();
    for (int s = 0; s < rows.steps(); ++s) {
        _tile_loadd(4, w0.step(s), w0.stepStride(s));
        _tile_loadd(5, w1.step(s), w1.stepStride(s));
        for (int part = 0; part < 2; ++part) {
            _tile_loadd(6, rows.tile(block, s, part), TileUnit::rowBytes);
            _tile_loadd(7, rows.tile(block + 1, s, part), TileUnit::rowBytes);
            _tile_dpbf16ps(0, 4, 6);
            _tile_dpbf16ps(1, 4, 7);
            _tile_dpbf16ps(2, 5, 6);
            _tile_dpbf16ps(3, 5, 7);
        }
    }
    constexpr int stride = 2 * TileUnit::rows * sizeof(float);
    constexpr int half = TileUnit::rows * 2 * TileUnit::rows;
    _tile_stored(0, sums, stride);
    _tile_stored(1, sums + TileUnit::rows, stride);
    _tile_stored(2, sums + half, stride);
    _tile_stored(3, sums + half + TileUnit::rows, stride);
}

// Step s of one weight tile, loaded into tile `weights`, times the high and low parts in tiles 6 and 7,
// added into tile `sum` (tile numbers are part of the instructions).
template <int sum, int weights>
__attribute__((target("amx-tile,amx-bf16"))) void addStep(const WeightTile& w, int s)
{
    _tile_loadd(weights, w.step(s), w.stepStride(s));
    _tile_dpbf16ps(sum, weights, 6);
    _tile_dpbf16ps(sum, weights, 7);
}

// Four weight tiles against one row block: tiles 0-3 sum, 4 and 5 take the weights in turn, 6 and
// 7 the high and low parts. `sums` is [64 weights][16 rows].
__attribute__((target("amx-tile,amx-bf16"))) void tiles4x1(const PackedPairs& rows, int block, const WeightTile& w0,
                                                          const WeightTile& w1, const WeightTile& w2,
                                                          const WeightTile& w3, float* sums)
{
    zeroSums();
    for (int s = 0; s < rows.steps(); ++s) {
        _tile_loadd(6, rows.tile(block, s, 0), TileUnit::rowBytes);
        _tile_loadd(7, rows.tile(block, s, 1), TileUnit::rowBytes);
        addStep<0, 4>(w0, s);
        addStep<1, 5>(w1, s);
        addStep<2, 4>(w2, s);
        addStep<3, 5>(w3, s);
    }
    constexpr int stride = TileUnit::rows * sizeof(float);
    constexpr int tile = TileUnit::rows * TileUnit::rows;
    _tile_stored(0, sums, stride);
    _tile_stored(1, sums + tile, stride);
    _tile_stored(2, sums + 2 * tile, stride);
    _tile_stored(3, sums + 3 * tile, stride);
}

// Weight tiles [first, end) of w as the tile unit reads them. Copies live in buffers of the
// calling thread until its next call.
const std::vector<WeightTile>& weightTiles(const WeightMatrix& w, int first, int end)
{
    thread_local std::vector<WeightTile> tiles;
    thread_local std::vector<uint8_t> padded;
    thread_local std::vector<TileBytes> tails;
    const int n = w.rows(), wholeSteps = w.cols() / stepDepth;
    const std::size_t stride = std::size_t(w.cols()) * 2;
    const std::size_t restBytes = std::size_t(w.cols() % stepDepth) * 2;
    tails.assign(restBytes ? std::size_t(end - first) : 0, TileBytes{});
    tiles.clear();
    for (int t = first; t < end; ++t) {
        const int count = std::min(TileUnit::rows, n - t * TileUnit::rows);
        const uint8_t* rows = w.codes() + std::size_t(t) * TileUnit::rows * stride;
        if (count < TileUnit::rows) {
            padded.assign(TileUnit::rows * stride, 0);
            std::memcpy(padded.data(), rows, count * stride);
            rows = padded.data();
        }
        const uint8_t* tail = nullptr;
        if (restBytes) {
            uint8_t* copy = tails[std::size_t(t - first)].bytes;
            for (int r = 0; r < count; ++r)
                std::memcpy(copy + r * TileUnit::rowBytes, rows + r * stride + wholeSteps * TileUnit::rowBytes, restBytes);
            tail = copy;
        }
        tiles.push_back({rows, stride, wholeSteps, tail});
    }
    return tiles;
}

// Row blocks [b0, b0 + blocks) against weight tiles [first, end), into `output`: pairs of blocks
// against pairs of weight tiles, a last single block against fours. Missing weight tiles repeat
// the last; their sums are not stored.
void multiplyOnTiles(const PackedPairs& rows, int b0, int blocks, const WeightMatrix& w, int first, int end,
                     const TileOutput& output)
{
    const TileUnit unit;
    const std::vector<WeightTile>& tiles = weightTiles(w, first, end);
    const auto tile = [&](int t) -> const WeightTile& { return tiles[std::size_t(std::min(t, end - 1) - first)]; };
    const int endRow = std::min(w.rows(), end * TileUnit::rows);
    const auto count = [&](int t, int tilesAtOnce) { return std::min(tilesAtOnce * TileUnit::rows, endRow - t * TileUnit::rows); };
    alignas(64) float sums[4 * TileUnit::rows * TileUnit::rows];
    int b = b0;
    for (; b + 2 <= b0 + blocks; b += 2)
        for (int t = first; t < end; t += 2) {
            tiles2x2(rows, b, tile(t), tile(t + 1), sums);
            output.store(sums, 2 * TileUnit::rows, b * TileUnit::rows, t * TileUnit::rows, count(t, 2));
        }
    if (b < b0 + blocks)
        for (int t = first; t < end; t += 4) {
            tiles4x1(rows, b, tile(t), tile(t + 1), tile(t + 2), tile(t + 3), sums);
            output.store(sums, TileUnit::rows, b * TileUnit::rows, t * TileUnit::rows, count(t, 4));
        }
}

#endif

PackedPairs::PackedPairs(const float* a, int m, int lda, int depth, ThreadPool& pool, ScratchMemory& scratch)
    : blocks_(ceilDiv(m, TileUnit::rows)), steps_(ceilDiv(depth, stepDepth)),
      buffer_(scratch.take((std::size_t(blocks_) * steps_ * 2 + 1) * sizeof(TileBytes) / sizeof(float)))
{
    // The tiles start at the buffer's first cache line.
    void* start = buffer_.data();
    std::size_t space = buffer_.size() * sizeof(float);
    tiles_ = static_cast<TileBytes*>(
        std::align(alignof(TileBytes), std::size_t(blocks_) * steps_ * 2 * sizeof(TileBytes), start, space));
#ifdef MURVEL_X86
    // A block's rows share every cache line they write, so a task packs all of them, for a range
    // of depth steps; every byte is written here, by all threads at once.
    constexpr int stepsPerTask = 32;
    const int ranges = ceilDiv(steps_, stepsPerTask);
    pool.run(std::size_t(blocks_) * ranges, [&](std::size_t task) {
        const int block = int(task) / ranges, s0 = int(task) % ranges * stepsPerTask;
        const int s1 = std::min(steps_, s0 + stepsPerTask);
        const float* rows[TileUnit::rows];
        int depths[TileUnit::rows];
        for (int lane = 0; lane < TileUnit::rows; ++lane) {
            const int i = block * TileUnit::rows + lane;
            rows[lane] = a + std::size_t(std::min(i, m - 1)) * lda;
            depths[lane] = i < m ? depth : 0;
        }
        for (int s = s0; s < s1; ++s) {
            TileBytes* high = &tiles_[(std::size_t(block) * steps_ + s) * 2];
            packStep(rows, depths, s * stepDepth, high[0].bytes, high[1].bytes);
        }
    });
#else
    (void)a, (void)lda, (void)pool;
#endif
}

} // namespace

bool Bf16Product::suits(const WeightMatrix& w, InstructionSet isa)
{
    return w.format() == WeightFormat::bf16 && isa >= InstructionSet::avx512;
}

void Bf16Product::multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                           int ldo) const
{
#ifdef MURVEL_X86
    if (isa_ == InstructionSet::amx)
        return multiplyOnTileUnit(a, m, lda, w, bias, out, ldo);
    const int depth = w.cols();
    const PackedFloats rows(a, m, lda, depth, pool_, scratch_);
    const TileOutput output{out, ldo, m, bias};
    const int n = w.rows();
    // Each task takes one group of row blocks and one range of weight rows, so that no task reads
    // all the activations; groups of even size, ranges of whole weight tiles.
    const int groups = ceilDiv(rows.blocks(), tileBlocks * rowTilesPerTask);
    const int groupBlocks = ceilDiv(rows.blocks(), groups);
    const int weightTiles = ceilDiv(n, tileWeights);
    const int ranges = std::min(weightTiles, ceilDiv(int(pool_.size()) * tasksPerThread, groups));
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

void Bf16Product::multiplyOnTileUnit(const float* a, int m, int lda, const WeightMatrix& w, const float* bias,
                                     float* out, int ldo) const
{
#ifdef MURVEL_X86
    const PackedPairs rows(a, m, lda, w.cols(), pool_, scratch_);
    const TileOutput output{out, ldo, m, bias};
    // Each task takes one group of row blocks and one range of weight tiles, so that no task reads
    // all the activations; groups of even size, as pairs of blocks go through the tiles together.
    const int pairs = (rows.blocks() + 1) / 2;
    const int groupPairs = ceilDiv(pairs, ceilDiv(pairs, pairsPerTask));
    const int groupBlocks = 2 * groupPairs;
    const int groups = ceilDiv(rows.blocks(), groupBlocks);
    const int weightTiles = ceilDiv(w.rows(), TileUnit::rows);
    // Ranges of whole pairs of weight tiles.
    const int units = (weightTiles + 1) / 2;
    const int ranges = std::min(units, ceilDiv(int(pool_.size()) * tileTasksPerThread, groups));
    pool_.run(std::size_t(groups) * ranges, [&](std::size_t task) {
        const int b0 = int(task) / ranges * groupBlocks, range = int(task) % ranges;
        const int first = range * units / ranges * 2;
        const int end = std::min(weightTiles, (range + 1) * units / ranges * 2);
        multiplyOnTiles(rows, b0, std::min(groupBlocks, rows.blocks() - b0), w, first, end, output);
    });
#else
    (void)a, (void)m, (void)lda, (void)w, (void)bias, (void)out, (void)ldo;
#endif
}

} // namespace murvel::asr

