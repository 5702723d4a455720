#pragma once
// BumpBuffer: hands out consecutive pieces of one block of memory that someone else owns (the
// key data of an animation, the glyph runs of a text layout). Pieces are never given back one
// by one; the block's owner frees it whole.
#include <cstdint>

struct BumpBuffer {
    uint8_t* mpBase = nullptr;  // start of the block; null when there is none
    int32_t mSize = 0;          // bytes in the block
    int32_t mUsed = 0;          // bytes handed out so far

    // The next `count` bytes of the block, advancing by `count` rounded up to a multiple of
    // 4. Null, with nothing handed out, when the block has no room for them (or `count` is
    // negative): a block sized from stored data is never overrun.
    uint8_t* Allocate(int32_t count) {
        if (mpBase == nullptr || count < 0)
            return nullptr;
        const int64_t step = (static_cast<int64_t>(count) + 3) & ~int64_t{3};
        if (mUsed < 0 || static_cast<int64_t>(mUsed) + step > mSize)
            return nullptr;
        uint8_t* piece = mpBase + mUsed;
        mUsed += static_cast<int32_t>(step);
        return piece;
    }
    // Rounds the bytes handed out up to a multiple of 32, so the next piece starts 32-byte
    // aligned from the block's start; never past the block's end.
    void Align32() {
        const int64_t rounded = (static_cast<int64_t>(mUsed) + 31) & ~int64_t{31};
        mUsed = static_cast<int32_t>(rounded < mSize ? rounded : mSize);
    }
};
