#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace murvel::asr {

// Transposes 16 rows of 16 32-bit values in place.
__attribute__((target("avx512f"))) inline void transpose16(__m512i (&r)[16])
{
    __m512i t[16];
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // Then r[4i + j] holds, in its 128-bit lane l, rows 4i to 4i + 3 of column 4l + j.
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        t[j] = _mm512_shuffle_i32x4(r[j], r[4 + j], 0x88);
        t[j + 4] = _mm512_shuffle_i32x4(r[j], r[4 + j], 0xdd);
        t[j + 8] = _mm512_shuffle_i32x4(r[8 + j], r[12 + j], 0x88);
        t[j + 12] = _mm512_shuffle_i32x4(r[8 + j], r[12 + j], 0xdd);
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = _mm512_shuffle_i32x4(t[j], t[j + 8], 0x88);
        r[4 + j] = _mm512_shuffle_i32x4(t[j + 4], t[j + 12], 0x88);
        r[8 + j] = _mm512_shuffle_i32x4(t[j], t[j + 8], 0xdd);
        r[12 + j] = _mm512_shuffle_i32x4(t[j + 4], t[j + 12], 0xdd);
    }
}

} // namespace murvel::asr

#endif
