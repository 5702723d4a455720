/*
 * Poses a skeleton through a table of installed functions and then brings the mesh's animated box
 * up to date. Execute finds the skeleton through the mesh's agent, poses it and picks one of two
 * ways to update the box. The table is one global copy shared by all jobs, and each function in it
 * is tested for null before the call.
 */
#include "render/mesh/SkeletonAnimationJob.h"

#include "core/jobs/JobHandle.h"
#include "render/mesh/RenderObject_Mesh.h"

namespace {

MeshSkeletonServices gMeshSkeletonServices;

// The symbol is built on first use, not at program start, and the language makes that first use
// safe when several workers arrive together.
const Symbol& SkeletonJobRootName() {
    static const Symbol sRoot("root");
    return sRoot;
}

}  // namespace

void MeshSkeletonServices::Install(const MeshSkeletonServices& services) {
    gMeshSkeletonServices = services;
}

const MeshSkeletonServices& MeshSkeletonServices::Get() {
    return gMeshSkeletonServices;
}

void* MeshSkeletonServices::FindSkeleton(Node* node) {
    return node != nullptr && gMeshSkeletonServices.mpFindSkeleton != nullptr ? gMeshSkeletonServices.mpFindSkeleton(node)
                                                                               : nullptr;
}

SkeletonAnimationJob::SkeletonAnimationJob(RenderObject_Mesh* mesh, bool rootMotion)
    : Job(eJobFlag_Static), mpMesh(mesh), mbRootMotion(rootMotion) {}

uint64_t SkeletonAnimationJob::GetStaticHandle(const Job* job) {
    return job != nullptr && job->IsStatic() ? reinterpret_cast<uint64_t>(job) : JobHandleBase::kNoDependencies;
}

// A missing mesh, agent or skeleton is no failure: the job then does nothing and still reports
// success.
Job* SkeletonAnimationJob::Execute(JobWorker*) {
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    Agent* agent = mpMesh != nullptr ? mpMesh->GetAgent() : nullptr;
    void* skeleton = agent != nullptr ? MeshSkeletonServices::FindSkeleton(agent->GetNode()) : nullptr;
    if (skeleton != nullptr) {
        // The root has to be read before mpPose runs, since posing replaces the transform that the
        // motion is measured from.
        Transform rootBefore;
        if (mbRootMotion && services.mpFindJoint != nullptr)
            services.mpFindJoint(skeleton, SkeletonJobRootName(), &rootBefore);
        if (services.mpPose != nullptr)
            services.mpPose(skeleton, mbRootMotion, false);
        if (mbRootMotion)
            MoveBoundsWithRoot(skeleton, rootBefore);
        else
            RebuildBoundsFromBones(skeleton);
    }
    SetResult(kResultSuccess);
    return nullptr;
}

void SkeletonAnimationJob::MoveBoundsWithRoot(void* skeleton, const Transform& rootBefore) {
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    Transform rootAfter;
    if (services.mpFindJoint == nullptr || !services.mpFindJoint(skeleton, SkeletonJobRootName(), &rootAfter))
        return;  // no root: the box stays
    // Works from a copy because the result is written into the same box that is being read.
    const BoundingBox before = mpMesh->mAnimatedBoundingBox;
    // Only the change of the root since the last pose is applied, so the box keeps following the
    // root from call to call.
    before.MoveByTransform(rootAfter / rootBefore, mpMesh->mAnimatedBoundingBox);
}

void SkeletonAnimationJob::RebuildBoundsFromBones(void* skeleton) {
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    int32_t poseCount = 0;
    const Matrix4* pose = services.mpGetPose != nullptr ? services.mpGetPose(skeleton, &poseCount) : nullptr;
    if (pose == nullptr)
        return;
    // The new box grows in a local variable, so the mesh's box is replaced in one step and only by
    // a finished result.
    BoundingBox box;
    box.SetEmpty();
    int bones = 0;
    for (const RenderObject_Mesh::MeshInstance& instance : mpMesh->mMeshInstanceList)
        bones += RenderObject_Mesh::AccumulateSkinnedBounds(instance, pose, poseCount, box);
    if (bones > 0)  // without skinned bones the old box stays
        mpMesh->mAnimatedBoundingBox = box;
}
