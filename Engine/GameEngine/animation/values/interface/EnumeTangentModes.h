#pragma once
// How keyframed samples blend toward the next one, as property keys hold it (a guide's
// "Blending", the auto-acted animation default): an enum wrapper (meta/EnumBase.h) of the
// tangent modes "eTangentUnknown" 0, "eTangentStepped" 1, "eTangentKnot" 2, "eTangentSmooth" 3
// and "eTangentFlat" 4, the numbers of eTangentMode (containers/KeyframedSamples.h).
#include <cstdint>

#include "containers/KeyframedSamples.h"
#include "meta/reflection/values/EnumBase.h"

class EnumeTangentModes : public EnumBase {
public:
    int32_t mVal = eTangentFlat;
};

KV_META_CLASS_NAME(EnumeTangentModes)
KV_META_DECLARE_TYPE(EnumeTangentModes)
