#pragma once

namespace murvel::asr {

// The processor's matrix tile unit (AMX): eight tiles of up to 16 rows of 64 bytes, with 8-bit
// integer and BF16 dot products. Constructing one sets every tile to the full 16 × 64 bytes on the
// calling thread; destroying it hands the tile state back, so that switching threads stays cheap.
class TileUnit {
public:
    static constexpr int rows = 16;
    static constexpr int rowBytes = 64;

    // The processor has the unit and Linux lets this process use it (asked once).
    static bool available();

    TileUnit();
    ~TileUnit();
    TileUnit(const TileUnit&) = delete;
    TileUnit& operator=(const TileUnit&) = delete;
};

} // namespace murvel::asr
