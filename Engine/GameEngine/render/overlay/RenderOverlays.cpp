/*
 * Shows engine overlays such as the loading and save screens, with work split between a main
 * thread and a render thread. Main-thread calls find or make an entry per overlay name, send it
 * across and queue commands on it. Each render pass takes in the sent entries, runs their
 * commands, steps one shared fade through black, draws the overlays and puts the finished entries
 * on a returned list. MainThreadUpdate collects that list and retires, restarts or resends each
 * entry. Three locks guard the sent list, the returned list and the command queues, so an entry's
 * other fields belong to whichever thread holds it at the time.
 */
#include "render/overlay/RenderOverlays.h"

#include <algorithm>

#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"
#include "render/device/BackBufferCapture.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/overlay/K3OverlayInstance.h"
#include "render/overlay/OverlayPreferences.h"
#include "render/target/FrameRenderTargets.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/SaveLoadManager.h"

namespace {

RenderOverlays* spOverlays = nullptr;

// Indexes mLists. The inactive list is handled by the main thread and the active list by the
// render thread, both without a lock; entries cross over through the sent and returned lists, each
// under its own lock.
enum ListIndex : int32_t { eInactive = 0, eActive = 1, eSent = 2, eReturned = 3 };
enum CommandKind : int32_t { eBump = 0, eSetBumpOnHitch = 1, eShowHide = 2, eRestart = 3 };

constexpr float kHitchSeconds = 0.5f;
constexpr float kTinyAmount = 0.000001f;
// Counted in ticking calls of MainThreadUpdate, not in seconds.
constexpr int32_t kKeepAliveFrames = 4;

}  // namespace

// A node of an entry's first-in, first-out queue. The entry owns it until RunCommands detaches the
// chain, runs each node and deletes it.
struct RenderOverlays::Command {
    Command* mpNext = nullptr;
    int32_t mKind = 0;
    float mValue = 0.0f;   // kinds 0 and 1
    int32_t mNumber = 0;   // kind 2
};

// Linked twice: mpAllPrev and mpAllNext keep it in mAll for its whole life, while mpPrev and
// mpNext hold it in one state list at a time. Entries are deleted only in the destructor, so a
// retired one is found and used again.
struct RenderOverlays::Entry {
    Entry* mpAllPrev = nullptr;
    Entry* mpAllNext = nullptr;
    Entry* mpPrev = nullptr;
    Entry* mpNext = nullptr;
    Symbol mName;
    Handle<K3OverlayData> mhData;
    K3OverlayInstance* mpInstance = nullptr;
    Command* mpFirstCommand = nullptr;  // under the command lock
    Command* mpLastCommand = nullptr;
    // Seconds handed to Bump after a hitch. It stays until another command replaces it, and a
    // value above zero keeps the entry in the active list even while nothing of it is visible.
    float mBumpOnHitch = 0.0f;
    // Updates left before a hide is queued; zero means no countdown. Main thread only.
    int32_t mKeepAlive = 0;
    // Main thread's view: true from Activate until the entry is back in the inactive list, so it
    // also covers the time spent in the sent and returned lists.
    bool mbActive = false;
    // Set by the render thread, then read and cleared by the main thread once the entry has been
    // returned.
    bool mbRestart = false;
    // The exclusive overlay was hidden inside its minimum display time: its fade back starts
    // once only the fade time is left.
    bool mbFadeBackPending = false;
};

namespace {

using Entry = RenderOverlays::Entry;
using EntryList = RenderOverlays::EntryList;

// The entry must be in no state list yet, because its links are overwritten.
void Append(EntryList& list, Entry* entry) {
    entry->mpNext = nullptr;
    entry->mpPrev = list.mpTail;
    (list.mpTail != nullptr ? list.mpTail->mpNext : list.mpHead) = entry;
    list.mpTail = entry;
    ++list.mCount;
}

// The entry must be in this very list, or the wrong head, tail and count change. Its links are
// cleared, so a loop that removes while walking has to read the next entry first.
void Remove(EntryList& list, Entry* entry) {
    (entry->mpPrev != nullptr ? entry->mpPrev->mpNext : list.mpHead) = entry->mpNext;
    (entry->mpNext != nullptr ? entry->mpNext->mpPrev : list.mpTail) = entry->mpPrev;
    entry->mpPrev = entry->mpNext = nullptr;
    --list.mCount;
}

// Moves all of `from` to the end of `to`.
void AppendAll(EntryList& to, EntryList& from) {
    // An empty `from` would otherwise be dereferenced here, and its null tail would overwrite that
    // of `to`.
    if (from.mpHead == nullptr)
        return;
    from.mpHead->mpPrev = to.mpTail;
    (to.mpTail != nullptr ? to.mpTail->mpNext : to.mpHead) = from.mpHead;
    to.mpTail = from.mpTail;
    to.mCount += from.mCount;
    from = EntryList{};
}

EntryList TakeAll(EntryList& list) {
    EntryList taken = list;
    list = EntryList{};
    return taken;
}

// Takes no command lock; its one caller is the destructor, which must run when neither thread uses
// the overlays any more.
void FreeCommands(Entry* entry) {
    for (RenderOverlays::Command* c = entry->mpFirstCommand; c != nullptr;) {
        RenderOverlays::Command* next = c->mpNext;
        delete c;
        c = next;
    }
    entry->mpFirstCommand = entry->mpLastCommand = nullptr;
}

void DeleteInstance(Entry* entry) {
    if (entry->mpInstance == nullptr)
        return;
    entry->mpInstance->Release();
    delete entry->mpInstance;
    entry->mpInstance = nullptr;
}

}  // namespace

bool RenderOverlays::Create() {
    if (spOverlays == nullptr)
        spOverlays = new RenderOverlays();
    return spOverlays != nullptr;
}

void RenderOverlays::Destroy() {
    delete spOverlays;
    spOverlays = nullptr;
}

RenderOverlays* RenderOverlays::Get() {
    return spOverlays;
}

// The state lists are merely forgotten, since their entries are also in mAll. Freeing through mAll
// alone deletes each entry once, whichever list it was in.
RenderOverlays::~RenderOverlays() {
    for (EntryList& list : mLists)
        list = EntryList{};
    for (Entry* entry = mAll.mpHead; entry != nullptr;) {
        Entry* next = entry->mpAllNext;
        DeleteInstance(entry);
        FreeCommands(entry);
        delete entry;
        entry = next;
    }
    mAll = EntryList{};
}

// ---- Main thread ---------------------------------------------------------------------------

RenderOverlays::Entry* RenderOverlays::FindEntry(const Handle<K3OverlayData>& overlay, bool create) {
    // A handle whose object is not present finds nothing, even when an entry of that name already
    // exists.
    HandleObjectInfo* info = overlay.GetHandleObjectInfo();
    if (info == nullptr || info->GetHandleObject() == nullptr)
        return nullptr;
    // The name is the key: handles to the same object name share one entry, which keeps the first
    // handle it was made with.
    const Symbol name = overlay.GetObjectName();
    for (Entry* entry = mAll.mpHead; entry != nullptr; entry = entry->mpAllNext)
        if (entry->mName == name)
            return entry;
    if (!create)
        return nullptr;
    auto* entry = new Entry();
    entry->mName = name;
    entry->mhData = overlay;
    entry->mpAllPrev = mAll.mpTail;
    (mAll.mpTail != nullptr ? mAll.mpTail->mpAllNext : mAll.mpHead) = entry;
    mAll.mpTail = entry;
    ++mAll.mCount;
    // Activate removes the entry from the inactive list, so a new one has to start there.
    Append(mLists[eInactive], entry);
    return entry;
}

// Does nothing for an entry already active, which may be in the render thread's hands. If no
// instance can be made the entry is still sent; the pass then counts it as finished and returns
// it.
void RenderOverlays::Activate(Entry* entry) {
    if (entry->mbActive)
        return;
    if (entry->mpInstance == nullptr)
        entry->mpInstance = K3OverlayInstance::Create(entry->mhData);
    if (entry->mpInstance != nullptr)
        entry->mpInstance->Acquire();
    entry->mbActive = true;
    Remove(mLists[eInactive], entry);
    // Once appended, the entry can be picked up by the render thread at any moment, so the
    // instance and flags are set up before this point.
    CriticalSectionGuard guard(mSentLock);
    Append(mLists[eSent], entry);
}

// The command is filled in before the lock is taken. Appending at the tail keeps the order of
// calls, so a show followed by a hide runs in that order.
void RenderOverlays::Queue(Entry* entry, int32_t kind, float value, int32_t number) {
    auto* command = new Command();
    command->mKind = kind;
    command->mValue = value;
    command->mNumber = number;
    CriticalSectionGuard guard(mCommandLock);
    (entry->mpLastCommand != nullptr ? entry->mpLastCommand->mpNext : entry->mpFirstCommand) = command;
    entry->mpLastCommand = command;
}

void RenderOverlays::Show(const Handle<K3OverlayData>& overlay, int32_t value) {
    RenderOverlays* self = Get();
    // A hide does not create an entry: an overlay that was never used has nothing to hide.
    Entry* entry = self != nullptr ? self->FindEntry(overlay, value != eHide) : nullptr;
    if (entry == nullptr)
        return;
    // The entry is sent before its command is queued, so a pass may see it without the command and
    // return it. MainThreadUpdate then finds the command waiting and sends the entry again.
    self->Activate(entry);
    // Cancels a running countdown, whose hide would otherwise follow this command.
    entry->mKeepAlive = 0;
    self->Queue(entry, eShowHide, 0.0f, value);
}

// Keeps the overlay a few updates longer and then hides it. Each call sets the countdown back to
// 4, so the hide is queued by the fourth ticking update after the last call (3, 2, 1, 0).
void RenderOverlays::KeepAlive(const Handle<K3OverlayData>& overlay) {
    RenderOverlays* self = Get();
    Entry* entry = self != nullptr ? self->FindEntry(overlay, false) : nullptr;
    if (entry != nullptr && entry->mKeepAlive < kKeepAliveFrames + 1)
        entry->mKeepAlive = kKeepAliveFrames;
}

void RenderOverlays::Bump(const Handle<K3OverlayData>& overlay, float seconds) {
    if (RenderOverlays* self = Get())
        self->ActivateAndQueue(overlay, eBump, seconds);
}

void RenderOverlays::BumpOnHitch(const Handle<K3OverlayData>& overlay, float seconds) {
    if (RenderOverlays* self = Get())
        self->ActivateAndQueue(overlay, eSetBumpOnHitch, seconds);
}

void RenderOverlays::ActivateAndQueue(const Handle<K3OverlayData>& overlay, int32_t kind, float value) {
    if (Entry* entry = FindEntry(overlay, true)) {
        Activate(entry);
        entry->mKeepAlive = 0;
        Queue(entry, kind, value, 0);
    }
}

// Tells whether the entry is in circulation, not whether it is on screen: true before the first
// draw, and as long as a bump on hitch keeps it active.
bool RenderOverlays::IsShowing(const Handle<K3OverlayData>& overlay) {
    RenderOverlays* self = Get();
    Entry* entry = self != nullptr ? self->FindEntry(overlay, false) : nullptr;
    return entry != nullptr && entry->mbActive;
}

void RenderOverlays::SetDeviceOverlay(uint32_t bit, bool on) {
    // A shift by 32 or more is undefined for this type, hence the limit. Bit 3, for example, sets
    // or clears mask 8.
    if (RenderOverlays* self = Get(); self != nullptr && bit < 32) {
        CriticalSectionGuard guard(self->mDeviceLock);
        self->mDeviceOverlayBits = on ? (self->mDeviceOverlayBits | (1u << bit)) : (self->mDeviceOverlayBits & ~(1u << bit));
    }
}

void RenderOverlays::ToggleDeviceOverlay(uint32_t bit) {
    if (RenderOverlays* self = Get(); self != nullptr && bit < 32) {
        CriticalSectionGuard guard(self->mDeviceLock);
        self->mDeviceOverlayBits ^= 1u << bit;
    }
}

bool RenderOverlays::DeviceOverlayShown() {
    CriticalSectionGuard guard(mDeviceLock);
    return mDeviceOverlayBits != 0;
}

// `tick` governs only the keep-alive countdown; returned entries are dealt with on every call.
void RenderOverlays::MainThreadUpdate(bool tick) {
    RenderOverlays* self = Get();
    if (self == nullptr)
        return;
    EntryList returned;
    {
        CriticalSectionGuard guard(self->mReturnedLock);
        // Taking the whole list at once keeps the lock short: cloning, deleting and releasing
        // instances below do not hold up the render thread.
        returned = TakeAll(self->mLists[eReturned]);
    }
    EntryList goingBack, inactive;
    while (Entry* entry = returned.mpHead) {
        Remove(returned, entry);
        bool waiting;
        {
            CriticalSectionGuard guard(self->mCommandLock);
            waiting = entry->mpFirstCommand != nullptr;
        }
        // Tested before the waiting commands, which stay queued and act on the new instance. If
        // there is no clone the entry goes back without an instance, is returned by the next pass
        // and retires if nothing is waiting; a later Activate then creates an instance.
        if (entry->mbRestart) {
            // A fresh instance replaces the old one and goes back to the render thread.
            K3OverlayInstance* fresh = entry->mpInstance != nullptr ? entry->mpInstance->Clone() : nullptr;
            // Only after Clone, which needs the old instance.
            DeleteInstance(entry);
            entry->mpInstance = fresh;
            entry->mbRestart = false;
            if (fresh != nullptr)
                fresh->Acquire();
            Append(goingBack, entry);
        } else if (!waiting) {
            // The instance is released but kept, so the next Activate acquires the same one again.
            if (entry->mpInstance != nullptr)
                entry->mpInstance->Release();
            entry->mbActive = false;
            Append(inactive, entry);
        } else {
            // A command arrived after the last pass had looked at the queue; the entry goes round
            // once more to run it.
            Append(goingBack, entry);
        }
    }
    {
        CriticalSectionGuard guard(self->mSentLock);
        AppendAll(self->mLists[eSent], goingBack);
    }
    AppendAll(self->mLists[eInactive], inactive);
    if (!tick)
        return;
    for (Entry* entry = self->mAll.mpHead; entry != nullptr; entry = entry->mpAllNext) {
        // The hide is queued without Activate. On an inactive entry it waits for the next
        // activation and runs ahead of the newer command.
        if (entry->mKeepAlive > 0 && --entry->mKeepAlive == 0)
            self->Queue(entry, eShowHide, 0.0f, eHide);
    }
}

void RenderOverlays::ShowLoadingScreen() {
    Show(OverlayPreferences::GetLoadingScreenOverlay(), eShowExclusive);
}

void RenderOverlays::FinishLoadingScreen() {
    // Starts the countdown instead of hiding at once, so a second load beginning within those
    // updates cancels the hide through Show and the screen stays up without a fade between the
    // two.
    KeepAlive(OverlayPreferences::GetLoadingScreenOverlay());
}

void RenderOverlays::ShowSaveOverlay() {
    Show(OverlayPreferences::GetSaveOverlay(), eShow);
}

void RenderOverlays::FinishSaveOverlay() {
    KeepAlive(OverlayPreferences::GetSaveOverlay());
}

void RenderOverlays::InstallSaveLoadHooks(bool install) {
    SaveLoadManager::Hooks hooks;
    if (install) {
        hooks.mpShowLoadingScreen = &ShowLoadingScreen;
        hooks.mpFinishLoadingScreen = &FinishLoadingScreen;
        hooks.mpShowSaveOverlay = &ShowSaveOverlay;
        hooks.mpFinishSaveOverlay = &FinishSaveOverlay;
    }
    SaveLoadManager::SetOverlayHooks(hooks);
}

// The entry keeps ownership. A restart in MainThreadUpdate deletes the instance, so the pointer
// must not be held across that call.
K3OverlayInstance* RenderOverlays::FindInstance(const Symbol& name) {
    for (Entry* entry = mAll.mpHead; entry != nullptr; entry = entry->mpAllNext)
        if (entry->mName == name)
            return entry->mpInstance;
    return nullptr;
}

// ---- Render thread -------------------------------------------------------------------------

void RenderOverlays::RunCommands(Entry* entry, float dt) {
    // The chain is detached under the lock and run outside it. Commands queued meanwhile start a
    // new chain for a later pass.
    Command* first;
    {
        CriticalSectionGuard guard(mCommandLock);
        first = entry->mpFirstCommand;
        entry->mpFirstCommand = entry->mpLastCommand = nullptr;
    }
    // May be null. Bumps, shows and hides are then dropped, though their commands are still freed.
    K3OverlayInstance* instance = entry->mpInstance;
    for (Command* c = first; c != nullptr;) {
        switch (c->mKind) {
            case eBump:
                if (instance != nullptr)
                    instance->Bump(c->mValue);
                break;
            case eSetBumpOnHitch:
                entry->mBumpOnHitch = c->mValue;
                break;
            case eRestart:
                // Only marks the entry: this pass still draws the old instance and then returns
                // the entry, and the main thread makes the replacement.
                entry->mbRestart = true;
                break;
            case eShowHide:
                if (instance == nullptr)
                    break;
                if (c->mNumber == eShowExclusive || c->mNumber == eShow) {
                    instance->SetHold(true);
                    entry->mbFadeBackPending = false;
                    // An overlay that is already the exclusive one does not start the fade again,
                    // so repeated shows are harmless to it. One without a background is shown as a
                    // plain overlay.
                    if (c->mNumber == eShowExclusive && instance->HasBackground() && mExclusive != entry->mName) {
                        if (mFadeState == eFade_Idle && !mbScreenDrawn) {
                            // Nothing drawn yet: the screen is black already, the fade starts
                            // with the overlay.
                            mFadeValue = 0.0f;
                            mFadeState = eFade_InWithOverlay;
                        } else if (mFadeState == eFade_Idle) {
                            // In the two game fades 1 is the full game picture and 0 is black; in
                            // the two overlay fades the value is the overlay's alpha.
                            mFadeValue = 1.0f;
                            mFadeState = eFade_ToBlackForOverlay;
                        } else if (mFadeState == eFade_ToBlackForOverlay || mFadeState == eFade_BackToGame) {
                            // mFadeValue is kept so the screen does not jump: a return to the game
                            // that had reached 0.4 darkens again from 0.4.
                            mFadeState = eFade_ToBlackForOverlay;
                        } else {
                            // Another overlay was fading in or out; the new one starts from alpha
                            // 0.
                            mFadeValue = 0.0f;
                            mFadeState = eFade_InWithOverlay;
                        }
                        // Change of the fade value per second. A fade time of 0 gives about
                        // 1000000, which completes a fade step in one pass of any ordinary length.
                        mFadeSpeed = 1.0f / std::max(instance->GetFadeTime(), kTinyAmount);
                        mExclusive = entry->mName;
                        mFadePhase = ePhase_In;
                        mFadePhasePasses = 0;
                    }
                } else if (c->mNumber == eHide && instance->IsVisible()) {
                    // A hide inside the minimum display time lets that time run out first:
                    // fading back at once would leave the overlay showing, no longer
                    // exclusive, over the game once the fade has ended.
                    if (mExclusive == entry->mName) {
                        entry->mbFadeBackPending = true;
                        StartDueFadeBack(entry, dt);  // while still held: no minimum time again
                    }
                    instance->SetHold(false);
                }
                break;
            default:
                break;
        }
        Command* next = c->mpNext;
        delete c;
        c = next;
    }
}

// Needs a non-null instance, which StartDueFadeBack has checked. The present state decides the way
// back.
void RenderOverlays::StartFadeBack(Entry* entry) {
    if (mFadeState == eFade_Idle) {
        mFadeValue = 1.0f;
        mFadeState = eFade_ToBlackFromOverlay;
    } else if (mFadeState == eFade_InWithOverlay || mFadeState == eFade_ToBlackFromOverlay) {
        // Keeps the value: an overlay hidden at alpha 0.3 during its fade in goes down from 0.3.
        mFadeState = eFade_ToBlackFromOverlay;
    } else {
        // The overlay is not on screen in these states, so the game simply brightens again from
        // the present value, for example from 0.6 to 1.
        mFadeState = eFade_BackToGame;
    }
    entry->mpInstance->Bump(entry->mpInstance->GetFadeTime());
    entry->mbFadeBackPending = false;
    mFadePhase = ePhase_Out;
    mFadePhasePasses = 0;
}

// Has an effect only while the entry is still the exclusive one. With a fade time of 0.5 and dt of
// 0.1, 0.65 seconds remaining is too early (0.55 left) and 0.58 is due (0.48 left).
void RenderOverlays::StartDueFadeBack(Entry* entry, float dt) {
    K3OverlayInstance* instance = entry->mpInstance;
    if (!entry->mbFadeBackPending || instance == nullptr || mExclusive != entry->mName)
        return;
    // Due when this pass leaves no more than the fade time: the overlay then shows for the
    // whole fade to black.
    if (instance->GetRemaining() - dt <= instance->GetFadeTime())
        StartFadeBack(entry);
}

int32_t RenderOverlays::RunPass(const PassTargets& targets, float dt, float secondsSinceDraw) {
    // 1. The entries the main thread sent, and the commands waiting for each active entry: a
    // show or hide takes effect in the pass it arrives in, so its fade starts at once and an
    // overlay about to fade through black is never drawn in full for a frame first.
    {
        CriticalSectionGuard guard(mSentLock);
        AppendAll(mLists[eActive], mLists[eSent]);
    }
    for (Entry* entry = mLists[eActive].mpHead; entry != nullptr; entry = entry->mpNext)
        RunCommands(entry, dt);
    // A separate loop after all commands, so a show arriving in this pass clears a pending fade
    // back before it can start.
    for (Entry* entry = mLists[eActive].mpHead; entry != nullptr; entry = entry->mpNext)
        StartDueFadeBack(entry, dt);
    // Set after the commands have run: an exclusive show in the very first pass still finds
    // nothing drawn and starts from black. Passes with dt 0 do not count as drawn.
    if (dt > 0.0f)
        mbScreenDrawn = true;
    // Repeated passes with dt 0 are not counted, and the count stops at its maximum instead of
    // overflowing.
    if (dt > 0.0f && mFadePhase != ePhase_None && mFadePhasePasses < INT32_MAX) {
        ++mFadePhasePasses;
        if (targets.mFrameNumber != 0)
            BackBufferCapture::OnOverlayPass(mFadePhase, mFadePhasePasses, targets.mFrameNumber);
    }
    // 2. The fade. The overlay's alphas below follow the state this pass faded in, not the
    // one it turned to: the pass that ends the fade to black draws the overlay at that fade's
    // last value, not whole.
    const int32_t passState = mFadeState;
    // With a fade time of 0.5 the speed is 2, so a dt of 0.1 gives 0.2: the value falls from 1
    // through 0.8, 0.6, 0.4 and 0.2 to about 0 in five passes, and the next state takes about five
    // more.
    const float b = dt * mFadeSpeed;
    bool blackFade = false, blackCover = false, exclusiveEnds = false;
    switch (mFadeState) {
        case eFade_ToBlackForOverlay:
            blackFade = true;
            // The value may end slightly below 0, and the next state carries on from there. The
            // drawing code below limits it before using it as an alpha.
            mFadeValue -= b;
            if (mFadeValue <= 0.0f)
                mFadeState = eFade_InWithOverlay;
            break;
        case eFade_InWithOverlay:
            mFadeValue += b;
            if (mFadeValue >= 1.0f) {
                mFadeValue = 1.0f;
                mFadeState = eFade_Idle;
            }
            break;
        case eFade_ToBlackFromOverlay:
            // Full black lies behind the exclusive overlay while its alpha falls, so the game does
            // not show through it.
            blackCover = !mExclusive.IsEmpty();
            mFadeValue -= b;
            if (mFadeValue <= 0.0f)
                mFadeState = eFade_BackToGame;
            break;
        case eFade_BackToGame:
            blackFade = true;
            mFadeValue += b;
            if (mFadeValue >= 1.0f) {
                mFadeValue = 1.0f;
                mFadeState = eFade_Idle;
                // The overlay stays exclusive until the game is fully back. Dropped sooner, it
                // would be drawn at full alpha as a plain overlay during the fade.
                exclusiveEnds = true;
            }
            break;
        default:
            break;
    }
    // 3. The black fade and cover.
    mLastFadeAlpha = -1.0f;
    // A value of 0.3 gives black at alpha 0.7. In the pass that reaches 1 nothing is drawn, and
    // mLastFadeAlpha stays at -1, which stands for no fade.
    if (blackFade && mFadeValue < 1.0f) {
        mLastFadeAlpha = 1.0f - std::max(mFadeValue, 0.0f);
        DrawFade(targets.mpFadePass, mLastFadeAlpha, targets);
    }
    if (blackCover) {
        mLastFadeAlpha = 1.0f;
        DrawFade(targets.mpFadePass, 1.0f, targets);
    }
    // 4. The overlays.
    bool exclusiveDrawn = false;
    mLastExclusiveAlpha = -1.0f;
    EntryList returned;
    for (Entry* entry = mLists[eActive].mpHead; entry != nullptr;) {
        // Read now, because Remove clears the links.
        Entry* next = entry->mpNext;
        K3OverlayInstance* instance = entry->mpInstance;
        if (instance != nullptr) {
            // The bump comes before UpdateAndDraw, so the overlay can appear in the same pass that
            // noticed the hitch.
            if (secondsSinceDraw > kHitchSeconds && entry->mBumpOnHitch > kTinyAmount)
                instance->Bump(entry->mBumpOnHitch);
            // Defaults for a plain overlay: its objects are opaque and its background is left out,
            // so it does not cover the game.
            float objectAlpha = 1.0f, backgroundAlpha = 0.0f;
            const bool exclusive = !mExclusive.IsEmpty() && mExclusive == entry->mName;
            if (exclusive) {
                exclusiveDrawn = true;
                // While the game itself fades, the exclusive overlay is drawn at alpha 0, yet
                // still updated with dt.
                if (blackFade)
                    objectAlpha = backgroundAlpha = 0.0f;
                else if (passState == eFade_InWithOverlay || passState == eFade_ToBlackFromOverlay)
                    objectAlpha = backgroundAlpha = std::clamp(mFadeValue, 0.0f, 1.0f);
                else
                    objectAlpha = backgroundAlpha = 1.0f;
            }
            instance->SetTargetSize(targets.mWidth, targets.mHeight);
            instance->UpdateAndDraw(targets.mpOverlayPass, dt, objectAlpha, backgroundAlpha);
            if (exclusive && instance->IsVisible())
                mLastExclusiveAlpha = objectAlpha;
            if (exclusive && exclusiveEnds) {
                mExclusive = Symbol();
                // Faded out with the screen: it does not show on as a plain overlay.
                if (!instance->IsHeld())
                    instance->Reset();
            }
        }
        const bool finished = instance == nullptr || !instance->IsVisible();
        // An entry waiting for hitches stays even when invisible; one marked for restart goes back
        // even when visible.
        if ((entry->mBumpOnHitch <= 0.0f && finished) || entry->mbRestart) {
            Remove(mLists[eActive], entry);
            Append(returned, entry);
        }
        entry = next;
    }
    // Repeated for the case where the exclusive entry has no instance or has already left the
    // active list, and the loop could not clear the name.
    if (exclusiveEnds)
        mExclusive = Symbol();
    // 5. Back to the main thread.
    {
        // From here on the returned entries belong to the main thread.
        CriticalSectionGuard guard(mReturnedLock);
        AppendAll(mLists[eReturned], returned);
    }
    // 2 when the exclusive overlay took part in this pass, even at alpha 0; otherwise 1.
    return exclusiveDrawn ? 2 : 1;
}

int32_t RenderOverlays::RunHandedOverPass(const PassTargets& targets, float dt, bool woken, float secondsSinceDraw) {
    // While game time takes fixed steps, so do the overlays, and never with a hitch. Under
    // load a frame is often not ready when it first comes and is drawn by a later pass: that
    // pass must not step again, or the frame shows the pass after the one it was named for.
    if (const float fixed = FrameTimer::Get().GetFixedStep(); fixed > 0.0f) {
        const bool firstPassOfFrame = woken && targets.mFrameNumber != 0 && targets.mFrameNumber != mLastSteppedFrame;
        // With a fixed step of 0.02, three passes of the same new frame get 0.02, 0 and 0, if the
        // first was woken. A pass not woken, or one with frame number 0, also gets 0 and does not
        // use up the frame's step.
        dt = firstPassOfFrame ? fixed : 0.0f;
        if (firstPassOfFrame)
            mLastSteppedFrame = targets.mFrameNumber;
        secondsSinceDraw = 0.0f;
    }
    return RunPass(targets, dt, secondsSinceDraw);
}

int32_t RenderOverlays::RenderPass(RenderFramePasses& passes, float dt, bool woken, float secondsSinceDraw) {
    RenderOverlays* self = Get();
    if (self == nullptr)
        return 1;
    // Nothing shown, sent or fading: no graph of its own.
    bool idle = self->mFadeState == eFade_Idle && self->mLists[eActive].mCount == 0 && !self->DeviceOverlayShown();
    // The sent list needs its lock, so it is looked at only when everything else is already idle.
    if (idle) {
        CriticalSectionGuard guard(self->mSentLock);
        idle = self->mLists[eSent].mCount == 0;
    }
    if (idle) {
        // The pass still runs without targets, so that mbScreenDrawn and the last stepped frame
        // stay up to date.
        PassTargets none;
        none.mFrameNumber = passes.GetFrameNumber();
        return self->RunHandedOverPass(none, dt, woken, secondsSinceDraw);
    }
    PassTargets targets;
    targets.mFrameNumber = passes.GetFrameNumber();
    targets.mWidth = int32_t(RenderDevice::GetBackBufferWidth());
    targets.mHeight = int32_t(RenderDevice::GetBackBufferHeight());
    LinearHeap& heap = passes.GetHeap();
    auto* uses = heap.New<FrameRenderTargets>(heap, targets.mWidth, targets.mHeight, 1.0f);
    auto* graph = heap.New<RenderFrameGraph>(heap, passes.GetFrameNumber(), passes.GetFrame());
    RenderScene* scene = graph != nullptr && uses != nullptr ? graph->CreateEmptyScene() : nullptr;
    RenderPassParams params;
    params.mBackBuffer = 1;
    params.mWidth = targets.mWidth;
    params.mHeight = targets.mHeight;
    RenderView* progress = scene != nullptr ? graph->CreateView(scene, RenderViewParams()) : nullptr;
    // Either pass may stay null from here on, and the tests on HasItems below allow for that.
    if (progress != nullptr) {
        progress->SetName("Progress Overlay");
        if ((targets.mpFadePass = progress->AddPass(params, *uses)) != nullptr)
            targets.mpFadePass->SetName("Overlay Fade");
        if ((targets.mpOverlayPass = progress->AddPass(params, *uses)) != nullptr)
            targets.mpOverlayPass->SetName("Overlay Pass");
    }
    // Has to come before the tests below: the drawing in this call is what gives the two passes
    // their items.
    const int32_t mode = self->RunHandedOverPass(targets, dt, woken, secondsSinceDraw);
    RenderView* device = scene != nullptr ? graph->CreateView(scene, RenderViewParams()) : nullptr;
    if (device != nullptr) {
        device->SetName("Device Overlay");
        if (self->DeviceOverlayShown()) {
            if (::RenderPass* pass = device->AddPass(params, *uses))
                pass->SetName("Default Overlay Pass");
        }
    }
    const bool drawsAnything = (targets.mpFadePass != nullptr && targets.mpFadePass->HasItems()) ||
                               (targets.mpOverlayPass != nullptr && targets.mpOverlayPass->HasItems());
    // The graph is handed over only when one of the two progress passes has items and Prepare
    // succeeds; otherwise it is reset.
    if (graph != nullptr && drawsAnything && graph->Prepare(*uses))
        passes.SetGraph(graph);
    else if (graph != nullptr)
        graph->Reset();
    return mode;
}
