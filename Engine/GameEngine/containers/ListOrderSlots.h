#pragma once
// The members of a process-wide list in the list's order (the order they joined it), kept
// dense beside the list so that a frame's walk copies them from one array instead of chasing
// every member's links through the heap. Each member keeps the serial Add gave it; a member
// that leaves leaves a hole, found by its serial, and the holes are closed once they
// outnumber the members, so joining and leaving stay constant time on average. A walk by
// place (OpenWalk ... CloseWalk, nested or not) sees holes open but no place move.
#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
class ListOrderSlots {
public:
    // Appends `member`; the returned serial names it to Remove.
    uint64_t Add(T* member) {
        mSlots.push_back(Slot{mNextSerial, member});
        return mNextSerial++;
    }
    // Takes out the member Add gave `serial`; nothing for a serial not present.
    void Remove(uint64_t serial) {
        auto found = std::lower_bound(mSlots.begin(), mSlots.end(), serial,
                                      [](const Slot& slot, uint64_t sought) { return slot.mSerial < sought; });
        if (found == mSlots.end() || found->mSerial != serial || found->mpMember == nullptr)
            return;
        found->mpMember = nullptr;
        ++mHoles;
        CloseHolesWhenMany();
    }
    void OpenWalk() { ++mOpenWalks; }
    void CloseWalk() {
        if (mOpenWalks > 0 && --mOpenWalks == 0)
            CloseHolesWhenMany();
    }
    // The places: members in the list's order, with null for a member that left.
    int32_t GetPlaceCount() const { return int32_t(mSlots.size()); }
    T* GetAt(int32_t place) const { return mSlots[size_t(place)].mpMember; }
    // Calls `visit` with every member, in the list's order.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const Slot& slot : mSlots)
            if (slot.mpMember != nullptr)
                visit(slot.mpMember);
    }

private:
    static constexpr int64_t kMinHolesClosed = 16;

    struct Slot {
        uint64_t mSerial;
        T* mpMember;
    };

    void CloseHolesWhenMany() {
        if (mOpenWalks == 0 && mHoles > kMinHolesClosed && mHoles * 2 > int64_t(mSlots.size()))
            CloseHoles();
    }
    void CloseHoles() {
        mSlots.erase(std::remove_if(mSlots.begin(), mSlots.end(), [](const Slot& slot) { return slot.mpMember == nullptr; }),
                     mSlots.end());
        mHoles = 0;
        if (mSlots.empty())
            std::vector<Slot>().swap(mSlots);
    }

    std::vector<Slot> mSlots;  // ascending serials
    uint64_t mNextSerial = 0;
    int64_t mHoles = 0;
    int32_t mOpenWalks = 0;
};
