#pragma once
// Runs one branch of a classic dialog on its dialog's branch stack: the branch-begin hook and
// enter script once, one enter item, then the available regular items as choices (fallback
// items when none is), the chosen item played, and the choices again; an item asking to leave
// (exit trigger 1 or 2) plays one exit item, whose result decides; without one the branch
// finishes at once. An item's branch link, or a name set with JumpToBranch while it played,
// ends the branch in state 2 with that target. Item instances run at the branch's priority
// plus 10.
//
// Main thread only.
#include <cstdint>

#include "containers/DArray.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/play/DialogBaseInstance.h"

class DialogItemInstance;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    enum State : int32_t { eRunning = 0, eFinished = 1, eJump = 2 };
    enum Phase : int32_t { ePhaseEnter = 0, ePhaseChosen = 1, ePhaseExit = 2 };

    DialogBranchInstance(const Ptr<DialogBranch>& branch, const String& name, int32_t dialogID, int32_t priority);
    ~DialogBranchInstance() override;

    void Advance();
    void Update();
    void Exit();
    void OnLeave();
    void StopCurrentItem();
    void Suspend() override;
    void Resume() override;

    int32_t GetNumChoices() const { return mChoices.GetSize(); }
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    String GetChoiceName(int32_t index) const;
    Symbol GetChoiceUserdata(int32_t index) const;
    Handle<K3Texture> GetChoiceTexture(int32_t index);
    void SelectChoice(int32_t index);
    // The branch to jump to once the current item finishes (DialogJumpToBranch).
    void SetPendingBranch(const String& name) { mPendingBranch = name; }

    int32_t GetState() const { return mState; }
    int32_t GetExitAction() const { return mExitAction; }
    const String& GetJumpTarget() const { return mJumpTarget; }
    DialogItemInstance* GetCurrentItem() const { return mpCurrentItem; }
    int32_t GetPhase() const { return mPhase; }

private:
    void StartItem(const Ptr<DialogItem>& item, int32_t phase);
    Ptr<DialogItem> ItemAt(int id) const;
    bool IsRegularAvailable(const DialogItem& item) const;
    Ptr<DialogItem> NextEnterItem() const;
    Ptr<DialogItem> NextExitItem() const;
    Ptr<DialogItem> FallbackItem(const DArray<int>& list, int32_t defaultKind) const;
    bool TestFallback(int32_t kind) const;
    void ResetMarkedItems();
    void ClearChoices() { mChoices.ClearElements(); }

    bool mbResetDone = false;
    bool mbEntered = false;
    bool mbExitScriptRun = false;
    bool mbEnterPhaseDone = false;
    bool mbExitPhaseDone = false;
    int32_t mState = eRunning;
    int32_t mExitTrigger = 0;
    int32_t mExitAction = 0;
    String mJumpTarget;
    int32_t mPhase = ePhaseEnter;
    DialogItemInstance* mpCurrentItem = nullptr;
    DCArray<Ptr<DialogItem>> mChoices;
    String mPendingBranch;
};
