// The mesh object's per-frame skeleton update and the mapping of its bone palettes to the
// skeleton's joints (see RenderObject_Mesh.h).
#include <algorithm>
#include <new>
#include <vector>

#include "core/jobs/JobHandleList.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"

namespace {

// Look-at targets and the like: a skeleton rarely depends on more than a few agents.
constexpr int32_t kMeshSkeletonDependencyCapacity = 16;

// Slot j of `indices` ends up with the skeleton's entry index for the bone named in palette slot
// j, so the palette order is kept. Without a lookup service the slots hold -1, which
// PackBoneMatrices turns into the identity.
void FillBoneIndices(DCArray<int>& indices, const DCArray<K3MeshBonePaletteEntry>& palette, const void* skeletonData) {
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    indices.SetSize(palette.GetSize());
    for (int32_t j = 0; j < palette.GetSize(); ++j)
        indices[j] = services.mpFindEntryIndex != nullptr ? services.mpFindEntryIndex(skeletonData, palette[j].mBoneName)
                                                          : -1;
}

// Adds an update's time (the nested updates of the meshes it waits for included) to the frame's
// skeleton-update profile counter when it ends.
struct SkeletonUpdateTiming {
    // Counter reading from the start of the update. The destructor uses it, so the several return
    // paths of the update are all timed.
    uint64_t mStart;
    ~SkeletonUpdateTiming() {
        FrameTimer::Get().AddElapsedToRenderCounter(FrameTimer::eRenderCounter_SkeletonUpdate, mStart);
    }
};

// The job a mesh's update leaves for this frame, as a handle (empty for none).
JobHandleBase MeshSkeletonJobHandle(Job* job) {
    return job != nullptr ? JobHandleBase(job) : JobHandleBase();
}

}  // namespace

// The name lookups run once per skeleton data: mpSkinningSource remembers the pointer last mapped,
// and the same pointer returns at once.
void RenderObject_Mesh::UpdateBonePalettes(MeshInstance& instance, const void* skeletonData) {
    if (instance.mpSkinningSource == skeletonData)
        return;
    const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (mesh == nullptr || skeletonData == nullptr)
        return;  // left unmapped: the next update tries again
    const K3MeshData& data = mesh->mMeshData;
    // GPU skinning keeps an index list for each palette, while CPU skinning maps palette 0 alone.
    if (data.mpCPUSkinningData == nullptr) {
        instance.mBonePalettes.SetSize(data.mBonePalettes.GetSize());
        for (int32_t i = 0; i < data.mBonePalettes.GetSize(); ++i)
            FillBoneIndices(instance.mBonePalettes[i].mBoneIndices, data.mBonePalettes[i], skeletonData);
    } else if (data.mBonePalettes.GetSize() > 0) {
        FillBoneIndices(instance.mCPUSkinning.mBonePalette, data.mBonePalettes[0], skeletonData);
    } else {
        instance.mCPUSkinning.mBonePalette.SetSize(0);
    }
    // Recorded after the lists are filled, so the early return above never marks an unmapped
    // instance as done.
    instance.mpSkinningSource = skeletonData;
}

// Writes the first three rows of each 4x4 matrix, transposed, as 12 floats per bone, so `out` must
// hold 12 * indices.GetSize() floats. For j = 2 the bone starts at float 24, and r = 1, c = 3 puts
// m.m[3][1] at float 31.
void RenderObject_Mesh::PackBoneMatrices(const DCArray<int>& indices, const Matrix4* pose, int32_t poseCount,
                                         float* out) {
    static const Matrix4 kIdentity;
    for (int32_t j = 0; j < indices.GetSize(); ++j) {
        const int k = indices[j];
        // A null pose, a bone the skeleton lacks (-1) or an index past the pose gives the identity
        // instead of a read outside the array.
        const Matrix4& m = pose != nullptr && k >= 0 && k < poseCount ? pose[k] : kIdentity;
        float* rows = out + 12 * j;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                rows[4 * r + c] = m.m[c][r];
    }
}

// Returns an array of one parameter group per palette, living on the frame's heap. *pCount stays 0
// on the null returns and is set once the whole array is built.
K3EffectParameterGroup* RenderObject_Mesh::BindSkinning(RenderFrame* frame, const MeshInstance& instance,
                                                        const Matrix4* pose, int32_t poseCount, int32_t* pCount) {
    *pCount = 0;
    const int32_t palettes = instance.mBonePalettes.GetSize();
    if (palettes == 0 || frame == nullptr)
        return nullptr;
    LinearHeap& heap = frame->GetHeap();
    auto* groups = static_cast<K3EffectParameterGroup*>(
        heap.Alloc(int32_t(sizeof(K3EffectParameterGroup)) * palettes, alignof(K3EffectParameterGroup)));
    if (groups == nullptr)
        return nullptr;
    for (int32_t i = 0; i < palettes; ++i) {
        // The heap hands out raw memory, so a group is constructed even for a palette that then
        // stays empty; the caller can index all *pCount of them.
        K3EffectParameterGroup* group = new (&groups[i]) K3EffectParameterGroup();
        const DCArray<int>& indices = instance.mBonePalettes[i].mBoneIndices;
        if (indices.GetSize() == 0 || !group->BuildSingle(heap, kSkinningParameter))
            continue;  // an empty group: the palette's draws bind no bones
        auto* rows = static_cast<float*>(
            group->AllocateData(frame, kSkinningParameter, uint32_t(BoneScalarCount(indices.GetSize()))));
        if (rows != nullptr)
            PackBoneMatrices(indices, pose, poseCount, rows);
    }
    *pCount = palettes;
    return groups;
}

// Updates the meshes this one depends on first, then runs its own SkeletonAnimationJob after
// theirs, either on the scheduler or directly in this call. mpSkeletonJob is how the meshes pass
// their pending jobs to each other within a frame.
void RenderObject_Mesh::_UpdateSkeletonAnimation(bool boundsOnly, bool asJob, LinearHeap* heap) {
    const uint64_t start = FrameTimer::Get().GetClock().ReadCounter();
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr || heap == nullptr)
        asJob = false;  // nothing could run the job or hold it
    // Without culling the bounds-only request becomes a full update.
    const bool bounds = boundsOnly && mbCulling;
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    // Two stamps let a full update follow a bounds-only one. In frame 50 a bounds update sets only
    // mBoundsUpdateFrame, so a later full request still runs; a full update sets both, and further
    // requests of either kind stop here. A caller that wants the result directly first waits for
    // the pending job.
    if (frame == mSkeletonUpdateFrame || (bounds && frame == mBoundsUpdateFrame)) {
        if (!asJob && mpSkeletonJob != nullptr && scheduler != nullptr)
            scheduler->Wait(MeshSkeletonJobHandle(mpSkeletonJob));
        return;  // not timed: nothing was updated
    }
    const SkeletonUpdateTiming timing{start};
    // Must be read before the stamp below is overwritten.
    const bool firstInFrame = frame != mBoundsUpdateFrame;
    if (firstInFrame)
        mpSkeletonJob = nullptr;  // a job of an earlier frame is gone with its heap
    // Stamped before the recursion into other meshes, so meshes that depend on each other in a
    // circle end at the test above instead of recursing forever.
    mBoundsUpdateFrame = frame;
    if (!bounds)
        mSkeletonUpdateFrame = frame;

    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    void* skeleton = MeshSkeletonServices::FindSkeleton(node);
    if (skeleton != nullptr && firstInFrame && services.mpBeginFrame != nullptr)
        services.mpBeginFrame(skeleton);
    RenderObject_Mesh* parent = node != nullptr ? FindAttachedMesh(Ptr<Node>(node->GetParent())) : nullptr;
    if (parent == this)
        parent = nullptr;
    // The parent goes first, since its job becomes a dependency of this one's.
    if (parent != nullptr)
        parent->_UpdateSkeletonAnimation(bounds, asJob, heap);
    if (skeleton == nullptr) {
        // Waiting for this mesh waits for the parent that poses it.
        if (parent != nullptr)
            mpSkeletonJob = parent->mpSkeletonJob;
        return;
    }
    const void* skeletonData = services.mpGetSkeletonData != nullptr ? services.mpGetSkeletonData(skeleton) : nullptr;
    for (MeshInstance& instance : mMeshInstanceList)
        UpdateBonePalettes(instance, skeletonData);

    // This frame's bounds-only job, the parent's, then those of the meshes the pose reads: the
    // mesh of the agent whose skeleton it comes from, or else the dependencies' meshes.
    std::vector<JobHandleBase> dependencies;
    // Set at this point when a bounds-only update came earlier in the frame; the full job must run
    // after it because both work on this mesh.
    if (mpSkeletonJob != nullptr)
        dependencies.push_back(MeshSkeletonJobHandle(mpSkeletonJob));
    if (parent != nullptr && parent->mpSkeletonJob != nullptr)
        dependencies.push_back(MeshSkeletonJobHandle(parent->mpSkeletonJob));
    // Brings another mesh up to date and collects its job, if it left one. Passing `asJob` on
    // means that in a direct update the other mesh is finished on return.
    auto updateFirst = [&](RenderObject_Mesh* other) {
        if (other == nullptr || other == this)
            return;
        other->_UpdateSkeletonAnimation(bounds, asJob, heap);
        if (other->mpSkeletonJob != nullptr)
            dependencies.push_back(MeshSkeletonJobHandle(other->mpSkeletonJob));
    };
    const Symbol source = services.mpGetSourceAgent != nullptr ? services.mpGetSourceAgent(skeleton) : Symbol();
    if (!source.IsEmpty()) {
        const Ptr<Agent> agent = Agent::FindAgent(source);
        Node* sourceNode = agent != nullptr ? agent->GetNode() : nullptr;
        updateFirst(sourceNode != nullptr ? sourceNode->GetObjData<RenderObject_Mesh>(Symbol()) : nullptr);
    } else {
        Agent* agents[kMeshSkeletonDependencyCapacity];
        // The cap keeps the loop below inside `agents` whatever count the service returns.
        const int32_t agentCount =
            services.mpGetDependencyAgents != nullptr
                ? std::min(services.mpGetDependencyAgents(skeleton, agents, kMeshSkeletonDependencyCapacity),
                           kMeshSkeletonDependencyCapacity)
                : 0;
        for (int32_t i = 0; i < agentCount; ++i)
            updateFirst(FindAttachedMesh(Ptr<Node>(agents[i]->GetNode())));
    }
    JobHandleBase combined;
    // With no dependencies Combine is skipped and `combined` stays empty, which the submission
    // below tests.
    if (!dependencies.empty() && !JobHandleBase::Combine(dependencies.data(), uint32_t(dependencies.size()), &combined)) {
        // No block for the combined handle: wait for each here and run without dependencies.
        for (const JobHandleBase& dependency : dependencies)
            scheduler->Wait(dependency);
        asJob = false;
    }

    if (!asJob) {
        if (!combined.IsEmpty() && scheduler != nullptr)
            scheduler->Wait(combined);
        // The job object lives on the stack, which is fine because Execute finishes before it goes
        // out of scope.
        SkeletonAnimationJob job(this, bounds);
        job.Execute(nullptr);
        return;
    }
    SkeletonAnimationJob* job = heap->New<SkeletonAnimationJob>(this, bounds);
    // The heap had no room for the job: wait for the dependencies and do the work here.
    if (job == nullptr) {
        scheduler->Wait(combined);
        SkeletonAnimationJob direct(this, bounds);
        direct.Execute(nullptr);
        return;
    }
    if (combined.IsEmpty())
        scheduler->Submit(job);
    else
        scheduler->SubmitJobAfter(job, combined, false);
    // Published after submission, so whoever finds this pointer can wait for the job or depend on
    // it.
    mpSkeletonJob = job;
}

// The first pass updates fully what the main view sees and gives the rest a bounds-only update.
// The second pass completes those others when there are views to draw them; a mesh the main view
// sees was already done in the first.
void RenderObject_Mesh::Update(JobHandleList* jobs, LinearHeap* heap, bool secondPass, bool hasViews) {
    JobScheduler* scheduler = JobScheduler::Get();
    const bool asJob = scheduler != nullptr && scheduler->GetWorkerThreadCount() > 1;
    if (!secondPass)
        _UpdateSkeletonAnimation(!mbSeenByMainView, asJob, heap);
    else if (!mbSeenByMainView && hasViews)
        _UpdateSkeletonAnimation(false, asJob, heap);
    else
        return;
    // The job may also come from an earlier update in this frame, made on behalf of another mesh;
    // the caller's list still needs it.
    if (jobs != nullptr && mpSkeletonJob != nullptr)
        jobs->Add(MeshSkeletonJobHandle(mpSkeletonJob));
}
