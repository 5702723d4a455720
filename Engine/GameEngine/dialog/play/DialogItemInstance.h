#pragma once
// Plays one item of a classic dialog: whether it may play, its background chore and scripts,
// the current exchange (its chore, else a timed text), the dialog UI's item and exchange
// hooks, and when the exchange is over the exit logic and the branch link the owner follows.
// Short-lived instances answer questions about an item without playing it (visibility, the
// choice's texts; items carry no picture in this engine's data).
//
// Progress between plays lives in the item's state set ("dlg visible", "dlg current exchange
// index", "dlg used exchange IDs", "sp_<index>" for exchanges a shuffle mode used), so a new
// instance goes on where the last one stopped.
//
// Playback modes (DialogItem::mPlaybackMode) pick the next exchange: 0 in order, looping; 1 in
// order, the last repeating; 2 in order, then the item hides; 3 shuffled, a new cycle that
// does not start with the exchange just played; 4 shuffled, then the last repeats; 5 each
// once in random order, then the item hides; 6 the first, then the others shuffled, cycle
// after cycle without the first.
//
// Dependent branches are followed with a visited set: an item whose visibility depends on
// itself through a chain of branches answers false with a console line naming the resource.
//
// Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "dialog/play/DialogBaseInstance.h"
#include "resource/handles/Handle.h"

class DialogExchange;
class K3Texture;
class PlaybackController;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    enum PlaybackMode : int32_t {
        eSequentialLooping = 0,
        eSequentialRepeatFinal = 1,
        eSequentialDieOff = 2,
        eShuffleRepeatAll = 3,
        eShuffleRepeatFinal = 4,
        eShuffleDieOff = 5,
        eFirstThenShuffleRepeatRemaining = 6,
    };

    DialogItemInstance(const Ptr<DialogItem>& item, const String& name, int32_t dialogID, int32_t bgChorePriority);
    ~DialogItemInstance() override;

    void Play();
    void Update();
    // True when the exit processing is done; the branch link it chose goes to `branchLink`.
    bool IsFinished(String* branchLink) const;
    void Complete(bool ended);
    void OnChoreFinished(PlaybackController* controller);
    void RequestAdvanceLine() { mbAdvanceLineRequested = true; }
    int32_t GetExitTrigger() const { return mExitTrigger; }
    PlaybackController* GetController() const { return mpController.Get(); }
    // The item this instance plays.
    Ptr<DialogItem> GetItem() const { return mpElem; }
    // The controller of the chore the current exchange plays (a counted reference); null
    // when none plays.
    Ptr<PlaybackController> GetPlaybackController() const;  // defined where the controller is complete
    bool WasPlayed() const { return mbPlayed; }

    bool IsVisible();
    bool IsCurrentExchangePlayable();
    int32_t GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int32_t index);
    void SetVisible(bool visible);
    int32_t CountVisibleExchanges();
    void Reset();
    String GetChoiceDisplayText();
    String GetChoiceFirstLineText();
    // The picture of the item as a choice: its current exchange's when that one loads, else
    // the item's own.
    Handle<K3Texture> GetTexture();
    bool AdvanceExchange();
    // Forgets which exchanges the shuffle modes used and picks a new current one, not `keep`
    // when there is a choice.
    void ResetUsedExchanges(int32_t keep);

    // Whether the exchange may play: its rule's conditions when it has one.
    static bool IsExchangeVisible(const DialogExchange& exchange);

private:
    void Finish();
    Ptr<DialogExchange> ExchangeAt(int32_t index) const;
    int32_t ExchangeCount() const;
    bool IsUsed(int32_t index);
    void MarkUsed(int32_t index, bool used);
    void MakeCurrentAndUse(int32_t index);
    // A random index of `candidates` (the engine's random generator); -1 for none.
    static int32_t PickRandom(const int32_t* candidates, int32_t count);
    bool AdvanceShuffled(int32_t first, int32_t last);
    void RecordExchangeUse(const DialogExchange& exchange);
    void PlayExchange(const Ptr<DialogExchange>& exchange);

    bool mbEndRequested = false;
    bool mbFinished = false;
    bool mbAdvanceLineRequested = false;
    bool mbPlayed = false;
    bool mbExchangeBegun = false;
    String mResultBranchLink;
    Ptr<PlaybackController> mpController;
    int32_t mExitTrigger = 0;
};
