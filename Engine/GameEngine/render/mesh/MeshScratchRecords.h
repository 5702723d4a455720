#pragma once
// The per-frame scratch arrays of the mesh draw and of its skinning and line passes: records
// taken from the calling thread's scratch block (or the heap when it is full) through a
// ScratchBuffer, each at its default value, and given back when the array ends. Scratch
// memory is a stack: arrays end in the reverse order of their making, on their thread.
#include <cstdint>
#include <new>
#include <type_traits>

#include "render/effects/K3EffectParameterGroup.h"
#include "resource/streams/support/ScratchBuffer.h"

// Puts a record at its default value: value-initialised, unless specialised below.
template <class Record>
struct ScratchRecordDefault {
    static void Apply(Record* record) { ::new (static_cast<void*>(record)) Record(); }
};

// A parameter layout starts with every parameter absent (offset -1) and its counts 0.
template <>
struct ScratchRecordDefault<K3EffectParameterLayout> {
    static void Apply(K3EffectParameterLayout* record);
};

template <class Record>
class ScratchArray {
    // The buffer is given back without running destructors.
    static_assert(std::is_trivially_destructible_v<Record>);

public:
    // Takes `count` records from `buffer`, which must hold nothing. A count of 0 or less, a
    // buffer already in use, a size past a scratch buffer's 32-bit limit or a refused
    // allocation gives an empty array and leaves the buffer as it was.
    ScratchArray(ScratchBuffer& buffer, int32_t count) : mBuffer(buffer) {
        if (count <= 0 || buffer.GetData() != nullptr || uint64_t(count) * sizeof(Record) > uint64_t(INT32_MAX))
            return;
        void* data = buffer.Allocate(int32_t(uint64_t(count) * sizeof(Record)), int32_t(alignof(Record)));
        if (data == nullptr)
            return;
        mpRecords = static_cast<Record*>(data);
        mCount = count;
        for (int32_t i = 0; i < count; ++i)
            ScratchRecordDefault<Record>::Apply(mpRecords + i);
    }
    // Frees the buffer when this array took it.
    ~ScratchArray() {
        if (mpRecords != nullptr)
            mBuffer.Free();
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    Record* GetData() const { return mpRecords; }
    int32_t GetCount() const { return mCount; }
    Record& operator[](int32_t index) const { return mpRecords[index]; }

private:
    ScratchBuffer& mBuffer;
    Record* mpRecords = nullptr;
    int32_t mCount = 0;
};

// A record of `Words` 64-bit words, all zero by default; the passes that fill one give the
// words their meaning.
template <int32_t Words>
struct ScratchWordRecord {
    uint64_t mWords[Words] = {};
};

// The mesh draw's per-view record (view, parameter set, frustum planes, flags, depth).
using MeshViewScratchRecord = ScratchWordRecord<20>;
// The line pass's per-view record (palettes, line parameter sets and buffers, counters).
using MeshLineViewScratchRecord = ScratchWordRecord<5>;
// The smaller per-view record of the skinning and line passes.
using MeshPassScratchRecord = ScratchWordRecord<4>;

// The pass state record of the skinning and line passes: nine entries of a word, a value and
// a scale of 1, then a word, a value and an index that starts at -1 (none).
struct MeshPassStateRecord {
    struct Entry {
        int32_t mWord = 0;
        int64_t mValue = 0;
        float mScale = 1.0f;
    };
    Entry mEntries[9];
    int32_t mWord = 0;
    int64_t mValue = 0;
    int32_t mIndex = -1;
};
