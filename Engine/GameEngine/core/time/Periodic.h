#pragma once
// Objects updated once per engine frame, newest first: the dialog-graph manager, idle
// managers, lip sync, subtitles, physics, timed text and the dialog UI derive from Periodic.
// A Periodic joins the head of the global list when built and leaves
// it when destroyed, so an object made at start-up updates after every object made later.
// Main thread only.
#include <cstdint>

class Periodic {
public:
    Periodic();
    virtual ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    // The object's per-frame work.
    virtual void Update() = 0;

    // Updates every object from the head on. An object may remove itself (or one the walk has
    // not reached) during its update; objects added during the walk wait for the next frame.
    static void UpdateAll();
    // Objects in the list.
    static int32_t GetCount();

    // Takes the object out of the list; false when it is not in it.
    bool RemoveFromList();
    // Moves the object to the front of the list, so that the frame's walk visits it first.
    void MoveToHead();
    // Moves the object to the end of the list, so that the frame's walk visits it after every
    // object made before the move.
    void MoveToTail();
    bool IsInList() const { return mbLinked; }

private:
    void LinkAtHead();

    Periodic* mpPrev = nullptr;
    Periodic* mpNext = nullptr;
    bool mbLinked = false;
};
