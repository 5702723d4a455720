/*
 * Plays one dialog item: settles which of its exchanges is current, runs that one as a chore or as
 * timed text, and works out the branch link and exit trigger the item ends with. Visibility, the
 * current index and the used marks are kept in the state property set rather than in members, so
 * an instance that finds them there carries on from them. Play starts the exchange, Complete
 * merely requests the end, and the next Update calls Finish, which runs the exit steps and moves
 * the index on for the next play. Asking whether an item is visible can move that index too.
 */
#include "dialog/play/DialogItemInstance.h"

#include <set>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "core/callbacks/MethodImpl.h"
#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/language/Subtitle.h"
#include "dialog/play/DialogPlayHost.h"
#include "dialog/play/DialogUI.h"
#include "dialog/play/TimedText.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

namespace {

using ItemChoreCallback = MethodOptimizedImpl<DialogItemInstance, void (*)(PlaybackController*)>;

const Symbol kItemVisibleKey("dlg visible");
const Symbol kItemExchangeIndexKey("dlg current exchange index");
// Holds the IDs of exchanges that have been played, for spotting repeats. It is separate from the
// per-index shuffle marks, and resetting those leaves this list as it is.
const Symbol kItemUsedExchangesKey("dlg used exchange IDs");

constexpr int32_t kItemChorePriority = 9900;
constexpr int32_t kItemChoreClearedControllerFlag = 0x40;

// The items whose dependent branch is being followed now (a cycle from data ends there).
std::set<const DialogItem*>& ItemVisibilityWalk() {
    static std::set<const DialogItem*> sVisiting;
    return sVisiting;
}

void ItemRunScriptText(const String& text) {
    if (!text.empty())
        ScriptManager::RunString(text);
}

// Builds the key of an exchange's shuffle mark from its position in the item, not its ID: index 3
// is stored under "sp_3".
Symbol ItemShuffleKey(int32_t index) { return Symbol(String::Format("sp_%d", index).c_str()); }

// True when the item's dependent branch (if any) has a normal item that may play and is not a
// fallback item, following further dependencies with the walk's visited set.
bool ItemDependentBranchSatisfied(const DialogItem& item) {
    if (item.mDependentVisBranch.empty())
        return true;
    DialogResource* owner = item.GetOwner();
    if (owner == nullptr)
        return false;
    std::set<const DialogItem*>& visiting = ItemVisibilityWalk();
    // An insert that fails means the item is already being checked further up the call chain. If A
    // needs a branch holding B, and B needs a branch holding A, the second visit to A returns
    // false here instead of recursing without end.
    if (!visiting.insert(&item).second) {
        ConsoleBase::Get().PrintfAt(0, "Dialog System",
                                    "Dialog resource \"%s\": item \"%s\" depends on its own visibility through "
                                    "branch \"%s\"\n",
                                    owner->mName.c_str(), item.mName.c_str(), item.mDependentVisBranch.c_str());
        return false;
    }
    bool satisfied = false;
    for (const auto& [id, branch] : owner->mResBranches) {
        // Names match without regard to case, and the first branch that matches decides: the loop
        // ends after it even when none of its items qualifies. No match at all leaves the
        // dependency unsatisfied.
        if (!branch->mName.EqualsNoCase(item.mDependentVisBranch))
            continue;
        for (int itemID : branch->mItems) {
            Ptr<DialogItem> candidate = owner->GetResItem(itemID);
            // IsVisible comes back into this function for the candidate's own dependent branch,
            // which is why the visited set must outlive a single call.
            if (candidate && !candidate->mbFallbackModeOn && candidate->IsVisible()) {
                satisfied = true;
                break;
            }
        }
        break;
    }
    // The call that inserted the item takes it out again, so later checks start with a clean set;
    // the early return for a cycle leaves the outer call's entry alone.
    visiting.erase(&item);
    return satisfied;
}

}  // namespace

// Asks a temporary instance that is never played, so its destructor has no controller to stop. The
// check is not a pure query: it may advance the current exchange or hide the item.
bool DialogItem::IsVisible() {
    DialogItemInstance probe(Ptr<DialogItem>(this), String(), -1, 0);
    return probe.IsVisible();
}

DialogItemInstance::DialogItemInstance(const Ptr<DialogItem>& item, const String& name, int32_t dialogID,
                                       int32_t bgChorePriority)
    : DialogBaseInstance<DialogItem>(item, name, dialogID, bgChorePriority) {
    // HasStateProps is asked before GetStateProps, so initial values go just to an item without
    // stored state; one that has state keeps its index, marks and visibility.
    if (!HasStateProps() && GetStateProps() != nullptr) {
        ResetUsedExchanges(-1);
        SetVisible(true);
    }
}

DialogItemInstance::~DialogItemInstance() {
    if (mpController) {
        // The probe is bound to the same object and method as the registered callback and serves
        // to identify it. It has to be removed before Finish, or ending the controller would call
        // back into an instance that is being destroyed.
        ItemChoreCallback probe(this, &DialogItemInstance::OnChoreFinished);
        mpController->mFinishCallbacks.RemoveCallback(&probe);
        if (mpController->IsActive())
            mpController->Finish();
        mpController = nullptr;
    }
}

// ---- State ------------------------------------------------------------------------------

int32_t DialogItemInstance::ExchangeCount() const { return mpElem ? mpElem->mExchanges.GetSize() : 0; }

// The item stores exchange IDs, which are resolved through the resource that owns it. A bad index
// or a missing owner gives a null Ptr, so callers test the result.
Ptr<DialogExchange> DialogItemInstance::ExchangeAt(int32_t index) const {
    if (!mpElem || mpElem->GetOwner() == nullptr || index < 0 || index >= ExchangeCount())
        return Ptr<DialogExchange>();
    return mpElem->GetOwner()->GetResExchange(mpElem->mExchanges[index]);
}

bool DialogItemInstance::IsExchangeVisible(const DialogExchange& exchange) {
    return const_cast<DialogExchange&>(exchange).IsAvailable();
}

// Returns -1 for an item without exchanges and 0 when no index is stored yet. A stored index is
// returned without a range check.
int32_t DialogItemInstance::GetCurrentExchangeIndex() {
    if (ExchangeCount() == 0)
        return -1;
    PropertySet* state = GetStateProps();
    const int32_t* index = state != nullptr ? state->GetKeyValue<int32_t>(kItemExchangeIndexKey, true) : nullptr;
    return index != nullptr ? *index : 0;
}

void DialogItemInstance::SetCurrentExchangeIndex(int32_t index) {
    if (PropertySet* state = GetStateProps())
        state->SetKeyValue<int32_t>(kItemExchangeIndexKey, index);
}

void DialogItemInstance::SetVisible(bool visible) {
    if (PropertySet* state = GetStateProps())
        state->SetKeyValue<bool>(kItemVisibleKey, visible);
}

bool DialogItemInstance::IsUsed(int32_t index) {
    PropertySet* state = GetStateProps();
    const bool* used = state != nullptr ? state->GetKeyValue<bool>(ItemShuffleKey(index), true) : nullptr;
    return used != nullptr && *used;
}

void DialogItemInstance::MarkUsed(int32_t index, bool used) {
    PropertySet* state = GetStateProps();
    if (state == nullptr)
        return;
    // Unused is stored as the absence of the key, which IsUsed reads as false.
    if (used)
        state->SetKeyValue<bool>(ItemShuffleKey(index), true);
    else
        state->RemoveKey(ItemShuffleKey(index));
}

void DialogItemInstance::MakeCurrentAndUse(int32_t index) {
    SetCurrentExchangeIndex(index);
    MarkUsed(index, true);
}

int32_t DialogItemInstance::CountVisibleExchanges() {
    int32_t visible = 0;
    for (int32_t i = 0; i < ExchangeCount(); ++i)
        if (Ptr<DialogExchange> exchange = ExchangeAt(i); exchange && IsExchangeVisible(*exchange))
            ++visible;
    return visible;
}

// Returns the chosen entry itself, not its position: with candidates 2, 5, 6 and a random value of
// 7, 7 % 3 is 1 and the result is 5. An empty list gives -1.
int32_t DialogItemInstance::PickRandom(const int32_t* candidates, int32_t count) {
    if (count <= 0)
        return -1;
    // The engine's own generator, not the scripts': a script's seed does not steer the picks.
    const uint32_t value = RandomGenerator::Global().NextUInt32();
    return candidates[value % static_cast<uint32_t>(count)];
}

// ---- Visibility and texts ---------------------------------------------------------------

bool DialogItemInstance::IsVisible() {
    if (!mpElem)
        return false;
    PropertySet* state = GetStateProps();
    const bool* visible = state != nullptr ? state->GetKeyValue<bool>(kItemVisibleKey, true) : nullptr;
    if (visible != nullptr && !*visible)
        return false;
    if (ExchangeCount() > 0 && !IsCurrentExchangePlayable())
        return false;
    if (!ItemDependentBranchSatisfied(*mpElem))
        return false;
    if (mpElem->HasRule() && mpElem->GetRule() != nullptr && !mpElem->GetRule()->TestConditions())
        return false;
    return true;
}

// When the current exchange is not available this moves on to another by the playback mode. After
// a true result the current index therefore names an exchange that may play, and callers read the
// index again afterwards.
bool DialogItemInstance::IsCurrentExchangePlayable() {
    const int32_t index = GetCurrentExchangeIndex();
    if (index < 0 || index >= ExchangeCount())
        return false;
    Ptr<DialogExchange> exchange = ExchangeAt(index);
    if (exchange && IsExchangeVisible(*exchange))
        return true;
    return AdvanceExchange();
}

void DialogItemInstance::Reset() {
    if (ExchangeCount() == 0)
        return;
    // Must come before ResetUsedExchanges, which in the shuffle modes picks a starting exchange of
    // its own and overwrites this 0.
    SetCurrentExchangeIndex(0);
    ResetUsedExchanges(-1);
    SetVisible(true);
}

String DialogItemInstance::GetChoiceDisplayText() {
    if (!mpElem)
        return String();
    if (ExchangeCount() > 0 && IsCurrentExchangePlayable()) {
        Ptr<DialogExchange> exchange = ExchangeAt(GetCurrentExchangeIndex());
        const bool emptyAllowed =
            (GetDialogPlayHost().GetBehaviorFlags() & DialogPlayHost::eDispTextForEmptyExchanges) != 0;
        // An exchange without lines supplies its text only when the behavior flag allows it. In
        // that case, and when the text is empty, the item's own text is used.
        if (exchange && (exchange->GetNumLines() > 0 || emptyAllowed)) {
            const String text = exchange->mDispTextProxy.GetText(true);
            if (!text.empty())
                return text;
        }
    }
    return mpElem->mDispTextProxy.GetText(true);
}

String DialogItemInstance::GetChoiceFirstLineText() {
    if (ExchangeCount() == 0 || !IsCurrentExchangePlayable())
        return String();
    Ptr<DialogExchange> exchange = ExchangeAt(GetCurrentExchangeIndex());
    Ptr<DialogLine> line = exchange ? exchange->GetLine(0) : Ptr<DialogLine>();
    return line ? line->mLangResProxy.GetText(true) : String();
}

Handle<K3Texture> DialogItemInstance::GetTexture() {
    // Reads the index as it stands, without IsCurrentExchangePlayable, so asking for the texture
    // does not advance the item.
    const int32_t current = ExchangeCount() > 0 ? GetCurrentExchangeIndex() : -1;
    Ptr<DialogExchange> exchange = current >= 0 && current < ExchangeCount() ? ExchangeAt(current) : Ptr<DialogExchange>();
    if (exchange && !HandleBase::IsUnavailable(exchange->mhTexture))
        return exchange->mhTexture;
    return mpElem ? mpElem->mhTexture : Handle<K3Texture>();
}

// ---- Choosing the next exchange ---------------------------------------------------------

bool DialogItemInstance::AdvanceShuffled(int32_t first, int32_t last) {
    // Each pass marks one more exchange used or starts a new cycle: bounded by two cycles.
    const int32_t passes = 2 * (last - first + 2);
    for (int32_t pass = 0; pass < passes; ++pass) {
        // Rebuilt in each pass because the pick before it is now marked. A pick that is not
        // available stays marked too and is not drawn again: with 1 and 2 unused and 2
        // unavailable, drawing 2 leaves just 1 for the next pass. False means the range is used
        // up, and the index then rests on the last pick.
        std::vector<int32_t> unused;
        for (int32_t i = first; i <= last; ++i)
            if (!IsUsed(i))
                unused.push_back(i);
        if (unused.empty())
            return false;
        MakeCurrentAndUse(PickRandom(unused.data(), static_cast<int32_t>(unused.size())));
        if (Ptr<DialogExchange> exchange = ExchangeAt(GetCurrentExchangeIndex()); exchange && IsExchangeVisible(*exchange))
            return true;
    }
    return false;
}

// Moves the current index to the next exchange that may play and tells whether there is one. It
// serves both to skip an unavailable exchange and, from Finish, to prepare the next play.
bool DialogItemInstance::AdvanceExchange() {
    const int32_t n = ExchangeCount();
    if (n < 1)
        return false;
    const int32_t c = GetCurrentExchangeIndex();
    const auto visibleAt = [this](int32_t i) {
        Ptr<DialogExchange> exchange = ExchangeAt(i);
        return exchange && IsExchangeVisible(*exchange);
    };
    switch (mpElem->mPlaybackMode.mVal) {
    case eSequentialLooping:
        // Starts behind the current exchange and comes to it last, so a sole available exchange
        // repeats: with n = 3 and c = 1 the order is 2, 0, 1.
        for (int32_t step = 1; step <= n; ++step) {
            const int32_t i = (c + step) % n;
            if (visibleAt(i)) {
                SetCurrentExchangeIndex(i);
                return true;
            }
        }
        return false;
    case eSequentialRepeatFinal:
    case eSequentialDieOff:
        for (int32_t i = c + 1; i < n; ++i) {
            // The index moves even onto exchanges that are not available, so a search without
            // success ends on the last one. In the repeat-final mode it stays there and that
            // exchange plays again; in the die-off mode the item is hidden instead.
            SetCurrentExchangeIndex(i);
            if (!ExchangeAt(i))
                return false;
            if (visibleAt(i))
                return true;
        }
        if (mpElem->mPlaybackMode.mVal == eSequentialDieOff)
            SetVisible(false);
        return false;
    case eShuffleRepeatAll:
        if (CountVisibleExchanges() < 1)
            return false;
        for (int32_t cycle = 0; cycle < 3; ++cycle) {
            if (AdvanceShuffled(0, n - 1))
                return true;
            // Begins a new cycle and passes the index held on entry, so that the exchange just
            // played does not open it when several are available.
            ResetUsedExchanges(c);
            // The reset has already made a pick current and marked it, so that pick is tested
            // before another is drawn. It can be unavailable when just one exchange is available;
            // the next round then draws from the remaining ones.
            if (visibleAt(GetCurrentExchangeIndex()))
                return true;
        }
        return false;
    case eShuffleRepeatFinal: {
        // The last exchange is kept out of the shuffle and closes it: with n = 4, exchanges 0 to 2
        // come in random order, then 3, and once 3 is current it stays.
        if (c == n - 1 || n == 1) {
            MakeCurrentAndUse(n - 1);
            return visibleAt(n - 1);
        }
        if (CountVisibleExchanges() < 1)
            return false;
        if (AdvanceShuffled(0, n - 2))
            return true;
        MakeCurrentAndUse(n - 1);
        return visibleAt(n - 1);
    }
    case eShuffleDieOff:
        if (AdvanceShuffled(0, n - 1))
            return true;
        // Every exchange has been drawn, so the item hides itself until Reset makes it visible
        // again.
        SetVisible(false);
        return false;
    case eFirstThenShuffleRepeatRemaining: {
        // The first exchange opens; the others follow shuffled, cycle after cycle.
        if (n == 1)
            return visibleAt(0);
        std::vector<int32_t> visible;
        for (int32_t i = 1; i < n; ++i)
            if (visibleAt(i))
                visible.push_back(i);
        if (visible.empty())
            return false;
        if (AdvanceShuffled(1, n - 1))
            return true;
        // Exchange 0 keeps its mark, since it belongs to the opening and not to the cycles.
        for (int32_t i = 1; i < n; ++i)
            MarkUsed(i, false);
        // A new cycle does not start with the exchange just played when another can.
        std::vector<int32_t> candidates;
        // Here c is still the index held on entry, whatever AdvanceShuffled drew since. With 1, 2
        // and 3 visible and c = 2, the choice is between 1 and 3.
        for (int32_t i : visible)
            if (i != c || visible.size() == 1)
                candidates.push_back(i);
        MakeCurrentAndUse(PickRandom(candidates.data(), static_cast<int32_t>(candidates.size())));
        return true;
    }
    default:
        return false;
    }
}

// Clears the shuffle marks and makes a new starting pick current; the sequential modes carry no
// marks and are left alone. With no exchange available nothing changes, not even the marks. The
// keep index, or -1 for none, is an exchange to leave out of the pick and matters just in the
// repeat-all and die-off modes.
void DialogItemInstance::ResetUsedExchanges(int32_t keep) {
    const int32_t n = ExchangeCount();
    const int32_t mode = mpElem ? mpElem->mPlaybackMode.mVal : 0;
    if (n < 1 || CountVisibleExchanges() < 1)
        return;
    if (mode != eShuffleRepeatAll && mode != eShuffleRepeatFinal && mode != eShuffleDieOff &&
        mode != eFirstThenShuffleRepeatRemaining)
        return;
    for (int32_t i = 0; i < n; ++i)
        MarkUsed(i, false);
    const auto visibleAt = [this](int32_t i) {
        Ptr<DialogExchange> exchange = ExchangeAt(i);
        return exchange && IsExchangeVisible(*exchange);
    };
    std::vector<int32_t> candidates;
    if (mode == eFirstThenShuffleRepeatRemaining) {
        MakeCurrentAndUse(0);
        return;
    }
    if (mode == eShuffleRepeatFinal) {
        for (int32_t i = 0; i < n - 1; ++i)
            if (visibleAt(i))
                candidates.push_back(i);
        // The final exchange opens the cycle only if none of those before it is available.
        MakeCurrentAndUse(candidates.empty() ? n - 1 : PickRandom(candidates.data(), int32_t(candidates.size())));
        return;
    }
    // With a single available exchange, leaving out keep could empty the list, so all indices
    // become candidates, unavailable ones included. Otherwise, with 0, 2 and 3 visible and keep =
    // 2, the pick is between 0 and 3.
    const bool fewVisible = CountVisibleExchanges() <= 1;
    for (int32_t i = 0; i < n; ++i)
        if (fewVisible || (visibleAt(i) && i != keep))
            candidates.push_back(i);
    if (!candidates.empty())
        MakeCurrentAndUse(PickRandom(candidates.data(), static_cast<int32_t>(candidates.size())));
}

// ---- Playing ----------------------------------------------------------------------------

void DialogItemInstance::Play() {
    DialogPlayHost& host = GetDialogPlayHost();
    // Decides whether Finish runs the exit steps. It is set before the visibility test, so with
    // eItemExecuteAlways an item that is not visible still runs its rule, exit script and link.
    mbPlayed = (host.GetBehaviorFlags() & DialogPlayHost::eItemExecuteAlways) != 0;
    mbExchangeBegun = false;
    if (!IsVisible()) {
        Complete(true);
        return;
    }
    mbPlayed = true;
    DialogUI::Get().OnItemBegin(mDialogInstanceID);
    host.SetItemSpoken(mDialogInstanceID, mpElem->mbSpoken);
    StartBackgroundChore();
    ItemRunScriptText(mpElem->mEnterScript);
    // Read after the enter script, so a change the script makes to the item's state counts.
    const int32_t index = GetCurrentExchangeIndex();
    Ptr<DialogExchange> exchange = ExchangeAt(index);
    if (index < 0 || !exchange) {
        // An item without an exchange ends here but counts as played, so its own exit script and
        // branch link still take effect.
        Complete(true);
        return;
    }
    // Lets Complete report the end of an exchange only if its beginning was reported.
    mbExchangeBegun = true;
    DialogUI::Get().OnExchangeBegin(mDialogInstanceID);
    RecordExchangeUse(*exchange);
    ItemRunScriptText(exchange->mEnterScript);
    PlayExchange(exchange);
}

void DialogItemInstance::RecordExchangeUse(const DialogExchange& exchange) {
    PropertySet* state = GetStateProps();
    if (state == nullptr)
        return;
    DCArray<unsigned int> used;
    if (const auto* stored = state->GetKeyValue<DCArray<unsigned int>>(kItemUsedExchangesKey, true))
        used = *stored;
    // Repeats are recognized by ID: the first play adds the ID to the list, and a later one calls
    // the host's callback and leaves the list unchanged.
    for (unsigned int uid : used)
        if (uid == exchange.mUID) {
            GetDialogPlayHost().CallExchangeRepeatedCallback(exchange.mUID);
            return;
        }
    used.AddElement(exchange.mUID);
    state->SetKeyValue<DCArray<unsigned int>>(kItemUsedExchangesKey, used);
}

void DialogItemInstance::PlayExchange(const Ptr<DialogExchange>& exchange) {
    Chore* chore = exchange->mhChore.GetHandleObjectInfo() != nullptr ? exchange->mhChore.GetObject() : nullptr;
    if (chore != nullptr) {
        DialogPlayHost& host = GetDialogPlayHost();
        // The owner ID is set just around the creation and start of the chore and goes back to -1
        // on both outcomes.
        host.SetChoreOwnerID(mDialogInstanceID);
        Ptr<PlaybackController> controller(new PlaybackController());
        if (ChoreInst::Create(chore, nullptr, kItemChorePriority, host.GetChoreAgentRemap(), controller.Get(), false,
                              true, 0xFFFFFFFFu) != nullptr) {
            // Registered before Play, so the callback is in place by the time the chore can end.
            controller->mFinishCallbacks.AddCallback(new ItemChoreCallback(this, &DialogItemInstance::OnChoreFinished));
            controller->mFlags.Clear(kItemChoreClearedControllerFlag);
            controller->Play();
            mpController = controller;
        }
        host.SetChoreOwnerID(-1);
        // Without a chore, or when no instance of it could be created, there is no controller and
        // the exchange runs as timed text.
        if (mpController)
            return;
    }
    if (TimedText::UsesChores() && mpElem->GetOwner() != nullptr)
        ConsoleBase::Get().PrintfAt(0, "Dialog System", "Timed text for \"%s\" item \"%s\"\n",
                                    mpElem->GetOwner()->mName.c_str(), mpElem->mName.c_str());
    AddTimedText(mDialogInstanceID, exchange);
}

void DialogItemInstance::Update() {
    if (mbAdvanceLineRequested) {
        if (Subtitle* subtitle = Subtitle::FindByDlgInstance(mDialogInstanceID))
            subtitle->AdvanceToEnd();
        // The request is dropped even if no subtitle was found, so it does not carry over to a
        // later line.
        mbAdvanceLineRequested = false;
    }
    // Finish runs from here and not from the controller's callback, so rules and exit scripts do
    // not execute in the middle of that callback.
    if (mbEndRequested && !mbFinished)
        Finish();
}

bool DialogItemInstance::IsFinished(String* branchLink) const {
    // The link is written only once the item has finished; before that the caller's string is left
    // untouched.
    if (mbFinished && branchLink != nullptr)
        *branchLink = mResultBranchLink;
    return mbFinished;
}

// Passing false withdraws an end request and does nothing else.
void DialogItemInstance::Complete(bool ended) {
    mbEndRequested = ended;
    if (!ended)
        return;
    if (mpController) {
        // The callback goes first, so a later end of this controller is not reported here; with
        // the pointer cleared, the destructor has nothing left to stop.
        ItemChoreCallback probe(this, &DialogItemInstance::OnChoreFinished);
        mpController->mFinishCallbacks.RemoveCallback(&probe);
        mpController = nullptr;
    }
    if (mbExchangeBegun)
        DialogUI::Get().OnExchangeEnd(mDialogInstanceID);
}

void DialogItemInstance::OnChoreFinished(PlaybackController*) { Complete(true); }

// The order matters: the exchange's rule, script, link and trigger are handled while the index
// still names the exchange that played, then the index advances, then the item's own rule and exit
// script run. The background chore is looked up first but popped last, after the scripts.
void DialogItemInstance::Finish() {
    Handle<Chore> background;
    if (mbBGChoreStarted) {
        background = mpElem->GetBackgroundChore(false);
        mbBGChoreStarted = false;
    }
    if (mbPlayed) {
        String link;
        const int32_t index = GetCurrentExchangeIndex();
        if (index >= 0) {
            if (Ptr<DialogExchange> exchange = ExchangeAt(index)) {
                if (exchange->HasRule() && exchange->FindRule() != nullptr)
                    exchange->FindRule()->Execute();
                ItemRunScriptText(exchange->mExitScript);
                link = exchange->mBranchLink;
                mExitTrigger = exchange->mExitTrigger;
            }
        }
        if (!link.empty()) {
            if (!mpElem->mBranchLink.empty())
                ConsoleBase::Get().PrintfAt(0, "Dialog System",
                                            "Item \"%s\" links to \"%s\" and its exchange to \"%s\": the exchange's "
                                            "link is taken\n",
                                            mpElem->mName.c_str(), mpElem->mBranchLink.c_str(), link.c_str());
            // The exchange's link wins: with "B" on the exchange and "C" on the item, the result
            // is "B". The item's link applies when the exchange has none.
            mResultBranchLink = link;
        } else if (!mpElem->mBranchLink.empty()) {
            mResultBranchLink = mpElem->mBranchLink;
        }
        // The result is ignored, since a false return does not stop this item from finishing.
        AdvanceExchange();
        if (mpElem->HasRule() && mpElem->GetRule() != nullptr)
            mpElem->GetRule()->Execute();
        // Set before the exit script, so anything that asks during the script already finds the
        // item finished.
        mbFinished = true;
        ItemRunScriptText(mpElem->mExitScript);
        DialogUI::Get().OnItemEnd(mDialogInstanceID);
    }
    if (background.GetHandleObjectInfo() != nullptr)
        GetDialogPlayHost().PopBackgroundChore(mDialogInstanceID, BackgroundChoreName(background));
    // Covers the item that was not played, which skips the block above.
    mbFinished = true;
}

// Null while timed text plays, and again once Complete has let go of the controller.
Ptr<PlaybackController> DialogItemInstance::GetPlaybackController() const {
    return mpController;
}
