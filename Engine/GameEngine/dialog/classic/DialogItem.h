#pragma once
// An item of a branch, or a solo item of the resource: its exchanges, named by exchange id,
// and what it shows as a choice.
//
// Stored layout: Baseclass_DialogBase, mExchanges (DArray<int>), mName, mDispTextProxy,
// mPlaybackMode (int32), mEnterScript, mExitScript, mExitTrigger (int32), mBranchLink,
// mbSpoken, mbFallbackModeOn (bool), mFallbackInput (int32),
// mbResetCurExchangeOnBranchReEntry, mbAllowAutoActing, mbCutscene (bool), mUserData (Symbol).
#include "core/text/Symbol.h"
#include "dialog/classic/DialogBase.h"
#include "voice/language/LanguageResourceProxy.h"

class DialogItem : public DialogBase {
public:
    DialogItem() { mDialogElemType = eItem; }
    DialogItem(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
        mDialogElemType = eItem;
    }

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    bool IsValid() const override;
    String GetDisplayName(bool) override { return mName; }
    bool MoveChild(int id, bool up) override;
    // Its rule's conditions when it has a rule, else true.
    bool IsAvailable() override;
    void UpdateParentIDs() override;
    void RemoveChildren() override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    DArray<int> mExchanges;
    String mName;
    LanguageResourceProxy mDispTextProxy;
    int32_t mPlaybackMode = 0;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbFallbackModeOn = false;
    int32_t mFallbackInput = 0;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;
    Symbol mUserData;
};

KV_META_CLASS_NAME(DialogItem)
KV_META_DECLARE_TYPE(DialogItem)
