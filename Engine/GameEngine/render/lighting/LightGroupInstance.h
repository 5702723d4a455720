#pragma once
// One light group as a mesh render object sees it: the group's name, the lights of the group
// that reach the object (as spherical-harmonic entries, static and dynamic) and the group it
// was made from. Mesh render objects keep these in an array and describe them for scripts and
// state checksums; the lighting set-up fills them.
//
// Described without members: SHLightEntry records copy as plain bytes and construct with
// their three fields zero; a LightGroupInstance is polymorphic, so its description deletes and
// destroys it through its virtual destructor.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class LightGroup;

class LightGroupInstance {
public:
    // One light's share of the group: the light, its weight and whether it casts shadows.
    struct SHLightEntry {
        const void* mpLight = nullptr;
        float mIntensity = 0.0f;
        bool mbShadowed = false;
    };

    // The group "default", no lights.
    LightGroupInstance() = default;
    LightGroupInstance(const LightGroupInstance&) = default;
    LightGroupInstance& operator=(const LightGroupInstance&) = default;
    virtual ~LightGroupInstance() = default;

    Symbol mGroupName{"default"};
    DCArray<SHLightEntry> mStaticLights;
    DCArray<SHLightEntry> mDynamicLights;
    LightGroup* mpLightGroup = nullptr;  // not owned; null when the instance stands alone
};

KV_META_CLASS_NAME(LightGroupInstance)
KV_META_STRUCT_NAME(LightGroupInstance::SHLightEntry)
KV_META_DECLARE_TYPE(LightGroupInstance)
KV_META_DECLARE_TYPE(LightGroupInstance::SHLightEntry)
