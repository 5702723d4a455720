#pragma once
// Note categories of the authoring notes that dialogs and scenes carry.
//
// Stored layout, in member order:
//   NoteCategory   Baseclass_UID::Owner, mName (String), mColor (Color)
#include <cstdint>

#include "core/math/Color.h"
#include "core/text/String.h"
#include "dialog/ids/UID.h"
#include "meta/TypeDescription.h"

class NoteCategory : public UID::Owner {
public:
    // The engine keeps at most this many categories.
    static constexpr int32_t kMaxCategories = 50;

    String mName;
    Color mColor;

    // Adds a category named `name` with `color` and the next id of the categories'
    // generator. False, with nothing changed, when the name is taken (reported at console
    // level 1) or kMaxCategories exist. Main thread only.
    static bool Add(const String& name, const Color& color);
    // The category named `name`, or null.
    static NoteCategory* Find(const String& name);
    static int32_t GetCount();
    // Forgets every category (engine shutdown, tests).
    static void ClearAll();
};

KV_META_CLASS_NAME(NoteCategory)
KV_META_DECLARE_TYPE(NoteCategory)
