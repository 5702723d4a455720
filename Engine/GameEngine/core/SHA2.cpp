/*
 * Computes SHA-224, SHA-256, SHA-384 and SHA-512 digests, either in one call or piecewise through
 * Init, any number of Updates and Final. Update gathers bytes in the context's block buffer and
 * compresses each block as it fills; Final pads what is left, compresses it and writes the state
 * out big-endian. The 32-bit and 64-bit halves of the family share these steps as templates over a
 * traits type, and the shorter digest of each half differs just in its initial state and in how
 * many words are written. A context belongs to one message at a time and takes no lock.
 */
#include "core/SHA2.h"

#include <cstring>

namespace {

// One constant per round, used in index order. Each equals the upper 32 bits of the kK512 entry at
// the same index, which gives a quick check after an edit.
const uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint64_t kK512[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

const uint32_t kInitial256[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// These are the lower 32 bits of the kInitial384 words, whereas kInitial256 holds the upper 32
// bits of kInitial512.
const uint32_t kInitial224[8] = {
    0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
    0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4,
};

const uint64_t kInitial512[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

const uint64_t kInitial384[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};

uint32_t LoadBE32(const uint8_t* p) {
    // Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: 61
    // 62 63 80 gives 0x61626380. The casts come before the shifts because a plain uint8_t would be
    // promoted to a signed int, which a shift by 24 can overflow.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t LoadBE64(const uint8_t* p) { return uint64_t(LoadBE32(p)) << 32 | LoadBE32(p + 4); }

void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void StoreBE64(uint8_t* p, uint64_t v) {
    StoreBE32(p, uint32_t(v >> 32));
    StoreBE32(p + 4, uint32_t(v));
}

// s must lie strictly between 0 and the word width: with s = 0 the left shift would be by the full
// width, which is undefined. The rounds pass constants from 2 to 41 and the schedules from 1 to
// 61.
inline uint32_t Rotr(uint32_t v, int s) { return (v >> s) | (v << (32 - s)); }
inline uint64_t Rotr(uint64_t v, int s) { return (v >> s) | (v << (64 - s)); }

// Ch and Maj in forms with fewer operations than the standard's, same values.
template <class Word>
inline Word Ch(Word x, Word y, Word z) { return z ^ (x & (y ^ z)); }
template <class Word>
inline Word Maj(Word x, Word y, Word z) { return (x & y) | (z & (x | y)); }

// One round; the caller rotates the roles of the eight working variables instead of moving
// their values, so d and h are the only ones written.
inline void Round256(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                     uint32_t& h, uint32_t kw) {
    // t1 takes the old h, so it has to be computed before h is overwritten below. Sums wrap modulo
    // 2^32, as the algorithm requires.
    const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + Ch(e, f, g) + kw;
    d += t1;
    h = t1 + (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + Maj(a, b, c);
}

// Folds blockCount consecutive blocks into the state h. A count of 0 reads nothing and leaves h as
// it was, which Update relies on when no whole block follows the buffered one.
void Compress256(uint32_t h[8], const uint8_t* data, uint64_t blockCount) {
    uint32_t w[64];
    for (; blockCount > 0; --blockCount, data += kSHA256BlockSize) {
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBE32(data + 4 * t);
        // The 16 message words are expanded to one word per round. Each new word depends on words
        // 2, 7, 15 and 16 places back, so the loop must run upwards.
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }
        // k plays the eighth working variable, since the name h is taken by the state array.
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        // Each call shifts the argument list by one place in place of moving eight values. After
        // eight calls each name is back in its first role, so the round count must stay a multiple
        // of 8, and the order of the arguments is part of the algorithm.
        for (int t = 0; t < 64; t += 8) {
            Round256(a, b, c, d, e, f, g, k, kK256[t] + w[t]);
            Round256(k, a, b, c, d, e, f, g, kK256[t + 1] + w[t + 1]);
            Round256(g, k, a, b, c, d, e, f, kK256[t + 2] + w[t + 2]);
            Round256(f, g, k, a, b, c, d, e, kK256[t + 3] + w[t + 3]);
            Round256(e, f, g, k, a, b, c, d, kK256[t + 4] + w[t + 4]);
            Round256(d, e, f, g, k, a, b, c, kK256[t + 5] + w[t + 5]);
            Round256(c, d, e, f, g, k, a, b, kK256[t + 6] + w[t + 6]);
            Round256(b, c, d, e, f, g, k, a, kK256[t + 7] + w[t + 7]);
        }
        // Adding the block's result to the previous state, not replacing it, chains the blocks
        // together.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    }
}

// The 64-bit counterpart of Round256, with its own rotation distances; here too the caller rotates
// the roles.
inline void Round512(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f, uint64_t g,
                     uint64_t& h, uint64_t kw) {
    const uint64_t t1 = h + (Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41)) + Ch(e, f, g) + kw;
    d += t1;
    h = t1 + (Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39)) + Maj(a, b, c);
}

// Same course as Compress256 with 64-bit words: 16 words of 8 bytes are loaded per block and
// expanded to 80, one for each round. The shift and rotation distances differ from the 32-bit
// schedule, so the two cannot share them.
void Compress512(uint64_t h[8], const uint8_t* data, uint64_t blockCount) {
    uint64_t w[80];
    for (; blockCount > 0; --blockCount, data += kSHA512BlockSize) {
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBE64(data + 8 * t);
        for (int t = 16; t < 80; ++t) {
            const uint64_t s0 = Rotr(w[t - 15], 1) ^ Rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
            const uint64_t s1 = Rotr(w[t - 2], 19) ^ Rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        // 80 rounds are ten passes of eight, so the names are back in their first roles when the
        // state is updated.
        for (int t = 0; t < 80; t += 8) {
            Round512(a, b, c, d, e, f, g, k, kK512[t] + w[t]);
            Round512(k, a, b, c, d, e, f, g, kK512[t + 1] + w[t + 1]);
            Round512(g, k, a, b, c, d, e, f, kK512[t + 2] + w[t + 2]);
            Round512(f, g, k, a, b, c, d, e, kK512[t + 3] + w[t + 3]);
            Round512(e, f, g, k, a, b, c, d, kK512[t + 4] + w[t + 4]);
            Round512(d, e, f, g, k, a, b, c, kK512[t + 5] + w[t + 5]);
            Round512(c, d, e, f, g, k, a, b, kK512[t + 6] + w[t + 6]);
            Round512(b, c, d, e, f, g, k, a, kK512[t + 7] + w[t + 7]);
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    }
}

// What differs between the two halves of the family; Update and Final are shared.
struct Traits256 {
    using Context = SHA256Context;
    static constexpr uint32_t kBlock = kSHA256BlockSize;
    static constexpr uint32_t kLengthField = 8;   // bytes of the big-endian bit count
    static void Compress(Context& c, const uint8_t* data, uint64_t n) { Compress256(c.mH, data, n); }
    static void StoreWord(uint8_t* p, uint32_t v) { StoreBE32(p, v); }
};

struct Traits512 {
    using Context = SHA512Context;
    static constexpr uint32_t kBlock = kSHA512BlockSize;
    // Twice the field of the 32-bit half; Final tests for this value to decide whether to write
    // the upper 64 bits of the bit count.
    static constexpr uint32_t kLengthField = 16;
    static void Compress(Context& c, const uint8_t* data, uint64_t n) { Compress512(c.mH, data, n); }
    static void StoreWord(uint8_t* p, uint64_t v) { StoreBE64(p, v); }
};

template <class Traits, class Word>
void Init(typename Traits::Context& context, const Word (&initial)[8]) {
    // Copies as many bytes as the context's state holds, so the table must have words of the same
    // width as mH. The block buffer is not cleared: mLength = 0 already marks its contents as
    // unused.
    std::memcpy(context.mH, initial, sizeof(context.mH));
    context.mTotalLength = 0;
    context.mLength = 0;
}

// Between calls mLength stays below B, because a block that becomes full is compressed at once.
// mTotalLength counts just the compressed bytes; the buffered ones are in mLength until Final adds
// them. Example with B = 64, 60 bytes buffered and 200 added: head is 4, three whole blocks
// follow, 4 bytes stay as tail, and the total grows by 256.
template <class Traits>
void Update(typename Traits::Context& context, const uint8_t* data, uint32_t length) {
    constexpr uint32_t B = Traits::kBlock;
    const uint32_t room = B - context.mLength;
    const uint32_t head = length < room ? length : room;
    // room is at least 1, so head is 0 just for an empty update; memcpy is then skipped, and data
    // may be null.
    if (head > 0)
        std::memcpy(context.mBlock + context.mLength, data, head);
    if (length < room) {
        context.mLength += length;
        return;
    }
    const uint8_t* rest = data + head;
    const uint32_t restLength = length - head;
    const uint32_t wholeBlocks = restLength / B;
    // The buffered block holds the earlier bytes, so it goes before the whole blocks, which are
    // compressed straight from the input without a copy. The tail may overwrite the buffer only
    // after this.
    Traits::Compress(context, context.mBlock, 1);
    Traits::Compress(context, rest, wholeBlocks);
    const uint32_t tail = restLength % B;
    if (tail > 0)
        std::memcpy(context.mBlock, rest + uint64_t(wholeBlocks) * B, tail);
    context.mLength = tail;
    context.mTotalLength += (uint64_t(wholeBlocks) + 1) * B;
}

// Writes the first wordCount words of the state. The padding and the last compression change the
// context, so it needs a new Init before it can serve another message.
template <class Traits>
void Final(typename Traits::Context& context, uint8_t* digest, int wordCount) {
    constexpr uint32_t B = Traits::kBlock;
    // 0x80 and the bit count must fit behind the data, else the padding spills into a
    // second block.
    const uint32_t blocks = context.mLength > B - 1 - Traits::kLengthField ? 2 : 1;
    // mBlock must have room for two blocks. With B = 64, 55 buffered bytes still fit into one
    // block and 56 need two; with B = 128 the change comes between 111 and 112.
    const uint32_t end = blocks * B;
    std::memset(context.mBlock + context.mLength, 0, end - context.mLength);
    // The marker follows the last message byte directly and is written after the memset, which
    // would clear it. There is always room, as mLength is below B.
    context.mBlock[context.mLength] = 0x80;
    // The bit count in 64 bits, so that messages of 512 MiB and more still count right;
    // SHA-384/512 carry a 128-bit field whose high half holds the bits shifted out.
    const uint64_t bytes = context.mTotalLength + context.mLength;
    // Bytes times 8 in the last 8 bytes of the padding: a 3-byte message stores 24, or 0x18.
    StoreBE64(context.mBlock + end - 8, bytes << 3);
    if (Traits::kLengthField == 16)
        StoreBE64(context.mBlock + end - 16, bytes >> 61);
    Traits::Compress(context, context.mBlock, blocks);
    for (int i = 0; i < wordCount; ++i)
        Traits::StoreWord(digest + i * sizeof(context.mH[0]), context.mH[i]);
}

}  // namespace

// The Init chooses the variant. It must be paired with the Final of the same name, since the
// context does not record which one was started.
void SHA256Init(SHA256Context& context) { Init<Traits256>(context, kInitial256); }
void SHA224Init(SHA256Context& context) { Init<Traits256>(context, kInitial224); }
void SHA512Init(SHA512Context& context) { Init<Traits512>(context, kInitial512); }
void SHA384Init(SHA512Context& context) { Init<Traits512>(context, kInitial384); }

// The variants of one word size update alike, because they differ just in the initial state and
// the digest length.
void SHA256Update(SHA256Context& context, const uint8_t* data, uint32_t length) { Update<Traits256>(context, data, length); }
void SHA224Update(SHA256Context& context, const uint8_t* data, uint32_t length) { Update<Traits256>(context, data, length); }
void SHA512Update(SHA512Context& context, const uint8_t* data, uint32_t length) { Update<Traits512>(context, data, length); }
void SHA384Update(SHA512Context& context, const uint8_t* data, uint32_t length) { Update<Traits512>(context, data, length); }

// The digest buffer must hold 32 bytes for SHA-256, 28 for SHA-224, 64 for SHA-512 and 48 for
// SHA-384.
void SHA256Final(SHA256Context& context, uint8_t* digest) { Final<Traits256>(context, digest, 8); }
void SHA224Final(SHA256Context& context, uint8_t* digest) { Final<Traits256>(context, digest, 7); }
void SHA512Final(SHA512Context& context, uint8_t* digest) { Final<Traits512>(context, digest, 8); }
void SHA384Final(SHA512Context& context, uint8_t* digest) { Final<Traits512>(context, digest, 6); }

// The length is 32 bits wide, so a message of 4 GiB or more has to go through Init, several
// Updates and Final. The digest is written after the last input byte has been read, so it may
// overlap data.
void SHA256(const uint8_t* data, uint32_t length, uint8_t* digest) {
    SHA256Context context;
    SHA256Init(context);
    SHA256Update(context, data, length);
    SHA256Final(context, digest);
}

void SHA224(const uint8_t* data, uint32_t length, uint8_t* digest) {
    SHA256Context context;
    SHA224Init(context);
    SHA224Update(context, data, length);
    SHA224Final(context, digest);
}

void SHA512(const uint8_t* data, uint32_t length, uint8_t* digest) {
    SHA512Context context;
    SHA512Init(context);
    SHA512Update(context, data, length);
    SHA512Final(context, digest);
}

void SHA384(const uint8_t* data, uint32_t length, uint8_t* digest) {
    SHA512Context context;
    SHA384Init(context);
    SHA384Update(context, data, length);
    SHA384Final(context, digest);
}
