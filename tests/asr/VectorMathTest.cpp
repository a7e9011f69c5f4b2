#include "asr/VectorMath.h"

#include "asr/SafeTensorsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace murvel::asr {
namespace {

// Widths that take the vector paths and ones that do not; row counts with and without a
// remainder after the rows taken four at a time; one query, or several sharing the rows, with
// scores and weights laid out wider than the rows they cover. Rows are IEEE halves, as the
// key/value cache holds them, written through toHalves.
TEST(VectorMathTest, ScoresAndWeightedSumsOverRowsMatchPlainLoops)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int n : {16, 40, 64, 128})
        for (int count : {1, 4, 9})
            for (int queries : {1, 2, 3}) {
                SCOPED_TRACE(::testing::Message() << n << " wide, " << count << " rows, " << queries << " queries");
                const std::size_t stride = std::size_t(count) + 2;
                std::vector<float> x(std::size_t(queries) * n), rows(std::size_t(count) * n);
                std::vector<float> weights(queries * stride), scores(queries * stride, -99.0f);
                for (auto* v : {&x, &rows, &weights})
                    for (float& value : *v)
                        value = uniform(rng);
                std::vector<uint16_t> halves(rows.size());
                vectormath::toHalves(rows.data(), int(rows.size()), halves.data());
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    ASSERT_EQ(halves[i], floatToF16(rows[i]));
                    rows[i] = f16ToFloat(halves[i]);
                }
                std::vector<float> y(std::size_t(queries) * n + 1, 0.5f);
                y.back() = -99.0f;

                vectormath::dotEach(x.data(), queries, halves.data(), count, n, 0.25f, scores.data(), stride);
                vectormath::addWeighted(y.data(), queries, halves.data(), weights.data(), stride, count, n);

                for (int q = 0; q < queries; ++q) {
                    for (int j = 0; j < count; ++j) {
                        double expected = 0;
                        for (int i = 0; i < n; ++i)
                            expected += double(x[std::size_t(q) * n + i]) * rows[std::size_t(j) * n + i];
                        ASSERT_NEAR(scores[q * stride + j], 0.25 * expected, 1e-5) << "query " << q << ", row " << j;
                    }
                    ASSERT_EQ(scores[q * stride + count], -99.0f) << "wrote past the scores of query " << q;
                    for (int i = 0; i < n; ++i) {
                        double expected = 0.5;
                        for (int j = 0; j < count; ++j)
                            expected += double(weights[q * stride + j]) * rows[std::size_t(j) * n + i];
                        ASSERT_NEAR(y[std::size_t(q) * n + i], expected, 1e-5) << "query " << q << ", value " << i;
                    }
                }
                ASSERT_EQ(y.back(), -99.0f) << "wrote past the sums";
            }
}

// Weighted sums of float rows spaced wider than they are, over widths with and without whole
// groups of 64 and of 8 columns.
TEST(VectorMathTest, WeightedSumsOfRowsMatchPlainLoops)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int n : {5, 64, 100, 136})
        for (int count : {1, 7}) {
            SCOPED_TRACE(::testing::Message() << n << " wide, " << count << " rows");
            const std::size_t stride = std::size_t(n) + 3;
            std::vector<float> rows(stride * count), weights(count), y(std::size_t(n) + 1, -99.0f);
            for (auto* v : {&rows, &weights})
                for (float& value : *v)
                    value = uniform(rng);
            vectormath::weightedSum(y.data(), weights.data(), rows.data(), stride, count, n);
            for (int i = 0; i < n; ++i) {
                double expected = 0;
                for (int j = 0; j < count; ++j)
                    expected += double(weights[j]) * rows[j * stride + i];
                ASSERT_NEAR(y[i], expected, 1e-5) << "column " << i;
            }
            ASSERT_EQ(y[n], -99.0f) << "wrote past the sum";
        }
}

// The vector exponential over the whole range attention scores and gates reach, including where
// the result underflows, against std::exp; lengths with and without a remainder after eight.
TEST(VectorMathTest, ExponentialsAndGatesStayWithinAFewUnitsOfTheLibrary)
{
    for (int n : {5, 8, 203}) {
        SCOPED_TRACE(::testing::Message() << n << " values");
        std::vector<float> x(n), gate(n), up(n, 1.5f);
        for (int i = 0; i < n; ++i)
            x[i] = gate[i] = -100.0f + 190.0f * float(i) / float(std::max(1, n - 1));
        std::vector<float> e = x;
        const float sum = vectormath::exponentials(e.data(), n, 2.0f);
        vectormath::siluGate(gate.data(), up.data(), n);
        double expectedSum = 0;
        for (int i = 0; i < n; ++i) {
            const double expected = std::exp(double(x[i]) - 2.0);
            expectedSum += expected;
            ASSERT_NEAR(e[i], expected, 4e-7 * expected + 1e-37) << "exp at " << x[i];
            const double silu = x[i] / (1.0 + std::exp(-double(x[i]))) * 1.5;
            ASSERT_NEAR(gate[i], silu, 4e-7 * std::abs(silu) + 1e-30) << "gate at " << x[i];
        }
        ASSERT_NEAR(sum, expectedSum, 1e-6 * expectedSum);
    }
}

// GELU over the range the encoder's activations reach and past where it meets zero or x, against
// the error function in double precision: relative to its size, also where it nears zero.
TEST(VectorMathTest, GeluStaysWithinAMillionthOfTheExactFunction)
{
    for (int n : {5, 8, 4001}) {
        SCOPED_TRACE(::testing::Message() << n << " values");
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = -20.0f + 40.0f * float(i) / float(std::max(1, n - 1));
        std::vector<float> y = x;
        vectormath::gelu(y.data(), n);
        for (int i = 0; i < n; ++i) {
            const double expected = 0.5 * x[i] * std::erfc(-double(x[i]) / std::sqrt(2.0));
            ASSERT_NEAR(y[i], expected, 1e-6 * std::abs(expected) + 1e-37) << "at " << x[i];
        }
    }
}

} // namespace
} // namespace murvel::asr
