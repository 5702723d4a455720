#pragma once
// The run-time copy of a skeleton resource on one agent: one joint record (SklNodeData) per
// skeleton joint, each owning a scene-graph node that animation poses every frame.
//
// Described for scripts, state checksums and handle collection with the members mpAgent
// (the shared pointer type, never stored), mhSkeleton (HandleLock<Skeleton>) and mNodes
// (DCArray<SklNodeData>). Operation 62 (user data: HandleObjectInfoSet) adds the skeleton's
// record (nothing for an empty handle); operation 54 answers 1 and loads nothing.
#include <cstdint>

#include "animation/Skeleton.h"
#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector3.h"
#include "core/base/WeakPtr.h"
#include "meta/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/Agent.h"
#include "scene/Node.h"

// One joint of a skeleton instance: its animated and rest transforms and the node that shows
// it. The record holds one reference on its own node, so releasing outside references never
// deletes it; the node goes with the record.
//
// A copy is a fresh default record (the source's values and node are not carried over);
// assignment copies the transforms and leaves the node alone.
struct SklNodeData {
    // Bits of mFlags.
    static constexpr int32_t kBlendFromAnimRot = 0x2;

    SklNodeData();
    SklNodeData(const SklNodeData&) : SklNodeData() {}
    SklNodeData& operator=(const SklNodeData& other);
    // Removes the node's object data; the node is destroyed with the record.
    ~SklNodeData();

    Quaternion mAnimRot;
    Vector3 mAnimPos;
    Transform mRestXform;
    Vector3 mTranslationScale{1.0f, 1.0f, 1.0f};
    Quaternion mTranslationCorrection;
    int32_t mFlags = kBlendFromAnimRot;
    void* mpIKJoint = nullptr;  // bound by the inverse-kinematics skeleton; not owned
    Node mNode;
    SklNodeData* mpParent = nullptr;
};

class SkeletonInstance : public WeakPointerID {
public:
    SkeletonInstance() = default;
    // Member by member: the same agent, skeleton (one more lock) and fresh joint records.
    SkeletonInstance(const SkeletonInstance&) = default;
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    ~SkeletonInstance() override = default;

    // Operations 62 and 54.
    static int MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    Ptr<Agent> mpAgent;
    HandleLock<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
};

KV_META_STRUCT_NAME(SklNodeData)
KV_META_CLASS_NAME(SkeletonInstance)
KV_META_DECLARE_TYPE(SklNodeData)
KV_META_DECLARE_TYPE(SkeletonInstance)
