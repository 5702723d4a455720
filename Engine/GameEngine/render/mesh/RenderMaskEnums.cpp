#include "render/mesh/RenderMaskEnums.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

constexpr const char* kRenderMaskTestNames[] = {"eRenderMaskTest_None", "eRenderMaskTest_Set", "eRenderMaskTest_Clear"};
constexpr const char* kRenderMaskWriteNames[] = {"eRenderMaskWrite_None", "eRenderMaskWrite_Set",
                                                 "eRenderMaskWrite_Clear"};
constexpr int32_t kRenderMaskNumbers[] = {1, 2, 3};

// Each wrapper keeps records of its own: the statics belong to the instantiation for E.
template <class E>
void DescribeRenderMaskEnum(MetaClassDescription* desc, const char* const* names) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[std::size(kRenderMaskNumbers)];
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
