#pragma once
// ResourceGroups: the weights of named resource groups ("Resource Groups" of a chore's
// resources and of agents), group name to weight.
//
// Stored layout: mGroups (Map<String,float>).
#include "containers/Map.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class ResourceGroups {
public:
    Map<String, float> mGroups;
};

KV_META_CLASS_NAME(ResourceGroups)
KV_META_DECLARE_TYPE(ResourceGroups)
