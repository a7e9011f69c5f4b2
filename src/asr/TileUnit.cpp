#include "asr/TileUnit.h"

#include <cstdint>

#if defined(__x86_64__) && defined(__linux__)
#include <cpuid.h>
#include <immintrin.h>
#include <sys/syscall.h>
#include <unistd.h>
#define MURVEL_TILES 1
#endif

namespace murvel::asr {

#ifdef MURVEL_TILES

namespace {

// Linux keeps the tile data out of a thread's saved state until the process asks for it.
constexpr long requestStatePermission = 0x1023; // ARCH_REQ_XCOMP_PERM
constexpr long tileDataFeature = 18;             // XFEATURE_XTILEDATA

// The processor's tile configuration record (palette 1).
struct alignas(64) TileConfig {
    uint8_t palette = 1;
    uint8_t startRow = 0;
    uint8_t reserved[14] = {};
    uint16_t bytesPerRow[16] = {};
    uint8_t rowCount[16] = {};
};

bool processorHasTiles()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    // AMX-BF16, AMX-TILE and AMX-INT8 are bits 22, 24 and 25 of EDX.
    constexpr unsigned tiles = (1u << 22) | (1u << 24) | (1u << 25);
    return (edx & tiles) == tiles;
}

} // namespace

bool TileUnit::available()
{
    static const bool granted = processorHasTiles() && syscall(SYS_arch_prctl, requestStatePermission, tileDataFeature) == 0;
    return granted;
}

__attribute__((target("amx-tile"))) TileUnit::TileUnit()
{
    TileConfig config;
    for (int t = 0; t < 8; ++t) {
        config.bytesPerRow[t] = rowBytes;
        config.rowCount[t] = rows;
    }
    _tile_loadconfig(&config);
}

__attribute__((target("amx-tile"))) TileUnit::~TileUnit()
{
    _tile_release();
}

#else

bool TileUnit::available()
{
    return false;
}

TileUnit::TileUnit() = default;
TileUnit::~TileUnit() = default;

#endif

} // namespace murvel::asr
