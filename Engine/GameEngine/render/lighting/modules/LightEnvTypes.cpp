#include "render/lighting/modules/LightEnvTypes.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

constexpr const char* kLetTypeNames[] = {"eLightEnvType_Point", "eLightEnvType_Spot", "eLightEnvType_DirectionalKey",
                                         "eLightEnvType_Ambient", "eLightEnvType_DirectionalAmbient"};
constexpr int32_t kLetTypeNumbers[] = {0, 1, 2, 3, 4};
constexpr const char* kLetMobilityNames[] = {"eLightEnvMobility_Static", "eLightEnvMobility_Stationary",
                                             "eLightEnvMobility_Moveable"};
constexpr const char* kLetShadowTypeNames[] = {"eLightEnvShadowType_None", "eLightEnvShadowType_Static",
                                               "eLightEnvShadowType_Dynamic"};
constexpr const char* kLetShadowQualityNames[] = {"eLightEnvShadowQuality_Low", "eLightEnvShadowQuality_Medium",
                                                  "eLightEnvShadowQuality_High"};
constexpr int32_t kLetThreeNumbers[] = {0, 1, 2};
constexpr const char* kLetLODBehaviorNames[] = {"eLightEnvLOD_Disable", "eLightEnvLOD_Bake"};
constexpr int32_t kLetTwoNumbers[] = {0, 1};

template <class Wrapper, size_t N>
void LetDescribeEnum(MetaClassDescription* desc, MetaEnumWrapperRecords& records, MetaValueName (&values)[N],
                     const char* const (&names)[N], const int32_t* numbers) {
    MetaDescribeEnumWrapper(desc, records, &MetaStandardLifecycle<Wrapper>::kTable, offsetof(Wrapper, mVal),
                            MetaBaseClassOffset<Wrapper, EnumBase>(), values, names, numbers, int32_t(N));
}

// A one-word flags record: the member "mFlags".
template <class T>
void LetDescribeFlags(MetaClassDescription* desc, MetaMemberRecord& member) {
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList(desc).Add(member, "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
}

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
        LetDescribeFlags<K3LightEnvLOD>(desc, sMember);
    });
}

MetaClassDescription* MetaTypeDescriptor<FlagsK3LightEnvGroupSet>::Get() {
    return MetaBuildDescription<FlagsK3LightEnvGroupSet>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        LetDescribeFlags<FlagsK3LightEnvGroupSet>(desc, sMember);
    });
}

MetaClassDescription* MetaTypeDescriptor<K3LightEnvInternalData::QualityEntry>::Get() {
    using T = K3LightEnvInternalData::QualityEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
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
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* entry = GetTypeDescription<T::QualityEntry>();
        const int64_t base = KV_META_OFFSET_OF(T, mEntryForQuality);
        const int64_t size = int64_t(sizeof(T::QualityEntry));
        l.Add(m[0], "mEntryForQuality[0]", base, entry);
        l.Add(m[1], "mEntryForQuality[1]", base + size, entry);
        l.Add(m[2], "mEntryForQuality[2]", base + 2 * size, entry);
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
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* entry = GetTypeDescription<T::QualityEntry>();
        const int64_t base = KV_META_OFFSET_OF(T, mEntryForQuality);
        const int64_t size = int64_t(sizeof(T::QualityEntry));
        l.Add(m[0], "mEntryForQuality[0]", base, entry);
        l.Add(m[1], "mEntryForQuality[1]", base + size, entry);
        l.Add(m[2], "mEntryForQuality[2]", base + 2 * size, entry);
        l.Add(m[3], "mStationaryLightCount", KV_META_OFFSET_OF(T, mStationaryLightCount), GetTypeDescription<int32_t>());
        l.Add(m[4], "mBakeVersion", KV_META_OFFSET_OF(T, mBakeVersion), GetTypeDescription<int32_t>());
    });
}
