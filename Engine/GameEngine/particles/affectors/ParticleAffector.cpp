/*
 * Carries property values and node movement into one parameter block that the affector groups
 * read. Key callbacks store a changed value and raise the parameter flag; a node invalidation
 * raises only the transform flag. Update then refreshes the placement, turns either flag into a
 * dirty mark on the named groups, and clears it. Setup has to come first, as it supplies the
 * registry, node and callbacks the rest relies on; Detach undoes the callbacks, groups and
 * registry place, and also runs from the destructor.
 */
#include "particles/affectors/ParticleAffector.h"

#include <cmath>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/registry/SceneEffectsData.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

// Vector keys change only when the squared distance reaches this.
constexpr float kAffectorVectorThreshold = 1e-8f;

// Pairs a property key with a function that builds a callback bound to one given affector, so a
// single static table serves all instances.
struct AffectorKeyBinding {
    const char* mpKey;
    FunctionBase* (*mpMake)(ParticleAffector* affector);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in the table.
#define KV_AFFECTOR_KEY(key, setter) \
    {key, [](ParticleAffector* affector) { return MakeTypedMethodCallback(affector, &ParticleAffector::setter); }}

// Registration order.
const AffectorKeyBinding kAffectorKeys[] = {
    KV_AFFECTOR_KEY("Affector - Groups", SetGroups),
    KV_AFFECTOR_KEY("Affector - Enabled", SetEnabled),
    KV_AFFECTOR_KEY("Force - Strength", SetForceStrength),
    KV_AFFECTOR_KEY("Attractor - Strength", SetAttractorStrength),
    KV_AFFECTOR_KEY("Attractor - Life Drain", SetAttractorLifeDrain),
    KV_AFFECTOR_KEY("Attractor - Max Distance", SetAttractorMaxDistance),
    KV_AFFECTOR_KEY("Affector - Type", SetType),
    KV_AFFECTOR_KEY("KillVolume - Extents", SetKillVolumeExtents),
    KV_AFFECTOR_KEY("KillVolume - Kill Inside", SetKillVolumeKillInside),
    KV_AFFECTOR_KEY("Collider - Bounce", SetColliderBounce),
    KV_AFFECTOR_KEY("Collider - Life Drain", SetColliderLifeDrain),
    KV_AFFECTOR_KEY("Collider - Size", SetColliderSize),
};

#undef KV_AFFECTOR_KEY

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ParticleAffector>::Get() {
    return MetaBuildDescription<ParticleAffector>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<ParticleAffector>::kTable;
    });
}

// The copy keeps the group names, but with no manager LeaveGroups returns at once, so destroying
// the copy leaves the original's memberships alone.
ParticleAffector::ParticleAffector(const ParticleAffector& other)
    : NodeListener(),
      mpScene(other.mpScene),
      mpManager(nullptr),
      mpAgent(nullptr),
      mGroups(other.mGroups),
      mBlock(other.mBlock),
      mbTransformChanged(other.mbTransformChanged),
      mbParametersChanged(other.mbParametersChanged) {
    // The copy holds no callbacks and no registry place, so it must not detach the
    // original's: it starts without agent and manager.
}

ParticleAffector::~ParticleAffector() {
    Detach();
}

// These values differ from a fresh block, which starts disabled with zero strengths; they reach it
// through the callbacks Setup fires. With the empty group set, a default affector influences
// nothing until a group is named.
void ParticleAffector::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("Affector - Groups"), Set<Symbol>());
    set.SetKeyValue(Symbol("Affector - Enabled"), true);
    EnumParticleAffectorType type;
    type.mVal = EnumParticleAffectorType::eAttractor;
    set.SetKeyValue(Symbol("Affector - Type"), type);
    set.SetKeyValue(Symbol("KillVolume - Extents"), Vector3(0.5f, 0.5f, 0.5f));
    set.SetKeyValue(Symbol("Attractor - Strength"), 1.0f);
    set.SetKeyValue(Symbol("Attractor - Life Drain"), 0.0f);
    set.SetKeyValue(Symbol("Collider - Bounce"), 1.0f);
    set.SetKeyValue(Symbol("Collider - Life Drain"), 0.0f);
    set.SetKeyValue(Symbol("Collider - Size"), Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Attractor - Max Distance"), 10.0f);
    set.SetKeyValue(Symbol("Force - Strength"), 1.0f);
    set.SetKeyValue(Symbol("KillVolume - Kill Inside"), true);
}

void ParticleAffector::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // The tests run left to right, so the agent is known to be non-null before its node and scene
    // are asked for.
    if (props == nullptr || agent->GetNode() == nullptr || agent->GetScene() == nullptr ||
        !props->HasParent(moduleSet, true))
        return;
    auto* affector = new ParticleAffector();
    // Setup waits until the node has taken the object. A refused affector was never registered
    // anywhere, so its destructor finds no agent or manager to leave.
    if (agent->GetNode()->AddObjData(affector, Symbol()) == nullptr) {
        delete affector;
        return;
    }
    affector->Setup(agent);
}

void ParticleAffector::Setup(Agent* agent) {
    mpScene = agent->GetScene();
    mpManager = mpScene->GetEffectsData();
    mpAgent = agent;
    // The manager must be set before the callbacks fire below: SetGroups joins groups through it
    // and would otherwise store only the names.
    if (mpManager != nullptr)
        mpManager->AddAffector(this);
    agent->GetNode()->AddListener(this);
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    for (const AffectorKeyBinding& binding : kAffectorKeys)
        props->AddKeyCallback(Symbol(binding.mpKey), binding.mpMake(this));
    // Fired after the whole table is registered, so the block takes the agent's values in place of
    // its own defaults.
    props->FireAllKeyCallbacks(this);
}

// Works from the names in mGroups and leaves that set unchanged, so callers must run it before
// replacing the names. Passing false skips names that have no group.
void ParticleAffector::LeaveGroups() {
    if (mpManager == nullptr)
        return;
    for (const Symbol& name : mGroups)
        if (ParticleAffectorGroup* group = mpManager->FindGroup(name, false))
            group->RemoveAffector(this);
}

void ParticleAffector::Detach() {
    if (mpAgent != nullptr) {
        // The callbacks hold this affector's pointer, so they must be gone before the object is.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpManager != nullptr) {
        // Groups are found through the manager, so they are left before the pointer is cleared.
        // Clearing both pointers makes a second Detach do nothing.
        LeaveGroups();
        mpManager->RemoveAffector(this);
        mpManager = nullptr;
    }
}

// The transform step comes first because it raises the parameter flag, so a move reaches the
// groups in the same call. Without a node the transform flag stays raised for a later update.
void ParticleAffector::Update() {
    // The node listened to is the agent's node (Setup).
    if (mbTransformChanged && GetNode() != nullptr) {
        const Transform& world = GetNode()->GetWorldTransform();
        mBlock.mPosition = world.mTrans;
        // Rotates local +z into world space; with no rotation the direction is (0, 0, 1).
        mBlock.mDirection = world.mRot * Vector3(0.0f, 0.0f, 1.0f);
        mBlock.mWorldMatrix.SetRotationTranslation(world.mRot, world.mTrans);
        mbTransformChanged = false;
        mbParametersChanged = true;
    }
    if (mbParametersChanged) {
        // Groups hold records computed from the block, not the block itself, so they keep the old
        // values until marked dirty and rebuilt.
        if (mpManager != nullptr)
            for (const Symbol& name : mGroups)
                if (ParticleAffectorGroup* group = mpManager->FindGroup(name, false))
                    group->MarkDirty();
        mbParametersChanged = false;
    }
}

// Only raises a flag, so several invalidations between two updates cost one recomputation.
void ParticleAffector::NodeInvalidated(Node* /*source*/) {
    mbTransformChanged = true;
}

// A NaN is refused and the previous value stays, which keeps it out of sums such as a group's
// total force.
void ParticleAffector::SetFloat(float& field, float value) {
    if (std::isnan(value) || std::isnan(field) || value == field)
        return;
    field = value;
    mbParametersChanged = true;
}

// NaN never equals itself, so the second test is needed; without it, setting NaN repeatedly would
// mark a change each time.
void ParticleAffector::SetFloatKeepingNaN(float& field, float value) {
    if (value == field || (std::isnan(value) && std::isnan(field)))
        return;
    field = value;
    mbParametersChanged = true;
}

void ParticleAffector::SetVector(Vector3& field, const Vector3& value) {
    // The limit is a distance of 0.0001: a step of 0.00005 on one axis gives 2.5e-9 and is
    // ignored, while 0.001 gives 1e-6 and is stored. The comparison is with the stored value, so
    // small ignored steps add up until they pass.
    if ((value - field).LengthSquared() < kAffectorVectorThreshold)
        return;
    field = value;
    mbParametersChanged = true;
}

void ParticleAffector::SetGroups(const Set<Symbol>& groups) {
    // Copy first: the new set may be this affector's own.
    const Set<Symbol> joined(groups);
    // Must run while mGroups still holds the old names. Setting the same names again also leaves
    // and rejoins, which moves the affector to the end of each group's list.
    LeaveGroups();
    if (mpManager != nullptr)
        for (const Symbol& name : joined)
            if (ParticleAffectorGroup* group = mpManager->FindGroup(name, true))
                group->AddAffector(this);
    mGroups = joined;
    mbParametersChanged = true;
}

void ParticleAffector::SetFlag(bool& field, bool value) {
    if (field != value) {
        field = value;
        mbParametersChanged = true;
    }
}

// A disabled affector stays in its groups; their rebuild skips it.
void ParticleAffector::SetEnabled(const bool& enabled) {
    SetFlag(mBlock.mbEnabled, enabled);
}

void ParticleAffector::SetType(const EnumParticleAffectorType& type) {
    if (mBlock.mType != type.mVal) {
        mBlock.mType = type.mVal;
        mbParametersChanged = true;
    }
}

void ParticleAffector::SetForceStrength(const float& strength) {
    SetFloat(mBlock.mForceStrength, strength);
}

void ParticleAffector::SetAttractorStrength(const float& strength) {
    SetFloat(mBlock.mAttractorStrength, strength);
}

void ParticleAffector::SetAttractorLifeDrain(const float& drain) {
    // A drain of -2 becomes 0, and since NaN fails the comparison too, SetFloat never receives one
    // from here.
    SetFloat(mBlock.mAttractorLifeDrain, drain >= 0.0f ? drain : 0.0f);  // negative or NaN: 0
}

void ParticleAffector::SetAttractorMaxDistance(const float& distance) {
    SetFloatKeepingNaN(mBlock.mAttractorMaxDistance, distance);
}

// Extents are half sizes: 0.5 on an axis puts the box faces 0.5 to either side of the node.
void ParticleAffector::SetKillVolumeExtents(const Vector3& extents) {
    SetVector(mBlock.mKillExtents, extents);
}

void ParticleAffector::SetKillVolumeKillInside(const bool& killInside) {
    SetFlag(mBlock.mbKillInside, killInside);
}

// A negative bounce is stored as given; the group turns it into 0 when it writes the collider
// record.
void ParticleAffector::SetColliderBounce(const float& bounce) {
    SetFloatKeepingNaN(mBlock.mColliderBounce, bounce);
}

void ParticleAffector::SetColliderLifeDrain(const float& drain) {
    SetFloat(mBlock.mColliderLifeDrain, drain >= 0.0f ? drain : 0.0f);  // negative or NaN: 0
}

// For a collision sphere, the size also picks the record list: (1, 1, 1) goes to the uniform
// spheres, (1, 2, 1) to the non-uniform ones.
void ParticleAffector::SetColliderSize(const Vector3& size) {
    SetVector(mBlock.mColliderSize, size);
}
