#pragma once
// The leaves of a classic dialog resource: a spoken line (an exchange's element) and a
// display text (listed by the resource), each naming its language record.
//
// Stored layouts: DialogLine  Baseclass_DialogBase, mLangResProxy
//                 DialogText  Baseclass_DialogBase, mName (String), mLangResProxy
#include "dialog/classic/DialogBase.h"
#include "voice/language/LanguageResourceProxy.h"

class DialogLine : public DialogBase {
public:
    DialogLine() { mDialogElemType = eLine; }
    explicit DialogLine(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eLine; }

    int GetID() const override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    LanguageResourceProxy mLangResProxy;
};

class DialogText : public DialogBase {
public:
    DialogText() { mDialogElemType = eText; }
    DialogText(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
        mDialogElemType = eText;
    }

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    String GetDisplayName(bool) override { return mName; }
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    String mName;
    LanguageResourceProxy mLangResProxy;
};

KV_META_CLASS_NAME(DialogLine)
KV_META_CLASS_NAME(DialogText)
KV_META_DECLARE_TYPE(DialogLine)
KV_META_DECLARE_TYPE(DialogText)
