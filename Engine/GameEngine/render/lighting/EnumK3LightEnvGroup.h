#pragma once
// The light-environment group an object takes its lights from, as property keys hold it: an
// enum wrapper (meta/EnumBase.h) of "eLightEnvGroup_None" -2, "eLightEnvGroup_Default" -1,
// "eLightEnvGroup_Group0" 0 ... "eLightEnvGroup_Group5" 5 and "eLightEnvGroup_Ambient" 16.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumK3LightEnvGroup : public EnumBase {
public:
    enum : int32_t { eNone = -2, eDefault = -1, eGroup0 = 0, eAmbient = 16 };
    int32_t mVal = eDefault;
};

KV_META_CLASS_NAME(EnumK3LightEnvGroup)
KV_META_DECLARE_TYPE(EnumK3LightEnvGroup)
