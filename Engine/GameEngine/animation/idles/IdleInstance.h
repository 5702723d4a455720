#pragma once
// The player of one idle slot: starts looping idle chores under controllers of its own and
// cross-fades from the idle that plays to the next one. Each new idle gets a priority above
// the ones already playing, so a fading-in idle overrides the current one in proportion to its
// rising contribution; when its fade-in ends it becomes current and the old one is finished.
//
// Styles: 1 the instance's own (or default) style, 2 immediate, 3 linear fade, 4 eased fade. A
// fade time in [-1.000001, -0.999999] asks for the default time. Settings left unset (time -1,
// style 1, priority -99999) fall back to the slot's defaults ("project_idle.prop"), then to
// 0.25 s, the eased fade and priority 100.
//
// Main thread only. The instance holds one count on every controller it keeps and ends them
// all when destroyed.
#include <cstdint>

#include "animation/idles/IdleSlotDefaults.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Chore;

class IdleInstance {
public:
    enum Style : int32_t {
        eStyleDefault = IdleTransitionSettings::eStyleDefault,
        eStyleImmediate = IdleTransitionSettings::eStyleImmediate,
        eStyleLinear = IdleTransitionSettings::eStyleLinear,
        eStyleEased = IdleTransitionSettings::eStyleEased,
    };
    static constexpr float kDefaultTime = 0.25f;
    static constexpr int32_t kDefaultPriority = 100;
    static constexpr int32_t kUnsetPriority = IdleSlotDefaults::kUnsetPriority;
    // One of the three transitions of the settings.
    using Transition = IdleTransitionSettings IdleSlotDefaults::*;

    explicit IdleInstance(int32_t slot);
    ~IdleInstance();
    IdleInstance(const IdleInstance&) = delete;
    IdleInstance& operator=(const IdleInstance&) = delete;

    // Starts `chore` looping; a handle that gives no chore stops instead.
    void Play(const Handle<Chore>& chore, int32_t style, float fadeTime);
    void Stop(int32_t style, float fadeTime);
    // Ends every idle at once.
    void StopAll();
    // A current idle, or idles still fading in or out, that has not been stopped.
    bool IsPlaying() const;

    // Fade-end callbacks registered on the controllers.
    void OnStarted(PlaybackController* controller);
    void OnFadedOut(PlaybackController* controller);

    int32_t GetSlot() const { return mSlot; }
    // The defaults of the instance's slot (a copy from the preferences); false when the slot
    // has none.
    bool GetSlotDefaults(IdleSlotDefaults* pOut) const;
    // Each setting: the instance's own when set, else the slot default's when set, else the
    // constant (0.25 s, the eased fade, priority 100).
    int32_t ResolvePriority() const;
    float ResolveTime(Transition which) const;
    int32_t ResolveStyle(Transition which) const;

    // The instance's own settings, every field unset at construction.
    IdleSlotDefaults mSettings;
    Ptr<PlaybackController> mpCurrent;
    DCArray<Ptr<PlaybackController>> mStarting;
    DCArray<Ptr<PlaybackController>> mFadingOut;
    int32_t mNextPriority = kDefaultPriority;

    friend void PtrModifyRefCount(IdleInstance* instance, int delta) {
        if (instance->mRefCount.Modify(delta) == 0 && delta < 0)
            delete instance;
    }

private:
    // Starts a controller for `chore` at mNextPriority (raised by one); null when the chore
    // cannot be played.
    Ptr<PlaybackController> StartController(Chore* chore);
    void RemoveStartedCallbacks();

    int32_t mSlot = 0;
    AtomicRefCount mRefCount;
};
