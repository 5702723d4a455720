#include "render/texture/EnumRenderTextureResolution.h"

#include <cstddef>
#include <iterator>

#include "meta/IntrinsicTypes.h"

namespace {

constexpr const char* kNames[] = {"eRenderTextureResolution_Small", "eRenderTextureResolution_Medium",
                                  "eRenderTextureResolution_Default"};
constexpr int32_t kNumbers[] = {1, 2, 3};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumRenderTextureResolution>::Get() {
    using T = EnumRenderTextureResolution;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kNames, kNumbers,
                                int32_t(std::size(kNumbers)));
    });
}
