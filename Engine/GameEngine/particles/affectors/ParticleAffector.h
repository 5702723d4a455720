#pragma once
// ParticleAffector: the agent module that shapes the motion and life of particles from a place
// in the scene: a directional force, an attractor, a kill plane or box, or a collider (plane,
// sphere, box, cylinder) at the agent's node. Agents whose property set inherits
// "module_particleaffector.prop" get one as object data of their node (empty name). Its
// settings are the keys of the agent's set; it belongs to the affector groups "Affector -
// Groups" names, which turn its parameter block into records (ParticleAffectorGroup). It
// listens to its node; once per frame the scene's effects registry updates it, before the
// groups are rebuilt. Main thread only.
#include <cstdint>

#include "containers/Set.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"
#include "particles/affectors/EnumParticleAffectorType.h"

class Agent;
class PropertySet;
class Scene;
class SceneEffectsData;

// The parameters the group builder reads, copied as a unit.
struct ParticleAffectorBlock {
    int32_t mType = EnumParticleAffectorType::eAttractor;
    Matrix4 mWorldMatrix;  // global rotation and translation (row 3), no scale
    Vector3 mPosition;
    Vector3 mDirection;    // the node's local +z in world space
    float mForceStrength = 0.0f;
    float mAttractorMaxDistance = 0.0f;
    float mAttractorStrength = 0.0f;
    float mAttractorLifeDrain = 0.0f;  // never negative
    Vector3 mKillExtents;
    float mColliderBounce = 0.0f;
    float mColliderLifeDrain = 0.0f;  // never negative
    Vector3 mColliderSize;
    bool mbKillInside = false;
    bool mbEnabled = false;
};

class ParticleAffector : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_particleaffector.prop";

    ParticleAffector() = default;
    // Copies references, groups, block and flags; the copy is on no node, in no registry list
    // and in no group.
    ParticleAffector(const ParticleAffector& other);
    ParticleAffector& operator=(const ParticleAffector&) = delete;
    // Detaches, then the listener base unlinks it from its node.
    ~ParticleAffector() override;

    // Writes the module defaults, the twelve keys in their order, into `set`.
    static void CreateModuleProps(PropertySet& set);
    // The module's attach routine: an affector for `agent` when its property set inherits
    // `moduleSet` (searching parents' parents); otherwise nothing.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    // Joins the agent's scene registry, listens to the agent's node, registers the key
    // callbacks and runs them once (fields take the agent's values; groups are joined).
    void Setup(Agent* agent);
    // Leaves the property set's callbacks, the groups and the registry. Safe to repeat.
    void Detach();
    // Once per frame: a moved node refreshes position, direction and matrix; any change marks
    // every named group that exists for rebuilding, in ascending name order.
    void Update();

    void NodeInvalidated(Node* source) override;

    // The key callbacks. Floats change on a different non-NaN value; the life drains store 0
    // for negative values; vectors change when the squared distance is at least 1e-8.
    void SetGroups(const Set<Symbol>& groups);
    void SetEnabled(const bool& enabled);
    void SetType(const EnumParticleAffectorType& type);
    void SetForceStrength(const float& strength);
    void SetAttractorStrength(const float& strength);
    void SetAttractorLifeDrain(const float& drain);
    void SetAttractorMaxDistance(const float& distance);
    void SetKillVolumeExtents(const Vector3& extents);
    void SetKillVolumeKillInside(const bool& killInside);
    void SetColliderBounce(const float& bounce);
    void SetColliderLifeDrain(const float& drain);
    void SetColliderSize(const Vector3& size);

    const ParticleAffectorBlock& GetBlock() const { return mBlock; }
    const Set<Symbol>& GetGroups() const { return mGroups; }
    SceneEffectsData* GetManager() const { return mpManager; }
    bool IsTransformChanged() const { return mbTransformChanged; }
    bool IsParametersChanged() const { return mbParametersChanged; }

private:
    void SetFloat(float& field, float value);
    // For values whose records give a not-a-number its own meaning (bounce 0, the shortest
    // attraction range): stored as set, two NaNs counting as no change.
    void SetFloatKeepingNaN(float& field, float value);
    void SetVector(Vector3& field, const Vector3& value);
    void SetFlag(bool& field, bool value);
    void LeaveGroups();

    Scene* mpScene = nullptr;             // not counted
    SceneEffectsData* mpManager = nullptr;  // not owned
    Agent* mpAgent = nullptr;             // not counted
    Set<Symbol> mGroups;
    ParticleAffectorBlock mBlock;
    bool mbTransformChanged = true;
    bool mbParametersChanged = true;
};

KV_META_CLASS_NAME(ParticleAffector)
KV_META_DECLARE_TYPE(ParticleAffector)
