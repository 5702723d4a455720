/*
 * Describes three enum wrappers to the reflection system by pairing tables of names with tables of
 * numbers. The two mask enums share one number table and one helper template, while the lightmap
 * coordinate enum has tables of its own and registers itself directly. Name and number are matched
 * by position, so the tables of a pair must keep the same order and length.
 */
#include "render/mesh/RenderMaskEnums.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

constexpr const char* kRenderMaskTestNames[] = {"eRenderMaskTest_None", "eRenderMaskTest_Set", "eRenderMaskTest_Clear"};
constexpr const char* kRenderMaskWriteNames[] = {"eRenderMaskWrite_None", "eRenderMaskWrite_Set",
                                                 "eRenderMaskWrite_Clear"};
// Mask numbers start at 1, so the index is one less than the value: index 1 pairs
// "eRenderMaskTest_Set" with 2, which is eSet.
constexpr int32_t kRenderMaskNumbers[] = {1, 2, 3};
constexpr const char* kLightmapUVGenerationNames[] = {
    "eRenderLightmapUVGeneration_Default", "eRenderLightmapUVGeneration_Auto", "eRenderLightmapUVGeneration_UV0",
    "eRenderLightmapUVGeneration_UV1",     "eRenderLightmapUVGeneration_UV2",  "eRenderLightmapUVGeneration_UV3"};
constexpr int32_t kLightmapUVGenerationNumbers[] = {0, 1, 2, 3, 4, 5};

// Each wrapper keeps records of its own: the statics belong to the instantiation for E.
template <class E>
void DescribeRenderMaskEnum(MetaClassDescription* desc, const char* const* names) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[std::size(kRenderMaskNumbers)];
    // The names arrive as a bare pointer and the count comes from the number table, so a names
    // table passed here needs at least three entries.
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<E>::kTable, offsetof(E, mVal),
                            MetaBaseClassOffset<E, EnumBase>(), sValues, names, kRenderMaskNumbers,
                            int32_t(std::size(kRenderMaskNumbers)));
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumRenderMaskTest>::Get() {
    return MetaBuildDescription<EnumRenderMaskTest>([](MetaClassDescription* desc) {
        DescribeRenderMaskEnum<EnumRenderMaskTest>(desc, kRenderMaskTestNames);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumRenderMaskWrite>::Get() {
    return MetaBuildDescription<EnumRenderMaskWrite>([](MetaClassDescription* desc) {
        DescribeRenderMaskEnum<EnumRenderMaskWrite>(desc, kRenderMaskWriteNames);
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumRenderLightmapUVGenerationType>::Get() {
    using E = EnumRenderLightmapUVGenerationType;
    return MetaBuildDescription<E>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        // Sized from the number table, so a seventh value needs only a new name and number.
        static MetaValueName sValues[std::size(kLightmapUVGenerationNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<E>::kTable, offsetof(E, mVal),
                                MetaBaseClassOffset<E, EnumBase>(), sValues, kLightmapUVGenerationNames,
                                kLightmapUVGenerationNumbers, int32_t(std::size(kLightmapUVGenerationNumbers)));
    });
}
