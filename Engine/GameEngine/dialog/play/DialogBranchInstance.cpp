/*
 * Runs one branch of a classic dialog as a state machine: an enter item, then rounds of choices,
 * then an exit item. Advance sets up the next step and either starts an item or waits for a
 * choice; StartItem plays the item, and Update notices its end and decides between exit, jump and
 * another Advance. Flags for the enter and exit phases keep those steps from repeating. Items come
 * in two sorts, regular ones and fallbacks, and a fallback is used when its condition finds no
 * regular item. The instance owns the item being played.
 */
#include "dialog/play/DialogBranchInstance.h"

#include "app/prefs/GamePreferences.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/play/DialogItemInstance.h"
#include "dialog/play/DialogPlayHost.h"
#include "dialog/play/DialogUI.h"
#include "render/mesh/texture/K3Texture.h"
#include "script/runtime/ScriptManager.h"

namespace {

// Fallback kinds of DialogItem::mFallbackInput.
enum BranchFallbackKind : int32_t { eNoEnterItem = 1, eNoChoice = 2, eNoExitItem = 3 };

void BranchRunScript(const String& text) {
    if (!text.empty())
        ScriptManager::RunString(text);
}

}  // namespace

DialogBranchInstance::DialogBranchInstance(const Ptr<DialogBranch>& branch, const String& name, int32_t dialogID,
                                           int32_t priority)
    : DialogBaseInstance<DialogBranch>(branch, name, dialogID, priority) {}

// The chore is stopped here, while mpElem is still alive, because the base destructor does not do
// it.
DialogBranchInstance::~DialogBranchInstance() {
    StopBackgroundChore();
    ClearChoices();
    delete mpCurrentItem;
}

Ptr<DialogItem> DialogBranchInstance::ItemAt(int id) const {
    return mpElem && mpElem->GetOwner() != nullptr ? mpElem->GetOwner()->GetResItem(id) : Ptr<DialogItem>();
}

// Fallback items are kept out even when visible, so TestFallback can ask whether a list has
// anything regular to offer.
bool DialogBranchInstance::IsRegularAvailable(const DialogItem& item) const {
    return !item.mbFallbackModeOn && const_cast<DialogItem&>(item).IsVisible();
}

// With eEnterItemAlways the first listed item is the answer, whatever its visibility or fallback
// mode, and the rest of the list is not looked at.
Ptr<DialogItem> DialogBranchInstance::NextEnterItem() const {
    const bool always = (GetDialogPlayHost().GetBehaviorFlags() & DialogPlayHost::eEnterItemAlways) != 0;
    for (int id : mpElem->mEnterItems) {
        Ptr<DialogItem> item = ItemAt(id);
        if (always)
            return item;
        if (item && IsRegularAvailable(*item))
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogItem> DialogBranchInstance::NextExitItem() const {
    const char* game = GameEngine::GetGameName();
    // For this one game name, compared without regard to case, the first exit item is taken
    // untested, as eEnterItemAlways does for enter items.
    const bool always = game != nullptr && String(game).EqualsNoCase(String("Vesk1"));
    for (int id : mpElem->mExitItems) {
        Ptr<DialogItem> item = ItemAt(id);
        if (always)
            return item;
        if (item && IsRegularAvailable(*item))
            return item;
    }
    return Ptr<DialogItem>();
}

// True when the named list has no item to offer; a kind outside the three never holds, so its item
// is not used.
bool DialogBranchInstance::TestFallback(int32_t kind) const {
    switch (kind) {
    case eNoEnterItem:
        return !NextEnterItem();
    case eNoChoice:
        for (int id : mpElem->mItems)
            if (Ptr<DialogItem> item = ItemAt(id); item && IsRegularAvailable(*item))
                return false;
        return true;
    case eNoExitItem:
        return !NextExitItem();
    default:
        return false;
    }
}

Ptr<DialogItem> DialogBranchInstance::FallbackItem(const DArray<int>& list, int32_t defaultKind) const {
    for (int id : list) {
        Ptr<DialogItem> item = ItemAt(id);
        if (!item || !item->mbFallbackModeOn || !item->IsVisible())
            continue;
        // An mFallbackInput of 0 means the default of the list. In the enter list, 0 tests for a
        // missing enter item, while 2 makes the item wait until no regular choice is available.
        if (TestFallback(item->mFallbackInput != 0 ? item->mFallbackInput : defaultKind))
            return item;
    }
    return Ptr<DialogItem>();
}

void DialogBranchInstance::ResetMarkedItems() {
    for (const DArray<int>* list : {&mpElem->mItems, &mpElem->mEnterItems, &mpElem->mExitItems})
        for (int id : *list)
            if (Ptr<DialogItem> item = ItemAt(id); item && item->mbResetCurExchangeOnBranchReEntry) {
                // A temporary instance serves just to reach Reset; mpCurrentItem is not involved.
                DialogItemInstance reset(item, String(), mDialogInstanceID, mBGChorePriority + 10);
                reset.Reset();
            }
}

// Replaces and frees any item still held. The phase is recorded before Play so that Update can
// tell which step has ended. Items run 10 above the branch: a branch at 100 plays them at 110.
void DialogBranchInstance::StartItem(const Ptr<DialogItem>& item, int32_t phase) {
    delete mpCurrentItem;
    mpCurrentItem = new DialogItemInstance(item, String(), mDialogInstanceID, mBGChorePriority + 10);
    mPhase = phase;
    mpCurrentItem->Play();
}

void DialogBranchInstance::Advance() {
    // The item searches below use mpElem untested and rely on this check.
    if (!mpElem)
        return;
    mState = eRunning;
    StartBackgroundChore();
    // Advance runs again after each item that neither exits nor jumps, so the reset, and the begin
    // notice with the enter script, are each guarded by a flag.
    if (!mbResetDone) {
        ResetMarkedItems();
        mbResetDone = true;
    }
    if (!mbEntered) {
        DialogUI::Get().OnBranchBegin(mDialogInstanceID);
        BranchRunScript(mpElem->mEnterScript);
        mbEntered = true;
    }
    Ptr<DialogItem> enter = NextEnterItem();
    if (!enter)
        enter = FallbackItem(mpElem->mEnterItems, eNoEnterItem);
    // Update sets mbEnterPhaseDone when the enter item ends, so the next pass goes on to the
    // choices even if more enter items are available.
    if (!mbEnterPhaseDone && enter) {
        StartItem(enter, ePhaseEnter);
        return;
    }
    mbEnterPhaseDone = true;
    ClearChoices();
    for (int id : mpElem->mItems)
        if (Ptr<DialogItem> item = ItemAt(id); item && IsRegularAvailable(*item))
            mChoices.AddElement(item);
    // Fallback choices are gathered only when no regular one was found, so the two sorts are not
    // offered together.
    if (mChoices.GetSize() == 0)
        for (int id : mpElem->mItems) {
            Ptr<DialogItem> item = ItemAt(id);
            if (item && item->mbFallbackModeOn && item->IsVisible() &&
                TestFallback(item->mFallbackInput != 0 ? item->mFallbackInput : eNoChoice))
                mChoices.AddElement(item);
        }
    if (mChoices.GetSize() == 0) {
        Exit();
        return;
    }
    // Nothing is playing now; Update stays idle until SelectChoice starts an item or a pending
    // branch is set.
    GetDialogPlayHost().OnChoicesWaiting(mDialogInstanceID);
}

// Usually runs twice: the first call starts the exit item, and Update calls again when it has
// ended. The second call, or the first when there is no exit item, runs the exit script and
// finishes the branch.
void DialogBranchInstance::Exit() {
    Ptr<DialogItem> exitItem = NextExitItem();
    if (!exitItem)
        exitItem = FallbackItem(mpElem->mExitItems, eNoExitItem);
    if (mbExitPhaseDone || !exitItem) {
        if (!mbExitScriptRun) {
            BranchRunScript(mpElem->mExitScript);
            mbExitScriptRun = true;
        }
        DialogUI::Get().OnBranchEnd(mDialogInstanceID);
        StopBackgroundChore();
        mExitAction = mExitTrigger;
        mState = eFinished;
        return;
    }
    StartItem(exitItem, ePhaseExit);
}

void DialogBranchInstance::Update() {
    if (mpCurrentItem == nullptr) {
        // With no item playing, a pending branch is followed at once.
        if (!mPendingBranch.empty()) {
            mJumpTarget = mPendingBranch;
            mState = eJump;
            ClearChoices();
            mPendingBranch = String();
        }
        return;
    }
    mpCurrentItem->Update();
    String link;
    if (!mpCurrentItem->IsFinished(&link))
        return;
    // A pending branch takes precedence over the link the item itself reported.
    if (!mPendingBranch.empty()) {
        link = mPendingBranch;
        mPendingBranch = String();
    }
    const int32_t itemTrigger = mpCurrentItem->GetElement() ? mpCurrentItem->GetElement()->mExitTrigger : 0;
    const int32_t reported = mpCurrentItem->GetExitTrigger();
    // The larger trigger wins: 0 on the element and 2 reported by the instance give 2.
    mExitTrigger = itemTrigger > reported ? itemTrigger : reported;
    mJumpTarget = link;
    mState = eRunning;
    // The item is cleared before the decisions below, since Exit may start a new one and the later
    // null test has to see only that.
    delete mpCurrentItem;
    mpCurrentItem = nullptr;
    ClearChoices();
    if (mPhase == ePhaseEnter)
        mbEnterPhaseDone = true;
    else if (mPhase == ePhaseExit)
        mbExitPhaseDone = true;
    // The order matters: an exit trigger beats a link, and a link beats the plain end of the exit
    // phase.
    if (mExitTrigger != 0)
        Exit();
    else if (!link.empty())
        mState = eJump;
    else if (mbExitPhaseDone)
        Exit();
    // Holds only when nothing above finished the branch, chose a jump or started an exit item. A
    // chosen item without trigger or link thus leads back to Advance and a fresh list of choices.
    if (mState == eRunning && mpCurrentItem == nullptr) {
        if (GetDialogPlayHost().HasEnded(mDialogInstanceID)) {
            mExitTrigger = 2;
            Exit();
        } else {
            Advance();
        }
    }
}

// Clearing mbBGChoreHandled lets the next Advance start the chore again when the branch is
// re-entered.
void DialogBranchInstance::OnLeave() {
    if (mpElem && !mpElem->mPersistBGChore && mbBGChoreStarted) {
        StopBackgroundChore();
        mbBGChoreHandled = false;
    }
}

// The item is completed but not deleted; Update collects it once it reports being finished.
void DialogBranchInstance::StopCurrentItem() {
    if (mpCurrentItem != nullptr)
        mpCurrentItem->Complete(true);
}

void DialogBranchInstance::Suspend() {
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    // Without this the StartBackgroundChore in Resume would return at once and the chore would not
    // come back.
    mbBGChoreHandled = false;
}

void DialogBranchInstance::Resume() {
    if (!mbSuspended)
        return;
    StartBackgroundChore();
    mbSuspended = false;
}

// Reads the text through a temporary item instance, without playing anything. The index counts
// within the list Advance last built, so three choices accept 0 to 2, and other values give an
// empty text.
String DialogBranchInstance::GetChoiceDispText(int32_t index) {
    if (index < 0 || index >= mChoices.GetSize())
        return String();
    DialogItemInstance probe(mChoices[index], String(), mDialogInstanceID, mBGChorePriority + 10);
    return probe.GetChoiceDisplayText();
}

String DialogBranchInstance::GetChoiceFirstLine(int32_t index) {
    if (index < 0 || index >= mChoices.GetSize())
        return String();
    DialogItemInstance probe(mChoices[index], String(), mDialogInstanceID, mBGChorePriority + 10);
    return probe.GetChoiceFirstLineText();
}

Handle<K3Texture> DialogBranchInstance::GetChoiceTexture(int32_t index) {
    if (index < 0 || index >= mChoices.GetSize())
        return Handle<K3Texture>();
    DialogItemInstance probe(mChoices[index], String(), mDialogInstanceID, mBGChorePriority + 10);
    return probe.GetTexture();
}

String DialogBranchInstance::GetChoiceName(int32_t index) const {
    return index >= 0 && index < mChoices.GetSize() ? mChoices[index]->mName : String();
}

Symbol DialogBranchInstance::GetChoiceUserdata(int32_t index) const {
    return index >= 0 && index < mChoices.GetSize() ? mChoices[index]->mUserData : Symbol();
}

// Playing in ePhaseChosen marks neither the enter nor the exit phase as done. mChoices stays
// filled until Update sees the item end.
void DialogBranchInstance::SelectChoice(int32_t index) {
    // The scripts check the range; an index outside it selects nothing.
    if (index < 0 || index >= mChoices.GetSize())
        return;
    Ptr<DialogItem> choice = mChoices[index];
    StartItem(choice, ePhaseChosen);
}
