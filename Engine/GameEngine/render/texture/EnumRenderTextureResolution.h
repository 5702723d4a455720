#pragma once
// The size of a material's render texture, as property keys hold it: an enum wrapper
// (meta/EnumBase.h) of "eRenderTextureResolution_Small" 1 (quarter size),
// "eRenderTextureResolution_Medium" 2 (half size) and "eRenderTextureResolution_Default" 3
// (full size).
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumRenderTextureResolution : public EnumBase {
public:
    enum : int32_t { eSmall = 1, eMedium = 2, eDefault = 3 };
    int32_t mVal = eDefault;
};

KV_META_CLASS_NAME(EnumRenderTextureResolution)
KV_META_DECLARE_TYPE(EnumRenderTextureResolution)
