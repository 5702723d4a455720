/*
 * Builds descriptions for script-defined enumerations at run time and supplies the operations they
 * run on. SetValues looks the type name up under the meta lock and, on a miss, assembles a
 * description from heap pieces: a copied name, one text member carrying the allowed values, and
 * the operation entries. Every such type uses ScriptEnum's size and lifecycle, so one set of
 * functions serves them all.
 */
#include "animation/values/ScriptEnum.h"

#include <cstring>
#include <new>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Unchecked cast: the object must have ScriptEnum's layout, which descriptions from SetValues
// guarantee through their class size and lifecycle.
ScriptEnum& AsScriptEnum(void* pObj) {
    return *static_cast<ScriptEnum*>(pObj);
}

// A heap copy of `text` for records that the meta shutdown frees with delete[].
char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    // One extra byte holds the terminator, which the memcpy brings along: "abc" takes 4 bytes.
    // Callers must check for null.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// The member "mCurValue" with the allowed texts as value names, in the order given.
MetaMemberRecord* MakeValueMember(MetaClassDescription* host, const String* values, int32_t count) {
    auto* member = new (std::nothrow) MetaMemberRecord();
    char* name = CopyText("mCurValue");
    // Either allocation may have failed alone. The name is not attached to the member yet, so both
    // are released here; deleting null is harmless.
    if (member == nullptr || name == nullptr) {
        delete member;
        delete[] name;
        return nullptr;
    }
    member->mpName = name;
    member->mFlags = kMetaMember_RuntimeAllocated | kMetaMember_ValueNames80;
    member->mpHostClass = host;
    member->mpMemberDesc = GetTypeDescription<String>();
    // Each name is put at the head of the list, so walking backwards keeps the given order: for A,
    // B, C, C goes in first and A ends up at the head.
    for (int32_t i = count - 1; i >= 0; --i) {
        auto* value = new (std::nothrow) MetaValueName();
        char* text = CopyText(values[i].c_str());
        if (value == nullptr || text == nullptr) {
            delete value;
            delete[] text;
            continue;  // the name is left out; the type still works
        }
        value->mpName = text;
        value->mFlags = kMetaValueName_RuntimeAllocated;
        value->mpNext = member->mpFirstValueName;
        member->mpFirstValueName = value;
    }
    return member;
}

}  // namespace

int ScriptEnum::MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    // The verdict travels in mbEqual; the return value only says that the operation ran, also for
    // unequal texts.
    data->mbEqual = AsScriptEnum(pObj).mCurValue == static_cast<const ScriptEnum*>(data->mpOther)->mCurValue;
    return eMetaOp_Succeed;
}

int ScriptEnum::MetaOperation_ToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<String*>(pUserData) = AsScriptEnum(pObj).mCurValue;
    return eMetaOp_Succeed;
}

int ScriptEnum::MetaOperation_FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    AsScriptEnum(pObj).mCurValue = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

int ScriptEnum::MetaOperation_MakeAnimatedValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                                void* pUserData) {
    return MakeAnimationMixer<ScriptEnum>(pObj, pClassDesc, pMember, pUserData);
}

int ScriptEnum::MetaOperation_MakeComputedValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                                void* pUserData) {
    return MakeBlendedComputedValue<ScriptEnum>(pObj, pClassDesc, pMember, pUserData);
}

void ScriptEnum::AddMetaOperations(MetaClassDescription& type) {
    static constexpr struct {
        int32_t mId;
        MetaOperation mFn;
    } kOperations[] = {
        {eMetaOperation_AreEqual, &MetaOperation_AreEqual},
        {eMetaOperation_ToString, &MetaOperation_ToString},
        {eMetaOperation_FromString, &MetaOperation_FromString},
        {eMetaOperation_MakeAnimatedValue, &MetaOperation_MakeAnimatedValue},
        {eMetaOperation_MakeComputedValue, &MetaOperation_MakeComputedValue},
    };
    for (const auto& operation : kOperations) {
        auto* entry = new (std::nothrow) MetaOperationEntry();
        // Running out of memory here loses just this operation; the loop goes on with the rest.
        if (entry == nullptr)
            continue;
        entry->mId = operation.mId;
        entry->mpOpFn = operation.mFn;
        // A non-null answer means the entry was not taken over, so it is still owned here.
        if (type.AddOperation(entry) != nullptr)
            delete entry;  // the id was there already
    }
}

MetaClassDescription* ScriptEnum::SetValues(const String& name, const String* values, int32_t count) {
    String typeName = String("ScriptEnum:") + name;
    // Cleaned before the lookup, so that the search and the registration use the same spelling;
    // names that clean to the same text share one description.
    MetaType_CleanName(typeName);
    // Held from the lookup to Register, so two threads asking for the same new name cannot both
    // miss it and register it twice.
    CriticalSectionGuard guard(GetMetaCriticalSection());
    if (MetaClassDescription* existing = MetaClassDescription::FindBySymbol(Symbol(typeName)))
        return existing;
    MetaClassDescription* scriptEnum = GetTypeDescription<ScriptEnum>();
    auto* desc = new (std::nothrow) MetaClassDescription();
    char* rawName = CopyText(typeName.c_str());
    // Made only once the other two allocations succeeded, so a null member stands for any of the
    // three failures, and the branch below frees whatever was obtained.
    MetaMemberRecord* member = desc != nullptr && rawName != nullptr ? MakeValueMember(desc, values, count) : nullptr;
    if (member == nullptr) {
        ConsolePrintf("ScriptEnumSetValues: no memory for the enumeration '%s'\n", name.c_str());
        delete desc;
        delete[] rawName;
        return nullptr;
    }
    desc->Setup(rawName);
    desc->mClassSize = static_cast<uint32_t>(sizeof(ScriptEnum));
    desc->AddFlags(kMetaClass_EnumWrapper | kMetaClass_RuntimeAllocated | kMetaClass_ScriptEnum | kMetaClass_Marker8 |
                   kMetaClass_Marker4);
    desc->mpLifecycle = scriptEnum->mpLifecycle;
    desc->mpFirstMember = member;
    AddMetaOperations(*desc);
    // Comes last, when size, flags, lifecycle, member and operations are all in place.
    desc->Register();
    return desc;
}
