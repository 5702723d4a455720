/*
 * Compares MD5, the four SHA-2 digests and the HMACs built on SHA-2 with known answers, as
 * lower-case hex text. DigestAll and MacAll compute all variants for one message, and table-driven
 * tests compare the resulting structs field by field. DigestInPieces repeats the digests through
 * init, update and final calls, and its results are held against those of DigestAll, not against a
 * table of their own. Contexts and buffers are local to a helper or a test, so the tests can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/digest/HMAC.h"
#include "core/digest/MD5.h"
#include "core/digest/SHA2.h"

namespace {

// Writes two digits a byte, high half first, so 0xEE becomes "ee" and the text has 2 * count
// characters. The expected strings are compared exactly, so the digits have to stay lower case.
std::string Hex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The length comes from the string, so the terminating NUL of a literal is not part of the
// message. An empty text gives an empty vector, whose data() may be null; the digest calls then
// get a length of 0 and possibly no pointer.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Messages whose length sits at a padding boundary: byte i is (7i + 3) mod 256.
std::vector<uint8_t> PatternMessage(size_t length) {
    std::vector<uint8_t> bytes(length);
    // The cast keeps the low 8 bits: i = 37 gives 259 + 3 = 262, stored as 6. Because 7 is odd,
    // the bytes repeat only after 256 positions, so neighbouring blocks differ and a block that is
    // skipped, repeated or swapped changes the input to the digest.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// The five digests of a message, each fed in one call.
struct Digests {
    // Hex texts of 32, 56, 64, 96 and 128 characters. The case tables fill this struct by
    // position, so reordering the fields would silently pair the expected values with the wrong
    // algorithm.
    std::string md5, sha224, sha256, sha384, sha512;
};

Digests DigestAll(const std::vector<uint8_t>& message) {
    // Lengths are handed over as 32-bit values, so a message has to stay below 4 GiB; the longest
    // one used here has 1,000,000 bytes.
    const uint32_t n = uint32_t(message.size());
    // Sized for the longest digest, the 64 bytes of SHA-512, and shared by all five. Each result
    // has to be turned into text before the next call overwrites it.
    uint8_t out[64];
    Digests d;
    // MD5 takes the init, update and final route even here, with the whole message in a single
    // update, while the SHA-2 digests use their one-call functions.
    MD5Context md5;
    MD5Init(md5);
    MD5Update(md5, message.data(), n);
    MD5Final(out, md5);
    d.md5 = Hex(out, 16);
    SHA224(message.data(), n, out);
    d.sha224 = Hex(out, 28);
    SHA256(message.data(), n, out);
    d.sha256 = Hex(out, 32);
    SHA384(message.data(), n, out);
    d.sha384 = Hex(out, 48);
    SHA512(message.data(), n, out);
    d.sha512 = Hex(out, 64);
    return d;
}

// The same digests fed in pieces of `step` bytes through the init / update / final forms.
Digests DigestInPieces(const std::vector<uint8_t>& message, size_t step) {
    MD5Context md5;
    // SHA-224 shares the context type of SHA-256, and SHA-384 that of SHA-512. The compiler
    // therefore cannot tell the members of a pair apart, and each context has to be used with the
    // init, update and final calls of its own algorithm.
    SHA256Context sha224, sha256;
    SHA512Context sha384, sha512;
    MD5Init(md5);
    SHA224Init(sha224);
    SHA256Init(sha256);
    SHA384Init(sha384);
    SHA512Init(sha512);
    // An empty message skips the loop, so the finals then run straight after the inits, which has
    // to give the digest of no bytes. The step must be above 0, or the loop would never advance.
    for (size_t at = 0; at < message.size(); at += step) {
        // The last piece is cut to what is left, which keeps the reads inside the message: 100
        // bytes in steps of 13 make seven full pieces and one of 100 - 91 = 9.
        const uint32_t n = uint32_t(std::min(step, message.size() - at));
        MD5Update(md5, message.data() + at, n);
        SHA224Update(sha224, message.data() + at, n);
        SHA256Update(sha256, message.data() + at, n);
        SHA384Update(sha384, message.data() + at, n);
        SHA512Update(sha512, message.data() + at, n);
    }
    uint8_t out[64];
    Digests d;
    // MD5Final takes the output first and the context second; the SHA finals below take them the
    // other way round.
    MD5Final(out, md5);
    d.md5 = Hex(out, 16);
    SHA224Final(sha224, out);
    d.sha224 = Hex(out, 28);
    SHA256Final(sha256, out);
    d.sha256 = Hex(out, 32);
    SHA384Final(sha384, out);
    d.sha384 = Hex(out, 48);
    SHA512Final(sha512, out);
    d.sha512 = Hex(out, 64);
    return d;
}

}  // namespace

TEST(MD5, ReproducesTheRfc1321Suite) {
    // The lengths are 0, 1, 3, 14, 26, 62 and 80 bytes. The 62-byte message fits one 64-byte
    // block, but its padding does not: 62 + 1 marker byte + 8 length bytes = 71. The 80-byte
    // message is itself longer than a block.
    const struct { const char* message; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestAll(Bytes(c.message)).md5, c.digest) << '"' << c.message << '"';
}

TEST(MD5, FinalWipesTheContext) {
    MD5Context context;
    MD5Init(context);
    // Six bytes do not fill a 64-byte block, so MD5 cannot process them yet and the context has to
    // carry them until MD5Final pads them. That makes the check below cover leftover message bytes
    // as well as the chaining state.
    MD5Update(context, reinterpret_cast<const uint8_t*>("secret"), 6);
    uint8_t digest[16];
    MD5Final(digest, context);
    const MD5Context zero = {};
    // Compares the whole object, not single fields, so a field added to the context later is
    // covered without a change here.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}

TEST(SHA2, ReproducesTheFips180Examples) {
    // The expected values stand in the field order of Digests: MD5, SHA-224, SHA-256, SHA-384,
    // SHA-512. The MD5 column is there because DigestAll computes it for the same message anyway.
    const struct { const char* message; Digests expected; } cases[] = {
        {"",
         {"d41d8cd98f00b204e9800998ecf8427e",
          "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"}},
        {"abc",
         {"900150983cd24fb0d6963f7d28e17f72",
          "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"}},
        // 56 bytes: the SHA-256 padding spills into a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {"8215ef0796a20bcaaae116d3876c664a",
          "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
          "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
          "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"}},
        // 112 bytes: the SHA-512 padding spills into a second block.
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         {"03dd8807a93175fb062dfb55dc7d359c",
          "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
          "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
          "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"}},
    };
    // EXPECT, not ASSERT, lets the other digests and messages run on after a mismatch, which shows
    // whether one algorithm or a whole family is affected.
    for (const auto& c : cases) {
        const Digests d = DigestAll(Bytes(c.message));
        EXPECT_EQ(d.md5, c.expected.md5) << c.message;
        EXPECT_EQ(d.sha224, c.expected.sha224) << c.message;
        EXPECT_EQ(d.sha256, c.expected.sha256) << c.message;
        EXPECT_EQ(d.sha384, c.expected.sha384) << c.message;
        EXPECT_EQ(d.sha512, c.expected.sha512) << c.message;
    }
}

// Padding adds one marker byte and a length field, of 8 bytes for MD5, SHA-224 and SHA-256 and of
// 16 for SHA-384 and SHA-512. So 55 + 1 + 8 = 64 just fits one block while 56 needs a second, and
// 111 + 1 + 16 = 128 just fits while 112 does not. The lengths 63 to 65 and 127 to 129 cover a
// block that is one byte short, exactly full, and one byte over.
TEST(SHA2, PaddingBoundaries) {
    // Around the 64-byte and 128-byte block ends, where the padding fits or needs a block more.
    const struct { size_t length; Digests expected; } cases[] = {
        {55, {"52c0e574e1198de5fe3f8f11440dcb1b", "703a7d6e61c83903b5db54ddf6dda2268211b47c90bbdac2ed306d8a",
              "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b",
              "fc2728f452750d08b5dbad1aea53202e7fc19c06894d13e36c433b0444a899277c49f16e0577c03db0f0605578836ef6",
              "14fd424b1fcadee624da946ab03f7e1def7c0d6e00f689594319881a26ff30b875ba4c622ac13100c8cc784c9c2eb23159aecbb4a02e3999062f551193e2b256"}},
        {56, {"46c9907fc908ee68b1e7b8e71286a518", "850fef35478d7a94a417713dbded4a39c18be2b40e6f20f47066d306",
              "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27",
              "6c969a865f38d2eaac60b7963a84c97ba27bcb76e589cbe1e2e89ead6aee4ad0337a4268f054be49c604ddd99692036d",
              "480fa85be41ef55a41208ca28ffc8743c91cf7d24758defe6f95bfb16de614fc86b701034896b047dd571de4318853d80e0809df162f1752cb26da6ddb94a0dd"}},
        {63, {"a62f6d59e837867693f042f5b8f5a236", "246a939bfdd1eedb1ad51b53a250d197b5752aab09580b7f1df50df7",
              "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055",
              "be67a9a1162c1d97f183980dc811f4f4f835b8b850eb32ecbf87397b26369bc6646a8f2234940dcff142b627c8e21ebb",
              "ecd42a703a4e93e163d60d55e3785b1a763838b0351bc2e6f7c94b4bfb24f9aa15da5d744ebcebe11f0fc4315d45ba3a047b6e60e07448357f2795bf34b73502"}},
        {64, {"7160b8fb5e9e4023d549c3971fbaeead", "e480c1c21ffd3f109fc0cde0daf967c748932b64f8e259d98db17420",
              "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241",
              "99d26430f561864c2f7d90b68650b960c86c85d6bf7f54ceeee404bdd59663a7f05588b5c750b862a2a24f6a9ad4c050",
              "8f3cc30b3fb5bf963688a46488249248ac2c67f0f85a145233c6c1e3c16dcd1df634c07d1d31da02576f65b9cf64e1c3fdb318b689b8a14e2e9552bcf30fb133"}},
        {65, {"70bd662e7aefbda85a0f7244167b7897", "574507bf89b5d3a0b5dcf4a684a645f27f058f3b11fde279d5b0e462",
              "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e",
              "cada16d798ec25243470f7827eb89a2402d52680b092dffc0f59f5a919e5058aebf7ad79dba85c61b179d23534d7c855",
              "22050d1b2c5bd016c4b04c3e84f513ffbbbc057f83dc9ab196fee6684e5ee19d98b84c6538b3c5e1fc67dbc484e9d0a198254e41d0fa0cf5106991e106632419"}},
        {111, {"13f00cb15f0c3fe588d1c17cde14b38f", "5d5ba2469a7db3e3d5b622bdefbb8fef5582222b0f3dd41db4b62075",
               "67d9492e628fd376e0b2efec8ca2b99b123e202cf620deb270728df979b2f73e",
               "341388a9dc2275074e90cf394323761919761c805fd9e370977c9966a0e8c81a52135f02577670b0071638a4a26dbc31",
               "68cffa6d0d76f309c9ce0d35280939f8e25990c43b7b086ccdf709be35b07d4ddba599541ff2b1c19d34ea49aeafb9659adb7ac3c0b078bb30a22d57fc6687ef"}},
        {112, {"5fe6a9f76b541ec645559589da9a088a", "df564afcb13bf4a0b08d0d3132418ad63f523107e6003f3506167a5b",
               "96b928cff8528dbb99602c709a65b846cb6467acb8b722f0d758e4dc27bfc508",
               "619cc5d06138526d70659eccf602d197e63e1050e22039a7feb40a30a5b2b08fb03729e291df12f8c576e6f1cd8af22a",
               "d0865c524d1dddf7c23b799c413f5adcd7caefd3f66a9b49750ec81066012c25a8bcf94ddea6dc525691673097ca40e0101e897fc97218cfdb0704084e2bef4b"}},
        {127, {"acce2474d6cc8302120d09c818d17ef7", "f2d23206c9419be75e54c12e79b49903565a9240f09d0bf15c548ed4",
               "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07",
               "f8234ab81f5f9641c656680825a9bbb3c2616bcc80b65d5e479a4d96742e1b8742330c9e8256ef5f03caa932487044ca",
               "e0b6a20f1c0c88970a9340152cd5a1c1ecf3d3b8de55102741879438079473540133b812706e5dbec322c8c9523b6fc8c6d16ee626e87ad5fe3d2916afedc369"}},
        {128, {"10b2da1a82f16d99a81a7203fe9f02cb", "6df983e89c8c13cecdfb5f16fc67792ae3c4d062df69124d889a396f",
               "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6",
               "e8480e9c4dd90f88104a79cbaccec48edbd798a142b4f241d726dc252f1502350e824c7d18dadd59d7d716919fb8f9bf",
               "99b16f17aa0b969a5b8f08f367719d516e330ccd2660b6f0688ec031dbc783de50a1cd185a2568dba75070a2403d17d4741d163578515dfd2ff756ddfe4d47b1"}},
        {129, {"03fefbbcebe2959cf2270241aafe0250", "cdb66bc3b48b8c446ba9e6220d9f9c25e2ed612094901834cde92dc6",
               "307f8fc2c1622b92762e818d39a185d4d667ad49a4b07ceae1f4afa008a93ec4",
               "430173387764874661acba1e914e50f6d0fbac534809e859b1da4396fad3d5f24c25c6a2d02486d8fbda3994713d981a",
               "a1556e29185778aa5991e34b8884c840d589f0fbb4b8ed590e51e9ac4eb03a008125000db2671f8fe7f485b59a77b518670078ecb41a54b4cd02a7f1d2ca4c6d"}},
    };
    for (const auto& c : cases) {
        // The table holds digests of exactly these pattern bytes, so a change to the formula in
        // PatternMessage invalidates every row.
        const Digests d = DigestAll(PatternMessage(c.length));
        EXPECT_EQ(d.md5, c.expected.md5) << c.length;
        EXPECT_EQ(d.sha224, c.expected.sha224) << c.length;
        EXPECT_EQ(d.sha256, c.expected.sha256) << c.length;
        EXPECT_EQ(d.sha384, c.expected.sha384) << c.length;
        EXPECT_EQ(d.sha512, c.expected.sha512) << c.length;
    }
}

TEST(SHA2, MillionAs) {
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so for MD5 and SHA-256 the padding fills a
    // block of its own. With 128-byte blocks, 7,812 are full and 64 bytes remain. The bit count,
    // 8,000,000 or 0x7A1200, takes up three bytes of the length field, more than the short
    // messages reach.
    const std::vector<uint8_t> message(1000000, 'a');
    const Digests d = DigestAll(message);
    EXPECT_EQ(d.md5, "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(d.sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(d.sha512, "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                        "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// Checks that the way a message is cut up has no effect on its digest. The loop runs through
// lengths 0 to 3 * 128 + 1 = 385, so it passes all the padding cases of both block sizes,
// including messages that end one byte after a block.
TEST(Digests, PiecewiseFeedingMatchesOneCall) {
    // Every length up to three SHA-512 blocks, fed whole, byte by byte and in odd pieces.
    for (size_t length = 0; length <= 3 * kSHA512BlockSize + 1; ++length) {
        const std::vector<uint8_t> message = PatternMessage(length);
        const Digests whole = DigestAll(message);
        // Step 1 fills a block byte by byte. Step 13 divides neither 64 nor 128, so pieces
        // straddle block ends. Step 64 is a full block for MD5 and SHA-256 but half a block for
        // SHA-512. Step 100 is more than one small block, leaving 36 bytes over, yet less than a
        // large one.
        for (size_t step : {size_t(1), size_t(13), size_t(64), size_t(100)}) {
            const Digests pieces = DigestInPieces(message, step);
            // ASSERT ends the test at the first mismatch. With 386 lengths and four steps, a
            // broken update would otherwise print thousands of failures; the message gives the
            // length and the step to reproduce it.
            ASSERT_EQ(pieces.md5, whole.md5) << length << '/' << step;
            ASSERT_EQ(pieces.sha224, whole.sha224) << length << '/' << step;
            ASSERT_EQ(pieces.sha256, whole.sha256) << length << '/' << step;
            ASSERT_EQ(pieces.sha384, whole.sha384) << length << '/' << step;
            ASSERT_EQ(pieces.sha512, whole.sha512) << length << '/' << step;
        }
    }
}

namespace {

// Filled by position in the case table, like Digests, so the field order has to match the order of
// the expected strings.
struct Macs {
    std::string sha224, sha256, sha384, sha512;
};

// Computes the four MACs of one message under one key through the one-call functions. Key and
// message may both be empty; their lengths are passed on as 32-bit values.
Macs MacAll(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message) {
    const uint32_t k = uint32_t(key.size());
    const uint32_t n = uint32_t(message.size());
    uint8_t out[64];
    Macs m;
    // The last argument is the number of MAC bytes wanted. Here it is the full digest size, and
    // Hex must read the same number: a larger one would print bytes that this call did not write.
    HMACSHA224(key.data(), k, message.data(), n, out, 28);
    m.sha224 = Hex(out, 28);
    HMACSHA256(key.data(), k, message.data(), n, out, 32);
    m.sha256 = Hex(out, 32);
    HMACSHA384(key.data(), k, message.data(), n, out, 48);
    m.sha384 = Hex(out, 48);
    HMACSHA512(key.data(), k, message.data(), n, out, 64);
    m.sha512 = Hex(out, 64);
    return m;
}

}  // namespace

TEST(HMAC, ReproducesTheRfc4231Cases) {
    // The key of case 4 is the run of bytes 0x01 to 0x19, that is 1 to 25, which a loop states
    // more plainly than a literal.
    std::vector<uint8_t> key4;
    for (uint8_t i = 1; i <= 25; ++i)
        key4.push_back(i);
    // The names are the case numbers of the RFC. Case 5, the truncated MAC, is missing from this
    // list because TruncatedMacIsThePrefix covers it. The keys of 20, 4 and 25 bytes are shorter
    // than a block and get padded; the 131-byte keys exceed both 64 and 128, so all four variants
    // have to hash them first.
    const struct { const char* name; std::vector<uint8_t> key, message; Macs expected; } cases[] = {
        {"1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
         {"896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
          "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
          "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
          "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"}},
        {"2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         {"a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
          "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
          "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"}},
        {"3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         {"7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
          "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
          "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
          "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"}},
        {"4", key4, std::vector<uint8_t>(50, 0xcd),
         {"6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
          "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
          "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
          "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"}},
        {"6", std::vector<uint8_t>(131, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         {"95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
          "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
          "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"}},
        {"7", std::vector<uint8_t>(131, 0xaa),
         Bytes("This is a test using a larger than block-size key and a larger than block-size data. "
               "The key needs to be hashed before being used by the HMAC algorithm."),
         {"3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
          "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
          "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
          "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"}},
    };
    // The struct comparison is split by variant, so a failure names the RFC case and shows which
    // hash it concerns.
    for (const auto& c : cases) {
        const Macs m = MacAll(c.key, c.message);
        EXPECT_EQ(m.sha224, c.expected.sha224) << "case " << c.name;
        EXPECT_EQ(m.sha256, c.expected.sha256) << "case " << c.name;
        EXPECT_EQ(m.sha384, c.expected.sha384) << "case " << c.name;
        EXPECT_EQ(m.sha512, c.expected.sha512) << "case " << c.name;
    }
}

TEST(HMAC, TruncatedMacIsThePrefix) {
    // RFC 4231 case 5: 128-bit truncation.
    const std::vector<uint8_t> key(20, 0x0c);
    const std::vector<uint8_t> message = Bytes("Test With Truncation");
    // The first expected text is the first 32 characters of the second, which is what makes the
    // 16-byte MAC a prefix of the full one.
    const struct { uint32_t length; const char* expected; } cases[] = {
        {16, "a3b6167473100ee06e0c796c2955552b"},
        {32, "a3b6167473100ee06e0c796c2955552bfa6f7c0a6a8aef8b93f860aab0cd20c5"},
    };
    for (const auto& c : cases) {
        // 8 bytes larger than the 32-byte digest, so that a byte beyond the result can be
        // inspected even for the full length.
        uint8_t mac[40];
        // The fill serves as a marker. After a request for 16 bytes mac[16] must still hold 0xEE,
        // and after one for 32 bytes mac[32] must.
        std::memset(mac, 0xEE, sizeof(mac));
        HMACSHA256(key.data(), 20, message.data(), uint32_t(message.size()), mac, c.length);
        EXPECT_EQ(Hex(mac, c.length), c.expected);
        EXPECT_EQ(mac[c.length], 0xEE);  // nothing written beyond the requested length
    }
    { // A length above the digest size copies the digest only.
        uint8_t mac[40];
        std::memset(mac, 0xEE, sizeof(mac));
        HMACSHA256(key.data(), 20, message.data(), uint32_t(message.size()), mac, 40);
        // Index 32 is the first byte after the digest. A copy of all 40 requested bytes would read
        // past the digest and write over the marker here.
        EXPECT_EQ(mac[32], 0xEE);
    }
}

TEST(HMAC, KeysAroundTheBlockSize) {
    // A key of exactly the block size is used as it is; one byte longer is hashed first.
    const std::vector<uint8_t> message = Bytes("block size key");
    // The block size is 64 bytes for SHA-256 and 128 for SHA-512, so one key can take different
    // routes: 65 and 128 bytes are hashed first for SHA-256 but not for SHA-512, while 129 bytes
    // are hashed for both. With length 0 the padded key block is all zeros.
    const struct { size_t keyLength; const char* sha256; const char* sha512; } cases[] = {
        {0, "9b4650d47df3b49d548dbfcd49ad4c78a4e7fac0042366edf12a26f1a2a9ccb9",
         "8de540b308f6b422c532d0ee3702a453893eb833d52b68cb6e62aec6561ca2aa2ded62b4efd1246bdb637c281322dd190c606ae49d686db436263fcf95123610"},
        {64, "2933760dc1780e8c32814af3e0a7c928c56b6c8eadfaa8776e1f33169d372456",
         "0ee4b419af2b2a5add4df59b94e920ec5e6ac3595a5e1bec64cd2b07853c9fab205f9eebb9b11ad2492a82b84320ef67b6b1a06419a5dbd4a93444bf5d6f2f7b"},
        {65, "7d9cde453af081f6ee234ced08945b1367e413770af4b6431a39490eed25184a",
         "ed443d97784f237e1db27b1cb5c688f27c82a79ac8ca36d6995e764fa9a1569a55bf412e2cc52d685ff6e5b8198381a3e388846e2e3f716af1ee341dc17d72a1"},
        {128, "c8cce95a19025588243a27166fe6e94ff6376f3f1f2fc23c95776d0d80640f17",
         "cc8b1b9cf7175bbb6743bddebbbfc514440b2a902ae9d6bce131a941bfd0447fb7bd7617c48c325cdd5a2c103ce4f3588b7d691f578fa8fa63b9e396064b9b73"},
        {129, "a346549f6801c25a8ba57b25e6f84403e62aad661974b691828ebe20cdc12882",
         "6a8052285f088e823994f026b063eda4879c9440cdb942ab8cd754832998e1c1b45e49cb0fcebf34db11f2b851582f7843923fb445bf74df0a85b462256cce13"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> key(c.keyLength);
        // Key bytes count up in steps of 13 from 1, modulo 256: i = 20 gives 261, stored as 5. A
        // shorter key is the start of a longer one, so code that cut a 65-byte key to 64 bytes
        // would return the SHA-256 value of the 64-byte row and fail.
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = uint8_t(i * 13 + 1);
        const Macs m = MacAll(key, message);
        EXPECT_EQ(m.sha256, c.sha256) << c.keyLength;
        EXPECT_EQ(m.sha512, c.sha512) << c.keyLength;
    }
}

TEST(HMAC, ReinitAuthenticatesAgainWithTheSameKey) {
    const std::vector<uint8_t> key = Bytes("Jefe");
    const std::vector<uint8_t> message = Bytes("what do ya want for nothing?");
    // The SHA-256 value of RFC 4231 case 2, whose key and message are used here.
    const char* expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    HMACSHA256Context context;
    // The key is handed over just this once. The second round passes without it only if the
    // context keeps what it needs to start over.
    HMACSHA256Init(context, key.data(), uint32_t(key.size()));
    // Round 0 checks the state left by Init, round 1 the state left by Reinit.
    for (int round = 0; round < 2; ++round) {
        // Fed in two pieces; the second round after Reinit must give the same MAC.
        HMACSHA256Update(context, message.data(), 10);
        // The message has 28 bytes, so the pieces are 10 and 18 bytes long and both fit in one
        // block.
        HMACSHA256Update(context, message.data() + 10, uint32_t(message.size() - 10));
        uint8_t mac[32];
        HMACSHA256Final(context, mac, 32);
        EXPECT_EQ(Hex(mac, 32), expected) << "round " << round;
        // Has to come after Final and before the next Update; otherwise the second message would
        // continue from a finished hash instead of from the keyed start.
        HMACSHA256Reinit(context);
    }
    { // The other variants reinit the same way.
        HMACSHA512Context context512;
        HMACSHA512Init(context512, key.data(), uint32_t(key.size()));
        // Two buffers, because the first MAC has to survive until the second one is ready to be
        // compared with it.
        uint8_t first[64], second[64];
        HMACSHA512Update(context512, message.data(), uint32_t(message.size()));
        HMACSHA512Final(context512, first, 64);
        HMACSHA512Reinit(context512);
        HMACSHA512Update(context512, message.data(), uint32_t(message.size()));
        HMACSHA512Final(context512, second, 64);
        EXPECT_EQ(Hex(first, 64), Hex(second, 64));
        // Equal rounds alone would also pass if both were wrong in the same way. Comparing with
        // the one-call function ties them to a result that RFC case 2 checks against a known
        // value.
        EXPECT_EQ(Hex(first, 64), MacAll(key, message).sha512);
    }
}
