#pragma once
// BitSetBase<N>: a set of flag bits held in N 32-bit words and nothing else (4N bytes). Flag
// `bit` lives in word bit / 32 at bit position bit % 32, so flag 0 is the lowest bit of the
// first word. A new set is all zero.
#include <cstdint>

#include "core/text/MetaTypeName.h"

template <int N>
class BitSetBase {
public:
    static_assert(N > 0, "a bit set holds at least one word");
    static constexpr int kWordCount = N;
    static constexpr uint32_t kBitCount = 32u * N;

    // Whether flag `bit` is set; false for a bit beyond the set.
    bool IsSet(uint32_t bit) const { return bit < kBitCount && (mWords[bit / 32] & Mask(bit)) != 0; }
    // Sets or clears flag `bit`; a bit beyond the set changes nothing.
    void Set(uint32_t bit, bool value = true) {
        if (bit >= kBitCount)
            return;
        if (value)
            mWords[bit / 32] |= Mask(bit);
        else
            mWords[bit / 32] &= ~Mask(bit);
    }
    void Clear(uint32_t bit) { Set(bit, false); }
    void ClearAll() {
        for (uint32_t& word : mWords)
            word = 0;
    }
    // True when no flag is set.
    bool IsEmpty() const {
        for (uint32_t word : mWords)
            if (word != 0)
                return false;
        return true;
    }
    bool operator==(const BitSetBase& other) const {
        for (int i = 0; i < N; ++i)
            if (mWords[i] != other.mWords[i])
                return false;
        return true;
    }

    // The words themselves, public for the material code and the stream.
    uint32_t mWords[N] = {};

private:
    static constexpr uint32_t Mask(uint32_t bit) { return 1u << (bit % 32); }
};

// Named as stored data knows it: "class BitSetBase<2>".
template <int N>
struct MetaTypeName<BitSetBase<N>> {
    static constexpr auto kText = MetaNameTemplate("class BitSetBase", MetaNameNumber<N>());
};
