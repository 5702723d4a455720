#pragma once
// The run-time copy of a skeleton resource on one agent: one joint record (SklNodeData) per
// skeleton joint, each owning a scene-graph node that animation poses every frame.
//
// Described for scripts, state checksums and handle collection with the members mpAgent
// (the shared pointer type, never stored), mhSkeleton (HandleLock<Skeleton>) and mNodes
// (DCArray<SklNodeData>). Operation 62 (user data: HandleObjectInfoSet) adds the skeleton's
// record (nothing for an empty handle); operation 54 answers 1 and loads nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/skeletal/AnimationDependency.h"
#include "animation/skeletal/InverseKinematicsBase.h"
#include "animation/skeletal/ParticleIKSkeleton.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/base/WeakPtr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

// One joint of a skeleton instance: its animated and rest transforms and the node that shows
// it. The record holds one reference on its own node, so releasing outside references never
// deletes it; the node goes with the record.
//
// A copy is a fresh default record (the source's values and node are not carried over);
// assignment copies the transforms and leaves the node alone.
struct SklNodeData {
    // Bits of mFlags.
    static constexpr int32_t kBlendFromAnimRot = 0x2;
    static constexpr int32_t kBoundNonHomogeneous = 0x4;
    static constexpr int32_t kBoundHomogeneous = 0x8;
    static constexpr int32_t kDrivenByIK = 0x10;

    SklNodeData();
    SklNodeData(const SklNodeData&) : SklNodeData() {}
    SklNodeData& operator=(const SklNodeData& other);
    // Removes the node's object data; the node is destroyed with the record.
    ~SklNodeData();

    // What a pose pass reads and writes of a joint (Mix, then the node) comes first, so that
    // it spans as few cache lines as it can; the rest data, read by skinning alone, last.
    Quaternion mAnimRot;
    Vector3 mAnimPos;
    int32_t mFlags = kBlendFromAnimRot;
    Quaternion mTranslationCorrection;
    Vector3 mTranslationScale{1.0f, 1.0f, 1.0f};
    Node mNode;
    SklNodeData* mpParent = nullptr;
    void* mpIKJoint = nullptr;  // bound by the inverse-kinematics skeleton; not owned
    Transform mRestXform;    // written through SetRestTransform, which keeps its inverse
    Transform mRestInverse;  // mRestXform.Inverse(), for the skinning matrices of every frame

    // Binds the record to homogeneous or non-homogeneous pose data (the latter with its own
    // translation scale). A record keeps its first binding: binding it to the other kind fails.
    bool BindMode(bool homogeneous, const Vector3& scale);
    // The global rest transform and its inverse.
    void SetRestTransform(const Transform& rest) {
        mRestXform = rest;
        mRestInverse = rest.Inverse();
    }
    // Writes a mixed transform: blends mAnimRot/mAnimPos towards it by the weights (a rotation
    // weight above 0.999999 takes the rotation as it is), adds the additive transform when
    // given, and sets the node's local transform unless the node is locked.
    void Apply(const Transform& value, float translationWeight, float rotationWeight);
    void ApplyWithAdditive(const Transform& value, const Transform& additive, float translationWeight,
                           float rotationWeight);
    // ApplyWithAdditive's blend without touching the node: `out` is the local transform it
    // would set. A null `additive` is a pose without an additive part (the identity's).
    void Mix(const Transform& value, const Transform* additive, float translationWeight, float rotationWeight,
             Transform& out);
};

class AnimationMixerBase;
class AnimationValueInterfaceBase;
class PlaybackController;
class PropertySet;

// Evaluation runs on the main thread. Whole evaluations are made when something reads a
// joint's node through FindNodeRecord (attachments, AgentGetWorldPos) or when the mesh
// renderer draws; each instance evaluates at most once per engine frame.
class SkeletonInstance : public WeakPointerID {
public:
    SkeletonInstance() = default;
    // Member by member: the same agent, skeleton (one more lock) and fresh joint records; the
    // copy owns no mixer, subset or matrices of its source.
    SkeletonInstance(const SkeletonInstance& other)
        : WeakPointerID(other), mpAgent(other.mpAgent), mhSkeleton(other.mhSkeleton), mNodes(other.mNodes) {}
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    ~SkeletonInstance() override;

    // A new instance of `skeleton` (its rest data and group map made first) for `agent` (may be
    // null) below `parent`: it follows the agent's skeleton keys and, with an agent, becomes
    // the parent node's object data (the node owns it).
    static SkeletonInstance* Create(Agent* agent, Node* parent, Skeleton& skeleton);
    // The attach routine of "module_skeleton.prop": an agent inheriting it whose "Skeleton File"
    // names a loadable skeleton gets an instance on its node.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static constexpr const char* kModuleFile = "module_skeleton.prop";
    // The module set's keys and their defaults: "Skeleton File" (no skeleton), the three joint
    // settings and "Render Share Skeleton With Agent" (none).
    static void CreateModuleProps(PropertySet& set);
    // The agent keys the instance follows.
    void SetProceduralJointCorners(bool enabled) { mbProceduralJointCorners = enabled; }
    void SetArmWidth(float width) { mArmWidth = width; }
    void SetLegWidth(float width) { mLegWidth = width; }
    void SetShareSkeletonAgent(const String& agent) { mShareSkeletonAgent = Symbol(agent); }
    // The agent whose skeleton this one's pose comes from (empty for none): the mesh's update
    // brings that agent's mesh up to date first, in place of the dependencies' meshes.
    const Symbol& GetShareSkeletonAgent() const { return mShareSkeletonAgent; }

    // The instance on `agent`'s node, or null.
    static SkeletonInstance* FindOnAgent(const Agent* agent);
    // The lookup behind Agent::FindJointNode: the node of `agent`'s joint `joint`, its
    // instance brought up to date first (FindNodeRecord); null without one.
    static Node* FindAgentJointNode(Agent& agent, const Symbol& joint);

    // Builds the joint records of `skeleton` below a new "Skeleton Instance" node made a child
    // of `parent` (may be null): names, rest transforms, scales and the joint hierarchy.
    void Build(const Skeleton& skeleton, Node* parent);
    // Sets record `index` up from skeleton entry `entry`.
    void InitNodeRecord(int32_t index, const Skeleton::Entry& entry);
    SklNodeData* FindNode(const Symbol& joint);
    int32_t FindNodeIndex(const Symbol& joint) const;
    // The joint record named `joint`, else the additional node of that name (with
    // `additionalFirst`, the additional node before the joint), brought up to date for this
    // frame first.
    SklNodeData* FindNodeRecord(const Symbol& joint, bool additionalFirst = false);

    // A named node that is not a joint (a prop point, a look-at target): its record, named
    // values for its users and the mixer of its animated values (made on first use).
    struct AdditionalNode {
        AdditionalNode() = default;
        AdditionalNode(const AdditionalNode&) = delete;
        AdditionalNode& operator=(const AdditionalNode&) = delete;
        ~AdditionalNode();
        SklNodeData mData;
        Map<String, float> mValues;
        AnimationMixerBase* mpMixer = nullptr;
    };
    // The additional node named `name`; without one, a new one appended at the end when
    // `create` is set (its node named and owned by the agent; the caller places it in the
    // scene graph), else null.
    AdditionalNode* FindAdditionalNode(const Symbol& name, bool create);
    int32_t GetAdditionalNodeCount() const { return static_cast<int32_t>(mAdditionalNodes.size()); }
    AdditionalNode* GetAdditionalNode(int32_t index) { return mAdditionalNodes[static_cast<size_t>(index)].get(); }
    // Orders the additional nodes so that no node comes after one of its scene-graph
    // descendants (a node moved to the front restarts the scan), so evaluation poses parents
    // before children.
    void SortAdditionalNodes();

    // Dependencies (not owned): before its own pose, a full evaluation brings the skeleton of
    // each dependency's agent up to date. Appending one twice keeps one entry.
    void AddDependency(AnimationDependency* dependency);
    void RemoveDependency(AnimationDependency* dependency);
    int32_t GetDependencyCount() const { return static_cast<int32_t>(mDependencies.size()); }
    AnimationDependency* GetDependency(int32_t index) const {
        return index >= 0 && index < GetDependencyCount() ? mDependencies[static_cast<size_t>(index)] : nullptr;
    }

    // Bone requests of the meshes drawn with this skeleton, renewed each frame by every
    // requester (a mesh object, by its agent's property-set name): between Begin and End it
    // names, per mesh, the level of detail it draws and that level's bones (-1 and none below
    // one pixel). They are the joint-usage sets below: a requester is a usage, a mesh its row
    // and the level the row's version, so an unchanged level costs no copy. End poses the
    // joints that became needed (EvaluateNewJoints); a requester that does not renew its
    // request between two frames' refreshes is dropped. Until a first request every joint
    // counts as asked for.
    void BeginBoneRequests(const Symbol& requester, int32_t meshCount);
    void RequestLODBones(const Symbol& requester, int32_t meshIndex, int32_t lod, const DCArray<Symbol>* bones);
    void EndBoneRequests();
    // Whether a row of any usage names the joint.
    bool IsBoneRequested(int32_t joint) const;
    // The level mesh `meshIndex` of `requester` asked for last, -1 when none or unknown.
    int32_t GetRequestedLOD(const Symbol& requester, int32_t meshIndex) const;

    // Inverse-kinematics modules: a module added marks its joints and is removed (released)
    // when its controller stops; removing modules clears every joint's IK mark and lets the
    // remaining modules mark theirs again.
    void AddIKModule(InverseKinematicsBase* module);
    void RemoveIKModules(PlaybackController* controller);
    // Takes `module` out of the list without releasing it (its binding moves elsewhere).
    void RemoveIKModule(InverseKinematicsBase* module);
    int32_t GetIKModuleCount() const { return static_cast<int32_t>(mIKModules.size()); }
    // The instance's IK skeleton, a ParticleIKSkeleton made on the first request; it goes when
    // the last IK module is removed, or with the instance. A full evaluation lets it read and
    // solve the joints while mbUseAnimationConstraints is set.
    IKSkeleton* GetOrCreateIKSkeleton();
    IKSkeleton* GetIKSkeleton() const { return mpIKSkeleton.get(); }
    // Copies rest transforms, flags, scales and corrections of the joints of `skeleton` that
    // this instance holds by name (`skeleton` may differ from the instance's own).
    void ResetHomogeneousInfo(Skeleton& skeleton);

    // Hands an animated value of kind 3 (one joint), 8 (a whole pose) or 9 (the root) to the
    // instance's mixers under `controller`. False, the value dropped, for another kind, a
    // joint that does not exist or a joint bound to the other kind of pose data.
    bool ApplyValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value, const HandleBase& transitionMap);
    // Removes `controller`'s values from the mixers.
    void RemoveControllerValues(PlaybackController* controller);
    // The instance of the agent named by "Render Share Skeleton With Agent" when it has one
    // (and does not share in turn); evaluations then copy its joints instead.
    SkeletonInstance* GetSharedInstance() const;
    // The skeleton the instance is posed from: the shared instance's when there is one.
    const Handle<Skeleton>& GetSkeletonHandle() const;
    // A full or root-only evaluation, or the copy of the shared instance's joints.
    void Evaluate(bool rootOnly);
    // Once per frame: repeats the last kind of evaluation unless this frame already has one.
    void Update();
    // Evaluates (root-only or full) unless this frame already has an evaluation that serves.
    void UpdateIfNeeded(bool rootOnly, bool force);
    // The pose mixing of a full evaluation.
    void ApplyPose();
    // Both bring the instance of the agent this agent's node hangs from up to date first
    // (fully for a full evaluation), so joints are posed parents first across attachments.
    void EvaluateFull();
    void EvaluateRoot();
    void ReleaseSkinningMatrices();
    // Copies `source`'s joint transforms (all, or the root only) by joint name into this
    // instance's unlocked nodes, without evaluating `source`. Its skinning matrices are
    // borrowed only when both have the same joint count; a borrowed pointer is dropped as soon
    // as `source` is gone.
    void CopyFromShared(SkeletonInstance& source, bool rootOnly);
    // The skinning matrices to draw with (one per joint record), or null. They are built here,
    // from the last evaluation's pose, only when a mesh asks: a frame nobody draws skins nothing.
    Matrix4* GetSkinningMatrices();
    const Skeleton* GetSkeleton() const { return mpSkeleton; }

    // Joint usage: callers (meshes, keyed by an opaque pointer; null for the default) declare
    // the joints they need in rows; only those, their ancestors, mirror joints and "Root" are
    // mixed (the active subset).
    struct JointSet {
        DCArray<Symbol> mNames;
        int32_t mVersion = -1;
    };
    struct JointUsage {
        std::vector<JointSet> mSets;
        int32_t mSetCount = 0;
        bool mbTouched = false;
    };
    void SetJointSetCount(const void* key, int32_t count);
    void SetJointSet(const void* key, int32_t row, int32_t version, const DCArray<Symbol>& names);
    // Once per frame: drops usages not touched since the last refresh and rebuilds the active
    // subset when the needed joints changed.
    void RefreshJointUsage();
    // RefreshJointUsage the first time a frame asks: the mesh renderer's pose request, before
    // the frame's evaluation, so the requests the meshes made while drawing the frame before
    // shape this frame's pose.
    void RefreshJointUsageForFrame(int32_t frame);
    // The per-frame reset, made by the mesh's update before the frame's first pose (on the main
    // thread, before any job of the frame reads the instance): RefreshJointUsageForFrame.
    void BeginFrame();
    // When a mesh is about to draw: poses the joints asked for since the last refresh (with
    // their ancestors and mirrors) that the active subset lacks, so they are right in the
    // frame they are first drawn; the next refresh then widens the subset.
    void EvaluateNewJoints();

    // Operations 62 and 54.
    static int MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    Ptr<Agent> mpAgent;
    Ptr<Node> mpRootNode;
    HandleLock<Skeleton> mhSkeleton;
    Matrix4* mpSkinningMatrices = nullptr;
    DCArray<SklNodeData> mNodes;
    AnimationMixerBase* mpPoseMixer = nullptr;
    AnimationMixerBase* mpRootPoseMixer = nullptr;  // kind 9 values: the root joint alone
    Skeleton* mpActiveSkeleton = nullptr;  // owned; null: all joints
    Set<Symbol> mActiveJoints;
    Set<Symbol> mQueuedJoints;
    Set<Symbol> mNewJoints;
    JointUsage mDefaultJointUsage;
    std::map<const void*, JointUsage> mJointUsage;
    bool mbJointUsageDirty = false;
    int32_t mLastEvaluatedFrame = -1;
    bool mbLastEvaluationFull = false;
    bool mbOwnsSkinningMatrices = false;
    // What the matrices still lack from the last evaluations: nothing, the root, or every joint.
    enum class SkinningDue : uint8_t { kNone, kRoot, kAll };
    SkinningDue mSkinningDue = SkinningDue::kNone;
    bool mbEvaluating = false;  // set during an evaluation: attachment loops stop
    std::vector<int32_t> mPoseSlots;  // per joint, its slot in the pose being applied (-1: none)
    bool mbProceduralJointCorners = false;
    bool mbUseAnimationConstraints = false;  // " Use Animation Constraints ": the IK skeleton solves
    float mArmWidth = 0.25f;
    float mLegWidth = 0.25f;
    Symbol mShareSkeletonAgent;

private:
    // Adds (or, with `remove`, takes away) the instance's key callbacks on its agent.
    void ChangeKeyCallbacks(bool remove);
    void BuildSkinningMatrices(bool rootOnly);
    // Notes that an evaluation changed the root (or every joint) for the next matrix build.
    void MarkSkinningDue(bool rootOnly);
    // The procedurally placed global transform of corner joint `index` (elbows and knees sit
    // on the bone to their partner, offset by half the bend's tangent times the arm or leg
    // width); false for other joints and for a corner whose partner or partner's first child
    // is missing, which are skinned from their nodes.
    bool CornerTransform(int32_t index, Transform& out) const;
    // The instance of the agent that owns the parent node of this agent's node, or null.
    SkeletonInstance* FindParentInstance() const;
    // The mixed transforms of the additional nodes' mixers onto their records, in list order.
    void ApplyAdditionalNodes();
    void OnIKControllerStopped(PlaybackController* controller);
    // Clears every joint's IK mark, lets the listed modules mark theirs again and drops the IK
    // skeleton when no module is left.
    void RemarkIKJoints();
    WeakPtr<SkeletonInstance> mpMatrixSource;  // whose matrices a borrowed pointer belongs to
    std::vector<std::unique_ptr<AdditionalNode>> mAdditionalNodes;
    std::vector<InverseKinematicsBase*> mIKModules;
    std::vector<AnimationDependency*> mDependencies;
    // The bone requesters; the address of a requester's entry (its mesh count) is its
    // joint-usage key. An entry goes with its usage.
    std::map<Symbol, int32_t> mBoneRequesters;
    const JointUsage* FindRequesterUsage(const Symbol& requester) const;
    int32_t mJointUsageFrame = -1;
    // After the pose of a full evaluation: each chain IK module in order computes its target,
    // its solver solves and the module stores the results into its values (the pose of the
    // next evaluation); a module whose controller is not active has its weights reset.
    void RunChainModules();
    // Brings the dependencies' skeletons up to date.
    void EvaluateDependencies();
    std::unique_ptr<IKSkeleton> mpIKSkeleton;
    const Skeleton* mpSkeleton = nullptr;  // the skeleton the records were built from
};

// Registers SkeletonInstance::SetupAgent as the skeleton module's attach routine (and the
// animation-constraints module's).
void Animation_InstallSkeletonModule();

KV_META_STRUCT_NAME(SklNodeData)
KV_META_CLASS_NAME(SkeletonInstance)
KV_META_DECLARE_TYPE(SklNodeData)
KV_META_DECLARE_TYPE(SkeletonInstance)
