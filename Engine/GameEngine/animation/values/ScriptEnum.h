#pragma once
// ScriptEnum: the value of a script-defined enumeration, one text. Animated like a text: it
// switches from one key's value to the next at the middle of the segment.
#include "animation/values/ValueInterpolation.h"
#include "core/MetaTypeName.h"
#include "core/String.h"

struct ScriptEnum {
    String mCurValue;

    bool operator==(const ScriptEnum& other) const { return mCurValue == other.mCurValue; }
};

KV_META_CLASS_NAME(ScriptEnum)

template <>
struct ValueInterpolation<ScriptEnum> : SteppedInterpolation<ScriptEnum> {};
