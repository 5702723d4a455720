#pragma once
// VfxGroup: the agent module that makes one agent a composite visual effect. Agents whose
// property set inherits "module_vfx_group.prop" get one as object data of their node. The
// group builds one ParticleEmitter per property set of "VFX Properties" and one child group per
// set of "VFX Group Properties", switches them on (all, a random one or the next in turn),
// restarts them after "Spawn - Delay" or when they finished ("Spawn - Automatic"), and
// overrides about thirty emitter settings for all of them at once ("Emitters - ..." keys): a
// value other than the key's not-overriding value is pushed to the selected emitters and child
// groups; going back to the not-overriding value makes each of them read its own value again.
// The scene's effects registry updates the group once per frame, after the emitters. Main
// thread only.
#include <cstdint>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"

class Agent;
class ParticleEmitter;
class PropertySet;
class SceneEffectsData;

// The overridable settings; each holds its key's not-overriding value until a value is pushed.
struct VfxGroupSettings {
    int32_t mLightingEnable = -1;
    int32_t mPreRoll = -1;
    int32_t mForceLinearDepthWrite = -1;
    int32_t mLocalSpace = -1;
    int32_t mAttachToCamera = -1;
    int32_t mInheritAgentScale = -1;
    int32_t mRenderDepthTest = -1;
    int32_t mSoftDepthTest = -1;
    int32_t mRenderLayer = -1;
    int32_t mMaxParticles = -1;
    int32_t mTriggerEnable = 4;   // EnumEmitterTriggerEnable, 4 Default: not overriding
    int32_t mEnvLightGroup = -2;  // EnumK3LightEnvGroup, -2 None: not overriding
    float mSpawnDelay = -1.0f;
    float mEffectScale = -1.0f;
    float mEffectScaleRandom = -1.0f;
    float mTimeScale = -1.0f;
    float mTeleportThreshold = -1.0f;
    float mFadeNearStart = -1.0f;
    float mFadeNearEnd = -1.0f;
    float mFadeFarStart = -1.0f;
    float mFadeFarEnd = -1.0f;
    float mSpawnBurstDuration = -1.0f;
    float mGlobalAlpha = -1.0f;
    float mGlobalSpeedWeight = -1.0f;
    Vector3 mSpawnVolumeOffset;
    Vector3 mLocalPosition;
    Quaternion mLocalRotation;
    Color mGlobalTint{1.0f, 1.0f, 1.0f, 1.0f};
    Symbol mAttachmentNode;
    Symbol mTargetAgent;
    Symbol mParticleGroup;
    Symbol mLightingGroup;
};

class VfxGroup : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_vfx_group.prop";
    // Nested groups deeper than this are not built (a set listing its own ancestors would
    // otherwise nest without end).
    static constexpr int32_t kMaxDepth = 8;

    VfxGroup() = default;
    // Copies the settings, flags and property-set lists; the copy has no agent, registry place,
    // emitters or child groups (sharing them would delete them twice).
    VfxGroup(const VfxGroup& other);
    VfxGroup& operator=(const VfxGroup&) = delete;
    // Deletes the emitters and child groups, then detaches.
    ~VfxGroup() override;

    // Writes the 41 keys' defaults into `set`, in table order.
    static void CreateModuleProps(PropertySet& set);
    // The module's attach routine: a group for `agent` when its set inherits `moduleSet`.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    // Joins the agent's scene registry, registers the key callbacks on `props` (the agent's own
    // set when it does not resolve) and applies every current value.
    void SetAgent(Agent* agent, const Handle<PropertySet>& props);
    // Removes the callbacks, leaves the registry. Safe to repeat.
    void Detach();
    // The frame's automatic restarts.
    void Update(float dt);
    // The agent's visibility, to every emitter and child group.
    void ApplyAgentVisibility(bool visible);

    // Applies the value of the module key `key` (of the key's own type) as its key callback
    // does; false for a key the module does not have.
    bool ApplyKey(const char* key, const void* value);

    // Switches emitters and child groups as "Emitters - Enabled" does.
    void EnableEmitters(bool on);
    static void EnableChildGroups(VfxGroup* group, bool on);

    const std::vector<ParticleEmitter*>& GetEmitters() const { return mEmitters; }
    const std::vector<VfxGroup*>& GetChildGroups() const { return mChildGroups; }
    const VfxGroupSettings& GetSettings() const { return mSettings; }
    bool IsEnabled() const { return mbEnabled; }
    int32_t GetEmitterCursor() const { return mEmitterCursor; }
    int32_t GetChildCursor() const { return mChildCursor; }
    float GetSpawnPeriodRandomScale() const { return mSpawnPeriodRandomScale; }
    float GetSpawnTimer() const { return mSpawnTimer; }

    // How an override reaches an emitter: as it is, as a bool (value > 0), or as one of the two
    // enumerations whose not-overriding value is not negative.
    enum PushKind : int32_t { ePushSame = 0, ePushBool = 1, ePushTrigger = 2, ePushEnvLight = 3 };

    // Used by the key table.
    struct Access;

private:
    friend struct Access;

    template <class V>
    static bool IsIdle(const V& value, PushKind kind);
    template <class V>
    void SetOverride(V& field, const V& value, const char* groupKey, const char* emitterKey, PushKind kind);
    void SetName(Symbol& field, const Symbol& value, const char* groupKey, const char* emitterKey);
    template <class V>
    void Push(const V& value, const char* groupKey, const char* emitterKey, PushKind kind);
    void Restore(const char* groupKey, const char* emitterKey);
    void SetEffectScale(float scale);
    void SetEffectScaleRandom(float random);
    void ApplyEffectScale();
    void SetEmittersEnabled(bool on);
    void SetEmitterSets(const std::vector<Handle<PropertySet>>& sets);
    void SetChildSets(const std::vector<Handle<PropertySet>>& sets);
    void DestroyEmitters();
    void DestroyChildGroups();
    void ClampCursors();
    // Whether `set` is this group's own set or one of its ancestors' (a loop).
    bool IsOnPath(const PropertySet* set) const;
    bool AnyEmitterEnabled() const;
    // Restarts of Update: the children, then the emitters.
    void RestartChildren();
    void RestartEmitters();
    // The next cursor of a random pick among `count` that differs from `cursor` when it can.
    static int32_t PickRandom(int32_t cursor, int32_t count);

    VfxGroupSettings mSettings;
    bool mbEnabled = false;
    bool mbSpawnAutomatic = false;
    int32_t mEmitterIndex = -1;
    int32_t mChildIndex = -1;
    int32_t mEnableType = 1;  // EnumEmittersEnableType
    float mSpawnPeriod = -1.0f;
    float mSpawnPeriodRandomScale = 0.0f;
    float mSpawnTimer = -1.0f;
    float mCurrentEffectScale = -1.0f;
    Agent* mpAgent = nullptr;  // not counted: the agent owns the group
    Handle<PropertySet> mhProps;
    SceneEffectsData* mpManager = nullptr;
    VfxGroup* mpParent = nullptr;
    int32_t mDepth = 0;
    std::vector<Handle<PropertySet>> mEmitterSets;
    std::vector<Handle<PropertySet>> mChildSets;
    std::vector<ParticleEmitter*> mEmitters;  // owned; null where a set did not resolve
    std::vector<VfxGroup*> mChildGroups;      // owned; null where a set did not resolve
    int32_t mEmitterCursor = 0;
    int32_t mChildCursor = 0;
};

KV_META_CLASS_NAME(VfxGroup)
KV_META_DECLARE_TYPE(VfxGroup)
