#pragma once

namespace murvel::asr {

// How many steps of b cover a (a ≥ 0, b > 0).
constexpr int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

} // namespace murvel::asr
