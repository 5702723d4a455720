/*
 * Drives the top of a stack of branch instances at each Update and turns its outcome into a stack
 * change: a pop, a push or the end of the run. Enter begins the top branch, and Pop hands control
 * back to the branch below through Advance, or calls End once the last one is gone. The stack owns
 * its instances as raw pointers, so Pop and Clear delete what they remove.
 */
#include "dialog/play/DialogDialogInstance.h"

#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/play/DialogBranchInstance.h"

DialogDialogInstance::DialogDialogInstance(const Ptr<DialogDialog>& dialog, const String& name, int32_t dialogID,
                                           int32_t priority, const String& startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, name, dialogID, priority) {
    // Without a dialog or a matching branch the stack stays empty, and Enter then ends the run at
    // once.
    if (!mpElem)
        return;
    Ptr<DialogBranch> start = startBranch.empty() ? mpElem->GetStartBranch() : mpElem->FindBranch(startBranch);
    if (start)
        Push(start);
}

DialogDialogInstance::~DialogDialogInstance() {
    StopBackgroundChore();
    Clear();
}

void DialogDialogInstance::Push(const Ptr<DialogBranch>& branch) {
    // The size is read before the push: at dialog priority -998 the first branch gets -978 and the
    // second -958.
    const int32_t priority = mBGChorePriority + 20 * (mBranchStack.GetSize() + 1);
    mBranchStack.AddElement(new DialogBranchInstance(branch, String(), mDialogInstanceID, priority));
}

DialogBranchInstance* DialogDialogInstance::GetTop() const {
    return mBranchStack.GetSize() > 0 ? mBranchStack[mBranchStack.GetSize() - 1] : nullptr;
}

void DialogDialogInstance::Enter() {
    mbEnterPending = false;
    if (DialogBranchInstance* top = GetTop()) {
        StartBackgroundChore();
        top->Advance();
    } else {
        End();
    }
}

void DialogDialogInstance::Update() {
    if (mbEnterPending) {
        Enter();
        return;
    }
    DialogBranchInstance* top = GetTop();
    if (top == nullptr)
        return;
    top->Update();
    if (top->GetExitAction() == 1) {
        Pop();
        // Pop has deleted the instance behind top, so the tests below must not be reached.
        return;
    }
    if (top->GetExitAction() == 2) {
        End();
        return;
    }
    if (top->GetState() == DialogBranchInstance::eFinished) {
        Pop();
    } else if (top->GetState() == DialogBranchInstance::eJump) {
        Ptr<DialogBranch> target = mpElem ? mpElem->FindBranch(top->GetJumpTarget()) : Ptr<DialogBranch>();
        if (target) {
            top->OnLeave();
            Push(target);
            Enter();
        } else {
            ConsoleBase::Get().SetLevel(0);
            ConsoleBase::Get().SetChannel("Dialog System");
            // A target that is not found counts like a normal finish: the run goes on with the
            // branch below, or ends.
            Pop();
        }
    }
}

void DialogDialogInstance::JumpToBranch(const String& name) {
    Clear();
    if (Ptr<DialogBranch> target = mpElem ? mpElem->FindBranch(name) : Ptr<DialogBranch>())
        Push(target);
}

void DialogDialogInstance::SetBranch(const Ptr<DialogBranch>& branch) {
    Clear();
    if (!branch)
        return;
    Push(branch);
    // Lets a dialog that had ended run again; the pending flag makes the next Update call Enter.
    mbFinished = false;
    mbEnterPending = true;
}

void DialogDialogInstance::Pop() {
    if (mBranchStack.GetSize() == 0)
        return;
    DialogBranchInstance* top = GetTop();
    // Removed before the delete, so GetTop does not hand out an instance that is being destroyed.
    mBranchStack.RemoveElement(mBranchStack.GetSize() - 1);
    delete top;
    if (DialogBranchInstance* next = GetTop()) {
        StartBackgroundChore();
        next->Advance();
    } else {
        End();
    }
}

void DialogDialogInstance::End() {
    StopBackgroundChore();
    Clear();
    mbFinished = true;
}

void DialogDialogInstance::Clear() {
    while (mBranchStack.GetSize() > 0) {
        DialogBranchInstance* top = GetTop();
        mBranchStack.RemoveElement(mBranchStack.GetSize() - 1);
        delete top;
    }
}

void DialogDialogInstance::StopCurrentItem() {
    if (DialogBranchInstance* top = GetTop())
        top->StopCurrentItem();
}

void DialogDialogInstance::Suspend() {
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBGChoreHandled = false;
    // The whole stack is told, not just the top, because the branches waiting below hold state of
    // their own.
    for (DialogBranchInstance* branch : mBranchStack)
        branch->Suspend();
}

void DialogDialogInstance::Resume() {
    if (!mbSuspended)
        return;
    StartBackgroundChore();
    for (DialogBranchInstance* branch : mBranchStack)
        branch->Resume();
    mbSuspended = false;
}
