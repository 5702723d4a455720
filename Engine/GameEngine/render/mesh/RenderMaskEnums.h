#pragma once
// How a mesh or an emitter uses the stencil mask, as property keys hold it: enum wrappers
// (meta/EnumBase.h) of 1 None, 2 Set, 3 Clear. EnumRenderMaskTest names them
// "eRenderMaskTest_None", "eRenderMaskTest_Set", "eRenderMaskTest_Clear" (what the drawing
// tests the mask for), EnumRenderMaskWrite "eRenderMaskWrite_None", "eRenderMaskWrite_Set",
// "eRenderMaskWrite_Clear" (what it writes into it). EnumRenderLightmapUVGenerationType says
// how a mesh's lightmap coordinates are made: 0 Default, 1 Auto, 2 UV0 ... 5 UV3
// ("eRenderLightmapUVGeneration_Default" ...).
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumRenderMaskTest : public EnumBase {
public:
    enum : int32_t { eNone = 1, eSet = 2, eClear = 3 };
    int32_t mVal = eNone;
};

class EnumRenderMaskWrite : public EnumBase {
public:
    enum : int32_t { eNone = 1, eSet = 2, eClear = 3 };
    int32_t mVal = eNone;
};

class EnumRenderLightmapUVGenerationType : public EnumBase {
public:
    enum : int32_t { eDefault = 0, eAuto = 1, eUV0 = 2, eUV1 = 3, eUV2 = 4, eUV3 = 5 };
    int32_t mVal = eDefault;
};

KV_META_CLASS_NAME(EnumRenderLightmapUVGenerationType)
KV_META_DECLARE_TYPE(EnumRenderLightmapUVGenerationType)
KV_META_CLASS_NAME(EnumRenderMaskTest)
KV_META_CLASS_NAME(EnumRenderMaskWrite)
KV_META_DECLARE_TYPE(EnumRenderMaskTest)
KV_META_DECLARE_TYPE(EnumRenderMaskWrite)
