/*
 * Makes particle IK available as a choreography module: it describes the type to the reflection
 * system, sets up the IK skeleton when attached and copies solved joints into the module's
 * animated values. OnAttach delivers the properties first and then calls BuildConstraints, which
 * binds the skeleton to the instance. StoreResults only reads from a skeleton that exists by then.
 */
#include "animation/skeletal/ParticleInverseKinematics.h"

#include "animation/skeletal/ParticleIKSkeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

// Reports a length of 0 whatever the object; the caller must pass the address of a float as user
// data.
int ParticleInverseKinematicsGetLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = 0.0f;
    return eMetaOp_Succeed;
}

void DescribeParticleInverseKinematics(MetaClassDescription* desc) {
    // The array sizes match the one member and two operations added below; adding another needs a
    // larger array.
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &InverseKinematicsLifecycle<ParticleInverseKinematics>::kTable;
    // No extension: "ik" is InverseKinematics' alone, so a lookup by extension has one answer;
    // chore sources name this module by its type name.
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &ParticleInverseKinematicsGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_AddToChoreInst, &InverseKinematicsBase::MetaOperation_AddToChoreInst);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_InverseKinematicsBase",
                MetaBaseClassOffset<ParticleInverseKinematics, InverseKinematicsBase>(),
                GetTypeDescription<InverseKinematicsBase>(), kMetaMember_BaseClass);
}

}  // namespace

MetaClassDescription* ParticleInverseKinematics::GetMetaClassDescription() const {
    return GetTypeDescription<ParticleInverseKinematics>();
}

MetaClassDescription* MetaTypeDescriptor<ParticleInverseKinematics>::Get() {
    return MetaBuildDescription<ParticleInverseKinematics>(&DescribeParticleInverseKinematics);
}

// The key name and its Symbol type have to agree with the callback registered in OnAttach.
void ParticleInverseKinematics::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("Attach Agent"), Symbol("default"));
}

void ParticleInverseKinematics::OnAttach(ChoreAgentInst*) {
    if (PropertySet* props = mpResourceProperties) {
        using This = ParticleInverseKinematics;
        props->AddKeyCallback(Symbol("Attach Agent"), new TypedMethodCallback<This, Symbol>(this, &This::SetAttachAgent));
        // Fired after registration so that a value already in the set reaches SetAttachAgent now,
        // not at its next change.
        props->FireAllKeyCallbacks(this);
    }
    BuildConstraints();
}

void ParticleInverseKinematics::BuildConstraints() {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    if (instance == nullptr || !instance->mbUseAnimationConstraints)
        return;
    RetireValues();
    // The IK skeleton goes with the instance's last IK module: a later play makes a new one.
    if (auto* particles = dynamic_cast<ParticleIKSkeleton*>(instance->GetOrCreateIKSkeleton())) {
        // Binding comes first because the constraints are built from the bound joints; for an
        // instance already bound it does nothing, and just the constraints are renewed.
        particles->SetSkeleton(instance);
        particles->BuildConstraints();
    }
}

void ParticleInverseKinematics::StoreResults() {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    auto* particles = instance != nullptr ? dynamic_cast<ParticleIKSkeleton*>(instance->GetIKSkeleton()) : nullptr;
    if (particles == nullptr)
        return;
    // Value, joint and node are matched by index alone, so the three arrays must share one order;
    // an index missing in the joints or nodes is skipped.
    for (int32_t i = 0; i < mAnimation.mValues.GetSize(); ++i) {
        auto* value = dynamic_cast<IKAnimatedValue*>(mAnimation.mValues[i].Get());
        const IKJoint* joint = particles->GetJoint(i);
        if (value == nullptr || joint == nullptr || i >= instance->mNodes.GetSize())
            continue;
        value->mValue.mRot = joint->mSolve.mRot;
        // The rotation is copied as it is, while the translation is converted with the data of its
        // own node.
        value->mValue.mTrans = ToAnimationSpace(instance->mNodes[i], joint->mSolve.mTrans);
        value->mWeight = 1.0f;
    }
}
