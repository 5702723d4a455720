#pragma once
// A palette-class status: one request to play a style idle in one of an agent's style-idle
// slots. It plays a looping idle (a palette group's idle, mode 1, or an animation or chore
// given directly, mode 2), cross-fades from the status it replaces in the same slot, publishes
// the group's talking idle and mumble-mouth animation to the agent, and calls its finished
// callbacks when it is done. The registry (ActingPaletteClass::StartPaletteClass and its
// neighbours) makes and deletes statuses; each is a Periodic whose update drives it:
//
//   eStarting -> Start -> eFadingIn (ePlaying without a controller)
//   eFadingIn -> the controller fully in -> ePlaying (the replaced status fades out in 0.01 s)
//   eFadingIn/ePlaying -> FadeOut -> eFadingOut (or ended at once for a time of 0)
//   eFadingOut -> the controller fully out -> Finish -> eFinished (detached)
//
// A replacing status plays one priority above the one it replaces and returns to -600 once
// that one is gone. Main thread only.
#include <cstdint>

#include "acting/classes/ActingPaletteClass.h"
#include "animation/procedural/AnimOrChore.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/callbacks/Callbacks.h"
#include "core/time/Periodic.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class StyleGuide;

class ActingPaletteClass::PaletteClassStatus : public Periodic {
public:
    enum State : int32_t { eStarting = 1, eFadingIn = 2, ePlaying = 3, eFadingOut = 4, eFinished = 5 };
    enum Mode : int32_t { eModeGroup = 1, eModeIdle = 2 };
    static constexpr int32_t kBasePriority = -600;

    PaletteClassStatus() = default;
    // Calls the finished callbacks, then detaches.
    ~PaletteClassStatus() override;

    void Update() override;
    void Start();
    // -1: the group's own transition time.
    void FadeOut(float seconds);
    void Finish();
    void Detach();
    void OnPreviousFinished(PaletteClassStatus* previous);
    void OnControllerStopped(PlaybackController* controller);

    // The group played in mode 1, or null.
    ActingPaletteGroup* GetGroup() const;
    // Calls the finished callbacks with this status.
    void CallFinishedCallbacks();
    void SetPriority(int32_t priority);

    WeakPtr<Agent> mpAgent;
    ActingPaletteClass* mpPaletteClass = nullptr;
    int32_t mPaletteGroupID = -1;
    Ptr<PlaybackController> mpController;
    PaletteClassStatus* mpPreviousStatus = nullptr;
    int32_t mDialogInstanceID = -1;
    int32_t mState = eStarting;
    int32_t mPriority = kBasePriority;
    HandleLock<StyleGuide> mhStyleGuide;  // keeps mpPaletteClass loaded, also when no idle plays
    AnimOrChore mIdle;
    int32_t mMode = eModeGroup;
    Callbacks mFinishedCallbacks;

private:
    void AddPreviousCallback();
    void RemovePreviousCallback();
    void ReleaseController();
    void Publish(ActingPaletteGroup* group);
};

inline void PtrModifyRefCount(ActingPaletteClass::PaletteClassStatus*, int) {}

// Deletes the finished statuses once per frame; one global instance.
class ActingPaletteClass::PaletteClassMonitor : public Periodic {
public:
    void Update() override;
};

// Registers the status maps and the monitor with the start-up globals (the acting area's
// range); removing all scenes then deletes every status first.
void Acting_RegisterStartupGlobals();

// Cross-fade times, in seconds.
// The group's own override when it has one (0 or more), else the default (usedDefault).
float GetIdleTransitionTime(const ActingPaletteGroup& group, bool& usedDefault);
// Between two groups, either of which may be null: the target's own override, else the
// source's time.
float GetTransitionTimeBetween(const ActingPaletteGroup* from, const ActingPaletteGroup* to);
// "Style Idle Transition Time", else 0.5.
float GetDefaultIdleTransitionTime();
// The one game's rule for its character Brindle: 0.05 s between classes whose names differ
// in starting with "b". The game's name prefix and the agent's name are data of the rule.
bool GetCompatibilityTransitionTime(const ActingPaletteClass::PaletteClassStatus& status, float& seconds);
