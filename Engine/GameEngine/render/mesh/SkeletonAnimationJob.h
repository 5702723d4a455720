#pragma once
// SkeletonAnimationJob: poses the skeleton of a mesh's agent for the frame and brings the
// mesh's animated bounds up to date, either moving the old box with the motion of the
// skeleton's "root" joint (root motion) or rebuilding it from the posed bones. It runs on a
// job-scheduler worker or directly on the caller's thread. The job is static: the scheduler
// neither counts references to it nor deletes it; its storage is the caller's (the frame's
// heap or the stack). It writes only the pose and the mesh's mAnimatedBoundingBox.
//
// Skeletons belong to the animation area, above the renderer: it installs the few services
// the job and the mesh need (MeshSkeletonServices) when it creates its first skeleton
// instance. Without them no agent has a skeleton.
#include <cstdint>

#include "core/jobs/Job.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/text/Symbol.h"

class Agent;
class Node;
template <typename T>
class DCArray;
class RenderObject_Mesh;

struct MeshSkeletonServices {
    // The skeleton instance attached to `node` under the empty name, or null.
    void* (*mpFindSkeleton)(Node* node) = nullptr;
    // Poses the skeleton for this frame (root motion: the root alone); `force` poses again
    // even when this frame has a pose that serves.
    void (*mpPose)(void* skeleton, bool rootMotion, bool force) = nullptr;
    // The transform of the joint record named `name` (first in joint order); false when none.
    bool (*mpFindJoint)(void* skeleton, const Symbol& name, Transform* pOut) = nullptr;
    // The posed joint matrices by joint index and their count; null when not posed.
    const Matrix4* (*mpGetPose)(void* skeleton, int32_t* pCount) = nullptr;
    // The skeleton data the instance poses (the same for every instance of one skeleton).
    const void* (*mpGetSkeletonData)(void* skeleton) = nullptr;
    // The entry of `name` in the skeleton data, or -1.
    int32_t (*mpFindEntryIndex)(const void* skeletonData, const Symbol& name) = nullptr;
    // Resets the skeleton's per-frame state; the mesh's update calls it before the frame's
    // first pose.
    void (*mpBeginFrame)(void* skeleton) = nullptr;
    // The name of the agent whose skeleton this one's pose comes from, empty for none.
    Symbol (*mpGetSourceAgent)(void* skeleton) = nullptr;
    // Up to `capacity` agents whose skeletons this one's pose reads (look-at targets) into
    // `pOut`; answers how many there are.
    int32_t (*mpGetDependencyAgents)(void* skeleton, Agent** pOut, int32_t capacity) = nullptr;
    // The bones the meshes of `requester` need this frame: Begin with their count, one
    // request per mesh (its level of detail and that level's bones; -1 and none below one
    // pixel), then End.
    void (*mpBeginBoneRequests)(void* skeleton, const Symbol& requester, int32_t meshCount) = nullptr;
    void (*mpRequestLODBones)(void* skeleton, const Symbol& requester, int32_t meshIndex, int32_t lod,
                              const DCArray<Symbol>* bones) = nullptr;
    void (*mpEndBoneRequests)(void* skeleton) = nullptr;

    static void Install(const MeshSkeletonServices& services);
    static const MeshSkeletonServices& Get();
    // Through the installed services; null without them.
    static void* FindSkeleton(Node* node);
};

class SkeletonAnimationJob final : public Job {
public:
    SkeletonAnimationJob(RenderObject_Mesh* mesh, bool rootMotion);

    // Poses the skeleton and updates the mesh's animated box; the result is success.
    Job* Execute(JobWorker* worker) override;

    // The handle word that names a job: the job itself when it is static, else the empty
    // handle (1).
    static uint64_t GetStaticHandle(const Job* job);

private:
    void MoveBoundsWithRoot(void* skeleton, const Transform& rootBefore);
    void RebuildBoundsFromBones(void* skeleton);

    RenderObject_Mesh* mpMesh;  // not owned
    bool mbRootMotion;
};
