#pragma once
// Note categories of the authoring notes that dialogs and scenes carry.
//
// Stored layouts, in member order:
//   UID::Owner     miUniqueID (int32, member flag 0x20)
//   NoteCategory   Baseclass_UID::Owner, mName (String), mColor (Color)
#include <cstdint>

#include "core/math/Color.h"
#include "core/text/String.h"
#include "meta/TypeDescription.h"

namespace UID {

// Something that owns a unique identifier.
class Owner {
public:
    int32_t miUniqueID = 0;
};

// Issues unique identifiers from 1 upward; after 2147483646 it starts again at 1.
class Generator {
public:
    int32_t GetNextUniqueID() {
        const int32_t id = miNextUniqueID;
        miNextUniqueID = id >= 2147483646 ? 1 : id + 1;
        return id;
    }

    int32_t miNextUniqueID = 1;
};

}  // namespace UID

class NoteCategory : public UID::Owner {
public:
    String mName;
    Color mColor;
};

KV_META_CLASS_NAME(UID::Owner)
KV_META_CLASS_NAME(NoteCategory)
KV_META_DECLARE_TYPE(UID::Owner)
KV_META_DECLARE_TYPE(NoteCategory)
