/*
 * Turns text into a light kind and describes that kind to the reflection system. Two tables serve
 * the two directions: one pairs each accepted input text with its value, the other lists the shown
 * names in value order. The description joins them, registering the lifecycle functions, the
 * from-text operation and one enumerated member that takes its names from the second table.
 */
#include "render/lighting/LightType.h"

#include <cstddef>
#include <iterator>
#include <new>

#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

struct LightTypeText {
    const char* mpText;
    int32_t mValue;
};

// The order decides between texts that could match the same input; there are none today.
constexpr LightTypeText kLightTypeTexts[] = {
    {"Directional", 0},          {"Point Light", 1},         {"Local Ambient Light", 2},
    {"Directional casting shadows", 3}, {"Directional scene shadows", 9}, {"Point casting shadows", 4},
    {"Gobo shadows", 5},         {"Gobo color", 6},          {"Point Light Simple", 7},
    {"Local Ambient Falloff", 8}, {"Lightmap Specular", 10},
};

// The position is the value, because the description numbers these names by index: "Directional
// scene shadows" stands tenth and so names 9, although the text table lists it fifth. A new name
// belongs at the index of its value.
constexpr const char* kLightTypeNames[] = {
    "Directional",        "Point Light",          "Local Ambient Light",       "Directional shadows",
    "Point shadows",      "Gobo Shadows",         "Gobo Color",                "Point Light Simple",
    "Local Ambient Falloff", "Directional scene shadows", "Lightmap Specular",
};

// Missing text and unknown text both fail, and in either case the object keeps the value it had.
int LightTypeFromText(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData == nullptr)
        return eMetaOp_Fail;
    return static_cast<LightType*>(pObj)->SetFromText(*static_cast<const String*>(pUserData)) ? eMetaOp_Succeed
                                                                                             : eMetaOp_Fail;
}

// Made through its description (a property key of this type added without a value, a fresh
// object to read into), a light kind starts as 0, as an int32 does: the light's own default
// (a point light) belongs to the light's properties.
void* LightTypeCreate() {
    auto* type = new LightType();
    type->mLightType = 0;
    return type;
}
void LightTypeDelete(void* pObj) {
    delete static_cast<LightType*>(pObj);
}
void LightTypeConstruct(void* pStorage) {
    // The constructor first stores the member's default, 1, so the 0 has to be written after it.
    if (pStorage != nullptr)
        (new (pStorage) LightType())->mLightType = 0;
}
void LightTypeCopyConstruct(void* pStorage, const void* pSource) {
    if (pStorage != nullptr && pSource != nullptr)
        new (pStorage) LightType(*static_cast<const LightType*>(pSource));
}
// Nothing to release, as the only member is an int32.
void LightTypeDestroy(void*) {}
constexpr MetaLifecycleTable kLightTypeLifecycle{&LightTypeCreate, &LightTypeDelete, &LightTypeConstruct,
                                                 &LightTypeCopyConstruct, &LightTypeDestroy, nullptr};

}  // namespace

// Walks the table from the top and stops at the first match; "point CASTING shadows", for example,
// matches the sixth entry and stores 4.
bool LightType::SetFromText(const String& text) {
    for (const LightTypeText& entry : kLightTypeTexts) {
        if (text.EqualsNoCase(entry.mpText)) {
            mLightType = entry.mValue;
            return true;
        }
    }
    return false;
}

MetaClassDescription* MetaTypeDescriptor<LightType>::Get() {
    return MetaBuildDescription<LightType>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        static MetaOperationEntry sFromText;
        static MetaValueName sNames[std::size(kLightTypeNames)];
        desc->mpLifecycle = &kLightTypeLifecycle;
        MetaAddOperation(desc, sFromText, eMetaOperation_FromString, &LightTypeFromText);
        MetaMemberList members(desc);
        MetaMemberRecord& value = members.Add(sMember, "mLightType", offsetof(LightType, mLightType),
                                              GetTypeDescription<int>(), kMetaMember_EnumValues);
        for (size_t i = 0; i < std::size(kLightTypeNames); ++i)
            MetaMemberList::AddValueName(value, sNames[i], kLightTypeNames[i], int32_t(i));
    });
}
