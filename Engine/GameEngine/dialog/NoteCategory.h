#pragma once
// Note categories of the authoring notes that dialogs and scenes carry, with a colour each: a
// small global list that scripts fill (NoteAddCategory), at most 50 categories, names unique
// ignoring the case of A-Z. Category ids come from a counter of their own, from 1.
//
// Stored layout, in member order:
//   NoteCategory   Baseclass_UID::Owner, mName (String), mColor (Color)
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/text/String.h"
#include "dialog/ids/UID.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class NoteCategory : public UID::Owner {
public:
    // The engine keeps at most this many categories.
    static constexpr int32_t kMaxCategories = 50;

    String mName;
    Color mColor;

    // Adds a category named `name` with `color` and the next id of the categories' generator.
    // False, with nothing changed and nothing printed, when a category of that name in any
    // letter case exists or kMaxCategories exist. Main thread only.
    static bool Add(const String& name, const Color& color);
    // The category named `name` ignoring case, or null.
    static NoteCategory* Find(const String& name);
    static NoteCategory* FindByID(int32_t id);
    // The category's colour, or opaque black when there is none.
    static Color GetColor(const String& name);
    static int32_t GetCount();
    // Forgets every category and restarts the ids (the engine's shutdown step
    // "NoteCategory::ClearAll", tests).
    static void ClearAll();
};

KV_META_CLASS_NAME(NoteCategory)
KV_META_DECLARE_TYPE(NoteCategory)
