#include "animation/skeletal/SkeletonMeshServices.h"

#include "animation/skeletal/SkeletonInstance.h"
#include "render/mesh/SkeletonAnimationJob.h"

namespace {

void* SkeletonMeshFind(Node* node) {
    return node->GetObjData<SkeletonInstance>(Symbol());
}

void SkeletonMeshPose(void* skeleton, bool rootMotion, bool force) {
    static_cast<SkeletonInstance*>(skeleton)->UpdateIfNeeded(rootMotion, force);
}

// The record's own transform: its animated rotation and position.
bool SkeletonMeshFindJoint(void* skeleton, const Symbol& name, Transform* pOut) {
    const SklNodeData* record = static_cast<SkeletonInstance*>(skeleton)->FindNode(name);
    if (record == nullptr)
        return false;
    *pOut = Transform(record->mAnimRot, record->mAnimPos);
    return true;
}

const Matrix4* SkeletonMeshPoseMatrices(void* skeleton, int32_t* pCount) {
    auto* instance = static_cast<SkeletonInstance*>(skeleton);
    *pCount = instance->mNodes.GetSize();
    return instance->GetSkinningMatrices();
}

}  // namespace

void SkeletonMeshServices_Install() {
    // Written only when not installed yet (skeleton jobs may read the services on workers), and
    // again after something else was installed in their place.
    if (MeshSkeletonServices::Get().mpPose == &SkeletonMeshPose)
        return;
    MeshSkeletonServices services;
    services.mpFindSkeleton = &SkeletonMeshFind;
    services.mpPose = &SkeletonMeshPose;
    services.mpFindJoint = &SkeletonMeshFindJoint;
    services.mpGetPose = &SkeletonMeshPoseMatrices;
    MeshSkeletonServices::Install(services);
}
