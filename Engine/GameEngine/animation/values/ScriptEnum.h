#pragma once
// ScriptEnum: the value of a script-defined enumeration, one text. Animated like a text: it
// switches from one key's value to the next at the middle of the segment.
//
// Its operations work on the text alone: 9 equal when the texts are (letter case counts), 23
// the text, 10 from a text (not checked against the allowed values), 7 its mixer, 48 its
// computed value; each answers 1.
//
// Scripts define enumerations at run time (ScriptEnumSetValues): SetValues makes, once per
// name, a description "ScriptEnum:<name>" with ScriptEnum's layout and lifecycle, class flags
// 0x860C (script-enum family, made at run time), one member "mCurValue" (String) whose value
// names are the allowed texts in the order given, and the five operations above, then
// registers it. A second call with the same name changes nothing. Everything it allocates is
// freed when the meta system shuts down.
#include <cstdint>

#include "animation/values/interface/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"

class MetaClassDescription;
struct MetaMemberRecord;

struct ScriptEnum {
    String mCurValue;

    bool operator==(const ScriptEnum& other) const { return mCurValue == other.mCurValue; }

    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);
    static int MetaOperation_ToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);
    static int MetaOperation_FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);
    static int MetaOperation_MakeAnimatedValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                               void* pUserData);
    static int MetaOperation_MakeComputedValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                               void* pUserData);

    // Adds the five operations to a run-time description, each entry from the heap, in the
    // order 9, 23, 10, 7, 48; an id the description has already keeps its first function.
    static void AddMetaOperations(MetaClassDescription& type);
    // The description of the script enumeration `name` with the allowed texts `values`: the
    // one made before under that name, else a new one; null when no memory can be had.
    static MetaClassDescription* SetValues(const String& name, const String* values, int32_t count);
};

KV_META_CLASS_NAME(ScriptEnum)

template <>
struct ValueInterpolation<ScriptEnum> : SteppedInterpolation<ScriptEnum> {};
