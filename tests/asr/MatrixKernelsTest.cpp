#include "asr/MatrixKernels.h"
#include "asr/SafeTensorsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace murvel::asr {
namespace {

struct Case {
    int m, n, k;
    WeightFormat format;
    int groupSize;
    bool bias;
};

// A weight matrix with random contents, kept alive with the storage it views.
struct RandomWeights {
    std::vector<uint8_t> bytes;
    WeightMatrix matrix;
    std::vector<float> expected; // the same values as plain floats, [n][k]
};

RandomWeights randomWeights(const Case& c, std::mt19937& rng)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    RandomWeights w;
    const std::size_t count = std::size_t(c.n) * c.k;
    w.expected.resize(count);
    switch (c.format) {
    case WeightFormat::f32:
        w.bytes.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i)
            w.expected[i] = uniform(rng);
        std::memcpy(w.bytes.data(), w.expected.data(), count * 4);
        w.matrix = WeightMatrix::dense(c.format, w.bytes.data(), c.n, c.k);
        break;
    case WeightFormat::bf16:
    case WeightFormat::f16:
        // One spare byte in front so the 16-bit values sit at odd addresses, as in a model file.
        w.bytes.resize(count * 2 + 1);
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t bits;
            if (c.format == WeightFormat::bf16) {
                bits = floatToBf16(uniform(rng));
                w.expected[i] = bf16ToFloat(bits);
            } else {
                // Normal half-precision numbers of magnitude 2^-5 .. 2^2.
                bits = uint16_t((rng() & 0x8000) | ((10 + rng() % 8) << 10) | (rng() & 0x3ff));
                w.expected[i] = f16ToFloat(bits);
            }
            w.bytes[1 + 2 * i] = uint8_t(bits & 0xff);
            w.bytes[2 + 2 * i] = uint8_t(bits >> 8);
        }
        w.matrix = WeightMatrix::dense(c.format, w.bytes.data() + 1, c.n, c.k);
        break;
    case WeightFormat::affine8: {
        w.bytes.resize(count);
        const int groups = c.k / c.groupSize;
        // Scales and biases as voice packs store them: BF16.
        std::vector<float> scales(std::size_t(c.n) * groups), biases(scales.size());
        for (auto& s : scales)
            s = bf16ToFloat(floatToBf16(uniform(rng) * 0.01f));
        for (auto& b : biases)
            b = bf16ToFloat(floatToBf16(uniform(rng)));
        for (int r = 0; r < c.n; ++r)
            for (int k = 0; k < c.k; ++k) {
                const std::size_t i = std::size_t(r) * c.k + k;
                w.bytes[i] = uint8_t(rng() & 0xff);
                const std::size_t g = std::size_t(r) * groups + k / c.groupSize;
                w.expected[i] = scales[g] * float(w.bytes[i]) + biases[g];
            }
        w.matrix = WeightMatrix::affine8(w.bytes.data(), c.n, c.k, c.groupSize, scales, biases);
        break;
    }
    }
    return w;
}

class MatrixKernelsTest : public ::testing::TestWithParam<InstructionSet> {
protected:
    ThreadPool pool{4};
};

TEST_P(MatrixKernelsTest, ProductsMatchPlainLoops)
{
    const Case cases[] = {
        {1, 1, 64, WeightFormat::affine8, 64, false},     // a single dot product
        {1, 37, 192, WeightFormat::affine8, 64, true},    // row count not a multiple of the row group
        {3, 100, 128, WeightFormat::affine8, 32, false},  // a few rows still stream the codes
        {4, 70, 320, WeightFormat::affine8, 64, true},    // smallest blocked 8-bit product
        {151, 130, 576, WeightFormat::affine8, 64, true}, // prompt-like: partial tiles and depth blocks
        {1, 9, 24, WeightFormat::affine8, 8, false},      // small groups
        {7, 5, 3, WeightFormat::f32, 0, true},            // tiny odd everything
        {97, 33, 300, WeightFormat::bf16, 0, true},       // unaligned 16-bit weights
        {130, 20, 9, WeightFormat::bf16, 0, true},        // 16-bit weights of an odd depth, several row tiles
        {40, 48, 100, WeightFormat::bf16, 0, false},      // whole tiles of 16 weight rows, depth past a step of 32
        {200, 64, 513, WeightFormat::f32, 0, false},      // depth just past a block
        {20, 40, 75, WeightFormat::f16, 0, false},        // half precision
        {301, 40, 128, WeightFormat::affine8, 64, true},  // enough rows to split into row blocks
        {20, 13, 256, WeightFormat::affine8, 128, true},  // the longest groups of integer products
        {40, 50, 384, WeightFormat::affine8, 128, false}, // long groups, whole and partial weight tiles
        {9, 50, 96, WeightFormat::affine8, 32, false},    // short groups, one row past a block
        {1, 11, 384, WeightFormat::affine8, 128, false},  // one streamed row of long groups, three of them
        {2, 9, 320, WeightFormat::affine8, 64, false},    // streamed rows of five groups
        {20, 600, 128, WeightFormat::affine8, 64, true},  // tasks of several weight tiles, the last one partial
    };
    std::mt19937 rng(7);
    MatrixKernels kernels(pool, GetParam());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m << "x" << c.n << "x" << c.k);
        const RandomWeights w = randomWeights(c, rng);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        const int lda = c.k + 3;
        const int ldo = c.n + 5;
        std::vector<float> a(std::size_t(c.m) * lda), bias(c.n), out(std::size_t(c.m) * ldo, -99.0f);
        for (auto& v : a)
            v = uniform(rng);
        for (auto& v : bias)
            v = uniform(rng);
        kernels.multiply(a.data(), c.m, lda, w.matrix, c.bias ? bias.data() : nullptr, out.data(), ldo);
        for (int i = 0; i < c.m; ++i) {
            for (int n = 0; n < c.n; ++n) {
                double expected = c.bias ? bias[n] : 0.0;
                double magnitude = std::abs(expected);
                for (int k = 0; k < c.k; ++k) {
                    const double term = double(a[std::size_t(i) * lda + k]) * w.expected[std::size_t(n) * c.k + k];
                    expected += term;
                    magnitude += std::abs(term);
                }
                ASSERT_NEAR(out[std::size_t(i) * ldo + n], expected, 5e-5 * magnitude + 1e-6) << i << "," << n;
            }
            for (int n = c.n; n < ldo; ++n)
                ASSERT_EQ(out[std::size_t(i) * ldo + n], -99.0f) << "wrote past the row";
        }
    }
}

// Integer products hold a group's sum of codes times 16-bit integers in 32 bits: the largest codes
// times the largest integers over the longest group must not overflow.
TEST_P(MatrixKernelsTest, IntegerProductsOfTheLargestValuesDoNotOverflow)
{
    constexpr int m = 5, n = 7, k = 256, groupSize = 128;
    const std::vector<uint8_t> codes(std::size_t(n) * k, 255);
    const WeightMatrix w = WeightMatrix::affine8(codes.data(), n, k, groupSize, std::vector<float>(n * 2, 0.5f),
                                                 std::vector<float>(n * 2, -1.0f));
    std::vector<float> a(std::size_t(m) * k, 3.0f), out(std::size_t(m) * n);
    for (int i = 0; i < k; i += 2)
        a[i] = -3.0f; // the first row alternates signs
    MatrixKernels(pool, GetParam()).multiply(a.data(), m, k, w, nullptr, out.data(), n);
    for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(out[j], 0.0f, 1e-3f);
        for (int i = 1; i < m; ++i)
            EXPECT_NEAR(out[std::size_t(i) * n + j], 3.0f * k * (0.5f * 255 - 1.0f), 1e-2f) << i;
    }
}

// A decode step lays its vector out once and computes ranges of rows of every matrix of that
// width from it, on whichever thread took the range.
TEST_P(MatrixKernelsTest, OneLaidOutVectorServesRowRangesOfEveryMatrixOfItsWidth)
{
    std::mt19937 rng(11);
    MatrixKernels kernels(pool, GetParam());
    const Case cases[] = {
        {1, 70, 128, WeightFormat::affine8, 64, false},
        {1, 33, 128, WeightFormat::affine8, 64, false},
        // Another group size and other formats read the vector as floats.
        {1, 21, 128, WeightFormat::affine8, 32, false},
        {1, 9, 128, WeightFormat::f32, 0, false},
        {1, 12, 128, WeightFormat::bf16, 0, false},
    };
    std::vector<RandomWeights> weights;
    for (const Case& c : cases)
        weights.push_back(randomWeights(c, rng));
    std::vector<float> x(128);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (auto& v : x)
        v = uniform(rng);
    // Laid out in two parts, as threads that each computed part of the vector do.
    MatrixKernels::Operand operand;
    kernels.beginOperand(weights.front().matrix, operand);
    kernels.layOut(x.data(), operand, 64, 128);
    kernels.layOut(x.data(), operand, 0, 64);
    for (const RandomWeights& w : weights) {
        const int n = w.matrix.rows();
        SCOPED_TRACE(::testing::Message() << n << " rows");
        std::vector<float> out(std::size_t(n) + 1, -99.0f);
        const int split = n / 3;
        kernels.multiplyRows(operand, w.matrix, split, n, out.data());
        ASSERT_EQ(out[std::size_t(split) - 1], -99.0f) << "wrote before the range";
        kernels.multiplyRows(operand, w.matrix, 0, split, out.data());
        for (int r = 0; r < n; ++r) {
            double expected = 0, magnitude = 0;
            for (int k = 0; k < 128; ++k) {
                expected += double(x[k]) * w.expected[std::size_t(r) * 128 + k];
                magnitude += std::abs(double(x[k]) * w.expected[std::size_t(r) * 128 + k]);
            }
            ASSERT_NEAR(out[r], expected, 5e-5 * magnitude + 1e-6) << r;
        }
        ASSERT_EQ(out[n], -99.0f) << "wrote past the rows";
    }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, MatrixKernelsTest,
                         ::testing::Values(InstructionSet::portable, InstructionSet::avx2, InstructionSet::avxVnni,
                                           InstructionSet::avx512, InstructionSet::amx));

TEST(WeightMatrixTest, EightBitCodesAreTheLittleEndianBytesOfTheWords)
{
    // Element j of a 32-bit word lives in bits [8j, 8j + 8).
    const uint8_t codes[8] = {0, 1, 127, 128, 200, 255, 3, 77};
    uint32_t words[2] = {};
    for (int j = 0; j < 8; ++j)
        words[j / 4] |= uint32_t(codes[j]) << (8 * (j % 4));
    const WeightMatrix m = WeightMatrix::affine8(reinterpret_cast<const uint8_t*>(words), 2, 4, 2,
                                                 {0.5f, 2.0f, -1.0f, 0.25f}, {1.0f, -3.0f, 0.0f, 10.0f});
    float row[4];
    m.readRow(0, 0, 4, row);
    EXPECT_EQ(row[0], 1.0f);   // 0.5·0 + 1
    EXPECT_EQ(row[1], 1.5f);   // 0.5·1 + 1
    EXPECT_EQ(row[2], 251.0f); // 2·127 − 3
    EXPECT_EQ(row[3], 253.0f);
    m.readRow(1, 1, 3, row);
    EXPECT_EQ(row[0], -255.0f); // −1·255 + 0
    EXPECT_EQ(row[1], 10.75f);  // 0.25·3 + 10
    EXPECT_EQ(row[2], 29.25f);
}

// Scales and biases are held as BF16: values that are not come out rounded to the nearest one.
TEST(WeightMatrixTest, ScalesAndBiasesAreHeldAsTheNearestBf16)
{
    const uint8_t codes[2] = {1, 1};
    const float justAboveOne = 1.0f + 1.0f / 512, mostOfAStepAboveOne = 1.0f + 3.0f / 512;
    const WeightMatrix m = WeightMatrix::affine8(codes, 1, 2, 1, {justAboveOne, mostOfAStepAboveOne}, {0.0f, -0.1f});
    float row[2];
    m.readRow(0, 0, 2, row);
    EXPECT_EQ(row[0], 1.0f);
    const float nearestToMinusATenth = bf16ToFloat(0xbdcd); // -0.1 is 0xbdcccccd as a float
    EXPECT_EQ(row[1], 1.0f + 1.0f / 128 + nearestToMinusATenth);
    EXPECT_EQ(m.bias(1), nearestToMinusATenth);
}

} // namespace
} // namespace murvel::asr
