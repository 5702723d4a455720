/*
 * Drives a tree of particle emitters and nested groups from a table of property keys. SetAgent
 * hooks one callback per table row to a property set and fires them, which stores the settings and
 * builds the emitters and child groups. A changed override is pushed to emitters under the
 * emitter's key and to child groups under the group's own key, so it travels down the tree; going
 * back to an idle value makes the targets read their own sets again. Update restarts emitters and
 * children on a timer or once they have stopped, using cursors to remember the chosen one.
 */
#include "particles/emission/VfxGroup.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "containers/DCArray.h"
#include "core/console/ErrorMacros.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/emission/ModuleKeyRowCallback.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/ParticleEmitterKeys.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

using VfxHandleArray = DCArray<Handle<PropertySet>>;

// Uniform draw from 0 to 1. The largest 32-bit values round up when converted to float, so exactly
// 1.0 can come out and callers must not rely on the result staying below 1.
float VfxUniform() {
    return float(RandomGenerator::Global().NextUInt32()) * (1.0f / 4294967296.0f);
}

// Equality of a stored and a new value: exact, vectors within a squared distance of 1e-8.
template <class V>
bool VfxSame(const V& a, const V& b) {
    return a == b;
}
template <>
bool VfxSame<Vector3>(const Vector3& a, const Vector3& b) {
    // A squared distance of 1e-8 is a distance of 1e-4. The comparison is with the stored value,
    // which stays put when the two count as equal, so slow drift still gets through once it adds
    // up to more than that.
    return (a - b).LengthSquared() < 1e-8f;
}

// The not-overriding values: negative numbers, the zero vector, the identity, white.
bool VfxIdle(int32_t v) { return v < 0; }
bool VfxIdle(float v) { return v < 0.0f; }
bool VfxIdle(const Vector3& v) { return v.LengthSquared() < 1e-8f; }
bool VfxIdle(const Quaternion& q) { return q == Quaternion(); }
bool VfxIdle(const Color& c) { return c == Color(1.0f, 1.0f, 1.0f, 1.0f); }

template <class V>
MetaClassDescription* VfxKeyType() {
    // The tables store the address of this function, so the description is asked for when a row is
    // used and not when the table is set up.
    return GetTypeDescription<V>();
}

// Applies `value` to `emitter` through the emitter key's own store rule.
template <class V>
void VfxApplyToEmitter(ParticleEmitter& emitter, const char* emitterKey, const V& value) {
    // An unknown key or a value of another type is silently ignored. The type check matters
    // because mpApply takes a void pointer and would otherwise read the value as the wrong type.
    if (const ParticleEmitterKey* row = ParticleEmitterKeys::Find(emitterKey))
        if (row->mpType() == GetTypeDescription<V>())
            row->mpApply(emitter, &value);
}

std::vector<Handle<PropertySet>> VfxHandles(const VfxHandleArray& array) {
    std::vector<Handle<PropertySet>> out;
    for (int32_t i = 0; i < array.GetSize(); ++i)
        out.push_back(array[i]);
    return out;
}

// Makes a set deliver `key` to its callbacks again, so that each listener re-reads its own value.
void VfxRefireKey(const Handle<PropertySet>& handle, const char* key) {
    if (PropertySet* set = handle.GetObject())
        set->CallKeyCallbacks(Symbol(key), nullptr);
}

}  // namespace

// The key table's view of the group's private parts.
struct VfxGroup::Access {
    static VfxGroupSettings& Settings(VfxGroup& g) { return g.mSettings; }
    template <class V>
    static void Override(VfxGroup& g, V& field, const V& value, const char* key, const char* emitterKey,
                         PushKind kind) {
        g.SetOverride(field, value, key, emitterKey, kind);
    }
    static void Name(VfxGroup& g, Symbol& field, const Symbol& value, const char* key, const char* emitterKey) {
        g.SetName(field, value, key, emitterKey);
    }
    static void EmitterSets(VfxGroup& g, const VfxHandleArray& sets) { g.SetEmitterSets(VfxHandles(sets)); }
    static void ChildSets(VfxGroup& g, const VfxHandleArray& sets) { g.SetChildSets(VfxHandles(sets)); }
    // The two index setters only store the filter. Nothing is pushed again, so a new index takes
    // effect with the next value that is pushed.
    static void EmitterIndex(VfxGroup& g, int32_t v) { g.mEmitterIndex = v; }
    static void ChildIndex(VfxGroup& g, int32_t v) { g.mChildIndex = v; }
    static void EnableType(VfxGroup& g, int32_t v) { g.mEnableType = v; }
    static void SpawnAutomatic(VfxGroup& g, bool v) { g.mbSpawnAutomatic = v; }
    static void Enabled(VfxGroup& g, bool v) { g.SetEmittersEnabled(v); }
    static void SpawnPeriod(VfxGroup& g, float v) { g.mSpawnPeriod = v; }
    static void SpawnPeriodRandom(VfxGroup& g, float v) {
        // Clamps to 0..1, so 1.5 becomes 1 and a negative value or NaN becomes 0. With at most 1,
        // the random part that Update subtracts can't exceed the period itself.
        g.mSpawnPeriodRandomScale = v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
    }
    static void EffectScale(VfxGroup& g, float v) { g.SetEffectScale(v); }
    static void EffectScaleRandom(VfxGroup& g, float v) { g.SetEffectScaleRandom(v); }
};

namespace {

// One group key. The value given to mpApply must point to an object of the type mpType describes,
// since the row casts it without a check.
struct VfxGroupKey {
    const char* mpKey;
    MetaClassDescription* (*mpType)();
    void (*mpWriteDefault)(PropertySet& set, const Symbol& key);
    void (*mpApply)(VfxGroup& group, const void* value);
};

using VfxAccess = VfxGroup::Access;

// Row makers: V the value type, D the default, body applies `v` to group `g`.
#define KV_VFX_ROW(key, V, D, body)                                                                 \
    {key, &VfxKeyType<V>, [](PropertySet& set, const Symbol& k) { set.SetKeyValue(k, V(D)); },      \
     [](VfxGroup& g, const void* p) {                                                               \
         const V& v = *static_cast<const V*>(p);                                                    \
         body;                                                                                      \
     }}
// The key text serves twice: it names the row, and it is passed on as the key under which child
// groups receive the value. The lambdas must stay captureless to convert to the function pointers
// of the row.
#define KV_VFX_OVERRIDE(key, V, D, member, emitterKey, kind) \
    KV_VFX_ROW(key, V, D, VfxAccess::Override(g, VfxAccess::Settings(g).member, V(v), key, emitterKey, VfxGroup::kind))
// Enum settings are stored as their plain mVal integer, so the push kind has to travel along for
// Push to rebuild the right enum type and for IsIdle to pick the right idle value.
#define KV_VFX_ENUM(key, E, D, member, emitterKey, kind)                                                        \
    {key, &VfxKeyType<E>,                                                                                 \
     [](PropertySet& set, const Symbol& k) {                                                             \
         E e;                                                                                             \
         e.mVal = D;                                                                                      \
         set.SetKeyValue(k, e);                                                                           \
     },                                                                                                   \
     [](VfxGroup& g, const void* p) {                                                                     \
         VfxAccess::Override(g, VfxAccess::Settings(g).member, static_cast<const E*>(p)->mVal, key, emitterKey, \
                             VfxGroup::kind);                                                     \
     }}
#define KV_VFX_NAME(key, member, emitterKey) \
    KV_VFX_ROW(key, Symbol, Symbol(), VfxAccess::Name(g, VfxAccess::Settings(g).member, v, key, emitterKey))

// Two similar keys differ in target: "Emitters - Spawn Delay" is an override handed to the
// emitters, while "Spawn - Delay" is the period of this group's own restart timer. A default of
// -1, a zero vector, the identity or white is idle for the plain overrides, so a fresh set leaves
// the emitters' own values in force.
const VfxGroupKey kVfxGroupKeys[] = {
    KV_VFX_ROW("VFX Properties", VfxHandleArray, VfxHandleArray(), VfxAccess::EmitterSets(g, v)),
    KV_VFX_ROW("VFX Properties Index", int32_t, -1, VfxAccess::EmitterIndex(g, v)),
    KV_VFX_ROW("VFX Group Properties", VfxHandleArray, VfxHandleArray(), VfxAccess::ChildSets(g, v)),
    KV_VFX_ROW("VFX Group Properties Index", int32_t, -1, VfxAccess::ChildIndex(g, v)),
    {"Enable Type", &VfxKeyType<EnumEmittersEnableType>,
     [](PropertySet& set, const Symbol& k) { set.SetKeyValue(k, EnumEmittersEnableType()); },
     [](VfxGroup& g, const void* p) { VfxAccess::EnableType(g, static_cast<const EnumEmittersEnableType*>(p)->mVal); }},
    KV_VFX_ENUM("Emitters - Trigger Enable", EnumEmitterTriggerEnable, 4, mTriggerEnable, "Emitter - Trigger Enable",
                ePushTrigger),
    KV_VFX_ROW("Spawn - Automatic", bool, false, VfxAccess::SpawnAutomatic(g, v)),
    KV_VFX_ROW("Emitters - Enabled", bool, true, VfxAccess::Enabled(g, v)),
    KV_VFX_OVERRIDE("Emitters - Spawn Delay", float, -1.0f, mSpawnDelay, "Emitter - Spawn Delay", ePushSame),
    KV_VFX_ROW("Spawn - Delay", float, -1.0f, VfxAccess::SpawnPeriod(g, v)),
    KV_VFX_ROW("Spawn - Delay Random Scale", float, 0.0f, VfxAccess::SpawnPeriodRandom(g, v)),
    KV_VFX_OVERRIDE("Emitters - Spawn Volume Offset", Vector3, Vector3(), mSpawnVolumeOffset,
                    "Emitter - Spawn Volume Offset", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Local Position", Vector3, Vector3(), mLocalPosition, "Emitter - Local Position", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Local Rotation", Quaternion, Quaternion(), mLocalRotation, "Emitter - Local Rotation",
                    ePushSame),
    KV_VFX_OVERRIDE("Emitters - Local Space", int32_t, -1, mLocalSpace, "Emitter - Local Space", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Attach to Camera", int32_t, -1, mAttachToCamera, "Emitter - Attach to Camera", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Inherit Agent Scale", int32_t, -1, mInheritAgentScale, "Emitter - Inherit Agent Scale",
                    ePushBool),
    KV_VFX_OVERRIDE("Emitters - Render Depth Test", int32_t, -1, mRenderDepthTest, "Emitter - Render Depth Test", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Soft Depth Test", int32_t, -1, mSoftDepthTest, "Emitter - Soft Depth Test", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Render Layer", int32_t, -1, mRenderLayer, "Emitter - Render Layer", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Max Particles", int32_t, -1, mMaxParticles, "Emitter - Max Particles", ePushSame),
    KV_VFX_ROW("Emitters - Effect Scale", float, -1.0f, VfxAccess::EffectScale(g, v)),
    KV_VFX_ROW("Emitters - Effect Scale Rand", float, -1.0f, VfxAccess::EffectScaleRandom(g, v)),
    KV_VFX_OVERRIDE("Emitters - Time Scale", float, -1.0f, mTimeScale, "Emitter - Time Scale", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Teleport Threshold", float, -1.0f, mTeleportThreshold, "Emitter - Teleport Threshold",
                    ePushSame),
    KV_VFX_OVERRIDE("Emitters - Fade Near Start", float, -1.0f, mFadeNearStart, "Emitter - Fade Near Start", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Fade Near End", float, -1.0f, mFadeNearEnd, "Emitter - Fade Near End", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Fade Far Start", float, -1.0f, mFadeFarStart, "Emitter - Fade Far Start", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Fade Far End", float, -1.0f, mFadeFarEnd, "Emitter - Fade Far End", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Spawn Burst Duration", float, -1.0f, mSpawnBurstDuration,
                    "Emitter - Spawn Burst Duration", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Global Alpha", float, -1.0f, mGlobalAlpha, "Emitter - Global Alpha", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Global Speed Weight", float, -1.0f, mGlobalSpeedWeight,
                    "Emitter - Global Speed Weight", ePushSame),
    KV_VFX_OVERRIDE("Emitters - Global Tint", Color, Color(1.0f, 1.0f, 1.0f, 1.0f), mGlobalTint,
                    "Emitter - Global Tint", ePushSame),
    KV_VFX_NAME("Emitters - Attachment Node", mAttachmentNode, "Emitter - Attachment Node"),
    KV_VFX_NAME("Emitters - Target Agent", mTargetAgent, "Emitter - Target Agent"),
    KV_VFX_NAME("Emitters - Particle Group", mParticleGroup, "Emitter - Particle Group"),
    KV_VFX_NAME("Emitters - Lighting Group", mLightingGroup, "Emitter - Lighting Group"),
    KV_VFX_ENUM("Emitters - EnvLight Group", EnumK3LightEnvGroup, -2, mEnvLightGroup, "Emitter - EnvLight Group",
                ePushEnvLight),
    KV_VFX_OVERRIDE("Emitters - Lighting Enable", int32_t, -1, mLightingEnable, "Emitter - Lighting Enable", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Pre Roll", int32_t, -1, mPreRoll, "Emitter - Pre Roll", ePushBool),
    KV_VFX_OVERRIDE("Emitters - Force Linear Depth Write", int32_t, -1, mForceLinearDepthWrite,
                    "Emitter - Force Linear Depth Write", ePushBool),
};

#undef KV_VFX_NAME
#undef KV_VFX_ENUM
#undef KV_VFX_OVERRIDE
#undef KV_VFX_ROW

// Adding or removing a row must be matched here, so that the table can't change length unnoticed.
static_assert(std::size(kVfxGroupKeys) == 41);

// Linear, case-sensitive search; the key must not be null. The result points into the static table
// and stays valid for the whole run.
const VfxGroupKey* VfxFindKey(const char* key) {
    for (const VfxGroupKey& row : kVfxGroupKeys)
        if (std::strcmp(row.mpKey, key) == 0)
            return &row;
    return nullptr;
}


}  // namespace

MetaClassDescription* MetaTypeDescriptor<VfxGroup>::Get() {
    return MetaBuildDescription<VfxGroup>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<VfxGroup>::kTable;
    });
}

// Copies settings, timer and set handles, but no agent, manager registration, emitters or child
// groups. The copy therefore holds set lists with no built objects behind them, a state that
// DestroyEmitters has to cope with.
VfxGroup::VfxGroup(const VfxGroup& other)
    : NodeListener(),
      mSettings(other.mSettings),
      mbEnabled(other.mbEnabled),
      mbSpawnAutomatic(other.mbSpawnAutomatic),
      mEmitterIndex(other.mEmitterIndex),
      mChildIndex(other.mChildIndex),
      mEnableType(other.mEnableType),
      mSpawnPeriod(other.mSpawnPeriod),
      mSpawnPeriodRandomScale(other.mSpawnPeriodRandomScale),
      mSpawnTimer(other.mSpawnTimer),
      mCurrentEffectScale(other.mCurrentEffectScale),
      mEmitterSets(other.mEmitterSets),
      mChildSets(other.mChildSets) {}

// The lists hold raw pointers, so the owned emitters and children must be deleted explicitly.
// Deleting a child runs this same destructor, which takes down the whole subtree.
VfxGroup::~VfxGroup() {
    DestroyEmitters();
    DestroyChildGroups();
    Detach();
}

void VfxGroup::CreateModuleProps(PropertySet& set) {
    for (const VfxGroupKey& row : kVfxGroupKeys)
        row.mpWriteDefault(set, Symbol(row.mpKey));
}

// Creates a group only for an agent that has properties, a node and a scene, and whose properties
// have the module set among their parents. Otherwise it does nothing.
void VfxGroup::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || agent->GetScene() == nullptr ||
        !props->HasParent(moduleSet, true))
        return;
    auto* group = new VfxGroup();
    group->SetAgent(agent, agent->GetAgentPropertiesHandle());
    // Comes after SetAgent because the emitters and children that take the visibility are built
    // there.
    group->ApplyAgentVisibility(!agent->IsHidden());
    // If the node does not accept the object, nothing else holds the group and it is deleted here,
    // which also unhooks its callbacks.
    if (agent->GetNode()->AddObjData(group, Symbol()) == nullptr)
        delete group;
}

// Returns false for an unknown key or a null value. True means only that the row ran, as the value
// may equal the stored one and change nothing. The value's type is not checked, so the caller must
// pass the type of the group key, as Push does for children.
bool VfxGroup::ApplyKey(const char* key, const void* value) {
    const VfxGroupKey* row = VfxFindKey(key);
    if (row == nullptr || value == nullptr)
        return false;
    row->mpApply(*this, value);
    return true;
}

void VfxGroup::SetAgent(Agent* agent, const Handle<PropertySet>& props) {
    mpAgent = agent;
    if (agent == nullptr)
        return;
    // A root group listens to the agent's own properties, while a child group listens to the set
    // it was built from. An empty handle falls back to the agent's properties.
    mhProps = props.GetObject() != nullptr ? props : agent->GetAgentPropertiesHandle();
    // The null test keeps a group from registering twice with the manager if an agent is set
    // again.
    if (mpManager == nullptr && agent->GetScene() != nullptr) {
        mpManager = agent->GetScene()->GetEffectsData();
        if (mpManager != nullptr)
            mpManager->AddVfxGroup(this);
    }
    PropertySet* set = mhProps.GetObject();
    if (set == nullptr)
        return;
    for (const VfxGroupKey& row : kVfxGroupKeys)
        set->AddKeyCallback(Symbol(row.mpKey), new ModuleKeyRowCallback<VfxGroup, VfxGroupKey>(this, &row));
    // Delivers the current values right away, once all callbacks are hooked up. mhProps, mpParent
    // and mDepth must already be set, because the child set key can build further groups during
    // this call.
    set->FireAllKeyCallbacks(this);
}

// Removes the callbacks and the manager registration, so neither is left with a pointer to a dead
// group. Both pointers are cleared, which makes a second call harmless. Emitters and children stay
// as they are.
void VfxGroup::Detach() {
    if (mpAgent != nullptr) {
        if (PropertySet* set = mhProps.GetObject())
            set->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpManager != nullptr) {
        mpManager->RemoveVfxGroup(this);
        mpManager = nullptr;
    }
}

// Reaches every emitter and child group down the tree; the index filters play no part here.
void VfxGroup::ApplyAgentVisibility(bool visible) {
    for (ParticleEmitter* emitter : mEmitters)
        if (emitter != nullptr)
            emitter->OnAgentVisible(visible);
    for (VfxGroup* child : mChildGroups)
        if (child != nullptr)
            child->ApplyAgentVisibility(visible);
}

// Tells whether a value means "do not override". The two enum kinds have their own idle constant,
// so the sign test for plain integers must not be applied to them.
template <class V>
bool VfxGroup::IsIdle(const V& value, PushKind kind) {
    if constexpr (std::is_same_v<V, int32_t>) {
        if (kind == ePushTrigger)
            return value == EnumEmitterTriggerEnable::eDefault;
        if (kind == ePushEnvLight)
            return value == EnumK3LightEnvGroup::eNone;
    }
    return VfxIdle(value);
}

// Stores a changed override and passes it on. For a float, going from -1 to 0.5 pushes 0.5, going
// from 0.5 back to -1 restores the targets' own values, and going from -1 to -2 does neither,
// since nothing was overridden.
template <class V>
void VfxGroup::SetOverride(V& field, const V& value, const char* groupKey, const char* emitterKey, PushKind kind) {
    if (VfxSame(field, value))
        return;
    // Must be read before the field is overwritten, or the step from overriding to idle could not
    // be recognised.
    const bool wasIdle = IsIdle(field, kind);
    field = value;
    if (!IsIdle(value, kind))
        Push(value, groupKey, emitterKey, kind);
    else if (!wasIdle)
        Restore(groupKey, emitterKey);
}

// Names have no idle value: every change is pushed, and Restore is never called.
void VfxGroup::SetName(Symbol& field, const Symbol& value, const char* groupKey, const char* emitterKey) {
    if (field == value)
        return;
    field = value;
    Push(value, groupKey, emitterKey, ePushSame);
}

template <class V>
void VfxGroup::Push(const V& value, const char* groupKey, const char* emitterKey, PushKind kind) {
    // Emitters take the value in their key's type; child groups in the group key's type.
    const auto deliver = [&](auto&& apply) {
        // The stored integer is turned back into the type each receiver's key expects. For a bool
        // kind, 1 reaches emitters as true and 0 as false, while child groups get the integer
        // unchanged, so that -1 keeps its meaning for them.
        if constexpr (std::is_same_v<V, int32_t>) {
            if (kind == ePushTrigger) {
                EnumEmitterTriggerEnable e;
                e.mVal = value;
                return apply(e, e);
            }
            if (kind == ePushEnvLight) {
                EnumK3LightEnvGroup e;
                e.mVal = value;
                return apply(e, e);
            }
            if (kind == ePushBool)
                return apply(bool(value > 0), value);
        }
        apply(value, value);
    };
    for (int32_t i = 0; i < int32_t(mEmitters.size()); ++i) {
        // A negative index addresses all slots, otherwise only the slot with that number. Null
        // slots are kept in the list, so the number matches the position in the set list.
        if (mEmitters[i] == nullptr || (mEmitterIndex >= 0 && i != mEmitterIndex))
            continue;
        deliver([&](const auto& forEmitter, const auto&) { VfxApplyToEmitter(*mEmitters[i], emitterKey, forEmitter); });
    }
    for (int32_t i = 0; i < int32_t(mChildGroups.size()); ++i) {
        if (mChildGroups[i] == nullptr || (mChildIndex >= 0 && i != mChildIndex))
            continue;
        // The child stores the value as its own override and pushes it further down, which is how
        // one change reaches the whole subtree.
        deliver([&](const auto&, const auto& forGroup) { mChildGroups[i]->ApplyKey(groupKey, &forGroup); });
    }
}

void VfxGroup::Restore(const char* groupKey, const char* emitterKey) {
    // Every emitter and child reads its own value again; the index filters do not apply.
    for (const Handle<PropertySet>& set : mEmitterSets)
        VfxRefireKey(set, emitterKey);
    for (const Handle<PropertySet>& set : mChildSets)
        VfxRefireKey(set, groupKey);
}

void VfxGroup::SetEffectScale(float scale) {
    const float old = mSettings.mEffectScale;
    if (old == scale)
        return;
    // The new scale must be stored first, because ApplyEffectScale reads it from the settings.
    // Child groups come through here too, with the scale their parent has drawn.
    mSettings.mEffectScale = scale;
    ApplyEffectScale();
    if (old >= 0.0f && scale < 0.0f)
        Restore("Emitters - Effect Scale", "Emitter - Effect Scale");
}

void VfxGroup::SetEffectScaleRandom(float random) {
    if (mSettings.mEffectScaleRandom == random)
        return;
    mSettings.mEffectScaleRandom = random;
    ApplyEffectScale();
}

// Draws the scale in use and passes it on. With scale 2, random 0.25 and a draw of 0.5 the result
// is 2 - 0.5 * 0.5 = 1.75, and the possible range is 1.5 to 2. Each child may then apply its own
// random part to the value it receives.
void VfxGroup::ApplyEffectScale() {
    float current = mSettings.mEffectScale;
    if (mSettings.mEffectScaleRandom > 0.0f)
        current = mSettings.mEffectScale - VfxUniform() * (mSettings.mEffectScaleRandom * mSettings.mEffectScale);
    mCurrentEffectScale = current;
    // Written as a negated test so that NaN is also held back, along with negative values.
    if (!(current >= 0.0f))
        return;
    for (int32_t i = 0; i < int32_t(mEmitters.size()); ++i)
        if (mEmitters[i] != nullptr && (mEmitterIndex < 0 || i == mEmitterIndex))
            VfxApplyToEmitter(*mEmitters[i], "Emitter - Effect Scale", current);
    for (int32_t i = 0; i < int32_t(mChildGroups.size()); ++i)
        if (mChildGroups[i] != nullptr && (mChildIndex < 0 || i == mChildIndex))
            mChildGroups[i]->SetEffectScale(current);
}

// Resets a cursor that has run past the end to the first slot. For an empty list it is 0 as well,
// so callers must still check for emptiness before indexing.
void VfxGroup::ClampCursors() {
    if (mEmitterCursor >= int32_t(mEmitters.size()))
        mEmitterCursor = 0;
    if (mChildCursor >= int32_t(mChildGroups.size()))
        mChildCursor = 0;
}

// Picks a slot other than the current one when there are at least two. For count 3, x runs from
// 0.5 to just under 2.5, so a draw of 0.5 gives 1.5 and slot 1; if the cursor is already 1, slot 2
// is taken. The end slots cover half the range of an inner one. With count 1 the result is 0.
int32_t VfxGroup::PickRandom(int32_t cursor, int32_t count) {
    const float x = VfxUniform() * (float(count - 1) - 1e-6f) + 0.5f;
    const int32_t i = int32_t(std::floor(x));
    if (i == cursor)
        return cursor + 1 >= count ? 0 : cursor + 1;
    return i;
}

void VfxGroup::EnableEmitters(bool on) {
    if (mEmitters.empty())
        return;
    ApplyEffectScale();
    const int32_t count = int32_t(mEmitters.size());
    if (on && mEnableType != EnumEmittersEnableType::eAll) {
        ClampCursors();
        // In sequence the emitter at the cursor is enabled and the cursor then moves on, so it
        // names the next one: with three emitters and cursor 2, slot 2 is enabled and the cursor
        // becomes 0. In random mode it stays on the emitter just enabled.
        if (mEnableType == EnumEmittersEnableType::eSequential) {
            if (ParticleEmitter* emitter = mEmitters[mEmitterCursor])
                emitter->SetEnabled(true);
            mEmitterCursor = mEmitterCursor + 1 >= count ? 0 : mEmitterCursor + 1;
        } else {
            mEmitterCursor = PickRandom(mEmitterCursor, count);
            if (ParticleEmitter* emitter = mEmitters[mEmitterCursor])
                emitter->SetEnabled(true);
        }
        return;
    }
    for (ParticleEmitter* emitter : mEmitters)
        if (emitter != nullptr)
            emitter->SetEnabled(on);
}

void VfxGroup::EnableChildGroups(VfxGroup* group, bool on) {
    // The walk down a chain of chosen children is bounded by the build depth.
    for (int32_t depth = 0; group != nullptr && depth <= kMaxDepth; ++depth) {
        if (group->mChildGroups.empty())
            return;
        const int32_t count = int32_t(group->mChildGroups.size());
        // Switching off ignores the enable type and reaches all children, since an earlier choice
        // may still be running.
        if (!on || group->mEnableType == EnumEmittersEnableType::eAll) {
            for (VfxGroup* child : group->mChildGroups) {
                if (child == nullptr)
                    continue;
                child->mbEnabled = on;
                child->EnableEmitters(on);
                EnableChildGroups(child, on);
            }
            return;
        }
        group->ClampCursors();
        // Unlike the emitter cursor, this one moves before the child is enabled, so it rests on
        // the chosen child, where Update looks it up.
        if (group->mEnableType == EnumEmittersEnableType::eSequential)
            group->mChildCursor = group->mChildCursor + 1 >= count ? 0 : group->mChildCursor + 1;
        else
            group->mChildCursor = PickRandom(group->mChildCursor, count);
        VfxGroup* chosen = group->mChildGroups[group->mChildCursor];
        if (chosen == nullptr)
            return;
        chosen->mbEnabled = true;
        chosen->EnableEmitters(true);
        group = chosen;
    }
}

void VfxGroup::SetEmittersEnabled(bool on) {
    mbEnabled = on;
    EnableEmitters(on);
    EnableChildGroups(this, on);
}

// Looks only at this group's own emitters, not at those of its child groups.
bool VfxGroup::AnyEmitterEnabled() const {
    for (const ParticleEmitter* emitter : mEmitters)
        if (emitter != nullptr && emitter->IsEnabled())
            return true;
    return false;
}

// Switches every child off before enabling again, so that in the choosing modes only the newly
// chosen child is left running.
void VfxGroup::RestartChildren() {
    for (VfxGroup* child : mChildGroups) {
        if (child == nullptr)
            continue;
        child->mbEnabled = false;
        child->EnableEmitters(false);
        EnableChildGroups(child, false);
    }
    EnableChildGroups(this, true);
}

void VfxGroup::RestartEmitters() {
    // A group of child groups alone has nothing to restart here: its effect scale is not drawn
    // again (it would reach the children's emitters every frame).
    if (mEmitters.empty())
        return;
    ApplyEffectScale();
    for (ParticleEmitter* emitter : mEmitters)
        if (emitter != nullptr)
            emitter->SetEnabled(false);
    EnableEmitters(true);
}

void VfxGroup::Update(float dt) {
    if (!mbEnabled || !mbSpawnAutomatic)
        return;
    ClampCursors();
    bool children = false;
    bool emitters = false;
    if (mSpawnPeriod > 0.0f) {
        mSpawnTimer -= dt;
        if (mSpawnTimer >= 0.0f)
            return;
        // The next wait is the period less a random share: period 2, random scale 0.5 and a draw
        // of 0.5 give 2 - 0.5 * 1 = 1.5. The timer starts afresh and does not carry over the
        // overshoot, so a long frame causes one restart at most.
        mSpawnTimer = mSpawnPeriod - VfxUniform() * (mSpawnPeriod * mSpawnPeriodRandomScale);
        children = emitters = true;
    } else if (mEnableType == EnumEmittersEnableType::eAll) {
        // Without a period, a restart waits until the running emitters have stopped; one child
        // with an enabled emitter holds back all children. With empty lists both flags come out
        // true, but the restart calls then have nothing to do.
        children = true;
        for (const VfxGroup* child : mChildGroups)
            if (child != nullptr && child->AnyEmitterEnabled())
                children = false;
        emitters = !AnyEmitterEnabled();
    } else {
        const VfxGroup* child = mChildGroups.empty() ? nullptr : mChildGroups[mChildCursor];
        children = child != nullptr && !child->AnyEmitterEnabled();
        const ParticleEmitter* emitter = mEmitters.empty() ? nullptr : mEmitters[mEmitterCursor];
        emitters = emitter != nullptr && !emitter->IsEnabled();
    }
    if (children)
        RestartChildren();
    if (emitters)
        RestartEmitters();
}

// Walks from this group up through its parents, so it finds both a group that lists its own set
// and a longer loop such as A, B, A. Siblings may share a set, as they are not on each other's
// path.
bool VfxGroup::IsOnPath(const PropertySet* set) const {
    for (const VfxGroup* g = this; g != nullptr; g = g->mpParent)
        if (g->mhProps.GetObject() == set)
            return true;
    return false;
}

// Rebuilds the emitters from the new sets. The argument must not be mEmitterSets itself, because
// DestroyEmitters empties that list before it is assigned. Without an agent only the handles are
// stored.
void VfxGroup::SetEmitterSets(const std::vector<Handle<PropertySet>>& sets) {
    DestroyEmitters();
    mEmitterSets = sets;
    if (mpAgent != nullptr) {
        for (const Handle<PropertySet>& handle : mEmitterSets) {
            ParticleEmitter* emitter = nullptr;
            if (handle.GetObject() != nullptr) {
                emitter = new ParticleEmitter();
                emitter->Setup(mpAgent, handle);
            }
            // A null is stored for a handle without a set, which keeps both lists the same length
            // and the index filter in step with the sets.
            mEmitters.push_back(emitter);
        }
    }
    ClampCursors();  // a shrunk list keeps the cursors inside it
}

void VfxGroup::SetChildSets(const std::vector<Handle<PropertySet>>& sets) {
    DestroyChildGroups();
    mChildSets = sets;
    if (mpAgent != nullptr) {
        for (const Handle<PropertySet>& handle : mChildSets) {
            VfxGroup* child = nullptr;
            PropertySet* set = handle.GetObject();
            // Since building a child builds its own children in turn, the depth limit and the path
            // check are what end the recursion when sets refer to each other.
            if (set != nullptr && mDepth + 1 < kMaxDepth && !IsOnPath(set)) {
                child = new VfxGroup();
                // Parent and depth must be set before SetAgent, which may build grandchildren at
                // once and needs both for these checks.
                child->mpParent = this;
                child->mDepth = mDepth + 1;
                child->SetAgent(mpAgent, handle);
            } else if (set != nullptr) {
                KV_ERROR_MSG("Vfx group: a child group nested too deep or inside itself is not built");
            }
            mChildGroups.push_back(child);
        }
    }
    ClampCursors();
}

void VfxGroup::DestroyEmitters() {
    // Callbacks are removed before the emitters are deleted, since the sets can outlive them and
    // would call into freed memory. The lists pair up by position, so the step is skipped when the
    // sizes differ, as in a copied group that has sets but no emitters.
    if (mEmitterSets.size() == mEmitters.size())
        for (size_t i = 0; i < mEmitters.size(); ++i)
            if (mEmitters[i] != nullptr)
                if (PropertySet* set = mEmitterSets[i].GetObject())
                    set->RemoveCallbackFromKeys(mEmitters[i], Symbol());
    for (ParticleEmitter* emitter : mEmitters)
        delete emitter;
    mEmitters.clear();
    mEmitterSets.clear();
}

void VfxGroup::DestroyChildGroups() {
    // A child removes its own callbacks from its set when it is deleted (Detach).
    for (VfxGroup* child : mChildGroups)
        delete child;
    mChildGroups.clear();
    mChildSets.clear();
}
