#pragma once
// Procedural_LookAt: the look-at resource ("look") a chore resource may embed. This is the
// placeholder that chores need to read older chores that embed one (the type, its name and
// an empty stored form); the look-at solve and its settings are built with the look-at
// module.
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Procedural_LookAt {
public:
    Procedural_LookAt() = default;
    virtual ~Procedural_LookAt() = default;
};

KV_META_CLASS_NAME(Procedural_LookAt)
KV_META_DECLARE_TYPE(Procedural_LookAt)
