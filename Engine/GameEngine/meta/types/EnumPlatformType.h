#pragma once
// The platform a resource was made for, as stored data carries it: an enum wrapper
// (meta/EnumBase.h) of "ePlatform_None" 0, "ePlatform_All" 1, "ePlatform_PC" 2 ...
// "ePlatform_Win10" 14 and "ePlatform_Count" 15.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumPlatformType : public EnumBase {
public:
    enum : int32_t {
        ePlatform_None = 0,
        ePlatform_All,
        ePlatform_PC,
        ePlatform_Wii,
        ePlatform_Xbox,
        ePlatform_PS3,
        ePlatform_Mac,
        ePlatform_iPhone,
        ePlatform_Android,
        ePlatform_Vita,
        ePlatform_Linux,
        ePlatform_PS4,
        ePlatform_XBOne,
        ePlatform_WiiU,
        ePlatform_Win10,
        ePlatform_Count,
    };
    int32_t mVal = ePlatform_None;
};

KV_META_CLASS_NAME(EnumPlatformType)
KV_META_DECLARE_TYPE(EnumPlatformType)
