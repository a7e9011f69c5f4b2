#include "asr/IntegerProduct.h"

#include "asr/CeilDiv.h"
#include "asr/TileOutput.h"
#include "asr/TileUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define MURVEL_X86 1
#endif

namespace murvel::asr {

namespace {

// Codes one 32-bit lane of a dot-product instruction adds up.
constexpr int laneCodes = 4;
// Weight rows of one register tile, and of one tile-unit tile.
constexpr int tileWeights = 6;
constexpr int amxWeights = TileUnit::rows;
// Floats of the largest tile of any path.
constexpr int largestTile = std::max(tileWeights * 2 * 16, amxWeights * TileUnit::rows);
// Longer groups could overflow a 32-bit sum of codes times 16-bit integers.
constexpr int longestGroup = 128;
// Weight bytes a task takes at most: they stay in the second-level cache while every row block
// passes over them, and each task reads all the activations once more, so tasks are as large as fit.
constexpr int taskWeightBytes = 768 << 10;

// Bits of each signed byte part of a 16-bit integer.
constexpr int partBits = 8;

// Parts lie in [-half, half).
constexpr int half = 1 << (partBits - 1);
// The largest integer whose high part still fits in a signed byte.
constexpr float largestInteger = float((half - 1) * ((1 << partBits) + 1));

// How a path wants the activation rows: `lanes` rows side by side in one vector, each 16-bit
// integer either split into a high and a low signed byte or kept whole (`words`); with `avx512`,
// rounded with 512-bit vectors; with `blockMajor`, each block's parts one after another, so that
// a tile of one block is one stream, instead of the blocks side by side.
struct RowLayout {
    int lanes;
    bool words;
    bool avx512 = false;
    bool blockMajor = false;
};

// What rounding one group of a row yields besides its integers.
struct RoundedGroup {
    float step, sum;
};

#ifdef MURVEL_X86
// The rounding of PackedRows::pack for one group of a multiple of 16 values, with 512-bit vectors:
// the high and low parts of value k go to high[k] and low[k].
__attribute__((target("avx512f,avx512bw"))) RoundedGroup splitGroupAvx512(const float* v, int groupSize, int8_t* high,
                                                                         int8_t* low)
{
    __m512 largest = _mm512_setzero_ps(), sum = largest;
    for (int k = 0; k < groupSize; k += 16) {
        const __m512 x = _mm512_loadu_ps(v + k);
        largest = _mm512_max_ps(largest, _mm512_abs_ps(x));
        sum = _mm512_add_ps(sum, x);
    }
    const RoundedGroup group{_mm512_reduce_max_ps(largest) / largestInteger, _mm512_reduce_add_ps(sum)};
    const __m512 inverse = _mm512_set1_ps(group.step > 0 ? 1.0f / group.step : 0.0f);
    for (int k = 0; k < groupSize; k += 16) {
        const __m512i q = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(v + k), inverse));
        const __m512i h = _mm512_srai_epi32(_mm512_add_epi32(q, _mm512_set1_epi32(half)), partBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(high + k), _mm512_cvtepi32_epi8(h));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low + k),
                         _mm512_cvtepi32_epi8(_mm512_sub_epi32(q, _mm512_slli_epi32(h, partBits))));
    }
    return group;
}

// Sixteen rows' parts of one group, each row's `groupSize` bytes in a row of `parts`, to the
// layout of a block: every four-code step of the 16 rows side by side, `stepBytes` apart.
__attribute__((target("avx512f"))) void interleaveParts(const int8_t* parts, int groupSize, int8_t* out,
                                                        std::size_t stepBytes)
{
    const __m512i firstSteps = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                  _mm512_set1_epi32(groupSize / laneCodes));
    for (int step = 0; step < groupSize / laneCodes; ++step)
        _mm512_storeu_si512(out + step * stepBytes,
                            _mm512_i32gather_epi32(_mm512_add_epi32(firstSteps, _mm512_set1_epi32(step)), parts, laneCodes));
}
#endif

// The activation rows of one product, rounded to 16-bit integers and laid out in blocks of `lanes`
// rows: for each group either the high parts then the low parts, each
// [k / laneCodes][block][lane][laneCodes] bytes, or the words, [k / 2][block][lane][2]; and for
// each block and group the rows' steps (what one integer unit is worth) and exact sums.
class PackedRows {
public:
    // Steps and sums, then the integers from the next cache line on (so that a tile row never
    // spans two lines), in a buffer kept for the next product: fresh pages would be cleared first.
    PackedRows(RowLayout layout, int m, int groupSize, int groups, ScratchMemory& scratch)
        : layout_(layout), groupSize_(groupSize), groups_(groups), blocks_(ceilDiv(m, layout.lanes)),
          buffer_(scratch.take(floatsFor(layout, blocks_, groupSize, groups)))
    {
        const std::size_t perGroup = std::size_t(blocks_) * groups * layout.lanes;
        steps_ = buffer_.data();
        sums_ = steps_ + perGroup;
        const auto start = (reinterpret_cast<std::uintptr_t>(sums_ + perGroup) + lineBytes - 1) & ~(lineBytes - 1);
        parts_ = reinterpret_cast<int8_t*>(start);
        words_ = reinterpret_cast<int16_t*>(start);
    }

    int lanes() const { return layout_.lanes; }
    int blocks() const { return blocks_; }
    // A row's value at column k lies k·stride() values after its value at column 0, for k a
    // multiple of four (parts) or two (words).
    int stride() const { return layout_.blockMajor ? layout_.lanes : blocks_ * layout_.lanes; }
    const int8_t* part(int block, int g, int high) const { return parts() + partAt(block, g, high); }
    const int16_t* words(int block, int g) const { return words_ + wordAt(block, g); }
    const float* steps(int block, int g) const { return steps_ + groupAt(block, g); }
    const float* sums(int block, int g) const { return sums_ + groupAt(block, g); }

    // Rounds the rows of one block of a (m rows, lda apart; rows past them are zeros).
    void packBlock(int block, const float* a, int lda, int m)
    {
        const int first = block * layout_.lanes;
#ifdef MURVEL_X86
        if (layout_.avx512 && groupSize_ % 16 == 0)
            return packBlockAvx512(first, a, lda, m);
#endif
        // Only the last block has rows past m.
        const std::vector<float> zeros(first + layout_.lanes > m ? std::size_t(groupSize_) * groups_ : 0);
        for (int i = first; i < first + layout_.lanes; ++i)
            pack(i, i < m ? a + std::size_t(i) * lda : zeros.data());
    }

private:
#ifdef MURVEL_X86
    // Each group's parts of the 16 rows are rounded into rows of their own, then interleaved.
    __attribute__((target("avx512f,avx512bw"))) void packBlockAvx512(int first, const float* a, int lda, int m)
    {
        const int block = first / layout_.lanes;
        const std::size_t stepBytes = std::size_t(stride()) * laneCodes;
        thread_local std::vector<int8_t> rounded;
        rounded.resize(std::size_t(2) * layout_.lanes * groupSize_);
        int8_t* high = rounded.data();
        int8_t* low = high + std::size_t(layout_.lanes) * groupSize_;
        for (int g = 0; g < groups_; ++g) {
            for (int lane = 0; lane < layout_.lanes; ++lane) {
                const std::size_t at = std::size_t(lane) * groupSize_;
                RoundedGroup group{0, 0};
                if (first + lane < m)
                    group = splitGroupAvx512(a + std::size_t(first + lane) * lda + std::size_t(g) * groupSize_,
                                             groupSize_, high + at, low + at);
                else {
                    std::memset(high + at, 0, std::size_t(groupSize_));
                    std::memset(low + at, 0, std::size_t(groupSize_));
                }
                steps_[groupAt(block, g) + lane] = group.step;
                sums_[groupAt(block, g) + lane] = group.sum;
            }
            interleaveParts(high, groupSize_, parts() + partAt(block, g, 1), stepBytes);
            interleaveParts(low, groupSize_, parts() + partAt(block, g, 0), stepBytes);
        }
    }
#endif

    // Rounds row i (its groups' values in x) to integers of the group's largest magnitude.
    void pack(int i, const float* x)
    {
        const int block = i / layout_.lanes;
        const int lane = i % layout_.lanes;
        for (int g = 0; g < groups_; ++g) {
            const float* v = x + std::size_t(g) * groupSize_;
            const auto partOf = [&](int high) { return parts() + partAt(block, g, high) + lane * laneCodes; };
            float largest = 0, sum = 0;
            for (int k = 0; k < groupSize_; ++k) {
                largest = std::max(largest, std::abs(v[k]));
                sum += v[k];
            }
            const float step = largest / largestInteger;
            const float inverse = step > 0 ? 1.0f / step : 0.0f;
            steps_[groupAt(block, g) + lane] = step;
            sums_[groupAt(block, g) + lane] = sum;
            if (layout_.words) {
                int16_t* words = words_ + wordAt(block, g) + lane * 2;
                for (int k = 0; k < groupSize_; ++k)
                    words[std::size_t(k / 2) * stride() * 2 + k % 2] = int16_t(std::nearbyint(v[k] * inverse));
                continue;
            }
            int8_t* high = partOf(1);
            int8_t* low = partOf(0);
            for (int k = 0; k < groupSize_; ++k) {
                const int q = int(std::nearbyint(v[k] * inverse));
                const int h = (q + half) >> partBits;
                const std::size_t at = std::size_t(k / laneCodes) * stride() * laneCodes + k % laneCodes;
                high[at] = int8_t(h);
                low[at] = int8_t(q - h * (1 << partBits));
            }
        }
    }

    std::size_t groupAt(int block, int g) const { return (std::size_t(block) * groups_ + g) * layout_.lanes; }
    // Groups one after another, and in each the steps of all blocks side by side, so that the
    // blocks of one register tile read one stream; or, block-major, each block's groups in turn.
    std::size_t partAt(int block, int g, int high) const
    {
        if (layout_.blockMajor)
            return ((std::size_t(block) * groups_ + g) * 2 + (1 - high)) * groupSize_ * layout_.lanes;
        return (std::size_t(g) * 2 + (1 - high)) * groupSize_ * stride() + std::size_t(block) * layout_.lanes * laneCodes;
    }
    std::size_t wordAt(int block, int g) const
    {
        return std::size_t(g) * groupSize_ * stride() + std::size_t(block) * layout_.lanes * 2;
    }

    static constexpr std::uintptr_t lineBytes = 64;

    static std::size_t floatsFor(RowLayout layout, int blocks, int groupSize, int groups)
    {
        const std::size_t values = std::size_t(blocks) * groups * groupSize * layout.lanes;
        const std::size_t integerBytes = layout.words ? values * sizeof(int16_t) : 2 * values;
        return 2 * std::size_t(blocks) * groups * layout.lanes + (integerBytes + lineBytes) / sizeof(float);
    }
    int8_t* parts() const { return parts_; }

    RowLayout layout_;
    int groupSize_, groups_, blocks_;
    ScratchMemory::Buffer buffer_;
    float *steps_, *sums_;
    int8_t* parts_;
    int16_t* words_;
};

// Weight rows [n0, n0 + count) of one tile; missing rows repeat the last, their results unused.
struct WeightTile {
    WeightTile(const WeightMatrix& w, int n0, int count) : matrix(w)
    {
        const int groups = w.cols() / w.groupSize();
        for (int j = 0; j < tileWeights; ++j) {
            const std::size_t n = std::size_t(n0 + std::min(j, count - 1));
            codes[j] = w.codes() + n * w.cols();
            firstGroup[j] = n * groups;
        }
    }

    // Group g's scale and bias of row j.
    float scale(int j, int g) const { return matrix.scale(firstGroup[j] + g); }
    float bias(int j, int g) const { return matrix.bias(firstGroup[j] + g); }

    // The four codes of row j from column k as one 32-bit lane.
    int word(int j, int k) const
    {
        int value;
        std::memcpy(&value, codes[j] + k, sizeof value);
        return value;
    }

    const WeightMatrix& matrix;
    const uint8_t* codes[tileWeights];
    std::size_t firstGroup[tileWeights];
};

// Plain loops over the same integers, one row block at a time.
void tilePortable(const PackedRows& rows, const WeightMatrix& w, int n0, int count, int b0, float* tile)
{
    const int lanes = rows.lanes();
    const int groupSize = w.groupSize();
    const WeightTile weights(w, n0, count);
    for (int j = 0; j < count; ++j)
        for (int lane = 0; lane < lanes; ++lane) {
            float total = 0;
            for (int g = 0; g < w.cols() / groupSize; ++g) {
                int32_t dot = 0;
                for (int high = 1; high >= 0; --high) {
                    dot *= 1 << partBits;
                    const int8_t* part = rows.part(b0, g, high) + lane * laneCodes;
                    for (int k = 0; k < groupSize; ++k)
                        dot += int32_t(weights.codes[j][g * groupSize + k])
                               * part[(k / laneCodes) * rows.stride() * laneCodes + k % laneCodes];
                }
                total += float(dot) * (rows.steps(b0, g)[lane] * weights.scale(j, g))
                         + rows.sums(b0, g)[lane] * weights.bias(j, g);
            }
            tile[j * lanes + lane] = total;
        }
}

#ifdef MURVEL_X86

// `blocks` row blocks of 16 rows against six weight rows, with the 512-bit integer dot product:
// the accumulators take the high parts, move up by eight bits, then take the low parts.
template <int blocks>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void tileAvx512(const PackedRows& rows, const WeightMatrix& w,
                                                                         int n0, int count, int b0, float* tile)
{
    constexpr int lanes = 16;
    const int groupSize = w.groupSize();
    const WeightTile weights(w, n0, count);
    const int stride = rows.stride();
    __m512 totals[tileWeights][blocks];
#pragma unroll
    for (int j = 0; j < tileWeights; ++j)
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            totals[j][b] = _mm512_setzero_ps();
    for (int g = 0; g < w.cols() / groupSize; ++g) {
        __m512i dots[tileWeights][blocks];
#pragma unroll
        for (int j = 0; j < tileWeights; ++j)
#pragma unroll
            for (int b = 0; b < blocks; ++b)
                dots[j][b] = _mm512_setzero_si512();
        for (int high = 1; high >= 0; --high) {
            if (!high) {
#pragma unroll
                for (int j = 0; j < tileWeights; ++j)
#pragma unroll
                    for (int b = 0; b < blocks; ++b)
                        dots[j][b] = _mm512_slli_epi32(dots[j][b], partBits);
            }
            const int8_t* parts[blocks];
#pragma unroll
            for (int b = 0; b < blocks; ++b)
                parts[b] = rows.part(b0 + b, g, high);
            for (int k = 0; k < groupSize; k += laneCodes) {
                __m512i x[blocks];
#pragma unroll
                for (int b = 0; b < blocks; ++b)
                    x[b] = _mm512_loadu_si512(parts[b] + k * stride);
#pragma unroll
                for (int j = 0; j < tileWeights; ++j) {
                    const __m512i codes = _mm512_set1_epi32(weights.word(j, g * groupSize + k));
#pragma unroll
                    for (int b = 0; b < blocks; ++b)
                        dots[j][b] = _mm512_dpbusd_epi32(dots[j][b], codes, x[b]);
                }
            }
        }
#pragma unroll
        for (int b = 0; b < blocks; ++b) {
            const __m512 steps = _mm512_loadu_ps(rows.steps(b0 + b, g));
            const __m512 sums = _mm512_loadu_ps(rows.sums(b0 + b, g));
#pragma unroll
            for (int j = 0; j < tileWeights; ++j) {
                const __m512 biasTerm = _mm512_fmadd_ps(sums, _mm512_set1_ps(weights.bias(j, g)), totals[j][b]);
                totals[j][b] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(dots[j][b]),
                                               _mm512_mul_ps(steps, _mm512_set1_ps(weights.scale(j, g))), biasTerm);
            }
        }
    }
#pragma unroll
    for (int j = 0; j < tileWeights; ++j)
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            _mm512_storeu_ps(tile + j * blocks * lanes + b * lanes, totals[j][b]);
}

// Adds one group's integer sums, scaled, and its bias terms into the running totals.
template <int blocks>
__attribute__((target("avx2,fma"))) void addGroup256(const PackedRows& rows, const WeightTile& weights, int b0, int g,
                                                    const __m256i (&dots)[tileWeights][blocks],
                                                    __m256 (&totals)[tileWeights][blocks])
{
#pragma unroll
    for (int b = 0; b < blocks; ++b) {
        const __m256 steps = _mm256_loadu_ps(rows.steps(b0 + b, g));
        const __m256 sums = _mm256_loadu_ps(rows.sums(b0 + b, g));
#pragma unroll
        for (int j = 0; j < tileWeights; ++j) {
            const __m256 biasTerm = _mm256_fmadd_ps(sums, _mm256_set1_ps(weights.bias(j, g)), totals[j][b]);
            totals[j][b] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(dots[j][b]),
                                           _mm256_mul_ps(steps, _mm256_set1_ps(weights.scale(j, g))), biasTerm);
        }
    }
}

template <int blocks>
__attribute__((target("avx2,fma"))) void storeTotals256(const __m256 (&totals)[tileWeights][blocks], float* tile)
{
#pragma unroll
    for (int j = 0; j < tileWeights; ++j)
#pragma unroll
        for (int b = 0; b < blocks; ++b)
            _mm256_storeu_ps(tile + (j * blocks + b) * 8, totals[j][b]);
}

// tileAvx512 with the 256-bit integer dot product of AVX-VNNI, on blocks of 8 rows.
template <int blocks>
__attribute__((target("avx2,fma,avxvnni"))) void tileAvxVnni(const PackedRows& rows, const WeightMatrix& w, int n0,
                                                             int count, int b0, float* tile)
{
    const int groupSize = w.groupSize();
    const WeightTile weights(w, n0, count);
    const int stride = rows.stride();
    __m256 totals[tileWeights][blocks] = {};
    for (int g = 0; g < w.cols() / groupSize; ++g) {
        __m256i dots[tileWeights][blocks] = {};
        for (int high = 1; high >= 0; --high) {
            if (!high) {
#pragma unroll
                for (int j = 0; j < tileWeights; ++j)
#pragma unroll
                    for (int b = 0; b < blocks; ++b)
                        dots[j][b] = _mm256_slli_epi32(dots[j][b], partBits);
            }
            for (int k = 0; k < groupSize; k += laneCodes) {
                __m256i x[blocks];
#pragma unroll
                for (int b = 0; b < blocks; ++b)
                    x[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.part(b0 + b, g, high) + k * stride));
#pragma unroll
                for (int j = 0; j < tileWeights; ++j) {
                    const __m256i codes = _mm256_set1_epi32(weights.word(j, g * groupSize + k));
#pragma unroll
                    for (int b = 0; b < blocks; ++b)
                        dots[j][b] = _mm256_dpbusd_avx_epi32(dots[j][b], codes, x[b]);
                }
            }
        }
        addGroup256<blocks>(rows, weights, b0, g, dots, totals);
    }
    storeTotals256<blocks>(totals, tile);
}

// Plain AVX2 on one block of 8 rows: vpmaddubsw's 16-bit pair sums would saturate on codes up to
// 255 times signed bytes, so codes are widened to 16 bits in registers and multiplied with whole
// 16-bit integers by vpmaddwd.
__attribute__((target("avx2,fma"))) void tileAvx2(const PackedRows& rows, const WeightMatrix& w, int n0, int count,
                                                  int b0, float* tile)
{
    // Byte shuffles taking a lane's first and last two codes to 16-bit integers.
    const __m256i firstPair = _mm256_set1_epi32(int(0x80018000u));
    const __m256i secondPair = _mm256_set1_epi32(int(0x80038002u));
    const int groupSize = w.groupSize();
    const WeightTile weights(w, n0, count);
    const int stride = rows.stride();
    __m256 totals[tileWeights][1] = {};
    for (int g = 0; g < w.cols() / groupSize; ++g) {
        __m256i dots[tileWeights][1] = {};
        const int16_t* words = rows.words(b0, g);
        for (int k = 0; k < groupSize; k += laneCodes) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k * stride));
            const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + (k + 2) * stride));
#pragma unroll
            for (int j = 0; j < tileWeights; ++j) {
                const __m256i codes = _mm256_set1_epi32(weights.word(j, g * groupSize + k));
                dots[j][0] = _mm256_add_epi32(
                    dots[j][0], _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(codes, firstPair), first),
                                                 _mm256_madd_epi16(_mm256_shuffle_epi8(codes, secondPair), second)));
            }
        }
        addGroup256<1>(rows, weights, b0, g, dots, totals);
    }
    storeTotals256<1>(totals, tile);
}

// Sixteen weight rows against one block of 16 rows on the tile unit. Per group, the high and the
// low parts each go through tile products with the codes as stored (a tile row is one 64-code
// step of a weight row), into 32-bit sums that the vector unit then scales and adds up as
// tileAvx512 does, with the same results. Groups alternate between two pairs of sum tiles, so
// that the vector unit finishes one group while the tile unit multiplies the next.
class AmxTile {
public:
    static constexpr int lanes = TileUnit::rows;

    AmxTile(const PackedRows& rows, const WeightMatrix& w, int n0, int count, int b0)
        : rows_(rows), w_(w), b0_(b0), groupSize_(w.groupSize()), groups_(w.cols() / w.groupSize()),
          partStride_(std::size_t(rows.stride()) * laneCodes), codes_(w.codes() + std::size_t(n0) * w.cols())
    {
        // Missing rows repeat the last, from a copy, so that every tile row lies in the matrix.
        thread_local std::vector<uint8_t> padded;
        if (count < amxWeights) {
            padded.resize(std::size_t(amxWeights) * w.cols());
            for (int j = 0; j < amxWeights; ++j)
                std::memcpy(padded.data() + std::size_t(j) * w.cols(),
                            codes_ + std::size_t(std::min(j, count - 1)) * w.cols(), std::size_t(w.cols()));
            codes_ = padded.data();
        }
        for (int j = 0; j < amxWeights; ++j)
            firstGroup_[j] = int(std::size_t(n0 + std::min(j, count - 1)) * groups_);
    }

    __attribute__((target("avx512f,avx512bw,amx-tile,amx-int8"))) void run(float* tile)
    {
        __m512 totals[amxWeights];
        for (__m512& total : totals)
            total = _mm512_setzero_ps();
        multiply<0>(0);
        for (int g = 0; g < groups_; g += 2) {
            if (g + 1 < groups_)
                multiply<2>(g + 1);
            finish<0>(g, totals);
            if (g + 2 < groups_)
                multiply<0>(g + 2);
            if (g + 1 < groups_)
                finish<2>(g + 1, totals);
        }
        for (int j = 0; j < amxWeights; ++j)
            _mm512_storeu_ps(tile + j * lanes, totals[j]);
    }

private:
    // Group g's sums of codes times high parts into tile `high`, times low parts into high + 1.
    template <int high>
    __attribute__((target("amx-tile,amx-int8"))) void multiply(int g) const
    {
        _tile_zero(high);
        _tile_zero(high + 1);
        for (int k = 0; k < groupSize_; k += TileUnit::rowBytes) {
            const std::size_t at = k / laneCodes * partStride_;
            _tile_loadd(4, codes_ + std::size_t(g) * groupSize_ + k, w_.cols());
            _tile_loadd(6, rows_.part(b0_, g, 1) + at, partStride_);
            _tile_loadd(7, rows_.part(b0_, g, 0) + at, partStride_);
            _tile_dpbusd(high, 4, 6);
            _tile_dpbusd(high + 1, 4, 7);
        }
    }

    template <int high>
    __attribute__((target("avx512f,avx512bw,amx-tile"))) void finish(int g, __m512 (&totals)[amxWeights])
    {
        _tile_stored(high, sums_[1], lanes * sizeof(int32_t));
        _tile_stored(high + 1, sums_[0], lanes * sizeof(int32_t));
        // The rows' scale and bias words for this group, each pair one BF16 scale and one BF16 bias.
        const __m512i at = _mm512_add_epi32(_mm512_loadu_si512(firstGroup_), _mm512_set1_epi32(g));
        const __m512i words = _mm512_i32gather_epi32(at, w_.groupWords(), sizeof(uint32_t));
        alignas(64) float scales[amxWeights], biases[amxWeights];
        _mm512_store_ps(scales, _mm512_castsi512_ps(_mm512_slli_epi32(words, 16)));
        _mm512_store_ps(biases, _mm512_castsi512_ps(_mm512_and_si512(words, _mm512_set1_epi32(int(0xffff0000u)))));
        const __m512 steps = _mm512_loadu_ps(rows_.steps(b0_, g));
        const __m512 exactSums = _mm512_loadu_ps(rows_.sums(b0_, g));
#pragma unroll
        for (int j = 0; j < amxWeights; ++j) {
            const __m512i dot = _mm512_add_epi32(_mm512_slli_epi32(_mm512_load_si512(sums_[1] + j * lanes), partBits),
                                                 _mm512_load_si512(sums_[0] + j * lanes));
            const __m512 biasTerm = _mm512_fmadd_ps(exactSums, _mm512_set1_ps(biases[j]), totals[j]);
            totals[j] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(dot), _mm512_mul_ps(steps, _mm512_set1_ps(scales[j])),
                                        biasTerm);
        }
    }

    const PackedRows& rows_;
    const WeightMatrix& w_;
    int b0_, groupSize_, groups_;
    std::size_t partStride_;
    const uint8_t* codes_;
    alignas(64) int32_t firstGroup_[amxWeights];
    alignas(64) int32_t sums_[2][lanes * lanes];
};

void tileAmx(const PackedRows& rows, const WeightMatrix& w, int n0, int count, int b0, float* tile)
{
    AmxTile(rows, w, n0, count, b0).run(tile);
}

#endif

using Tile = void (*)(const PackedRows&, const WeightMatrix&, int n0, int count, int b0, float* tile);

// A path: its row layout, weight rows a tile takes, its tiles by the number of row blocks they
// take (most first), and whether they run on the tile unit.
struct Path {
    RowLayout layout;
    int weights;
    std::vector<Tile> tiles;
    bool tileUnit = false;
};

Path pathFor(InstructionSet isa, int groupSize)
{
#ifdef MURVEL_X86
    switch (isa) {
    case InstructionSet::amx:
        if (groupSize % TileUnit::rowBytes == 0)
            return {{TileUnit::rows, false, true, true}, amxWeights, {tileAmx}, true};
        [[fallthrough]];
    case InstructionSet::avx512:
        return {{16, false, true}, tileWeights, {tileAvx512<2>, tileAvx512<1>}};
    case InstructionSet::avxVnni:
        return {{8, false}, tileWeights, {tileAvxVnni<2>, tileAvxVnni<1>}};
    case InstructionSet::avx2:
        return {{8, true}, tileWeights, {tileAvx2}};
    case InstructionSet::portable:
        break;
    }
#else
    (void)isa, (void)groupSize;
#endif
    return {{8, false}, tileWeights, {tilePortable}};
}

// The first weight tile of each task, then the end: tasks shrink towards the end, so that threads
// slowed by other work or started late still finish together.
std::vector<int> taskStarts(int weightTiles, int tileBytes, int threads)
{
    const int most = std::max(1, taskWeightBytes / tileBytes);
    std::vector<int> starts;
    for (int at = 0; at < weightTiles; at += std::clamp((weightTiles - at) / (2 * threads), 1, most))
        starts.push_back(at);
    starts.push_back(weightTiles);
    return starts;
}

} // namespace

bool IntegerProduct::suits(const WeightMatrix& w)
{
    return w.format() == WeightFormat::affine8 && w.groupSize() % laneCodes == 0 && w.groupSize() <= longestGroup;
}

void IntegerProduct::multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                              int ldo) const
{
    const Path path = pathFor(isa_, w.groupSize());
    PackedRows rows(path.layout, m, w.groupSize(), w.cols() / w.groupSize(), scratch_);
    // A block at a time: its rows share cache lines.
    const int lanes = path.layout.lanes;
    pool_.run(std::size_t(rows.blocks()), [&](std::size_t block) { rows.packBlock(int(block), a, lda, m); });

    const int maxBlocks = int(path.tiles.size());
    const TileOutput output{out, ldo, m, bias};
    const int n = w.rows();
    const int tileRows = path.weights;
    const std::vector<int> starts = taskStarts(ceilDiv(n, tileRows), tileRows * w.cols(), int(pool_.size()));
    pool_.run(starts.size() - 1, [&](std::size_t task) {
        std::optional<TileUnit> tileUnit;
        if (path.tileUnit)
            tileUnit.emplace();
        float tile[largestTile];
        const int first = starts[task] * tileRows;
        const int end = std::min(n, starts[task + 1] * tileRows);
        // Row tiles outside: a tile's activations stay in the second-level cache while the task's
        // weight rows pass.
        for (int b0 = 0; b0 < rows.blocks(); b0 += maxBlocks) {
            const int blocks = std::min(maxBlocks, rows.blocks() - b0);
            for (int n0 = first; n0 < end; n0 += tileRows) {
                const int count = std::min(tileRows, end - n0);
                path.tiles[std::size_t(maxBlocks - blocks)](rows, w, n0, count, b0, tile);
                output.store(tile, blocks * lanes, b0 * lanes, n0, count);
            }
        }
    });
}

} // namespace murvel::asr
