#pragma once
// ResourceGroupInfo: what "anim_group_properties.prop" keeps under each animation-group name,
// its display colour and its priority. A mixer entry copies the priority of every group of
// its transition map from there.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct ResourceGroupInfo {
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};  // black, opaque
    int32_t mPriority = 0;
};

KV_META_STRUCT_NAME(ResourceGroupInfo)
KV_META_DECLARE_TYPE(ResourceGroupInfo)
