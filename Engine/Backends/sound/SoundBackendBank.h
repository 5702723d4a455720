#pragma once
// Event banks of the back end. Banks are read through the file bridge; data that is not an
// event bank of this engine (above all the banks of other platforms' sound engines, which
// only their own library reads) is refused with one console line, never a crash.
#include <cstdint>
#include <string>

#include "sound/SoundBackendTypes.h"

class SoundBackendSystem;

class SoundBackendBank {
public:
    // Reads the head of the bank named `name` and answers eSoundBackend_Ok for a bank this
    // engine reads; eSoundBackend_FileNotFound, eSoundBackend_Unsupported (another engine's
    // bank) or eSoundBackend_Format (anything else) otherwise, each with its line.
    static SoundBackendResult Load(SoundBackendSystem& system, const char* name, SoundBackendBank** pOutBank);
    // Answers what the head of a bank (at least its first 12 bytes, fewer when the data is
    // shorter) says about it, without a line.
    static SoundBackendResult Classify(const uint8_t* head, uint64_t size);

    const std::string& GetName() const { return mName; }

private:
    std::string mName;
};
