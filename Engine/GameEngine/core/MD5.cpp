/*
 * Computes MD5 digests incrementally. MD5Init sets the chaining values, MD5Update may then be
 * called with pieces of any length, and MD5Final pads, writes the digest and wipes the context.
 * Between calls the context holds the chaining values, the message length in bits and the bytes of
 * an unfinished block, whose number is derived from that length. Transform does the mixing, one
 * 64-byte block at a time.
 */
#include "core/MD5.h"

#include <cstring>

namespace {

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of `p`.
uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// `s` must be 1 to 31, since a shift by 32 is undefined; the rounds use 4 to 23.
inline uint32_t RotateLeft(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// The four auxiliary functions of the rounds, each folded into one step.
inline uint32_t StepF(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    // Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d.
    return b + RotateLeft(a + ((b & c) | (~b & d)) + x + t, s);
}
inline uint32_t StepG(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    // The same choice with d as the selector: b where d has a 1, else c.
    return b + RotateLeft(a + ((b & d) | (c & ~d)) + x + t, s);
}
inline uint32_t StepH(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    return b + RotateLeft(a + (b ^ c ^ d) + x + t, s);
}
inline uint32_t StepI(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    return b + RotateLeft(a + (c ^ (b | ~d)) + x + t, s);
}

// Compresses one 64-byte block into the chaining values.
void Transform(uint32_t state[4], const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Round 1.
    a = StepF(a, b, c, d, x[0], 7, 0xd76aa478);
    // The variables trade roles instead of being moved: each step overwrites one of them, in the
    // order a, d, c, b, and the next step reads the new value. The steps therefore cannot be
    // reordered.
    d = StepF(d, a, b, c, x[1], 12, 0xe8c7b756);
    c = StepF(c, d, a, b, x[2], 17, 0x242070db);
    b = StepF(b, c, d, a, x[3], 22, 0xc1bdceee);
    a = StepF(a, b, c, d, x[4], 7, 0xf57c0faf);
    d = StepF(d, a, b, c, x[5], 12, 0x4787c62a);
    c = StepF(c, d, a, b, x[6], 17, 0xa8304613);
    b = StepF(b, c, d, a, x[7], 22, 0xfd469501);
    a = StepF(a, b, c, d, x[8], 7, 0x698098d8);
    d = StepF(d, a, b, c, x[9], 12, 0x8b44f7af);
    c = StepF(c, d, a, b, x[10], 17, 0xffff5bb1);
    b = StepF(b, c, d, a, x[11], 22, 0x895cd7be);
    a = StepF(a, b, c, d, x[12], 7, 0x6b901122);
    d = StepF(d, a, b, c, x[13], 12, 0xfd987193);
    c = StepF(c, d, a, b, x[14], 17, 0xa679438e);
    b = StepF(b, c, d, a, x[15], 22, 0x49b40821);
    // Round 2.
    a = StepG(a, b, c, d, x[1], 5, 0xf61e2562);
    // Step i of this round, counted from 0, reads word (5i + 1) mod 16: 1, 6, 11, 0 and so on.
    d = StepG(d, a, b, c, x[6], 9, 0xc040b340);
    c = StepG(c, d, a, b, x[11], 14, 0x265e5a51);
    b = StepG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    a = StepG(a, b, c, d, x[5], 5, 0xd62f105d);
    d = StepG(d, a, b, c, x[10], 9, 0x02441453);
    c = StepG(c, d, a, b, x[15], 14, 0xd8a1e681);
    b = StepG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    a = StepG(a, b, c, d, x[9], 5, 0x21e1cde6);
    d = StepG(d, a, b, c, x[14], 9, 0xc33707d6);
    c = StepG(c, d, a, b, x[3], 14, 0xf4d50d87);
    b = StepG(b, c, d, a, x[8], 20, 0x455a14ed);
    a = StepG(a, b, c, d, x[13], 5, 0xa9e3e905);
    d = StepG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    c = StepG(c, d, a, b, x[7], 14, 0x676f02d9);
    b = StepG(b, c, d, a, x[12], 20, 0x8d2a4c8a);
    // Round 3.
    a = StepH(a, b, c, d, x[5], 4, 0xfffa3942);
    // Here the word is (3i + 5) mod 16: 5, 8, 11, 14, 1.
    d = StepH(d, a, b, c, x[8], 11, 0x8771f681);
    c = StepH(c, d, a, b, x[11], 16, 0x6d9d6122);
    b = StepH(b, c, d, a, x[14], 23, 0xfde5380c);
    a = StepH(a, b, c, d, x[1], 4, 0xa4beea44);
    d = StepH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    c = StepH(c, d, a, b, x[7], 16, 0xf6bb4b60);
    b = StepH(b, c, d, a, x[10], 23, 0xbebfbc70);
    a = StepH(a, b, c, d, x[13], 4, 0x289b7ec6);
    d = StepH(d, a, b, c, x[0], 11, 0xeaa127fa);
    c = StepH(c, d, a, b, x[3], 16, 0xd4ef3085);
    b = StepH(b, c, d, a, x[6], 23, 0x04881d05);
    a = StepH(a, b, c, d, x[9], 4, 0xd9d4d039);
    d = StepH(d, a, b, c, x[12], 11, 0xe6db99e5);
    c = StepH(c, d, a, b, x[15], 16, 0x1fa27cf8);
    b = StepH(b, c, d, a, x[2], 23, 0xc4ac5665);
    // Round 4.
    a = StepI(a, b, c, d, x[0], 6, 0xf4292244);
    // Here the word is 7i mod 16: 0, 7, 14, 5.
    d = StepI(d, a, b, c, x[7], 10, 0x432aff97);
    c = StepI(c, d, a, b, x[14], 15, 0xab9423a7);
    b = StepI(b, c, d, a, x[5], 21, 0xfc93a039);
    a = StepI(a, b, c, d, x[12], 6, 0x655b59c3);
    d = StepI(d, a, b, c, x[3], 10, 0x8f0ccc92);
    c = StepI(c, d, a, b, x[10], 15, 0xffeff47d);
    b = StepI(b, c, d, a, x[1], 21, 0x85845dd1);
    a = StepI(a, b, c, d, x[8], 6, 0x6fa87e4f);
    d = StepI(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    c = StepI(c, d, a, b, x[6], 15, 0xa3014314);
    b = StepI(b, c, d, a, x[13], 21, 0x4e0811a1);
    a = StepI(a, b, c, d, x[4], 6, 0xf7537e82);
    d = StepI(d, a, b, c, x[11], 10, 0xbd3af235);
    c = StepI(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    b = StepI(b, c, d, a, x[9], 21, 0xeb86d391);

    // The values from before the block are added back modulo 2^32, which chains each block to
    // those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// One 0x80 byte followed by zeros. A full block is enough, as MD5Final takes between 1 and 64
// bytes of it.
const uint8_t kPadding[kMD5BlockSize] = {0x80};

}  // namespace

// Needed before the first MD5Update, and again before a context is reused after MD5Final.
void MD5Init(MD5Context& context) {
    context.mState[0] = 0x67452301;
    context.mState[1] = 0xefcdab89;
    context.mState[2] = 0x98badcfe;
    context.mState[3] = 0x10325476;
    context.mCount[0] = 0;
    context.mCount[1] = 0;
}

void MD5Update(MD5Context& context, const uint8_t* data, uint32_t length) {
    // Bytes waiting in mBuffer: after 100 bytes the count is 800 bits, and 800 >> 3 = 100, & 0x3F
    // = 36.
    uint32_t index = (context.mCount[0] >> 3) & 0x3F;
    // The bit count is 64 bits held in two words: add with carry.
    const uint32_t bits = length << 3;
    context.mCount[0] += bits;
    // An unsigned sum smaller than its addend has wrapped: 0xFFFFFFF8 + 16 gives 8, so one is
    // carried.
    if (context.mCount[0] < bits)
        ++context.mCount[1];
    // Adds the three bits that the shift by 3 pushed out. A length of 2^29 bytes gives bits = 0
    // and adds 1 here.
    context.mCount[1] += length >> 29;

    const uint32_t room = kMD5BlockSize - index;
    uint32_t used = 0;
    // With 36 bytes waiting, a further 100 first fill the 28 free places, then one block of 64 is
    // compressed directly, and the last 8 are kept in the buffer.
    if (length >= room) {
        std::memcpy(context.mBuffer + index, data, room);
        Transform(context.mState, context.mBuffer);
        // Whole blocks are compressed straight from the caller's data.
        for (used = room; length - used >= kMD5BlockSize; used += kMD5BlockSize)
            Transform(context.mState, data + used);
        index = 0;
    }
    // Skipped when nothing is left over, so `data` is not read for a zero length.
    if (length > used)
        std::memcpy(context.mBuffer + index, data + used, length - used);
}

void MD5Final(uint8_t digest[kMD5DigestSize], MD5Context& context) {
    uint8_t bitCount[8];
    // Saved before padding, because the MD5Update calls below advance the count and the digest
    // must cover the message length alone.
    StoreLE32(bitCount, context.mCount[0]);
    StoreLE32(bitCount + 4, context.mCount[1]);

    const uint32_t index = (context.mCount[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. Index 3 takes 53 bytes;
    // index 60 has no room left and takes 60, running into another block.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    // These 8 bytes complete the block, so MD5Update compresses it at once and mState is final.
    MD5Update(context, bitCount, 8);

    for (int i = 0; i < 4; ++i)
        StoreLE32(digest + 4 * i, context.mState[i]);
    std::memset(&context, 0, sizeof(context));
}
