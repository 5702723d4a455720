#pragma once
// Note categories of the authoring notes that dialogs and scenes carry, with a colour each: a
// small global list that scripts fill (NoteAddCategory), at most 50 categories, names unique
// ignoring the case of A-Z. Category ids come from a counter of their own, from 1.
//
// Stored layout, in member order:
//   NoteCategory   Baseclass_UID::Owner, mName (String), mColor (Color)
#include "core/math/Color.h"
#include "core/text/String.h"
#include "dialog/ids/UID.h"
#include "meta/TypeDescription.h"

class NoteCategory : public UID::Owner {
public:
    static constexpr int32_t kMaxCategories = 50;

    // Adds a category under the next category id; nothing when one with the same name
    // (ignoring case) exists or the list is full. True when it was added.
    static bool AddCategory(const String& name, const Color& color);
    // The category named `name` ignoring case, or null.
    static NoteCategory* FindCategory(const String& name);
    static NoteCategory* FindCategoryByID(int32_t id);
    // The category's colour, or opaque black when there is none.
    static Color GetCategoryColor(const String& name);
    static int32_t GetCategoryCount();
    // Empties the list and restarts the ids (the engine's shutdown step "NoteCategory::ClearAll").
    static void ClearAll();

    String mName;
    Color mColor;
};

KV_META_CLASS_NAME(NoteCategory)
KV_META_DECLARE_TYPE(NoteCategory)
