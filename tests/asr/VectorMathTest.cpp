#include "asr/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace murvel::asr {
namespace {

// Widths that take the vector paths and ones that do not; row counts with and without a
// remainder after the rows taken four at a time.
TEST(VectorMathTest, ScoresAndWeightedSumsOverRowsMatchPlainLoops)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int n : {16, 40, 128})
        for (int count : {1, 4, 9}) {
            SCOPED_TRACE(::testing::Message() << n << " wide, " << count << " rows");
            std::vector<float> x(n), rows(std::size_t(count) * n), weights(count), scores(count + 1, -99.0f);
            for (auto* v : {&x, &rows, &weights})
                for (float& value : *v)
                    value = uniform(rng);
            std::vector<float> y(n + 1, 0.5f);
            y[n] = -99.0f;

            vectormath::dotEach(x.data(), rows.data(), count, n, 0.25f, scores.data());
            vectormath::addWeighted(y.data(), rows.data(), weights.data(), count, n);

            for (int j = 0; j < count; ++j) {
                double expected = 0;
                for (int i = 0; i < n; ++i)
                    expected += double(x[i]) * rows[std::size_t(j) * n + i];
                ASSERT_NEAR(scores[j], 0.25 * expected, 1e-5) << "row " << j;
            }
            for (int i = 0; i < n; ++i) {
                double expected = 0.5;
                for (int j = 0; j < count; ++j)
                    expected += double(weights[j]) * rows[std::size_t(j) * n + i];
                ASSERT_NEAR(y[i], expected, 1e-5) << "value " << i;
            }
            ASSERT_EQ(scores[count], -99.0f) << "wrote past the scores";
            ASSERT_EQ(y[n], -99.0f) << "wrote past the sum";
        }
}

} // namespace
} // namespace murvel::asr
