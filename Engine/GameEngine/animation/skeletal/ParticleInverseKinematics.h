#pragma once
// ParticleInverseKinematics ("ik" chore-resource object): played on an agent whose skeleton
// instance solves animation constraints (" Use Animation Constraints "), it binds the
// instance's particle IK skeleton and has it build the constraints of its joints' kinds; each
// full evaluation then solves them. It keeps "Attach Agent" (its key; not otherwise used).
//
// Stored member "Baseclass_InverseKinematicsBase" only (nothing of its own). Operation 11
// answers 0.
#include "animation/skeletal/InverseKinematicsBase.h"
#include "core/text/Symbol.h"

class ParticleInverseKinematics : public InverseKinematicsBase {
public:
    ParticleInverseKinematics() = default;
    ParticleInverseKinematics(const ParticleInverseKinematics& other)
        : InverseKinematicsBase(other), mAttachAgent(other.mAttachAgent) {}
    ~ParticleInverseKinematics() override { mAnimation.ClearValues(); }

    MetaClassDescription* GetMetaClassDescription() const override;
    static constexpr const char* kModuleFile = "module_particleinversekinematics.prop";
    // "Attach Agent" "default".
    static void CreateModuleProps(PropertySet& set);

    void OnAttach(ChoreAgentInst* agentInst) override;
    void ComputeTarget() override {}
    // Each IK value takes the solved transform of the particle joint at its position, at
    // weight 1, its translation back in the record's animation space.
    void StoreResults() override;
    // While the instance solves constraints: the values go, the instance's particle IK skeleton
    // (made when it has none) is bound to it and builds its constraints.
    void BuildConstraints();

    void SetAttachAgent(const Symbol& agent) { mAttachAgent = agent; }

    Symbol mAttachAgent{"default"};
};

KV_META_CLASS_NAME(ParticleInverseKinematics)
KV_META_DECLARE_TYPE(ParticleInverseKinematics)
