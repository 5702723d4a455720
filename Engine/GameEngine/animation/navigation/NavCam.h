#pragma once
// NavCam: the agent module that drives a camera agent procedurally (looking at, orbiting or
// following a target). So far it keeps what the rest of the engine asks of it: every live
// navigation camera is linked into one global list (appended at the tail, unlinked when it
// dies), and a chore whose "reset navigation cameras on exit" flag is set makes every camera
// snap to its goal at its next update instead of easing (ResetAll). Like the full module it is
// an Animation (its output values); the per-frame driver, the module keys and the path time
// search are not built yet.
//
// Main thread only.
#include <cstdint>

#include "animation/Animation.h"

class NavCam : public Animation {
public:
    // Defaults: reset on activate and a reset pending; appended to the global list.
    NavCam();
    // A copy takes the settings and is not linked into the global list.
    NavCam(const NavCam& other);
    NavCam& operator=(const NavCam&) = delete;
    ~NavCam() override;

    // Sets mbResetPending on every camera of the list and raises the engine's frame delay to at
    // least 1, so that no frame shows the cameras before they snapped.
    static void ResetAll();
    static NavCam* GetFirst();
    NavCam* GetNext() const { return mpNext; }
    static int32_t GetCount();

    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;  // snap on the next update
    bool mbMoving = false;

    // The global list's links (LinkedList<NavCam>).
    NavCam* mpPrev = nullptr;
    NavCam* mpNext = nullptr;

private:
    bool mbListed = false;
};
