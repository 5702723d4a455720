#pragma once
// LocalizeInfo: the localisation flags of a line or a chore (a language line's local form,
// a chore synchronised to localisation). Kept below the areas that store it, so that chores
// (animation) and language lines (voice) share one type.
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "meta/TypeDescription.h"

struct LocalizeInfo {
    Flags mFlags;
    bool operator==(const LocalizeInfo&) const = default;
};

KV_META_STRUCT_NAME(LocalizeInfo)
KV_META_DECLARE_TYPE(LocalizeInfo)
