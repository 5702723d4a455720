#pragma once
// The overlay manager: overlays (loading screens, progress pictures, script overlays) must
// keep animating while the main thread is busy, so the render thread draws them itself in
// every pass. The main thread only sends commands: show, hide, bump, bump-on-hitch amounts and
// restarts, queued on the overlay's entry. When an exclusive overlay (one with a background: a
// loading screen) is shown, and again when it is hidden, the screen fades through black.
//
// Entries move between four lists: inactive, active on the render thread, sent to the render
// thread, returned by it. The main and render threads share entries only through the sent and
// returned lists and the command lists, each under its own lock. The fade, the exclusive
// overlay and the active list belong to the render thread.
#include <cstdint>

#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"
#include "render/overlay/K3OverlayData.h"

class K3OverlayInstance;
class RenderFramePasses;
class RenderPass;

class RenderOverlays {
public:
    // The states of the fade through black.
    enum FadeState : int32_t {
        eFade_Idle = 0,
        eFade_ToBlackForOverlay = 1,  // fading to black toward an exclusive overlay
        eFade_InWithOverlay = 2,      // fading in from black, the exclusive overlay showing
        eFade_ToBlackFromOverlay = 3, // fading to black as the exclusive overlay hides
        eFade_BackToGame = 4,         // fading back in to the game
    };
    // Show values of Show: with the exclusive mark (a loading screen), plain, hide.
    enum ShowValue : int32_t { eShowExclusive = 0, eShow = 1, eHide = 2 };

    // ---- Main thread ----------------------------------------------------------------------
    static bool Create();
    // Frees every entry: its overlay instance is released and deleted, its commands freed.
    static void Destroy();
    static RenderOverlays* Get();

    // Finds (or, unless hiding, makes) the overlay's entry, activates it and queues the show
    // value. Hiding an overlay never shown makes nothing.
    static void Show(const Handle<K3OverlayData>& overlay, int32_t value);
    // Keeps a shown loading screen up for 4 more rendered frames.
    static void KeepAlive(const Handle<K3OverlayData>& overlay);
    static void Bump(const Handle<K3OverlayData>& overlay, float seconds);
    // After a pass more than 0.5 s after the last draw, the overlay is bumped by `seconds`.
    static void BumpOnHitch(const Handle<K3OverlayData>& overlay, float seconds);
    static bool IsShowing(const Handle<K3OverlayData>& overlay);
    // The overlays the preferences name, as the engine shows them: the loading screen
    // ("Loading Screen Overlay") with the exclusive mark, the save overlay ("Save Overlay")
    // plain. Finishing one hides it four rendered frames later, so a show in between keeps it
    // up without a flicker. Nothing while the preference names no overlay that loads.
    static void ShowLoadingScreen();
    static void FinishLoadingScreen();
    static void ShowSaveOverlay();
    static void FinishSaveOverlay();
    // Installs (or, with false, removes) the four as the save-and-load manager's overlay hooks:
    // the loading screen around a new game's patch-set changes, the save overlay while saving.
    static void InstallSaveLoadHooks(bool install);
    static void SetDeviceOverlay(uint32_t bit, bool on);
    static void ToggleDeviceOverlay(uint32_t bit);
    // Once per engine frame: takes the returned entries back (inactive, or sent again when
    // commands wait or a restart was asked for); with `tick` (the frame was built) counts the
    // keep-alive countdowns down, hiding an overlay whose countdown runs out.
    static void MainThreadUpdate(bool tick);

    // ---- Render thread --------------------------------------------------------------------
    // The render thread's overlay pass: a frame graph of its own with the views "Progress
    // Overlay" (the black fade), the pass "Overlay Pass" and "Device Overlay". Answers 2 when
    // the exclusive overlay was drawn (the overlays alone are shown), else 1; 1 also when there
    // is no overlay manager.
    static int32_t RenderPass(RenderFramePasses& passes, float dt, bool woken, float secondsSinceDraw);

    // The passes one overlay pass draws into (any may be null: nothing is drawn there).
    struct PassTargets {
        ::RenderPass* mpFadePass = nullptr;     // the black full-screen quads
        ::RenderPass* mpOverlayPass = nullptr;  // the overlays
        int32_t mWidth = 0, mHeight = 0;        // the window, in pixels
        uint32_t mFrameNumber = 0;              // the render frame drawn (0: none)
    };
    // The overlay pass's work once its passes are made: takes the sent entries, applies their
    // commands, runs the fade and draws them. Answers the overlay mode.
    int32_t RunPass(const PassTargets& targets, float dt, float secondsSinceDraw);
    // RunPass for a render thread pass that was `woken` by a frame handed over. While game time
    // takes fixed steps (a frame capture is pending) the overlays take one fixed step for each
    // frame handed over, the first time its number comes: a frame drawn again (it was not ready
    // and is retried, or it was handed back) and the redraws in between step nothing, so the
    // frame a capture names shows the pass that named it.
    int32_t RunHandedOverPass(const PassTargets& targets, float dt, bool woken, float secondsSinceDraw);

    // ---- State, for tests and diagnostics ---------------------------------------------------
    int32_t GetFadeState() const { return mFadeState; }
    float GetFadeValue() const { return mFadeValue; }
    float GetFadeSpeed() const { return mFadeSpeed; }
    const Symbol& GetExclusive() const { return mExclusive; }
    int32_t GetEntryCount() const { return mAll.mCount; }
    // The black quads' alphas the last pass drew (-1: none).
    float GetLastFadeAlpha() const { return mLastFadeAlpha; }
    // The alpha the last pass gave the exclusive overlay's sprites and texts (-1: it was not
    // drawn: none, or not visible).
    float GetLastExclusiveAlpha() const { return mLastExclusiveAlpha; }
    // The exclusive overlay's last fade: 0 none yet, 1 in, 2 back to the game; and how many
    // passes that stepped time have run since it began (1 is the pass it began in). Frame
    // captures follow these (BackBufferCapture::RequestOverlayPass).
    enum FadePhase : int32_t { ePhase_None = 0, ePhase_In = 1, ePhase_Out = 2 };
    int32_t GetFadePhase() const { return mFadePhase; }
    int32_t GetFadePhasePasses() const { return mFadePhasePasses; }
    // The instance of an overlay's entry; only while its entry is not on the render thread.
    K3OverlayInstance* FindInstance(const Symbol& name);

    struct Entry;
    struct Command;
    struct EntryList {
        int32_t mCount = 0;
        Entry* mpHead = nullptr;
        Entry* mpTail = nullptr;
    };

private:
    RenderOverlays() = default;
    ~RenderOverlays();

    Entry* FindEntry(const Handle<K3OverlayData>& overlay, bool create);
    void Activate(Entry* entry);
    void Queue(Entry* entry, int32_t kind, float value, int32_t number);
    // Finds or makes the entry, activates it, cancels its keep-alive countdown and queues.
    void ActivateAndQueue(const Handle<K3OverlayData>& overlay, int32_t kind, float value);
    // Applies an entry's waiting commands on the render thread, in a pass of `dt`.
    void RunCommands(Entry* entry, float dt);
    // Turns the fade back toward the game for the exclusive `entry` (bumped by its fade time).
    void StartFadeBack(Entry* entry);
    // Starts the fade back of `entry`, the hidden exclusive overlay, once its display time
    // left after this pass's `dt` is no more than its fade time.
    void StartDueFadeBack(Entry* entry, float dt);
    bool DeviceOverlayShown();
    // A black quad over the whole pass with `alpha` (the fade's cover).
    static void DrawFade(::RenderPass* pass, float alpha, const PassTargets& targets);

    Symbol mExclusive;
    int32_t mFadeState = eFade_Idle;
    float mFadeValue = 1.0f;
    float mFadeSpeed = 1.0f;
    float mLastFadeAlpha = -1.0f;
    float mLastExclusiveAlpha = -1.0f;
    bool mbScreenDrawn = false;
    int32_t mFadePhase = ePhase_None;
    int32_t mFadePhasePasses = 0;  // a pass has stepped time: the screen holds something to fade from
    uint32_t mLastSteppedFrame = 0;  // the render frame the last fixed step was taken for (0: none)
    uint32_t mDeviceOverlayBits = 0;
    EntryList mAll;
    EntryList mLists[4];  // inactive, active, sent, returned
    CriticalSection mDeviceLock{4000};
    CriticalSection mSentLock{4000};
    CriticalSection mReturnedLock{4000};
    CriticalSection mCommandLock{4000};
};
