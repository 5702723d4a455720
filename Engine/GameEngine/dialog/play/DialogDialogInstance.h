#pragma once
// Runs one dialog of a classic dialog resource as a stack of branch instances: the bottom one
// plays the start branch (the named one, else "START"); a branch that asks to jump stays below
// its target, and when the target ends normally it becomes the top again and offers its
// choices anew. Exit action 2 of the top branch ends the whole run. The n-th branch instance
// on the stack runs at the dialog's priority plus 20 n.
//
// Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "dialog/play/DialogBaseInstance.h"

class DialogBranchInstance;

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    // The priority the running dialog gives its dialog instances.
    static constexpr int32_t kBasePriority = -998;

    DialogDialogInstance(const Ptr<DialogDialog>& dialog, const String& name, int32_t dialogID, int32_t priority,
                         const String& startBranch);
    ~DialogDialogInstance() override;

    void Enter();
    void Update();
    void JumpToBranch(const String& name);
    // Empties the stack and puts a new instance of `branch` on it; nothing plays before the
    // dialog is entered or updated next (which enters it).
    void SetBranch(const Ptr<DialogBranch>& branch);
    DialogBranchInstance* GetTop() const;
    void Pop();
    void End();
    void Clear();
    void StopCurrentItem();
    void Suspend() override;
    void Resume() override;

    bool IsFinished() const { return mbFinished; }
    int32_t GetStackSize() const { return mBranchStack.GetSize(); }
    DialogBranchInstance* GetBranchInstance(int32_t index) const { return mBranchStack[index]; }

private:
    void Push(const Ptr<DialogBranch>& branch);

    DCArray<DialogBranchInstance*> mBranchStack;
    bool mbFinished = false;
    bool mbEnterPending = false;
};
