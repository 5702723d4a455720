#pragma once
// Note categories of the authoring notes that dialogs and scenes carry.
//
// Stored layout, in member order:
//   NoteCategory   Baseclass_UID::Owner, mName (String), mColor (Color)
#include "core/math/Color.h"
#include "core/text/String.h"
#include "dialog/ids/UID.h"
#include "meta/TypeDescription.h"

class NoteCategory : public UID::Owner {
public:
    String mName;
    Color mColor;
};

KV_META_CLASS_NAME(NoteCategory)
KV_META_DECLARE_TYPE(NoteCategory)
