#pragma once
// Small value types of a mesh render object's settings:
//   CameraFacingTypes        mCameraFacingType (int32); operation 4 answers 1
//   ZTestFunction            mZTestType (int32, 4 when new); operation 4 answers 1
//   EnumMeshDebugRenderType  an enum wrapper (meta/EnumBase.h) of "eMeshRender_Solid" 1 and
//                            "eMeshRender_Wirefame" 2 (spelled so in stored data)
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct CameraFacingTypes {
    int32_t mCameraFacingType = 0;
};

struct ZTestFunction {
    int32_t mZTestType = 4;  // less or equal: what a new mesh tests with
};

class EnumMeshDebugRenderType : public EnumBase {
public:
    enum : int32_t { eSolid = 1, eWireframe = 2 };
    int32_t mVal = eSolid;
};

KV_META_STRUCT_NAME(CameraFacingTypes)
KV_META_STRUCT_NAME(ZTestFunction)
KV_META_CLASS_NAME(EnumMeshDebugRenderType)
KV_META_DECLARE_TYPE(CameraFacingTypes)
KV_META_DECLARE_TYPE(ZTestFunction)
KV_META_DECLARE_TYPE(EnumMeshDebugRenderType)
