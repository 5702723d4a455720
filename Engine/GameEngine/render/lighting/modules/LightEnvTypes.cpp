/*
 * Builds the reflection descriptions of the light environment's enums, flag sets and internal
 * data. Each Get passes MetaBuildDescription a lambda that fills in the lifecycle table and the
 * members with their names, offsets and types. Enums and flag sets go through two shared templates
 * fed from the tables at the top, while the structs add their members one by one. Member records
 * and value names are function statics, because the description links to them and they must
 * outlive the lambda.
 */
#include "render/lighting/modules/LightEnvTypes.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

// Entry i of a name table belongs to entry i of the number table passed with it, so the two must
// change together: index 2 gives eLightEnvType_DirectionalKey the number 2.
constexpr const char* kLetTypeNames[] = {"eLightEnvType_Point", "eLightEnvType_Spot", "eLightEnvType_DirectionalKey",
                                         "eLightEnvType_Ambient", "eLightEnvType_DirectionalAmbient"};
constexpr int32_t kLetTypeNumbers[] = {0, 1, 2, 3, 4};
constexpr const char* kLetMobilityNames[] = {"eLightEnvMobility_Static", "eLightEnvMobility_Stationary",
                                             "eLightEnvMobility_Moveable"};
constexpr const char* kLetShadowTypeNames[] = {"eLightEnvShadowType_None", "eLightEnvShadowType_Static",
                                               "eLightEnvShadowType_Dynamic"};
constexpr const char* kLetShadowQualityNames[] = {"eLightEnvShadowQuality_Low", "eLightEnvShadowQuality_Medium",
                                                  "eLightEnvShadowQuality_High"};
// Shared by mobility, shadow type and shadow quality, which have three names each, numbered from
// 0. A fourth name in one of them needs a longer number table.
constexpr int32_t kLetThreeNumbers[] = {0, 1, 2};
constexpr const char* kLetLODBehaviorNames[] = {"eLightEnvLOD_Disable", "eLightEnvLOD_Bake"};
constexpr int32_t kLetTwoNumbers[] = {0, 1};

// N is deduced from both `values` and `names`, so arrays of different lengths do not compile.
// `numbers` is a bare pointer whose length goes unchecked: it must hold at least N entries, since
// N is the count passed on.
template <class Wrapper, size_t N>
void LetDescribeEnum(MetaClassDescription* desc, MetaEnumWrapperRecords& records, MetaValueName (&values)[N],
                     const char* const (&names)[N], const int32_t* numbers) {
    // The first offset locates the number inside the wrapper, the second its EnumBase part, so a
    // wrapper needs both to use this template.
    MetaDescribeEnumWrapper(desc, records, &MetaStandardLifecycle<Wrapper>::kTable, offsetof(Wrapper, mVal),
                            MetaBaseClassOffset<Wrapper, EnumBase>(), values, names, numbers, int32_t(N));
}

// A one-word flags record: the member "mFlags", whose bits carry the names `names` (each name
// at the head of the list, so a walk meets the last one first).
template <class T, size_t N>
void LetDescribeFlags(MetaClassDescription* desc, MetaMemberRecord& member, MetaValueName (&values)[N],
                      const char* const (&names)[N], const uint32_t (&masks)[N]) {
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberRecord& flags = MetaMemberList(desc).Add(member, "mFlags", KV_META_OFFSET_OF(T, mFlags),
                                                       GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    // The names hang on the "mFlags" member, not on the class. Unlike the numbers of an enum, the
    // masks are an array of length N too, so a name without a mask does not compile.
    for (size_t i = 0; i < N; ++i)
        MetaMemberList::AddValueName(flags, values[i], names[i], static_cast<int32_t>(masks[i]));
}

constexpr const char* kLetGroupNames[] = {"Group0", "Group1", "Group2", "Group3", "Group4", "Group5", "Ambient"};
// Ambient is bit 16, not the bit after Group5 (0x20), so a mask cannot be worked out from its
// index. A value of 0x10005 holds Group0, Group2 and Ambient.
constexpr uint32_t kLetGroupMasks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x10000};
constexpr const char* kLetLODNames[] = {"LOD on High Quality", "LOD on Medium Quality", "LOD on Low Quality"};
// Same order as kLetLODNames: high, medium, low. The masks come from K3LightEnvLOD itself, so the
// names stay on the right bits if its constants change.
constexpr uint32_t kLetLODMasks[] = {K3LightEnvLOD::kHigh, K3LightEnvLOD::kMedium, K3LightEnvLOD::kLow};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvType>::Get() {
    return MetaBuildDescription<EnumK3LightEnvType>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLetTypeNames)];
        LetDescribeEnum<EnumK3LightEnvType>(desc, sRecords, sValues, kLetTypeNames, kLetTypeNumbers);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvMobility>::Get() {
    return MetaBuildDescription<EnumK3LightEnvMobility>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLetMobilityNames)];
        LetDescribeEnum<EnumK3LightEnvMobility>(desc, sRecords, sValues, kLetMobilityNames, kLetThreeNumbers);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvShadowType>::Get() {
    return MetaBuildDescription<EnumK3LightEnvShadowType>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLetShadowTypeNames)];
        LetDescribeEnum<EnumK3LightEnvShadowType>(desc, sRecords, sValues, kLetShadowTypeNames, kLetThreeNumbers);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvShadowQuality>::Get() {
    return MetaBuildDescription<EnumK3LightEnvShadowQuality>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLetShadowQualityNames)];
        LetDescribeEnum<EnumK3LightEnvShadowQuality>(desc, sRecords, sValues, kLetShadowQualityNames, kLetThreeNumbers);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvLODBehavior>::Get() {
    return MetaBuildDescription<EnumK3LightEnvLODBehavior>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLetLODBehaviorNames)];
        LetDescribeEnum<EnumK3LightEnvLODBehavior>(desc, sRecords, sValues, kLetLODBehaviorNames, kLetTwoNumbers);
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightEnvLOD>::Get() {
    return MetaBuildDescription<K3LightEnvLOD>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        static MetaValueName sNames[std::size(kLetLODNames)];
        LetDescribeFlags<K3LightEnvLOD>(desc, sMember, sNames, kLetLODNames, kLetLODMasks);
    });
}

MetaClassDescription* MetaTypeDescriptor<FlagsK3LightEnvGroupSet>::Get() {
    return MetaBuildDescription<FlagsK3LightEnvGroupSet>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        static MetaValueName sNames[std::size(kLetGroupNames)];
        LetDescribeFlags<FlagsK3LightEnvGroupSet>(desc, sMember, sNames, kLetGroupNames, kLetGroupMasks);
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightEnvInternalData::QualityEntry>::Get() {
    using T = K3LightEnvInternalData::QualityEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // One record for each Add below. A further member needs a larger array, and no record may
        // serve two members, as the second Add would reuse storage the list already holds.
        static MetaMemberRecord m[3];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mhStaticShadowTexture", KV_META_OFFSET_OF(T, mhStaticShadowTexture),
              GetTypeDescription<Handle<K3Texture>>());
        l.Add(m[1], "mShadowLayer", KV_META_OFFSET_OF(T, mShadowLayer), GetTypeDescription<uint32_t>());
        l.Add(m[2], "mStaticShadowMapIndex", KV_META_OFFSET_OF(T, mStaticShadowMapIndex), GetTypeDescription<uint32_t>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightEnvInternalData>::Get() {
    using T = K3LightEnvInternalData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[4];
        desc->AddFlags(kMetaClass_Marker20);
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* entry = GetTypeDescription<T::QualityEntry>();
        const int64_t base = KV_META_OFFSET_OF(T, mEntryForQuality);
        // sizeof counts tail padding, so it is the exact stride from one array entry to the next.
        // With entries of 24 bytes, entries 1 and 2 would lie at base + 24 and base + 48.
        const int64_t size = int64_t(sizeof(T::QualityEntry));
        // The array is described as three separate members with the index in their names, so a
        // change of its length needs matching records and Add calls here.
        l.Add(m[0], "mEntryForQuality[0]", base, entry);
        l.Add(m[1], "mEntryForQuality[1]", base + size, entry);
        l.Add(m[2], "mEntryForQuality[2]", base + 2 * size, entry);
        // Described as signed, while the layer and map index of QualityEntry are unsigned: the
        // type given here must match the field, which is reached through its offset.
        l.Add(m[3], "mStationaryLightIndex", KV_META_OFFSET_OF(T, mStationaryLightIndex), GetTypeDescription<int32_t>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightSceneInternalData::QualityEntry>::Get() {
    using T = K3LightSceneInternalData::QualityEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList(desc).Add(sMember, "mhStaticShadowTextureAtlas", KV_META_OFFSET_OF(T, mhStaticShadowTextureAtlas),
                                 GetTypeDescription<Handle<K3Texture>>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightSceneInternalData>::Get() {
    using T = K3LightSceneInternalData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[5];
        desc->AddFlags(kMetaClass_Marker20);
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        // T::QualityEntry is here the scene's entry with its single atlas handle, not the light's
        // entry of the same name, so the stride below has to come from this type.
        MetaClassDescription* entry = GetTypeDescription<T::QualityEntry>();
        const int64_t base = KV_META_OFFSET_OF(T, mEntryForQuality);
        const int64_t size = int64_t(sizeof(T::QualityEntry));
        l.Add(m[0], "mEntryForQuality[0]", base, entry);
        l.Add(m[1], "mEntryForQuality[1]", base + size, entry);
        l.Add(m[2], "mEntryForQuality[2]", base + 2 * size, entry);
        l.Add(m[3], "mStationaryLightCount", KV_META_OFFSET_OF(T, mStationaryLightCount), GetTypeDescription<uint32_t>());
        l.Add(m[4], "mBakeVersion", KV_META_OFFSET_OF(T, mBakeVersion), GetTypeDescription<uint32_t>());
    });
}
