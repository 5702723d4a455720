#pragma once
// AnimationConstraintParameters: the agent module ("module_animation_constraints.prop") that
// switches the inverse-kinematics solve of the agent's skeleton instance on and off through the
// agent key " Use Animation Constraints ". Attaching it binds the instance's particle IK
// skeleton to the instance. It lives as object data of the agent's node.
//
// Described with no stored members; made, copied (the flag and a reference to the agent) and
// ended through its description. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class AnimationConstraintParameters {
public:
    AnimationConstraintParameters() = default;
    AnimationConstraintParameters(const AnimationConstraintParameters& other);
    AnimationConstraintParameters& operator=(const AnimationConstraintParameters&) = delete;
    ~AnimationConstraintParameters() { ClearAgent(); }

    // The module's attach step: nothing unless the agent's set inherits `moduleSet`; otherwise a
    // new module, the node's skeleton instance (if any) given its particle IK skeleton bound to
    // it, the module set on the agent and added to the node's object data.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static constexpr const char* kModuleFile = "module_animation_constraints.prop";
    // The module's defaults: " Use Animation Constraints " false, then one joint key per
    // default joint (ParticleIKSkeleton::GetDefaultJoints; "Root" has none), a HingeJointKey
    // for elbows and knees and a BallJointKey for the others, with the joint's inverse masses
    // and bend limits and every other setting as a new key has it.
    static void CreateModuleProps(PropertySet& set);
    // Watches " Use Animation Constraints " on the agent's set and applies its current value.
    void SetAgent(Agent* agent);
    // Removes this module's key callbacks and lets go of the agent.
    void ClearAgent();
    // The key's value: stored in the agent's skeleton instance (nothing without one).
    void SetUseAnimationConstraints(bool use);

    bool mbUseAnimationConstraints = false;
    Ptr<Agent> mpAgent;
};

// Saves the module's defaults under "module_animation_constraints.prop" into `location`.
void CreateAnimationConstraintsModuleProps(Ptr<ResourceConcreteLocation>& location);

// Registers AnimationConstraintParameters::AttachToAgent as the module's attach routine.
void Animation_InstallAnimationConstraintsModule();

KV_META_CLASS_NAME(AnimationConstraintParameters)
KV_META_DECLARE_TYPE(AnimationConstraintParameters)
