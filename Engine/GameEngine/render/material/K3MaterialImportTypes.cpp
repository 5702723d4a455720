/*
 * Registers the enum wrappers and records of a material's import settings with the reflection
 * system. Each Get passes a fill function to MetaBuildDescription: the wrappers share one template
 * that pairs names with numbers, and the records list their members by name, offset and type.
 * Records reach other types through GetTypeDescription, so the texture import includes the brush
 * parameters and the swizzle record its wrapper. The name tables must stay in step with the
 * enumerators in the header, since a name's position gives its number.
 */
#include "render/material/K3MaterialImportTypes.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

// Position is value: index 0 is eTangent and index 1 is eWorld.
constexpr const char* kImpNormalSpaceNames[] = {"eMaterialNormalSpace_Tangent", "eMaterialNormalSpace_World"};
// The order matters most around the packed entries: the combined packed and tiled name is at index
// 3, matching ePackedAndTiled, and plain packed is at 4. Swapping them would change the meaning of
// stored numbers.
constexpr const char* kImpDetailShadingNames[] = {
    "K3DetailShadingType_No_Detail_Map",
    "K3DetailShadingType_Old_Toon",
    "K3DetailShadingType_Sharp_Detail",
    "K3DetailShadingType_Packed_Detail_And_Tiled_Packed_Detail",
    "K3DetailShadingType_Packed_Detail",
    "K3DetailShadingType_Single_Channel_Detail",
    "K3DetailShadingType_Animated_Detail"};
constexpr const char* kImpNPRSpecularNames[] = {"K3NPRSpecularType_None", "K3NPRSpecularType_Isotropic",
                                                "K3NPRSpecularType_Anisotropic"};
// None takes index 0, so X starts at 1 and a source channel's number is one more than its
// zero-based position: W, the fourth, is 4.
constexpr const char* kImpSwizzleNames[] = {"eMaterialSwizzle_None", "eMaterialSwizzle_X", "eMaterialSwizzle_Y",
                                            "eMaterialSwizzle_Z",    "eMaterialSwizzle_W", "eMaterialSwizzle_Zero",
                                            "eMaterialSwizzle_One"};
// Every wrapper here numbers its names 0, 1, 2, ... in their listed order.
constexpr int32_t kImpCounting[] = {0, 1, 2, 3, 4, 5, 6};

// The name table is a template argument, so each wrapper gets its own instantiation and with it
// its own static records. Sharing them would let one enum's names overwrite another's.
template <class Wrapper, size_t N, const char* const (&kNames)[N]>
void ImpDescribeEnum(MetaClassDescription* desc) {
    // The names take their numbers from kImpCounting by index. Seven names, the longest tables
    // here, just fit; an eighth stops the build until the counting table is extended.
    static_assert(N <= std::size(kImpCounting));
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[N];
    // The offsets of mVal and of the EnumBase part are computed from the wrapper itself, so they
    // follow a change in its layout.
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<Wrapper>::kTable, offsetof(Wrapper, mVal),
                            MetaBaseClassOffset<Wrapper, EnumBase>(), sValues, kNames, kImpCounting, int32_t(N));
}

// A member that stores a number whose names are not registered: flag 0x40, an empty list.
constexpr uint32_t kImpUnnamedNumber = kMetaMember_EnumValues;

}  // namespace

// Two names are registered, numbered 0 and 1. The table's size is taken with std::size, so an
// added name is counted without a change here.
MetaClassDescription* MetaTypeDescriptor<EnumK3MaterialNormalSpaceType>::Get() {
    return MetaBuildDescription<EnumK3MaterialNormalSpaceType>(
        &ImpDescribeEnum<EnumK3MaterialNormalSpaceType, std::size(kImpNormalSpaceNames), kImpNormalSpaceNames>);
}

// Seven names are registered, numbered 0 to 6, which uses the counting table in full.
MetaClassDescription* MetaTypeDescriptor<EnumK3DetailShadingType>::Get() {
    return MetaBuildDescription<EnumK3DetailShadingType>(
        &ImpDescribeEnum<EnumK3DetailShadingType, std::size(kImpDetailShadingNames), kImpDetailShadingNames>);
}

// Three names are registered, numbered 0 to 2.
MetaClassDescription* MetaTypeDescriptor<EnumK3NPRSpecularType>::Get() {
    return MetaBuildDescription<EnumK3NPRSpecularType>(
        &ImpDescribeEnum<EnumK3NPRSpecularType, std::size(kImpNPRSpecularNames), kImpNPRSpecularNames>);
}

// Seven names are registered, numbered 0 to 6; the swizzle record below uses this description for
// its elements.
MetaClassDescription* MetaTypeDescriptor<EnumK3MaterialSwizzleType>::Get() {
    return MetaBuildDescription<EnumK3MaterialSwizzleType>(
        &ImpDescribeEnum<EnumK3MaterialSwizzleType, std::size(kImpSwizzleNames), kImpSwizzleNames>);
}

// The array is described as four separate members, one per channel, instead of as a single array
// member.
MetaClassDescription* MetaTypeDescriptor<K3MaterialSwizzleParams>::Get() {
    using T = K3MaterialSwizzleParams;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static constexpr const char* kNames[4] = {"mSwizzle[0]", "mSwizzle[1]", "mSwizzle[2]", "mSwizzle[3]"};
        static MetaMemberRecord m[4];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* swizzle = GetTypeDescription<EnumK3MaterialSwizzleType>();
        // Element i lies i wrapper sizes past the start of the array, so "mSwizzle[2]" is at the
        // array's offset plus twice the wrapper's size. The step is the size of the whole wrapper,
        // not of its 32-bit value.
        for (int i = 0; i < 4; ++i)
            l.Add(m[i], kNames[i], KV_META_OFFSET_OF(T, mSwizzle) + i * int64_t(sizeof(EnumK3MaterialSwizzleType)),
                  swizzle);
    });
}

// The three textures are referred to by Symbol rather than by handle, so this record itself holds
// no texture resource.
MetaClassDescription* MetaTypeDescriptor<K3MaterialBrushNormalImportParams>::Get() {
    using T = K3MaterialBrushNormalImportParams;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[5];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* symbol = GetTypeDescription<Symbol>();
        l.Add(m[0], "mBrushRegionTexture", KV_META_OFFSET_OF(T, mBrushRegionTexture), symbol);
        l.Add(m[1], "mBrushIntensityTexture", KV_META_OFFSET_OF(T, mBrushIntensityTexture), symbol);
        l.Add(m[2], "mBrushNormalTexture", KV_META_OFFSET_OF(T, mBrushNormalTexture), symbol);
        l.Add(m[3], "mBrushIntensityMin", KV_META_OFFSET_OF(T, mBrushIntensityMin), GetTypeDescription<float>());
        l.Add(m[4], "mBrushIntensityMax", KV_META_OFFSET_OF(T, mBrushIntensityMax), GetTypeDescription<float>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialTextureImport>::Get() {
    using T = K3MaterialTextureImport;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // One record per member listed below; a new member needs a larger array as well as its own
        // index.
        static MetaMemberRecord m[8];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        // The extra flag marks the number as an enum value, but no names are registered for it, so
        // it can only be shown and stored as a plain integer.
        l.Add(m[0], "mImportType", KV_META_OFFSET_OF(T, mImportType), GetTypeDescription<int>(), kImpUnnamedNumber);
        l.Add(m[1], "mTextureName", KV_META_OFFSET_OF(T, mTextureName), GetTypeDescription<String>());
        l.Add(m[2], "mImportPath", KV_META_OFFSET_OF(T, mImportPath), GetTypeDescription<String>());
        l.Add(m[3], "mSolidColor", KV_META_OFFSET_OF(T, mSolidColor), GetTypeDescription<Color>());
        l.Add(m[4], "mhTexture", KV_META_OFFSET_OF(T, mhTexture), GetTypeDescription<Handle<K3Texture>>());
        l.Add(m[5], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
        l.Add(m[6], "mScale", KV_META_OFFSET_OF(T, mScale), GetTypeDescription<float>());
        l.Add(m[7], "mBrushParams", KV_META_OFFSET_OF(T, mBrushParams),
              GetTypeDescription<K3MaterialBrushNormalImportParams>());
    });
}
