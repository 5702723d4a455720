#include "animation/skeletal/SkeletonMeshServices.h"

#include "animation/skeletal/SkeletonInstance.h"
#include "render/mesh/SkeletonAnimationJob.h"

namespace {

void* SkeletonMeshFind(Node* node) {
    return node->GetObjData<SkeletonInstance>(Symbol());
}

// A mesh about to draw poses its skeleton (the joints its meshes asked for last frame are the
// ones mixed: SkeletonMeshBeginFrame refreshed them), and its skinning matrices are built here,
// with the pose, so the draws that follow only read them.
void SkeletonMeshPose(void* skeleton, bool rootMotion, bool force) {
    auto* instance = static_cast<SkeletonInstance*>(skeleton);
    instance->UpdateIfNeeded(rootMotion, force);
    instance->GetSkinningMatrices();
}

void SkeletonMeshBeginFrame(void* skeleton) {
    static_cast<SkeletonInstance*>(skeleton)->BeginFrame();
}

Symbol SkeletonMeshSourceAgent(void* skeleton) {
    return static_cast<SkeletonInstance*>(skeleton)->GetShareSkeletonAgent();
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

const void* SkeletonMeshData(void* skeleton) {
    return static_cast<SkeletonInstance*>(skeleton)->mhSkeleton.GetObject();
}

int32_t SkeletonMeshFindEntry(const void* skeletonData, const Symbol& name) {
    return static_cast<const Skeleton*>(skeletonData)->FindEntryIndex(name);
}

int32_t SkeletonMeshDependencyAgents(void* skeleton, Agent** pOut, int32_t capacity) {
    auto* instance = static_cast<SkeletonInstance*>(skeleton);
    int32_t count = 0;
    for (int32_t i = 0; i < instance->GetDependencyCount(); ++i) {
        AnimationDependency* dependency = instance->GetDependency(i);
        Ptr<Agent> agent = dependency != nullptr ? dependency->GetDependentAgent() : Ptr<Agent>();
        if (agent == nullptr)
            continue;
        if (count < capacity)
            pOut[count] = agent.Get();  // agents outlive the frame update that asks
        ++count;
    }
    return count;
}

void SkeletonMeshBeginBoneRequests(void* skeleton, const Symbol& requester, int32_t meshCount) {
    static_cast<SkeletonInstance*>(skeleton)->BeginBoneRequests(requester, meshCount);
}

void SkeletonMeshRequestLODBones(void* skeleton, const Symbol& requester, int32_t meshIndex, int32_t lod,
                                 const DCArray<Symbol>* bones) {
    static_cast<SkeletonInstance*>(skeleton)->RequestLODBones(requester, meshIndex, lod, bones);
}

void SkeletonMeshEndBoneRequests(void* skeleton) {
    static_cast<SkeletonInstance*>(skeleton)->EndBoneRequests();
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
    services.mpBeginFrame = &SkeletonMeshBeginFrame;
    services.mpGetSourceAgent = &SkeletonMeshSourceAgent;
    services.mpFindJoint = &SkeletonMeshFindJoint;
    services.mpGetPose = &SkeletonMeshPoseMatrices;
    services.mpGetSkeletonData = &SkeletonMeshData;
    services.mpFindEntryIndex = &SkeletonMeshFindEntry;
    services.mpGetDependencyAgents = &SkeletonMeshDependencyAgents;
    services.mpBeginBoneRequests = &SkeletonMeshBeginBoneRequests;
    services.mpRequestLODBones = &SkeletonMeshRequestLODBones;
    services.mpEndBoneRequests = &SkeletonMeshEndBoneRequests;
    MeshSkeletonServices::Install(services);
}
