/*
 * Builds the reflection description of the resolution enum wrapper from two parallel arrays, which
 * pair each value name with its number by position.
 */
#include "render/texture/EnumRenderTextureResolution.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

constexpr const char* kResolutionNames[] = {"eRenderTextureResolution_Small", "eRenderTextureResolution_Medium",
                                  "eRenderTextureResolution_Default"};
// Entry i belongs to name i above, and the count passed below comes from this array alone, so both
// must grow together.
constexpr int32_t kResolutionNumbers[] = {1, 2, 3};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumRenderTextureResolution>::Get() {
    using T = EnumRenderTextureResolution;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static, so the records outlive the callback that fills them.
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kResolutionNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kResolutionNames, kResolutionNumbers,
                                int32_t(std::size(kResolutionNumbers)));
    });
}
