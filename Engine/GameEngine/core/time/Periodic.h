#pragma once
// Objects updated once per engine frame, in the order they were made: the dialog-graph
// manager, idle managers, lip sync, subtitles, physics, timed text and the dialog UI derive
// from Periodic. A Periodic joins the end of the global list when built and leaves it when
// destroyed. Main thread only.
#include <cstdint>

class Periodic {
public:
    Periodic();
    virtual ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    // The object's per-frame work.
    virtual void Update() = 0;

    // Updates every object in list order. An object may remove itself (or one behind it)
    // during its update; objects added during the walk wait for the next frame.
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
    Periodic* mpPrev = nullptr;
    Periodic* mpNext = nullptr;
    bool mbLinked = false;
};
