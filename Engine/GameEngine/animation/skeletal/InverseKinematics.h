#pragma once
// The chain modules of inverse kinematics ("ik" chore-resource objects):
//
//   InverseKinematics        a chain of joints ending at "Target Node" follows the pose a
//                            target animation gives that joint ("Chain Length" joints get IK
//                            values; "Match Rotation" asks the solver to match its turn too)
//   InverseKinematicsAttach  a chain follows a node ("Attach Node", "default": the agent's own)
//                            of an agent ("Attach Agent", "default": the skeleton's own)
//
// Their keys are read from the chore resource's properties ("module_inversekinematics.prop",
// "module_inversekinematicsattach.prop" give the defaults) through key callbacks registered
// when the module attaches. Stored members: "Baseclass_InverseKinematicsDerived" (nothing of
// its own) and, for InverseKinematics, mhTargetAnimation (the animation's name Symbol).
// Operation 11 answers the target animation's length (1.0 without one) and 1.0 for the attach
// module.
#include <cstdint>
#include <vector>

#include "animation/skeletal/InverseKinematicsBase.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"

class Node;
struct SklNodeData;

// One joint of an InverseKinematics chain, from the target joint up.
struct IKChainItem {
    AnimationValueInterfaceBase* mpTargetValue = nullptr;  // the target animation's, may be null
    SklNodeData* mpRecord = nullptr;
    Quaternion mRestRotation;  // the skeleton entry's local rest rotation and translation
    Vector3 mRestTranslation;
};

class InverseKinematics : public InverseKinematicsDerived {
public:
    InverseKinematics() = default;
    InverseKinematics(const InverseKinematics& other);
    ~InverseKinematics() override;

    void Release() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    static constexpr const char* kModuleFile = "module_inversekinematics.prop";
    // "Target Node" "root", "Chain Length" 1, "Match Rotation" false.
    static void CreateModuleProps(PropertySet& set);

    void OnAttach(ChoreAgentInst* agentInst) override;
    // The chain's pose of the target joint in the target animation at the controller's time
    // (the rest pose for joints without a value) goes to the chain solver.
    void ComputeTarget() override;
    // The chain items from the target joint up, IK values for the first chain-length joints
    // and a chain solver of the instance's IK skeleton.
    void BuildChain();
    // The pose the chain items give the target joint, in the chain top's parent frame.
    Transform ChainTarget() const;

    void SetTargetJoint(const Symbol& joint) { mTargetJoint = joint; }
    void SetChainLength(int chainLength) { mChainLength = chainLength; }
    void SetMatchRotation(bool match) { mbMatchRotation = match; }

    HandleLock<Animation> mhTargetAnimation;
    Symbol mTargetJoint{"root"};
    int32_t mChainLength = 1;
    bool mbMatchRotation = false;
    std::vector<IKChainItem> mChainItems;
};

class InverseKinematicsAttach : public InverseKinematicsDerived {
public:
    InverseKinematicsAttach() = default;
    InverseKinematicsAttach(const InverseKinematicsAttach& other);

    MetaClassDescription* GetMetaClassDescription() const override;
    static constexpr const char* kModuleFile = "module_inversekinematicsattach.prop";
    // "Target Node" "root", "Chain Length" 1, "Attach Agent" and "Attach Node" "default".
    static void CreateModuleProps(PropertySet& set);

    void OnAttach(ChoreAgentInst* agentInst) override;
    // The attach node's transform in the skeleton root's frame goes to the chain solver.
    void ComputeTarget() override;
    // IK values for the first chain-length joints from the target joint up and a chain solver.
    void BuildChain();
    // The node the chain follows, or null (no such agent or node).
    Node* FindAttachNode() const;

    void SetTargetJoint(const Symbol& joint) { mTargetJoint = joint; }
    void SetAttachAgent(const Symbol& agent) { mAttachAgent = agent; }
    void SetAttachNode(const Symbol& node) { mAttachNode = node; }
    void SetChainLength(int chainLength) { mChainLength = chainLength; }

    Symbol mTargetJoint{"root"};
    Symbol mAttachAgent{"default"};
    Symbol mAttachNode{"default"};
    int32_t mChainLength = 1;
};

KV_META_CLASS_NAME(InverseKinematics)
KV_META_CLASS_NAME(InverseKinematicsAttach)
KV_META_DECLARE_TYPE(InverseKinematics)
KV_META_DECLARE_TYPE(InverseKinematicsAttach)
