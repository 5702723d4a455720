#pragma once
// A reference to acting in a style guide: the guide, one of its palette classes by unique id
// and optionally one palette group of that class. The project's override map is applied
// once (ApplyOverride): the reference moves to the replacement guide's class of the same name,
// or default class to default class, and remembers that it did. Ids that name nothing in a
// loadable guide are replaced by -1 when they are set.
//
// Stored form (the default member walk): mhStyleGuide, mPaletteClassUID,
// mPaletteClassGroupUID, mOverridden, mPaletteClassIndex, mPalettesUsed. References of the
// older form carry a class index instead of an id; reading converts it (the class at that
// index, else the default class) and marks the stream as converted.
#include <cstdint>

#include "acting/style/StyleGuide.h"
#include "containers/DArray.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class StyleGuideRef {
public:
    StyleGuideRef() = default;
    // A copy names the same guide and class but no palette group: a group is chosen for one
    // reference, never inherited. Assignment keeps the target's own group.
    StyleGuideRef(const StyleGuideRef& other);
    StyleGuideRef& operator=(const StyleGuideRef& other);
    ~StyleGuideRef() = default;

    // Sets the guide and selects its default class (-1 without one).
    void SetStyleGuide(const Handle<StyleGuide>& guide);
    void SetPaletteClassUID(int32_t id);
    void SetPaletteClassGroupUID(int32_t id);
    ActingPaletteClass* GetPaletteClass() const;
    bool HasPaletteClass() const { return GetPaletteClass() != nullptr; }
    // Applies the override map once; a guide, replacement or class that cannot be had leaves
    // the reference as it was, to be tried again later.
    void ApplyOverride();
    StyleGuideRef& ApplyOverrideAndGet() {
        ApplyOverride();
        return *this;
    }

    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

    Handle<StyleGuide> mhStyleGuide;
    int32_t mPaletteClassUID = -1;
    int32_t mPaletteClassGroupUID = -1;
    bool mOverridden = false;
    int32_t mPaletteClassIndex = -1;
    DArray<bool> mPalettesUsed;
};

KV_META_CLASS_NAME(StyleGuideRef)
KV_META_DECLARE_TYPE(StyleGuideRef)
