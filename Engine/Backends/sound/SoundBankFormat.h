#pragma once
// The event bank format of this engine, written by the game-data tool from "<name>.bank.txt"
// descriptions and read by the sound back end. Everything is little-endian and fixed-width;
// strings are UTF-8 and live in one string table that the records point into by byte offset
// (kNoString for none). A reader refuses anything that does not add up: a wrong magic or
// version, a count or offset that runs past the data, a string without its terminating zero.
//
// Head (32 bytes)
//   offset size  field
//   0      4     magic "PHBK"
//   4      2     version (kVersion, 1)
//   6      2     reserved, 0
//   8      4     string table size in bytes
//   12     4     event count
//   16     4     snapshot count
//   20     4     bus count
//   24     4     sound count
//   28     4     size of the whole file in bytes
// String table: the given number of bytes, zero-terminated strings back to back.
// Event (56 bytes, then its lists)
//   0      16    GUID (Data1 u32, Data2 u16, Data3 u16, Data4 8 bytes, as in its text form)
//   16     4     path ("event:/...")
//   20     4     bus path ("bus:/..."; none: the master bus)
//   24     4     sound index into the sound table (kNoSound: none)
//   28     1     flags: 1 looping, 2 3D
//   29     1     stop behaviour: 0 fade out, 1 immediate
//   30     2     reserved, 0
//   32     4     minimum distance (float)
//   36     4     maximum distance (float)
//   40     4     length in milliseconds (0: the sound's length)
//   44     4     sustain point in milliseconds (0: none)
//   48     2     user property count
//   50     2     parameter count
//   52     2     marker count
//   54     2     automation count (0 in banks written before automations existed)
//   then user properties  {name u32, value float}                                    8 bytes each
//   then parameters       {name u32, minimum, maximum, default float, flags u8
//                          (1 game-controlled), 3 reserved}                          20 bytes each
//   then markers          {name u32, position ms u32}                                8 bytes each
//   then automations      {parameter index u16, target u8 (1 volume, 2 pitch), 1 reserved,
//                          value at the parameter's minimum, at its maximum float}  12 bytes each
//                          (the value in between is linear in the parameter's value; the
//                          automations of one target multiply)
// Snapshot (24 bytes, then its bus levels)
//   0      16    GUID
//   16     4     path ("snapshot:/...")
//   20     4     bus level count; then {bus path u32, volume at intensity 1 float}   8 bytes each
// Bus (24 bytes)
//   0      16    GUID
//   16     4     path ("bus:/...")
//   20     4     parent path (none: the master bus is its parent)
// Sound (12 bytes, then its data)
//   0      4     encoding: 1 WAV, 2 FLAC, 3 Ogg Vorbis, 4 Opus (libsndfile decodes all four)
//   4      4     name
//   8      4     data size; then that many bytes of the encoded file
// Sounds are addressed by their index in the table (the sub-sounds of dialog banks).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SoundBankGuid {
    uint8_t mBytes[16] = {};
};

struct SoundBankParameter {
    std::string mName;
    float mMinimum = 0.0f;
    float mMaximum = 1.0f;
    float mDefault = 0.0f;
    bool mbGameControlled = true;
};

struct SoundBankMarker {
    std::string mName;
    uint32_t mPositionMs = 0;
};

struct SoundBankAutomation {
    enum Target : uint8_t { eVolume = 1, ePitch = 2 };
    uint16_t mParameter = 0;  // index into the event's parameters
    uint8_t mTarget = eVolume;
    float mAtMinimum = 1.0f;
    float mAtMaximum = 1.0f;
};

struct SoundBankEvent {
    SoundBankGuid mGuid;
    std::string mPath;
    std::string mBus;  // empty: the master bus
    uint32_t mSound = 0xFFFFFFFFu;
    bool mbLooping = false;
    bool mb3D = false;
    uint8_t mStopBehaviour = 0;  // 0 fade out, 1 immediate
    float mMinDistance = 1.0f;
    float mMaxDistance = 20.0f;
    uint32_t mLengthMs = 0;
    uint32_t mSustainMs = 0;
    std::vector<std::pair<std::string, float>> mUserProperties;
    std::vector<SoundBankParameter> mParameters;
    std::vector<SoundBankMarker> mMarkers;
    std::vector<SoundBankAutomation> mAutomations;
};

struct SoundBankSnapshot {
    SoundBankGuid mGuid;
    std::string mPath;
    std::vector<std::pair<std::string, float>> mBusLevels;  // bus path, volume at intensity 1
};

struct SoundBankBus {
    SoundBankGuid mGuid;
    std::string mPath;
    std::string mParent;
};

struct SoundBankSound {
    uint32_t mEncoding = 1;
    std::string mName;
    std::vector<uint8_t> mData;
};

struct SoundBankData {
    std::vector<SoundBankEvent> mEvents;
    std::vector<SoundBankSnapshot> mSnapshots;
    std::vector<SoundBankBus> mBuses;
    std::vector<SoundBankSound> mSounds;
};

class SoundBankFormat {
public:
    static constexpr char kMagic[4] = {'P', 'H', 'B', 'K'};
    static constexpr uint16_t kVersion = 1;
    static constexpr uint32_t kHeadSize = 32;
    static constexpr uint32_t kEventSize = 56;
    static constexpr uint32_t kSnapshotSize = 24;
    static constexpr uint32_t kBusSize = 24;
    static constexpr uint32_t kSoundHeadSize = 12;
    static constexpr uint32_t kNoString = 0xFFFFFFFFu;
    static constexpr uint32_t kNoSound = 0xFFFFFFFFu;
    enum Encoding : uint32_t { eWav = 1, eFlac = 2, eOggVorbis = 3, eOpus = 4 };

    // True when `head` (at least 4 bytes) starts with this format's magic.
    static bool HasMagic(const uint8_t* head, uint64_t size);
    // Reads a whole bank; false, with `pOutError` saying what is wrong, for data that is not
    // one whole bank of this version.
    static bool Read(const uint8_t* data, uint64_t size, SoundBankData* pOut, std::string* pOutError);
    // Writes `bank`; false when it cannot be written (a sound index outside the table, more
    // than 65535 entries in one list, or more than 4 GiB).
    static bool Write(const SoundBankData& bank, std::vector<uint8_t>* pOut, std::string* pOutError);
};
