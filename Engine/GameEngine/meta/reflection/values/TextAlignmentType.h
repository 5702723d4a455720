#pragma once
// Text alignment values as stored data carries them.
//
// TextAlignmentType: a flag word `mAlignmentType` with one horizontal and one vertical bit:
// "None" 0, "Left Justified" 1, "Centered" 2, "Right Justified" 4, "Top" 8, "Middle" 16,
// "Bottom" 32. Its text operation (10) takes one of those names exactly.
//
// EnumHTextAlignmentType ("None" 0, "Left Justified" 1, "Centered" 2, "Right Justified" 3) and
// EnumVTextAlignmentType ("None" 0, "Top" 1, "Middle" 2, "Bottom" 3): enum wrappers of the
// horizontal and vertical part (meta/EnumBase.h).
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

struct TextAlignmentType {
    int32_t mAlignmentType = 0;
};

class EnumHTextAlignmentType : public EnumBase {
public:
    int32_t mVal = 0;
};

class EnumVTextAlignmentType : public EnumBase {
public:
    int32_t mVal = 0;
};

KV_META_CLASS_NAME(TextAlignmentType)
KV_META_CLASS_NAME(EnumHTextAlignmentType)
KV_META_CLASS_NAME(EnumVTextAlignmentType)
KV_META_DECLARE_TYPE(TextAlignmentType)
KV_META_DECLARE_TYPE(EnumHTextAlignmentType)
KV_META_DECLARE_TYPE(EnumVTextAlignmentType)
