/*
 * Mirrors one key of an agent's properties into the agent's skeleton instance. Attaching creates a
 * module on the heap, which registers a callback on the key, pushes the present value to the
 * instance and is then handed to the agent's node as object data. Later values arrive through
 * SetUseAnimationConstraints, and the destructor detaches the module from the properties. The
 * remaining functions write the default property set and install the attach routine.
 */
#include "animation/skeletal/AnimationConstraintParameters.h"

#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleIKSkeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "core/text/TextConstants.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

void DescribeAnimationConstraintParameters(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<AnimationConstraintParameters>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AnimationConstraintParameters>::Get() {
    return MetaBuildDescription<AnimationConstraintParameters>(&DescribeAnimationConstraintParameters);
}

// Copies the agent reference without registering a key callback, so the copy does not follow the
// key until SetAgent is called on it.
AnimationConstraintParameters::AnimationConstraintParameters(const AnimationConstraintParameters& other)
    : mbUseAnimationConstraints(other.mbUseAnimationConstraints), mpAgent(other.mpAgent) {}

void AnimationConstraintParameters::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (props == nullptr || node == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new AnimationConstraintParameters();
    if (SkeletonInstance* instance = node->GetObjData<SkeletonInstance>(Symbol()))
        if (auto* particles = dynamic_cast<ParticleIKSkeleton*>(instance->GetOrCreateIKSkeleton()))
            particles->SetSkeleton(instance);
    module->SetAgent(agent);
    // By now the callback holds this module's address. If the node refuses the module, deleting it
    // runs ClearAgent, which removes that callback before the address goes stale.
    if (node->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

void AnimationConstraintParameters::SetAgent(Agent* agent) {
    // Detaches from the previous agent first, so a second call neither leaves a callback on the
    // old properties nor registers twice on the same ones.
    ClearAgent();
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using This = AnimationConstraintParameters;
    props->AddKeyCallback(kSymUseAnimationConstraints,
                          new TypedMethodCallback<This, bool, bool>(this, &This::SetUseAnimationConstraints));
    // An absent key leaves the flag, and the instance, as they were.
    if (const bool* use = props->GetKeyValue<bool>(kSymUseAnimationConstraints, true))
        SetUseAnimationConstraints(*use);
}

void AnimationConstraintParameters::ClearAgent() {
    if (mpAgent == nullptr)
        return;
    // The properties are reached through mpAgent, so the pointer is cleared only afterwards.
    // Callbacks are removed by this object's address, the same one SetAgent registered.
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}

void AnimationConstraintParameters::SetUseAnimationConstraints(bool use) {
    // Kept here even when the agent has no skeleton instance to receive it.
    mbUseAnimationConstraints = use;
    if (SkeletonInstance* instance = SkeletonInstance::FindOnAgent(mpAgent.Get()))
        instance->mbUseAnimationConstraints = use;
}

void AnimationConstraintParameters::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kSymUseAnimationConstraints, false);
    int32_t count = 0;
    const ParticleIKSkeleton::DefaultJoint* joints = ParticleIKSkeleton::GetDefaultJoints(count);
    for (int32_t i = 0; i < count; ++i) {
        const ParticleIKSkeleton::DefaultJoint& joint = joints[i];
        // A joint without a parent has no bone whose length or bend could be limited.
        if (joint.mKind == IKJoint::kKindNoParent)
            continue;
        // Takes the base class, so the same code fills hinge and ball keys; settings not assigned
        // keep the values a new key starts with.
        const auto fill = [&joint](JointKey& key) {
            key.mBoneLengthConstraint_NodeInverseMass = joint.mNodeInverseMass;
            key.mBoneLengthConstraint_ParentInverseMass = joint.mParentInverseMass;
        };
        if (joint.mbHinge) {
            HingeJointKey key;
            fill(key);
            key.mAngleConstraint_MaxBendInAngle = joint.mBendIn;
            key.mAngleConstraint_MaxBendOutAngle = joint.mBendOut;
            set.SetKeyValue(joint.mName, key);
        } else {
            BallJointKey key;
            fill(key);
            // A ball joint has a single limit, taken from mBendIn; mBendOut is read for hinges
            // only.
            key.mAngleConstraint_MaxBendAngle = joint.mBendIn;
            set.SetKeyValue(joint.mName, key);
        }
    }
}

void CreateAnimationConstraintsModuleProps(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    AnimationConstraintParameters::CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(AnimationConstraintParameters::kModuleFile), &defaults);
}

void Animation_InstallAnimationConstraintsModule() {
    AgentModuleAttach::SetRoutine(kModuleAnimationConstraintsProp.c_str(), AgentModuleAttachStep::eRoutine_Attach,
                                  &AnimationConstraintParameters::AttachToAgent);
}
