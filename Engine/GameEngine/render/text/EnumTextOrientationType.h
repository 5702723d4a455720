#pragma once
// Which way a text faces, as property keys hold it: an enum wrapper (meta/EnumBase.h) of
// "Screen" 0 (flat on the screen), "WorldZ" 1 (turned about the world's vertical axis) and
// "WorldXYZ" 2 (placed freely in the world).
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumTextOrientationType : public EnumBase {
public:
    enum : int32_t { eScreen = 0, eWorldZ = 1, eWorldXYZ = 2 };
    int32_t mVal = eScreen;
};

KV_META_CLASS_NAME(EnumTextOrientationType)
KV_META_DECLARE_TYPE(EnumTextOrientationType)
