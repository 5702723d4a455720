#pragma once
// Writes data the way legacy enciphered files stored it, for the tests of the stream that
// reads them: from `base` on, full blocks whose number is a multiple of the variant's cipher
// period are enciphered, the others inverted unless their number is a multiple of the
// scramble period; a final short block stays as it is.
#include <cstdint>
#include <vector>

#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/legacy/DataStreamLegacyEncrypted.h"

inline std::vector<uint8_t> LegacyEncipher(std::vector<uint8_t> bytes, const BlowfishCipher& cipher, int32_t variant,
                                           size_t base) {
    const DataStreamLegacyEncrypted::Variant& settings = DataStreamLegacyEncrypted::GetVariant(variant);
    for (size_t start = base, block = 0; start + settings.mBlockSize <= bytes.size();
         start += settings.mBlockSize, ++block) {
        uint8_t* data = bytes.data() + start;
        if (block % settings.mCipherPeriod == 0) {
            cipher.Encrypt(data, settings.mBlockSize);
        } else if (block % settings.mScramblePeriod != 0) {
            for (uint32_t i = 0; i < settings.mBlockSize; ++i)
                data[i] = static_cast<uint8_t>(~data[i]);
        }
    }
    return bytes;
}
