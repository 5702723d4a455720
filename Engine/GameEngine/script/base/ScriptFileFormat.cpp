/*
 * Converts scripts between Lua's own form and the enciphered file form. Decipher and Encipher both
 * take their range from GetEncipheredSize, so they agree on which bytes are cipher text and which
 * tail stays plain. The signature is never enciphered, which lets a file be recognised before the
 * cipher touches it.
 */
#include "script/base/ScriptFileFormat.h"

#include <cstring>

#include "resource/streams/support/BlowfishCipher.h"

namespace {

bool HasSignature(const uint8_t* data, size_t size, const uint8_t (&signature)[4]) {
    return size >= ScriptFileFormat::kSignatureSize && std::memcmp(data, signature, ScriptFileFormat::kSignatureSize) == 0;
}

}  // namespace

uint64_t ScriptFileFormat::GetEncipheredSize(uint64_t fileSize) {
    // The first test keeps the unsigned subtraction from wrapping. A 23-byte file has a 19-byte
    // body: 16 bytes are enciphered and 3 stay plain.
    return fileSize < kSignatureSize ? 0 : (fileSize - kSignatureSize) / 8 * 8;
}

bool ScriptFileFormat::Decipher(uint8_t* data, size_t size, const BlowfishCipher& cipher, const uint8_t** pOutChunk,
                                size_t* pOutChunkSize) {
    const bool source = HasSignature(data, size, kSourceSignature);
    const bool chunk = HasSignature(data, size, kChunkSignature);
    if (!source && !chunk)
        return false;
    cipher.Decrypt(data + kSignatureSize, GetEncipheredSize(size));
    // Either way the answer points into `data`, so it lasts only as long as the caller's buffer.
    if (chunk) {
        std::memcpy(data, kLuaChunkSignature, kSignatureSize);
        *pOutChunk = data;
        *pOutChunkSize = size;
    } else {
        *pOutChunk = data + kSignatureSize;
        *pOutChunkSize = size - kSignatureSize;
    }
    return true;
}

std::vector<uint8_t> ScriptFileFormat::Encipher(const uint8_t* script, size_t size, const BlowfishCipher& cipher) {
    std::vector<uint8_t> file;
    if (HasSignature(script, size, kLuaChunkSignature)) {
        file.assign(script, script + size);
        std::memcpy(file.data(), kChunkSignature, kSignatureSize);
    } else {
        file.resize(kSignatureSize + size);
        std::memcpy(file.data(), kSourceSignature, kSignatureSize);
        if (size != 0)
            std::memcpy(file.data() + kSignatureSize, script, size);
    }
    cipher.Encrypt(file.data() + kSignatureSize, GetEncipheredSize(file.size()));
    return file;
}
