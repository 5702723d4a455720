#pragma once
// The record table's index from a name (its CRC) to one record: open addressing with linear
// probing in a power-of-two array kept at most half full, so that a lookup is one probe into
// one array in the usual case. Erased entries leave a marker until the array is next rebuilt.
// Not locked: each table bucket keeps one under its own lock.
#include <cstddef>
#include <cstdint>
#include <vector>

class HandleObjectInfo;

class HandleNameIndex {
public:
    // The record of `key`, or null.
    HandleObjectInfo* Find(uint64_t key) const;
    // Enters `key` with `info` unless it is there (then nothing changes).
    void InsertIfAbsent(uint64_t key, HandleObjectInfo* info);
    // Points the entry of `key` (which must exist) at `info`.
    void Replace(uint64_t key, HandleObjectInfo* info);
    void Erase(uint64_t key);
    int32_t GetCount() const { return int32_t(mLive); }

private:
    struct Slot {
        uint64_t mKey = 0;
        HandleObjectInfo* mpInfo = nullptr;  // null: never used; kErased: erased
    };

    // The slot holding `key`, or null.
    Slot* FindSlot(uint64_t key) const;
    size_t Home(uint64_t key) const;
    void Rebuild(size_t capacity);
    static bool IsLive(const Slot& slot);

    std::vector<Slot> mSlots;
    size_t mLive = 0;  // entries
    size_t mUsed = 0;  // entries and erase markers
    int32_t mShift = 64;
};
