#pragma once
// CompressedKeys<T>: the compact keyed track of an animation. The keys are three parallel
// arrays instead of an array of key records: the values, the times (float seconds, ascending)
// and the tangent modes packed as 2-bit codes, four keys to a byte (key i in byte i / 4 at bit
// 2 * (i % 4), lowest first; the mode is the code plus one: stepped, knot, smooth, flat).
//
// Key block (little-endian, no header), read by SerializeIn; inside an animation a track is
// stored so only in a type entry whose word is kKeyBlockTypeWord (what the engine's writer
// stores), else it is its name and flags alone:
//
//   uint16 n
//   n times: the key's value in its type's stored form (bool: one byte, 0 or 1), float time
//   (n + 3) / 4 bytes of tangent codes (the unused high bits of the last byte are ignored)
//
// Where the arrays live. Times and tangent codes are carved from the animation's key-data
// buffer, and so are the values of the plain types (int, float, bool, Color, Polar,
// Quaternion, Vector3): each piece rounded up to whole 4-byte words, so a track of a plain
// type allocates nothing. The values of the other types are an engine-heap block of the
// track. When the buffer has no room left (or there is none, as for a written animation read
// back), the track takes the piece from the engine heap instead and owns it; mStorageFlags
// says which arrays are the track's own. Arrays in the buffer go with the animation, which
// outlives its tracks.
//
// A copy (the copy constructor, Clone, the copy entry of the type description) gets arrays of
// its own, or no keys when memory runs out; no two tracks ever share an array that either
// frees. A block whose key count the stream cannot hold, or that is cut short, fails the read
// with a console message and leaves no keys. Main thread (or the loading thread) only.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "animation/compressed/CompressedKeyTrackEvaluation.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "containers/ValueInterpolation.h"
#include "core/math/colour/Color.h"
#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "core/text/MetaTypeName.h"
#include "core/math/vectors/Polar.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// Whether the values of T come from the animation's key-data buffer.
template <class T>
inline constexpr bool kCompressedKeysShareValues =
    std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, Color> ||
    std::is_same_v<T, Polar> || std::is_same_v<T, Quaternion> || std::is_same_v<T, Vector3>;

// The type through whose description one stored value is read and written: T itself, except
// bool, stored as one unsigned byte.
template <class T>
struct CompressedKeysStoredType {
    using Type = T;
};
template <>
struct CompressedKeysStoredType<bool> {
    using Type = uint8_t;
};

// The untyped half of every track: the key times, tangent codes and the ownership of the arrays.
namespace compressed_track {

enum StorageFlags : uint16_t {
    eOwnsValues = 0x1,
    eOwnsTimes = 0x2,
    eOwnsTangentModes = 0x4,
};

constexpr uint64_t kValueAlignment = 32;

// Bytes of tangent codes for `count` keys, and the same rounded up to whole 4-byte words.
constexpr int32_t TangentBytes(int32_t count) { return (count + 3) / 4; }
constexpr int32_t TangentWordBytes(int32_t count) { return (TangentBytes(count) + 3) & ~3; }

// `bytes` from the key-data buffer, or else (flagging `ownBit` in `storage`) from the engine
// heap. Null when neither can give them.
uint8_t* TakeBytes(AnimationValueSerializeContext& context, int32_t bytes, uint16_t ownBit, uint16_t& storage);
// Whether a block of `count` keys can still be in the stream: each key takes at least one
// byte of value and four of time. Prints a console message when not.
bool KeyCountFits(MetaStream& stream, uint32_t count);

}  // namespace compressed_track

template <class T>
class CompressedKeys : public AnimationValueInterfaceBase {
public:
    using ValueType = T;
    using StoredType = typename CompressedKeysStoredType<T>::Type;

    // An empty track: no arrays, no keys.
    CompressedKeys() = default;
    // A deep copy: the name, the flags and arrays of its own (no keys when memory runs out).
    CompressedKeys(const CompressedKeys& other) : AnimationValueInterfaceBase(other) { CopyKeysFrom(other); }
    CompressedKeys& operator=(const CompressedKeys&) = delete;
    ~CompressedKeys() override { ReleaseKeys(); }

    // ---- AnimationValueInterfaceBase --------------------------------------------------------
    AnimationValueInterfaceBase* Clone() const override { return new CompressedKeys(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<T>(); }
    // With kKeyBlockTypeWord, reading is the key block (SerializeIn), answering
    // eMetaOp_Succeed, or eMetaOp_Fail when the block is refused or cut short; writing is the
    // key block of the keys held. With any other word (the older layouts, and tracks stored by
    // other tools) the track is its name and flags alone, the default walk of its description,
    // and it keeps no keys.
    int Serialize(AnimationValueSerializeContext& context, uint16_t typeWord) override;
    // The engine's writer marks its runs of tracks as key blocks.
    uint16_t GetStoredTypeWord() const override { return kKeyBlockTypeWord; }
    // The track's value at `time` (CompressedKeyTrackEvaluation.h: the first key before the
    // first time, the last at or after the last, else linear, stepped or curve by the two keys'
    // tangent modes), weighted; no keys give T's zero with contribution 0.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    MetaClassDescription* GetDescription() const override { return GetTypeDescription<CompressedKeys>(); }

    // Reads one key block into the track (any keys it held go first). Answers the byte count
    // of the tangent-code read: (n + 3) / 4 for a whole block, 0 for none or a refused block.
    int SerializeIn(AnimationValueSerializeContext& context) {
        int tangentBytes = 0;
        ReadKeyBlock(context, tangentBytes);
        return tangentBytes;
    }

    // Fills the track from `count` keys (a tool writes its tracks so): times ascending, modes
    // eTangentStepped .. eTangentFlat. False, with no keys, for a count above 65535, a time
    // out of order, a mode a track cannot hold or no memory.
    bool SetKeys(int count, const T* values, const float* times, const int* modes);
    // Bytes a block of `count` keys takes from an animation's key data when read (its value,
    // time and tangent arrays, each a whole number of words); a tool sizes the block by it.
    static int32_t KeyDataBytes(int count);

    // The type word of an animation's type entry whose tracks are stored as key blocks.
    static constexpr uint16_t kKeyBlockTypeWord = 1;

    int GetNumKeys() const { return mNumKeys; }
    float GetKeyTime(int index) const { return mpTimes[index]; }
    const T& GetKeyValue(int index) const { return mpValues[index]; }
    // The tangent mode of key `index` (eTangentStepped .. eTangentFlat).
    int GetTangentMode(int index) const { return ((mpTangentModes[index / 4] >> (2 * (index % 4))) & 3) + 1; }

    T* mpValues = nullptr;
    float* mpTimes = nullptr;
    uint8_t* mpTangentModes = nullptr;
    uint16_t mNumKeys = 0;
    uint16_t mStorageFlags = 0;

private:
    bool ReadKeyBlock(AnimationValueSerializeContext& context, int& tangentBytes);
    bool WriteKeyBlock(MetaStream& stream);
    bool TakeArrays(AnimationValueSerializeContext& context, uint16_t count);
    void CopyKeysFrom(const CompressedKeys& other);
    // Destroys the values and frees the arrays the track owns; leaves no keys.
    void ReleaseKeys();
};

template <class T>
struct MetaTypeName<CompressedKeys<T>> {
    static constexpr auto kText = MetaNameTemplate("class CompressedKeys", MetaTypeName<T>::kText);
};

// The description of a track type: one record, "Baseclass_AnimationValueInterfaceBase"
// (0x10), no operations, so a default walk of a track stores its name and flags only; the
// lifecycle creates empty tracks and copies deeply.
template <class T>
struct MetaTypeDescriptor<CompressedKeys<T>> {
    using Type = CompressedKeys<T>;
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaResolvingLifecycle<Type, &ResolveAnimationValue>::kTable;
        MetaAddSingleValueBase<Type>(desc, sMembers[0]);  // the same one record as a single value
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&Describe); }
};

// ---- Implementation ----------------------------------------------------------------------------

template <class T>
void CompressedKeys<T>::ReleaseKeys() {
    if (mpValues != nullptr) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = 0; i < mNumKeys; ++i)
                mpValues[i].~T();
        if ((mStorageFlags & compressed_track::eOwnsValues) != 0)
            EngineHeap::Free(mpValues);
    }
    if (mpTimes != nullptr && (mStorageFlags & compressed_track::eOwnsTimes) != 0)
        EngineHeap::Free(mpTimes);
    if (mpTangentModes != nullptr && (mStorageFlags & compressed_track::eOwnsTangentModes) != 0)
        EngineHeap::Free(mpTangentModes);
    mpValues = nullptr;
    mpTimes = nullptr;
    mpTangentModes = nullptr;
    mNumKeys = 0;
    mStorageFlags = 0;
}

template <class T>
bool CompressedKeys<T>::TakeArrays(AnimationValueSerializeContext& context, uint16_t count) {
    using namespace compressed_track;
    const int32_t valueBytes = static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(T));
    uint8_t* values = nullptr;
    if constexpr (kCompressedKeysShareValues<T>) {
        values = TakeBytes(context, valueBytes, eOwnsValues, mStorageFlags);
    } else {
        values = static_cast<uint8_t*>(EngineHeap::Alloc(static_cast<uint64_t>(valueBytes), kValueAlignment));
        if (values != nullptr)
            mStorageFlags |= eOwnsValues;
    }
    mpValues = reinterpret_cast<T*>(values);
    mpTimes = reinterpret_cast<float*>(TakeBytes(context, 4 * static_cast<int32_t>(count), eOwnsTimes, mStorageFlags));
    mpTangentModes = TakeBytes(context, TangentWordBytes(count), eOwnsTangentModes, mStorageFlags);
    if (mpValues == nullptr || mpTimes == nullptr || mpTangentModes == nullptr)
        return false;
    std::memset(mpTangentModes, 0, static_cast<size_t>(TangentWordBytes(count)));
    for (int i = 0; i < count; ++i)
        new (mpValues + i) T();
    mNumKeys = count;
    return true;
}

template <class T>
int32_t CompressedKeys<T>::KeyDataBytes(int count) {
    using namespace compressed_track;
    const auto words = [](int64_t bytes) { return (bytes + 3) & ~int64_t{3}; };
    int64_t bytes = 4 * static_cast<int64_t>(count) + TangentWordBytes(count);
    if constexpr (kCompressedKeysShareValues<T>)
        bytes += words(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)));
    return static_cast<int32_t>(bytes);
}

template <class T>
bool CompressedKeys<T>::SetKeys(int count, const T* values, const float* times, const int* modes) {
    ReleaseKeys();
    if (count < 0 || count > 0xFFFF)
        return false;
    for (int i = 0; i < count; ++i)
        if (modes[i] < eTangentStepped || modes[i] > eTangentFlat || (i > 0 && !(times[i] >= times[i - 1])))
            return false;
    if (count == 0)
        return true;
    AnimationValueSerializeContext heapOnly;  // no buffer: the arrays are the track's own
    if (!TakeArrays(heapOnly, static_cast<uint16_t>(count))) {
        ReleaseKeys();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        mpValues[i] = values[i];
        mpTimes[i] = times[i];
        mpTangentModes[i / 4] = static_cast<uint8_t>(mpTangentModes[i / 4] | ((modes[i] - 1) << (2 * (i % 4))));
    }
    return true;
}

template <class T>
bool CompressedKeys<T>::ReadKeyBlock(AnimationValueSerializeContext& context, int& tangentBytes) {
    tangentBytes = 0;
    ReleaseKeys();
    MetaStream* stream = context.mpStream;
    KV_FAIL_COND_V_MSG(stream == nullptr, false, "Compressed keys: read without a stream\n");
    uint16_t count = 0;
    stream->SerializeUInt16(&count);
    KV_FAIL_COND_V_MSG(stream->HasReadError(), false, "Compressed keys: the key count is cut short\n");
    if (count == 0)
        return true;
    if (!compressed_track::KeyCountFits(*stream, count))
        return false;
    if (!TakeArrays(context, count)) {
        ReleaseKeys();  // no value was constructed (mNumKeys is still 0)
        ConsolePrintf("Compressed keys: no memory for %u keys\n", count);
        return false;
    }
    MetaClassDescription* stored = GetTypeDescription<StoredType>();
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;  // any stored byte but 0 is true; never an invalid bool
            Meta_RunOperation(eMetaOperation_Serialize, &byte, stored, nullptr, stream);
            mpValues[i] = byte != 0;
        } else {
            Meta_RunOperation(eMetaOperation_Serialize, &mpValues[i], stored, nullptr, stream);
        }
        stream->SerializeFloat(&mpTimes[i]);
    }
    const int32_t codeBytes = compressed_track::TangentBytes(count);
    const bool read = stream->SerializeBytes(mpTangentModes, static_cast<uint32_t>(codeBytes));
    if (!read || stream->HasReadError()) {
        ConsolePrintf("Compressed keys: a block of %u keys is cut short\n", count);
        ReleaseKeys();
        return false;
    }
    tangentBytes = codeBytes;
    return true;
}

template <class T>
bool CompressedKeys<T>::WriteKeyBlock(MetaStream& stream) {
    uint16_t count = mNumKeys;
    stream.SerializeUInt16(&count);
    MetaClassDescription* stored = GetTypeDescription<StoredType>();
    for (int i = 0; i < count; ++i) {
        if (Meta_RunOperation(eMetaOperation_Serialize, &mpValues[i], stored, nullptr, &stream) != eMetaOp_Succeed)
            return false;
        stream.SerializeFloat(&mpTimes[i]);
    }
    return count == 0 || stream.SerializeBytes(mpTangentModes, static_cast<uint32_t>(compressed_track::TangentBytes(count)));
}

template <class T>
int CompressedKeys<T>::Serialize(AnimationValueSerializeContext& context, uint16_t typeWord) {
    KV_FAIL_COND_V_MSG(context.mpStream == nullptr, eMetaOp_Fail, "Compressed keys: serialised without a stream\n");
    if (typeWord != kKeyBlockTypeWord)
        return AnimationValueInterfaceBase::Serialize(context, typeWord);
    if (context.mpStream->IsWriting())
        return WriteKeyBlock(*context.mpStream) ? eMetaOp_Succeed : eMetaOp_Fail;
    int tangentBytes = 0;
    return ReadKeyBlock(context, tangentBytes) ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T>
void CompressedKeys<T>::CopyKeysFrom(const CompressedKeys& other) {
    using namespace compressed_track;
    const uint16_t count = other.mNumKeys;
    if (count == 0 || other.mpValues == nullptr || other.mpTimes == nullptr || other.mpTangentModes == nullptr)
        return;
    AnimationValueSerializeContext heapOnly;  // no buffer: every array comes from the heap
    mStorageFlags = 0;
    auto* values = static_cast<uint8_t*>(EngineHeap::Alloc(static_cast<uint64_t>(count) * sizeof(T), kValueAlignment));
    if (values != nullptr)
        mStorageFlags |= eOwnsValues;
    mpValues = reinterpret_cast<T*>(values);
    mpTimes = reinterpret_cast<float*>(TakeBytes(heapOnly, 4 * static_cast<int32_t>(count), eOwnsTimes, mStorageFlags));
    mpTangentModes = TakeBytes(heapOnly, TangentWordBytes(count), eOwnsTangentModes, mStorageFlags);
    if (mpValues == nullptr || mpTimes == nullptr || mpTangentModes == nullptr) {
        ReleaseKeys();  // mNumKeys is still 0: nothing is destroyed
        return;
    }
    for (int i = 0; i < count; ++i)
        new (mpValues + i) T(other.mpValues[i]);
    std::memcpy(mpTimes, other.mpTimes, 4 * static_cast<size_t>(count));
    std::memset(mpTangentModes, 0, static_cast<size_t>(TangentWordBytes(count)));
    std::memcpy(mpTangentModes, other.mpTangentModes, static_cast<size_t>(TangentBytes(count)));
    mNumKeys = count;
}

template <class T>
void CompressedKeys<T>::ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) {
    ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
    const CompressedTrackKeys<T> keys{mpValues, mpTimes, mpTangentModes, mNumKeys};
    ComputeCompressedTrackValue(out, *this, keys, time, contribution);
}
