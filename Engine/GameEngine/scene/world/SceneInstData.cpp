/*
 * Carries the properties of a scene's agent over into the Scene. A static table gives each
 * property key its value type, a rule that writes the value and a render mark. SceneInstData
 * registers callbacks for the table's keys on the agent's property set and then fires them, so
 * values already present and values set later reach the scene by the same path. A callback checks
 * the type, runs the rule, and goes on to lighting and render marks only if the rule returns true.
 * The callbacks hold a plain scene pointer, so the destructor takes them off again. Audio levels
 * are the exception in scope: they sit in one array that all scenes share.
 */
#include "scene/world/SceneInstData.h"

#include <cstring>
#include <new>

#include "core/math/colour/Color.h"
#include "core/callbacks/FunctionBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneAudio.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/walk/WalkBoxes.h"
#include "script/runtime/PlaybackController.h"

namespace {

using Key = SceneInstData::Key;

// The value a key of type K hands to its rule.
template <class K>
struct KeyValue {
    using Type = K;
    // The table keeps this function, not its result, so the description is fetched when a value
    // arrives rather than while the static table is built.
    static MetaClassDescription* Describe() { return GetTypeDescription<K>(); }
    static constexpr const char* kTypeName = nullptr;
};
// Texture handles have no description function here. The null Describe makes Accepts compare type
// names with kTypeName instead, and the rule reads the value as a HandleBase.
template <>
struct KeyValue<SceneTextureHandle> {
    using Type = HandleBase;
    static constexpr MetaClassDescription* (*Describe)() = nullptr;
    static constexpr const char* kTypeName = kK3TextureHandleName;
};

// The offset counts from mRenderSettings, not from the scene, and M must be the type of the member
// found there. Only rows made by KV_SCENE_TABLE_ROW carry such an offset.
template <class M>
M& MemberAt(Scene& scene, const Key& key) {
    return *reinterpret_cast<M*>(reinterpret_cast<char*>(&scene.mRenderSettings) + key.mOffset);
}

// An unchecked cast: it relies on SceneKeyCallback::Accepts having matched the value's type before
// the rule runs.
template <class V>
const V& ValueOf(const void* value) {
    return *static_cast<const V*>(value);
}

// ---- The table's rules ----

template <class V, class M>
bool ApplyStore(Scene& scene, const Key& key, const void* value) {
    MemberAt<M>(scene, key) = ValueOf<V>(value);
    // Counts as a change even when the value is the same, so a marked key marks the render objects
    // at each delivery.
    return true;
}

// An equal value returns false, which ends Call before the lighting and the render mark.
template <class V, class M>
bool ApplyIfChanged(Scene& scene, const Key& key, const void* value) {
    M& member = MemberAt<M>(scene, key);
    if (member == ValueOf<V>(value))
        return false;
    member = ValueOf<V>(value);
    return true;
}

template <class V, class M>
bool ApplyClampPositive(Scene& scene, const Key& key, const void* value) {
    const float v = ValueOf<float>(value);
    MemberAt<float>(scene, key) = v <= 0.0f ? 0.0f : v;
    return true;
}

// The stored value is kept at 1e-6 or more, so 0 and -3 both become 1e-6.
template <class V, class M>
bool ApplyClampWhite(Scene& scene, const Key& key, const void* value) {
    const float v = ValueOf<float>(value);
    MemberAt<float>(scene, key) = v < 1e-6f ? 1e-6f : v;
    return true;
}

float NonNegative(float v) {
    return v < 0.0f ? 0.0f : v;
}

template <class V, class M>
bool ApplyClampNonNegative(Scene& scene, const Key& key, const void* value) {
    MemberAt<float>(scene, key) = NonNegative(ValueOf<float>(value));
    return true;
}

// Keeps only whether the value is below zero: -0.5 stores true, 0 stores false.
template <class V, class M>
bool ApplySign(Scene& scene, const Key& key, const void* value) {
    MemberAt<bool>(scene, key) = ValueOf<float>(value) < 0.0f;
    return true;
}

template <class V, class M>
bool ApplyClampVector(Scene& scene, const Key& key, const void* value) {
    const Vector3& v = ValueOf<Vector3>(value);
    MemberAt<Vector3>(scene, key) = Vector3(NonNegative(v.x), NonNegative(v.y), NonNegative(v.z));
    return true;
}

// Works per component: (-1, 2, 0) gives (true, false, false), where ApplyClampVector stores (0, 2,
// 0).
template <class V, class M>
bool ApplySignVector(Scene& scene, const Key& key, const void* value) {
    const Vector3& v = ValueOf<Vector3>(value);
    MemberAt<BoolTriple>(scene, key) = BoolTriple(v.x < 0.0f, v.y < 0.0f, v.z < 0.0f);
    return true;
}

// ---- Keys that reach the scene's own members and behaviour ----

bool ApplyActiveCamera(Scene& scene, const Key&, const void* value) {
    scene.OnActiveCameraPropertyChanged(ValueOf<String>(value));
    return true;
}

// The old walk boxes lose their lock, the new ones are locked and loaded at once.
void TakeWalkBoxes(HandleLock<WalkBoxes>& held, const Handle<WalkBoxes>& value) {
    // The old lock is dropped before the new handle is taken, even when both name the same walk
    // boxes.
    held = HandleLock<WalkBoxes>();
    held = value;
    held.GetObject();
}

bool ApplyWalkBoxes(Scene& scene, const Key&, const void* value) {
    TakeWalkBoxes(scene.mhWalkBoxes, ValueOf<Handle<WalkBoxes>>(value));
    return true;
}

bool ApplyFootstepWalkBoxes(Scene& scene, const Key&, const void* value) {
    TakeWalkBoxes(scene.mhFootstepWalkBoxes, ValueOf<Handle<WalkBoxes>>(value));
    return true;
}

bool ApplyRenderPriority(Scene& scene, const Key&, const void* value) {
    scene.SetRenderPriority(ValueOf<int32_t>(value));
    return true;
}

bool ApplyRenderLayer(Scene& scene, const Key&, const void* value) {
    scene.mRenderLayer = ValueOf<int32_t>(value);
    return true;
}

bool ApplyExcludeFromSaveGames(Scene& scene, const Key&, const void* value) {
    uint32_t& flags = scene.GetSaveFlags();
    // Sets or clears this one bit through the reference; the other save flags keep their state.
    flags = ValueOf<bool>(value) ? (flags | Scene::kExcludeFromSaveGames) : (flags & ~Scene::kExcludeFromSaveGames);
    return true;
}

// Agent names; the scene resolves them when its sound is asked for.
bool ApplyAudioListener(Scene& scene, const Key&, const void* value) {
    // The name is looked up among the scene's agent records at this call. Without a record the
    // stored agent becomes null and GetAudioListenerAgent moves on to its fallbacks; an agent
    // added later is found only when the key fires again.
    scene.OnAudioListenerChanged(ValueOf<String>(value));
    return true;
}

bool ApplyAudioPlayerOrigin(Scene& scene, const Key&, const void* value) {
    scene.OnAudioPlayerOriginChanged(ValueOf<String>(value));
    return true;
}

bool ApplyTimeScale(Scene& scene, const Key&, const void* value) {
    scene.OnTimeScaleChanged(ValueOf<float>(value));
    return true;
}

bool ApplyInputEnabled(Scene& scene, const Key&, const void* value) {
    scene.mbInputEnabled = ValueOf<bool>(value);
    return true;
}

bool ApplyPreloadable(Scene& scene, const Key&, const void* value) {
    scene.mbPreloadable = ValueOf<bool>(value);
    return true;
}

// The level is a template argument because the table holds plain function pointers. The scene is
// ignored: the level is shared, so the last scene to deliver a value sets it for all.
template <Scene::AudioLevel kLevel>
bool ApplyAudioLevel(Scene&, const Key&, const void* value) {
    Scene::SetAudioLevel(kLevel, ValueOf<float>(value));
    return true;
}

// The value column is not used in this expansion. These rows are registered whether or not the
// property set has the key.
#define KV_SCENE_TABLE_ROW(key, rule, KeyType, MemberType, member, value, mark)                                   \
    {key, KeyValue<KeyType>::Describe, KeyValue<KeyType>::kTypeName,                                                \
     &Apply##rule<KeyValue<KeyType>::Type, MemberType>, static_cast<int64_t>(offsetof(SceneRenderSettings, member)), \
     mark, false, true},
// Offset and mark are 0: such rules reach the scene's members by name and cause no render marks.
#define KV_SCENE_OWN_KEY(key, Type, apply) {key, &GetTypeDescription<Type>, nullptr, apply, 0, 0, false, false},
#define KV_SCENE_PRESENT_KEY(key, Type, apply) {key, &GetTypeDescription<Type>, nullptr, apply, 0, 0, true, false},
#define KV_SCENE_AUDIO_KEY(key, level) \
    {key, &GetTypeDescription<float>, nullptr, &ApplyAudioLevel<level>, 0, 0, true, false},

// Row order is registration order. Callbacks keep pointers to these rows and compare by them, so
// the table must outlive every callback.
const Key kSceneKeys[] = {
    KV_SCENE_LEADING_KEYS(KV_SCENE_TABLE_ROW)
    KV_SCENE_OWN_KEY("Active Camera", String, &ApplyActiveCamera)
    KV_SCENE_OWN_KEY("Walk Boxes", Handle<WalkBoxes>, &ApplyWalkBoxes)
    KV_SCENE_OWN_KEY("Footstep Walk Boxes", Handle<WalkBoxes>, &ApplyFootstepWalkBoxes)
    KV_SCENE_OWN_KEY("Scene Render Priority", int32_t, &ApplyRenderPriority)
    KV_SCENE_OWN_KEY("Scene Render Layer", int32_t, &ApplyRenderLayer)
    KV_SCENE_OWN_KEY("Exclude From Save Games", bool, &ApplyExcludeFromSaveGames)
    KV_SCENE_OWN_KEY("Scene Time Scale", float, &ApplyTimeScale)
    KV_SCENE_OWN_KEY("Scene Input Enabled", bool, &ApplyInputEnabled)
    KV_SCENE_PRESENT_KEY("Scene Audio: Listener", String, &ApplyAudioListener)
    KV_SCENE_PRESENT_KEY("Scene Audio: Player Origin", String, &ApplyAudioPlayerOrigin)
    KV_SCENE_AUDIO_KEY("Scene Audio: Master", Scene::eAudioMaster)
    KV_SCENE_AUDIO_KEY("Scene Audio: Voice", Scene::eAudioVoice)
    KV_SCENE_AUDIO_KEY("Scene Audio: SFX", Scene::eAudioSFX)
    KV_SCENE_AUDIO_KEY("Scene Audio: Music", Scene::eAudioMusic)
    KV_SCENE_AUDIO_KEY("Scene Audio: Ambient", Scene::eAudioAmbient)
    // The sound-valued keys (snapshot suite to event banks) come here, from the sound area.
    KV_SCENE_OWN_KEY("Scene Preloadable", bool, &ApplyPreloadable)
    KV_SCENE_RENDER_KEYS(KV_SCENE_TABLE_ROW)
};

#undef KV_SCENE_TABLE_ROW
#undef KV_SCENE_OWN_KEY
#undef KV_SCENE_AUDIO_KEY
#undef KV_SCENE_PRESENT_KEY

// The sound area's keys are registered right before this one.
constexpr const char* kSoundKeysBefore = "Scene Preloadable";

// Switching the light environment or its reflections, or giving it probes, needs the scene's
// lighting registry.
bool NeedsLighting(const char* key) {
    // Matches the whole key exactly, so a key renamed in the table must be renamed here too.
    for (const char* lighting : {"LightEnv Reflection Enabled", "LightEnv Enabled", "LightEnv Probe Data"})
        if (std::strcmp(key, lighting) == 0)
            return true;
    return false;
}

// The callback of one scene key: applies a value of the key's type and marks the render
// objects when it changed the scene. Bound to the scene.
class SceneKeyCallback final : public MethodPoolCallback<FunctionBase> {
public:
    SceneKeyCallback(Scene* scene, const Key* key)
        : mpScene(scene), mpKey(key), mbNeedsLighting(NeedsLighting(key->mpKey)) {}

    // Two callbacks are equal when they serve the same scene and the same table row; the same key
    // on another scene differs.
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const SceneKeyCallback*>(&other);
        return same != nullptr && same->mpScene == mpScene && same->mpKey == mpKey;
    }
    void* GetBoundObject() const override { return mpScene; }
    MetaClassDescription* GetArgumentMetaClassDescription() const override {
        return mpKey->mpType != nullptr ? mpKey->mpType() : nullptr;
    }
    void Call(void* argument, MetaClassDescription* type) override {
        // A missing value or one of the wrong type is dropped silently and leaves the scene as it
        // was.
        if (argument == nullptr || !Accepts(type))
            return;
        if (!mpKey->mpApply(*mpScene, *mpKey, argument))
            return;
        // Called for its effect, after the new value is stored and before the render objects are
        // marked.
        if (mbNeedsLighting)
            mpScene->GetLightingData();
        if (mpKey->mMark != 0)
            mpScene->MarkRenderDirty(mpKey->mMark);
    }

private:
    // A value of another type than the key's is not delivered.
    bool Accepts(MetaClassDescription* type) const {
        if (type == nullptr)
            return false;
        // Descriptions are compared by address, so a derived or convertible type is not accepted.
        if (mpKey->mpType != nullptr)
            return type == mpKey->mpType();
        return type->mpTypeInfoName != nullptr && std::strcmp(type->mpTypeInfoName, mpKey->mpTypeName) == 0;
    }

    Scene* mpScene;
    const Key* mpKey;
    bool mbNeedsLighting;  // a change makes the scene's lighting registry
};

// Callbacks are made from pool elements of fixed size; a field added to the class must still fit.
static_assert(sizeof(SceneKeyCallback) <= FunctionBase::kMethodPoolElementSize);

// One initialiser for each level: a level added to the enum without one would start at 0, silent
// instead of full.
float sAudioLevels[Scene::eAudioLevelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

const SceneInstData::Key* SceneInstData::GetKeys(int* pOutCount) {
    *pOutCount = static_cast<int>(sizeof(kSceneKeys) / sizeof(kSceneKeys[0]));
    return kSceneKeys;
}

// Without an agent, a property set or a scene the object is still built, but registers nothing.
SceneInstData::SceneInstData(Agent* agent) : mpAgent(agent), mpScene(agent != nullptr ? agent->GetScene() : nullptr) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || mpScene == nullptr)
        return;
    // Registration order is the order the keys first fire in: the sound-valued keys follow
    // the scene's own levels and precede "Scene Preloadable" and the render keys.
    for (const Key& key : kSceneKeys) {
        // Runs when the loop reaches the "Scene Preloadable" row, before that row's own callback
        // is added. Removing or renaming the row would leave the sound keys unregistered.
        if (std::strcmp(key.mpKey, kSoundKeysBefore) == 0 && SceneAudioHooks::Get().mpAddSoundKeys != nullptr)
            SceneAudioHooks::Get().mpAddSoundKeys(mpScene, *props);
        const Symbol name(key.mpKey);
        // Presence is tested only here, so such a key added to the set later gets no callback from
        // this object.
        if (key.mbOnlyWhenPresent && props->GetKeyValuePtr(name, true) == nullptr)
            continue;
        if (FunctionBase* callback = new SceneKeyCallback(mpScene, &key))
            props->AddKeyCallback(name, callback);
    }
    // Fired after the loop, once every callback is in place.
    props->FireAllKeyCallbacks(mpScene);
}

SceneInstData::~SceneInstData() {
    if (mpAgent != nullptr && mpScene != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(mpScene, Symbol());
    }
}

// An unchanged scale returns early, so firing the key again does not flag the controllers.
void Scene::OnTimeScaleChanged(float scale) {
    if (scale == mTimeScale)
        return;
    mTimeScale = scale;
    // The sounds of this scene's controllers jump to their controllers' new clocks.
    PlaybackController::SetFlagOnOwnedBy(this, ePlaybackTimeSetByScript);
}

float Scene::GetAudioLevel(AudioLevel level) {
    return sAudioLevels[level];
}

// A negative value is ignored and the previous level stays: after 0.5, a -1 leaves 0.5. Zero is
// accepted, and there is no upper limit.
void Scene::SetAudioLevel(AudioLevel level, float value) {
    if (value >= 0.0f)
        sAudioLevels[level] = value;
}

void Scene::AttachSceneInstData(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (agent == nullptr || agent->IsReferenced() || agent->GetScene() == nullptr)
        return;
    PropertySet* props = agent->GetAgentProperties();
    // Only the scene's own scene agent qualifies, and its properties must have the module's set as
    // a parent; other agents are left alone.
    if (props == nullptr || !props->HasParent(moduleSet, true) || agent->GetScene()->GetSceneAgent().Get() != agent)
        return;
    // The constructor has already applied the present values to the scene by the time the node
    // receives the object.
    agent->GetNode()->AddObjData(new SceneInstData(agent), Symbol());
}
