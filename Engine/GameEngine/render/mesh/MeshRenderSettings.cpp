/*
 * Describes three small render settings to the reflection system. The camera-facing type and the
 * depth-test function share one helper for a single int member, while the debug render type is
 * registered as an enum wrapper with named values.
 */
#include "render/mesh/MeshRenderSettings.h"

#include <cstddef>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// One int32 member and operation 4.
template <class T>
void DescribeIntSetting(MetaClassDescription* desc, MetaMemberRecord& member, MetaOperationEntry& op, const char* name,
                        int64_t offset) {
    // The caller supplies the storage of `member` and `op`, which has to outlive the call because
    // the description refers to it.
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaAddOperation(desc, op, eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(member, name, offset, GetTypeDescription<int>());
}

constexpr const char* kDebugNames[] = {"eMeshRender_Solid", "eMeshRender_Wirefame"};
// Paired with kDebugNames by position: eMeshRender_Solid is 1 and eMeshRender_Wirefame is 2. A new
// value needs an entry in both arrays, a larger sValues and a higher count in the call below.
constexpr int32_t kDebugNumbers[] = {1, 2};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<CameraFacingTypes>::Get() {
    return MetaBuildDescription<CameraFacingTypes>([](MetaClassDescription* desc) {
        // Statics inside the lambda give this type its own records; sharing them with
        // ZTestFunction would let one description overwrite the other.
        static MetaMemberRecord sMember;
        static MetaOperationEntry sOp;
        DescribeIntSetting<CameraFacingTypes>(desc, sMember, sOp, "mCameraFacingType",
                                              offsetof(CameraFacingTypes, mCameraFacingType));
    });
}

MetaClassDescription* MetaTypeDescriptor<ZTestFunction>::Get() {
    return MetaBuildDescription<ZTestFunction>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        static MetaOperationEntry sOp;
        DescribeIntSetting<ZTestFunction>(desc, sMember, sOp, "mZTestType", offsetof(ZTestFunction, mZTestType));
    });
}

MetaClassDescription* MetaTypeDescriptor<EnumMeshDebugRenderType>::Get() {
    using T = EnumMeshDebugRenderType;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[2];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kDebugNames, kDebugNumbers, 2);
    });
}
