#pragma once
// The script file format: a 4-byte signature, then the body, whose first whole multiple of 8
// bytes is enciphered with the data cipher and whose remaining (n - 4) mod 8 bytes are plain.
//
//   1B 4C 45 6F  ("\x1BLEo")  enciphered source text; the chunk is the text after the signature
//   1B 4C 45 6E  ("\x1BLEn")  enciphered compiled chunk; after deciphering the signature is
//                             rewritten to 1B 4C 75 61 and the whole buffer is the chunk
//
// Any other file (plain text, plain compiled chunks, anything shorter than the signature) is
// refused. Scripts are enciphered at build time by the host tool (Engine/Tools).
#include <cstddef>
#include <cstdint>
#include <vector>

class BlowfishCipher;

namespace ScriptFileFormat {

inline constexpr uint8_t kSourceSignature[4] = {0x1B, 0x4C, 0x45, 0x6F};
inline constexpr uint8_t kChunkSignature[4] = {0x1B, 0x4C, 0x45, 0x6E};
inline constexpr uint8_t kLuaChunkSignature[4] = {0x1B, 0x4C, 0x75, 0x61};
inline constexpr size_t kSignatureSize = 4;

// The bytes of the body that are enciphered: (size - 4) rounded down to a multiple of 8.
uint64_t GetEncipheredSize(uint64_t fileSize);

// Deciphers the file in `data` in place and answers the Lua chunk inside it (its start and
// size); false, with nothing changed, when the file carries neither signature.
bool Decipher(uint8_t* data, size_t size, const BlowfishCipher& cipher, const uint8_t** pOutChunk,
              size_t* pOutChunkSize);

// The file for a script: a compiled Lua chunk (starting 1B 4C 75 61) becomes an enciphered
// compiled chunk, anything else enciphered source text.
std::vector<uint8_t> Encipher(const uint8_t* script, size_t size, const BlowfishCipher& cipher);

}  // namespace ScriptFileFormat
