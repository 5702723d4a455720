/*
 * Turns an agent's module properties into batches of new particles for a bucket. Setup creates the
 * emitter's state, registers a callback for each key and fires them, so values arrive through the
 * setters. These write to the settings, the counted state that live particles also refer to, or
 * the bucket key. A setter that changes the key drops the bucket, and Spawn finds or creates one
 * again. Each frame Update refreshes the transform, clocks and turbulence, handles bursts and
 * respawns, then calls Spawn, which fills scratch records and hands them to the bucket. Detach
 * undoes the connections.
 */
#include "particles/emission/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emission/ParticleEmitterKeys.h"
#include "particles/properties/ParticleProperties.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/overlay/ParticleSprite.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Camera.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

// Appends to `pIndices` the animations of `resource` (properties or a sprite sheet) that
// particles choose from: those of the names given, in set order (unknown names skipped), or
// every one when no name is given; animation 0 when that leaves the list empty.
template <class Resource>
void EmitterBuildAnimationList(const Resource* resource, const Set<Symbol>& names, std::vector<int32_t>* pIndices) {
    if (resource != nullptr) {
        if (!names.empty()) {
            for (const Symbol& name : names) {
                const int32_t index = resource->FindAnimation(name);
                if (index >= 0)
                    pIndices->push_back(index);
            }
        } else {
            for (int32_t i = 0; i < int32_t(resource->mAnimations.GetSize()); ++i)
                pIndices->push_back(i);
        }
    }
    // Spawn takes a random draw modulo the size of this list, so it must never stay empty. The
    // test looks at the whole list, which is why callers pass one that has been cleared.
    if (pIndices->empty())
        pIndices->push_back(0);
}

// The size test comes first because std::equal reads as many elements of b as a has. Both sets
// iterate in the same sorted order, so comparing them pair by pair is enough.
bool EmitterSameNames(const Set<Symbol>& a, const Set<Symbol>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

constexpr float kEmitterTwoPi = 6.2831855f;
constexpr float kEmitterDegrees = 0.017453292f;

// Maps a 32-bit draw to 0 to 1 with both ends possible: the largest draws round up to 4294967296
// when converted to float, which gives exactly 1. Code that turns the result into an index has to
// allow for that.
float EmitterUniform() {
    return float(RandomGenerator::Global().NextUInt32()) * (1.0f / 4294967296.0f);
}

// Takes one draw even when a equals b, so a range without width still advances the shared
// generator.
float EmitterRange(float a, float b) {
    return a + EmitterUniform() * (b - a);
}

// A raw draw for picking by remainder; the divisor at the call must not be zero.
uint32_t EmitterDraw() {
    return RandomGenerator::Global().NextUInt32();
}

float EmitterLerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// The remainder of x divided by 1, carrying the sign of x.
float EmitterFrac(float x) {
    // A full turn wraps to the start: 1 gives 0, 2.25 gives 0.25, while -0.25 stays -0.25.
    return std::fmod(x, 1.0f);
}

// A squared length below 1e-20 counts as length 1.
Vector3 EmitterNormalise(const Vector3& v) {
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? v : v * (1.0f / std::sqrt(squared));
}

Vector3 EmitterLerpVector(const Vector3& a, const Vector3& b, float t) {
    return Vector3(EmitterLerp(a.x, b.x, t), EmitterLerp(a.y, b.y, t), EmitterLerp(a.z, b.z, t));
}

// An index other than 0 or 1 selects z, here and in EmitterSetAxis, so loops must stay within 0 to
// 2.
float EmitterAxis(const Vector3& v, int32_t axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void EmitterSetAxis(Vector3& v, int32_t axis, float value) {
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

// Blends element by element, so the translation moves along a straight line, but the blend of two
// different rotations is in general not itself a rotation.
Matrix4 EmitterLerpMatrix(const Matrix4& a, const Matrix4& b, float t) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = EmitterLerp(a.m[r][c], b.m[r][c], t);
    return out;
}

Quaternion EmitterEuler(float x, float y, float z) {
    Quaternion q;
    q.SetEuler(x, y, z);
    return q;
}

}  // namespace

// Only the lifecycle table is filled in; the description lists no members.
MetaClassDescription* MetaTypeDescriptor<ParticleEmitter>::Get() {
    return MetaBuildDescription<ParticleEmitter>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<ParticleEmitter>::kTable;
    });
}

// Construction connects nothing. Setup supplies the scene, agent, state and callbacks, and most
// setters do nothing until the state exists.
ParticleEmitter::ParticleEmitter() = default;

ParticleEmitter::ParticleEmitter(const ParticleEmitter& other)
    : NodeListener(), mBucketKey(other.mBucketKey), mSettings(other.mSettings), mLightingGroup(other.mLightingGroup) {
    // The copy holds no callbacks, registry place, state or bucket: it starts detached, and its
    // key points at no owner's state.
    mBucketKey.mpLocalSpaceOwner = nullptr;
    mBucketKey.mpUniqueOwner = nullptr;
}

// Detach tests each pointer before using it, so this also works for an emitter that never went
// through Setup, as when SetupAgent deletes one the node did not accept.
ParticleEmitter::~ParticleEmitter() {
    Detach();
}

// Walks the same key table that Setup registers callbacks from, so each key that gets a default
// here is also one the emitter listens to.
void ParticleEmitter::CreateModuleProps(PropertySet& set) {
    int32_t count = 0;
    const ParticleEmitterKey* rows = ParticleEmitterKeys::Get(&count);
    for (int32_t i = 0; i < count; ++i)
        rows[i].mpWriteDefault(set, Symbol(rows[i].mpKey));
}

// Gives an agent an emitter only when it has properties, a node and a scene, and its properties
// have the module's set among their parents.
void ParticleEmitter::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || agent->GetScene() == nullptr ||
        !props->HasParent(moduleSet, true))
        return;
    auto* emitter = new ParticleEmitter();
    // The emitter is attached to the node before it is set up. A null result means the node did
    // not take it, so it still belongs to this function and is deleted here.
    if (agent->GetNode()->AddObjData(emitter, Symbol()) == nullptr) {
        delete emitter;
        return;
    }
    emitter->Setup(agent, agent->GetAgentPropertiesHandle());
    // Setup has already recorded the agent's visibility. As long as that has not changed, this
    // call only copies it to the state when mbUseAgentVisibility is set, and does not run the
    // enable trigger again.
    emitter->OnAgentVisible(!agent->IsHidden());
}

// The order matters: the state is created before any key callback can run, because setters such as
// SetEnabled and SetMaxParticles return at once without it and the value they were given would be
// lost.
void ParticleEmitter::Setup(Agent* agent, const Handle<PropertySet>& props) {
    mpScene = agent->GetScene();
    mpManager = mpScene != nullptr ? mpScene->GetEffectsData() : nullptr;
    mpAgent = agent;
    if (mpManager != nullptr)
        mpManager->AddEmitter(this);
    mbTransformDirty = true;
    if (agent->GetNode() != nullptr)
        agent->GetNode()->AddListener(this);
    mpState = ParticleEmitterState::Create();
    if (mpState)
        mpState->AttachTo(this);
    if (mpManager != nullptr)
        mBucketKey.mLODLevel = mpManager->GetLODLevel();
    // An empty handle falls back to the agent's own properties, which also carry the visibility
    // key registered just below.
    mhPropertySet = props.GetObject() != nullptr ? props : agent->GetAgentPropertiesHandle();
    mbAgentVisible = !agent->IsHidden();
    if (PropertySet* agentProps = agent->GetAgentProperties())
        agentProps->AddKeyCallback(kAgentRuntimeVisibleKey,
                                   new TypedMethodCallback<ParticleEmitter, bool>(this, &ParticleEmitter::OnAgentVisibleKey));
    PropertySet* set = mhPropertySet.GetObject();
    if (set == nullptr)
        return;
    int32_t count = 0;
    const ParticleEmitterKey* rows = ParticleEmitterKeys::Get(&count);
    for (int32_t i = 0; i < count; ++i)
        set->AddKeyCallback(Symbol(rows[i].mpKey), ParticleEmitterKeys::MakeCallback(this, &rows[i]));
    // Firing the callbacks once brings the values already in the set into the settings, key and
    // state; after that they run on changes.
    set->FireAllKeyCallbacks(this);
}

// Takes the emitter out of everything it joined in Setup. The state is dropped last because the
// steps before it may still need it, and it can outlive the emitter, since each particle entry
// holds a counted reference to it.
void ParticleEmitter::Detach() {
    if (mpState) {
        // These are the last values the emitter leaves on the state, so they are written while it
        // is still attached.
        mpState->mPrevWorldMatrix = mpState->mWorldMatrix;
        mpState->mbKillAll = mSettings.mbKillOnDisable;
    }
    mCycleIndex = 0;
    mbEnabled = false;
    ReleaseBucket();
    if (mpAgent != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpManager != nullptr) {
        mpManager->RemoveEmitter(this);
        mpManager = nullptr;
    }
    if (mpState) {
        mpState->DetachFromEmitter();
        mpState = nullptr;
    }
}

// Only sets a flag. However many times the node moves in a frame, the transform is worked out
// once, in the next Update.
void ParticleEmitter::NodeInvalidated(Node* /*source*/) {
    mbTransformDirty = true;
}

int32_t ParticleEmitter::GetParticleCount() const {
    return mpState ? mpState->GetParticleCount() : 0;
}

// Reading resets the counter, so each particle made by Spawn is reported once; a second call
// before the next batch returns 0.
int32_t ParticleEmitter::TakeEmittedCount() {
    const int32_t count = mEmittedCount;
    mEmittedCount = 0;
    return count;
}

// Switching from off to on restarts the clocks. Enabling an emitter that is already on skips that
// part but still returns the cycle index to 0 and brings the previous matrix up to date.
void ParticleEmitter::SetEnabled(bool on) {
    if (!mpState)
        return;
    if (on && !mbEnabled) {
        mTimeSinceEnable = 0.0f;
        mBurstTime = 0.0f;
        mBurstProgress = 0.0f;
        // The optional random start lies between 0 and 0.99 of a particle, so it cannot spawn one
        // by itself but shifts the moment of the first. At 10 particles a second, a start of 0.5
        // brings the first after 0.05 seconds instead of 0.1.
        mpState->mSpawnAccumulator = 0.0f;
        if (mSettings.mbSpawnRandomizeInitial)
            mpState->mSpawnAccumulator += EmitterUniform() * 0.99f;
        mpState->mTime = EmitterUniform();
        // A random fixed frame of the sheet; no draw while the sheet is not there (at set-up
        // the enable key comes before the sprite key).
        if (const ParticleSprite* sprite = mBucketKey.mhSprite.GetObject())
            mSpriteSelection = ~int32_t(EmitterDraw() % SpriteCellCount(*sprite));
    }
    // With the previous matrix equal to the current one, the next batch is neither interpolated
    // nor measured from where the emitter was before the switch.
    mpState->mPrevWorldMatrix = mpState->mWorldMatrix;
    mCycleIndex = 0;
    // Enabling clears a kill request left by an earlier disable; disabling sets one only when
    // mbKillOnDisable asks for it.
    mpState->mbKillAll = !on && mSettings.mbKillOnDisable;
    mbEnabled = on;
}

// Drops the bucket and picks up the current level of detail. An enabled emitter is then started
// over from the beginning; a disabled one stays off.
void ParticleEmitter::Reset() {
    ReleaseBucket();
    if (mpManager != nullptr)
        mBucketKey.mLODLevel = mpManager->GetLODLevel();
    if (!mpState || !mbEnabled)
        return;
    // SetEnabled restarts the clocks only on a change from off to on, so the flag is cleared first
    // to produce that change.
    mbEnabled = false;
    SetEnabled(true);
}

// Trigger 2 makes the emitter follow the agent's visibility and trigger 3 its opposite; other
// values leave the emitter's enabled flag alone. The state's own flag is written before the early
// return, so it is refreshed even when the visibility did not change.
void ParticleEmitter::OnAgentVisible(bool visible) {
    if (mSettings.mbUseAgentVisibility && mpState)
        mpState->mbVisible = visible;
    if (visible == mbAgentVisible)
        return;
    if (mSettings.mTriggerEnable == 2)
        SetEnabled(visible);
    else if (mSettings.mTriggerEnable == 3)
        SetEnabled(!visible);
    mbAgentVisible = visible;
}

void ParticleEmitter::OnAgentVisibleKey(const bool& visible) {
    OnAgentVisible(visible);
}

// Returns this emitter's share of the reservation and its use of the bucket. Setters call it after
// changing the key, and the next Spawn then looks up a bucket for the new key. Without a bucket it
// does nothing, so repeated calls are harmless.
void ParticleEmitter::ReleaseBucket() {
    if (mpBucket == nullptr)
        return;
    // The reservation is given back while the emitter still counts as a user. The count is zeroed
    // below because Spawn reserves the full amount again in the next bucket.
    mpBucket->AddReserved(-mReservedCount);
    mpBucket->RemoveUser();
    mpBucket = nullptr;
    mReservedCount = 0;
}

// Decides whether the emitter may share a bucket with others. One value that needs the emitter's
// own state, or geometry 4 or 5, is enough to make it unique. Negative colour turbulence counts as
// off, while any non-zero geometry turbulence counts as on.
bool ParticleEmitter::UpdateUniqueRule() {
    const ParticleEmitterState* s = mpState.Get();
    const bool shared = !mSettings.mbLocalSpace && !mSettings.mbForceUniqueBucket &&
                        (s == nullptr || (s->mConstraintType == 1 && s->mGeometryTurbulence == 0.0f &&
                                          !(s->mColorIntensityTurbulence > 0.0f) &&
                                          !(s->mColorAlphaTurbulence > 0.0f) && s->mTargetRenderLerp == 0.0f)) &&
                        mBucketKey.mGeometry != 4 && mBucketKey.mGeometry != 5;
    // The result tells whether the rule flipped, not whether the bucket is unique. Raising
    // geometry turbulence from 0 to 0.5 on a shared emitter returns true; going on from 0.5 to 0.7
    // returns false, and the caller keeps its bucket.
    const bool changed = mBucketKey.mbUnique != !shared;
    mBucketKey.mbUnique = !shared;
    mBucketKey.mpUniqueOwner = nullptr;
    if (mBucketKey.mbUnique)
        mBucketKey.mpUniqueOwner = mpState;
    return changed;
}

void ParticleEmitter::SetLocalSpace(bool on) {
    if (mSettings.mbLocalSpace == on)
        return;
    mSettings.mbLocalSpace = on;
    // The owner is part of the key, so the bucket is released below even if the emitter was
    // already unique and the rule did not flip.
    mBucketKey.mpLocalSpaceOwner = on ? mpState : Ptr<ParticleEmitterState>();
    UpdateUniqueRule();
    ReleaseBucket();
}

void ParticleEmitter::SetForceUniqueBucket(bool on) {
    if (mSettings.mbForceUniqueBucket == on)
        return;
    mSettings.mbForceUniqueBucket = on;
    UpdateUniqueRule();
    ReleaseBucket();
}

// Stores the name and raises a flag; Update looks the agent up on the next frame. The spawn volume
// agent and the attachment node are handled in the same way.
void ParticleEmitter::SetTargetAgent(const Symbol& name) {
    if (mpState && mpState->mTargetAgentName != name) {
        mpState->mTargetAgentName = name;
        mbTargetAgentChanged = true;
    }
}

void ParticleEmitter::SetSpawnVolumeAgent(const Symbol& name) {
    if (mpState && mpState->mSpawnVolumeAgentName != name) {
        mpState->mSpawnVolumeAgentName = name;
        mbSpawnVolumeAgentChanged = true;
    }
}

void ParticleEmitter::SetAttachmentNode(const Symbol& name) {
    if (mpState && mpState->mAttachmentNodeName != name) {
        mpState->mAttachmentNodeName = name;
        mbAttachmentNodeChanged = true;
    }
}

void ParticleEmitter::SetMaxParticles(int32_t count) {
    // Data may hold any number; it sizes reservations, so it is bounded here.
    if (mpState)
        mpState->mMaxParticles = std::clamp(count, 0, kMaxParticlesLimit);
}

void ParticleEmitter::SetTargetRenderLerp(float lerp) {
    if (!mpState || mpState->mTargetRenderLerp == lerp)
        return;
    // The rule reads this value from the state, so it has to be stored before UpdateUniqueRule
    // runs.
    mpState->mTargetRenderLerp = lerp;
    if (UpdateUniqueRule())
        ReleaseBucket();
}

// Turns two full cone angles in degrees into the cosine of the wider half-angle and a scale per
// axis that squashes the narrower one. For angles of 60 and 30 the cosine is cos 30, about 0.866,
// with scales 1 and 0.5.
void ParticleEmitter::SetSpawnAngle(const Vector2& angles) {
    const float da = angles.x - mSettings.mSpawnAngle.x;
    const float db = angles.y - mSettings.mSpawnAngle.y;
    // The comparison uses squared lengths, so a combined change of less than 0.001 degrees is
    // ignored.
    if (da * da + db * db < 1e-6f)
        return;
    mSettings.mSpawnAngle = angles;
    const float a = angles.x;
    const float b = angles.y;
    // Two angles near zero mean a straight line along z. Handling them here also keeps the
    // divisions below from dividing zero by zero.
    if (std::fabs(a) < 1e-6f && std::fabs(b) < 1e-6f) {
        mSpawnConeCos = 1.0f;
        mSpawnConeScaleX = 0.0f;
        mSpawnConeScaleY = 0.0f;
    } else if (a >= b) {
        mSpawnConeCos = std::cos(a * 0.5f * kEmitterDegrees);
        mSpawnConeScaleX = 1.0f;
        mSpawnConeScaleY = b / a;
    } else {
        mSpawnConeCos = std::cos(b * 0.5f * kEmitterDegrees);
        mSpawnConeScaleY = 1.0f;
        mSpawnConeScaleX = a / b;
    }
}

void ParticleEmitter::SetProperties(const Handle<ParticleProperties>& properties) {
    if (mBucketKey.mhProperties == properties)
        return;
    mBucketKey.mhProperties = properties;
    // An empty list is the signal for Spawn to build it again from the new resource. The old
    // indices may not exist there.
    mPropertyAnimationIndices.clear();
    ReleaseBucket();
}

void ParticleEmitter::SetSprite(const Handle<ParticleSprite>& sprite) {
    if (mBucketKey.mhSprite == sprite)
        return;
    mBucketKey.mhSprite = sprite;
    mSpriteAnimationIndices.clear();
    ReleaseBucket();
}

// The names are not part of the bucket key, so the bucket is kept and only the index list is
// rebuilt. SetSpriteAnimations works the same way.
void ParticleEmitter::SetPropertyAnimations(const Set<Symbol>& names) {
    if (EmitterSameNames(mSettings.mPropertyAnimations, names))
        return;
    mSettings.mPropertyAnimations = names;
    mPropertyAnimationIndices.clear();
}

void ParticleEmitter::SetColors(const Set<Color>& colors) {
    mSettings.mColors = colors;
    ReleaseBucket();
}

void ParticleEmitter::SetSpriteAnimations(const Set<Symbol>& names) {
    if (EmitterSameNames(mSettings.mSpriteAnimations, names))
        return;
    mSettings.mSpriteAnimations = names;
    mSpriteAnimationIndices.clear();
}

void ParticleEmitter::SetTriggerEnable(int32_t trigger) {
    if (mSettings.mTriggerEnable == trigger)
        return;
    mSettings.mTriggerEnable = trigger;
    // The rule only records the visibility until it next changes.
    if (mpAgent != nullptr)
        OnAgentVisible(!mpAgent->IsHidden());
}

void ParticleEmitter::SetConstraintType(int32_t type) {
    if (!mpState || mpState->mConstraintType == type)
        return;
    mpState->mConstraintType = type;
    UpdateUniqueRule();
    ReleaseBucket();
}

void ParticleEmitter::SetConstraintLength(float length) {
    // Zero, negative and not-a-number lengths all become 1, because none of them passes the
    // comparison.
    mSettings.mConstraintLength = length > 0.0f ? length : 1.0f;
    if (mpState) {
        const float l = mSettings.mConstraintLength;
        // Draws a length between l x (1 - randomization) and l. With l = 2, randomization 0.5 and
        // a draw of 0.25 the result is (0.5 - 2) x 0.5 + 2 = 1.25.
        mpState->mConstraintLength = (EmitterUniform() * l - l) * mSettings.mConstraintRandomization + l;
    }
}

void ParticleEmitter::SetConstraintRandomization(float randomization) {
    // The upper bound of 0.99 keeps the drawn length above zero: a length of 1 never falls below
    // about 0.01. Calling SetConstraintLength draws a new length with the new spread.
    mSettings.mConstraintRandomization = std::clamp(randomization, 0.0f, 0.99f);
    SetConstraintLength(mSettings.mConstraintLength);
}

void ParticleEmitter::SetLightingGroup(const Symbol& group) {
    if (mLightingGroup != group) {
        mLightingGroup = group;
        mbLightingDirty = true;
    }
}

void ParticleEmitter::SetLightingEnable(bool on) {
    mSettings.mbLightingEnable = on;
    SetKeyMember(mBucketKey.mbLightingEnable, on);
    // The key holds an empty lighting group while lighting is off, so switching it also means the
    // group has to be worked out again before the next spawn.
    mbLightingDirty = true;
}

// Each call brings one edge of a fade range, but the state takes both edges together, so the other
// one is passed back as stored. 0 and 1 are the near start and end, 2 is the far start, and other
// values are the far end.
void ParticleEmitter::SetFade(int32_t which, float value) {
    if (!mpState)
        return;
    ParticleEmitterState& s = *mpState;
    switch (which) {
    case 0: s.SetFadeNear(value, s.mFadeNearEnd); break;
    case 1: s.SetFadeNear(s.mFadeNearStart, value); break;
    case 2: s.SetFadeFar(value, s.mFadeFarEnd); break;
    default: s.SetFadeFar(s.mFadeFarStart, value); break;
    }
}

void ParticleEmitter::SetTwist(float& field, float value) {
    // The new value must be stored before the test, which looks at all four twist settings.
    // Clearing one of them turns the key's flag off only when the other three are zero too. Spawn
    // halves the particle size while the flag is set.
    field = value;
    const bool twist = mSettings.mTwistMin != 0.0f || mSettings.mTwistMax != 0.0f ||
                       mSettings.mTwistSpeedMin != 0.0f || mSettings.mTwistSpeedMax != 0.0f;
    SetKeyMember(mBucketKey.mbTwist, twist);
}

void ParticleEmitter::SetTimeScale(float scale) {
    mSettings.mTimeScale = std::max(scale, 0.0f);
    if (mpState)
        mpState->mTimeScale = mSettings.mTimeScale;
}

void ParticleEmitter::SetGeometryType(int32_t type) {
    if (mBucketKey.mGeometry == type)
        return;
    mBucketKey.mGeometry = type;
    UpdateUniqueRule();
    ReleaseBucket();
}

void ParticleEmitter::SetColorIntensityTurbulence(float value) {
    // Capping comes before the comparison, so setting 3 and then 5 stores 1 once and the second
    // call changes nothing. There is no lower bound.
    value = std::min(value, 1.0f);
    if (!mpState || mpState->mColorIntensityTurbulence == value)
        return;
    mpState->mColorIntensityTurbulence = value;
    if (UpdateUniqueRule())
        ReleaseBucket();
}

void ParticleEmitter::SetColorAlphaTurbulence(float value) {
    value = std::min(value, 1.0f);
    if (!mpState || mpState->mColorAlphaTurbulence == value)
        return;
    mpState->mColorAlphaTurbulence = value;
    if (UpdateUniqueRule())
        ReleaseBucket();
}

void ParticleEmitter::SetGeometryTurbulence(float value) {
    if (!mpState || mpState->mGeometryTurbulence == value)
        return;
    mpState->mGeometryTurbulence = value;
    if (UpdateUniqueRule())
        ReleaseBucket();
}

void ParticleEmitter::SetLODKey(int32_t level, const ParticleLODKey& scales) {
    if (mpState)
        mpState->SetLODKey(level, scales);
}

// Needs a state, which callers check beforehand. The clamp keeps the key's level inside the table
// of scales.
const ParticleLODKey& ParticleEmitter::CurrentLODKey() const {
    const int32_t level = std::clamp(mBucketKey.mLODLevel, 0, ParticleEmitterState::kLODCount - 1);
    return mpState->mLODKeys[level];
}

int32_t ParticleEmitter::GetEffectiveMaxParticles() const {
    if (!mpState)
        return 0;
    // Rounds to the nearest whole particle, with halves going up: a maximum of 25 at a scale of
    // 0.5 gives floor(12.5 + 0.5) = 13.
    return int32_t(std::floor(float(mpState->mMaxParticles) * CurrentLODKey().mCountScale + 0.5f));
}

void ParticleEmitter::BuildPropertyAnimationList() {
    EmitterBuildAnimationList(mBucketKey.mhProperties.GetObject(), mSettings.mPropertyAnimations,
                              &mPropertyAnimationIndices);
}

void ParticleEmitter::BuildSpriteAnimationList() {
    EmitterBuildAnimationList(mBucketKey.mhSprite.GetObject(), mSettings.mSpriteAnimations, &mSpriteAnimationIndices);
}

void ParticleEmitter::UpdateLightingGroup() {
    const Symbol wanted = mSettings.mbLightingEnable ? mLightingGroup : Symbol();
    SetKeyMember(mBucketKey.mLightingGroup, wanted);
    mbLightingDirty = false;
}

// Works out the emitter's matrix, direction and velocity from the attachment joint, else from the
// agent's node, else from an identity transform. It needs a state, and writes teleportOffset only
// when the move counts as a jump.
void ParticleEmitter::UpdateTransform(float dt, Vector3& teleportOffset, Node* attachment) {
    Node* node = attachment != nullptr ? attachment : (mpAgent != nullptr ? mpAgent->GetNode() : nullptr);
    Transform world = node != nullptr ? node->GetWorldTransform() : Transform();
    // Stored before the camera adjustment, so the state keeps the transform of the node itself.
    mpState->mWorldTransform = world;
    if (mSettings.mbAttachToCamera) {
        // Towards the camera by the weight of each axis, then held within the tether of each
        // axis whose size is not negative.
        const Transform& camera = mpState->mCameraTransform;
        const Vector3 base = world.mTrans;
        world.mRot = camera.mRot;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const float b = EmitterAxis(base, axis);
            float p = b + (EmitterAxis(camera.mTrans, axis) - b) * EmitterAxis(mSettings.mMatrixCameraPositionWeight, axis);
            // With a base of 10, a camera at 30 and a weight of 0.5 the position becomes 20, and a
            // tether of 4 then holds it at 14. A tether of 0 pins the axis to the node and a
            // negative one sets no limit.
            const float tether = EmitterAxis(mSettings.mMatrixTetherSize, axis);
            if (tether >= 0.0f)
                p = std::clamp(p, b - tether, b + tether);
            EmitterSetAxis(world.mTrans, axis, p);
        }
    }
    Quaternion rotation = mSettings.mbInheritAgentRotation ? world.mRot : Quaternion();
    // The weights act on each Euler angle: 1 keeps the turn about that axis and 0 removes it.
    const Vector3 euler = rotation.GetEuler();
    const Vector3& weight = mSettings.mMatrixRotationWeight;
    rotation = EmitterEuler(euler.x * weight.x, euler.y * weight.y, euler.z * weight.z);
    // The local position is turned by the weighted rotation only. The local rotation is applied
    // afterwards, so it turns the emitter on the spot without moving it.
    Vector3 position = world.mTrans + rotation * mSettings.mLocalPosition;
    rotation = rotation * mSettings.mLocalRotation;
    mRotation = rotation;
    mDirection = rotation * Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 moved = position - mPrevPosition;
    // A frame of zero length leaves the velocity at the zero that Update has just written.
    if (dt > 0.0f)
        mpState->mVelocity = moved * (1.0f / dt);
    const float speed = std::sqrt(mpState->mVelocity.LengthSquared());
    // The threshold is a speed, not a distance, and a negative one switches the test off. Moving 1
    // unit in 0.1 seconds is a speed of 10, which exceeds a threshold of 5, so the whole move is
    // reported.
    if (mSettings.mTeleportThreshold >= 0.0f && speed > mSettings.mTeleportThreshold)
        teleportOffset = moved;
    // Adds to the value Update has just reset for this frame, which keeps the term from building
    // up. It has to happen before Update scales the frame time.
    mpState->mTimeScale += speed * mSettings.mVelocityTimescaleModifier;
    mpState->mWorldMatrix.SetRotationTranslation(rotation, position);
    // From here on this is the emitter's current position, and Spawn reads it as such.
    mPrevPosition = position;
    const Transform inverse = Transform{rotation, position}.Inverse();
    mpState->mInvWorldMatrix.SetRotationTranslation(inverse.mRot, inverse.mTrans);
    mbTransformDirty = false;
}

// Moves the turbulence velocity smoothly from one random direction to the next, at a rate and
// strength drawn anew for each direction.
void ParticleEmitter::UpdateVelocityTurbulence(float dts) {
    const float force = mSettings.mVelocityTurbulenceForce;
    if (force == 0.0f)
        return;
    mTurbulenceProgress += dts * mTurbulenceRate;
    if (mTurbulenceProgress > 1.0f) {
        // Keeps the fraction, so progress of 2.3 continues at 0.3. One new direction is drawn
        // however many periods a long frame covered, and the old target becomes the new start, so
        // the direction does not jump.
        mTurbulenceProgress -= std::floor(mTurbulenceProgress);
        mTurbulencePrevDir = mTurbulenceNextDir;
        const float x = 2.0f * EmitterUniform() - 1.0f;
        const float y = 2.0f * EmitterUniform() - 1.0f;
        const float z = 2.0f * EmitterUniform() - 1.0f;
        mTurbulenceNextDir = EmitterNormalise(Vector3(x, y, z));
        mTurbulenceRate = (EmitterUniform() * 1.5f + 0.5f) * mSettings.mVelocityTurbulenceSpeed;
        // The strength lies between force x (1 - randomization) and force, by the same formula as
        // the constraint length.
        mTurbulenceForce = (EmitterUniform() * force - force) * mSettings.mVelocityTurbulenceForceRandomization + force;
    }
    Vector3 d = EmitterNormalise(EmitterLerpVector(mTurbulencePrevDir, mTurbulenceNextDir, mTurbulenceProgress));
    // An angle scale of 0 follows the emitter's own direction and 1 the random one. Blending
    // shortens a vector, so each blend is normalised before the strength is applied.
    d = EmitterNormalise(EmitterLerpVector(mDirection, d, mSettings.mVelocityTurbulenceAngleScale));
    mpState->mTurbulenceVelocity = d * mTurbulenceForce;
}

// Runs one frame. Nothing happens without a state, properties and a sprite. Transform, clocks and
// turbulence advance even while the emitter is disabled; only what comes after the enabled test
// decides about spawning.
void ParticleEmitter::Update(float dt) {
    if (!mpState || mBucketKey.mhProperties.GetObject() == nullptr)
        return;
    const ParticleSprite* sprite = mBucketKey.mhSprite.GetObject();
    if (sprite == nullptr)
        return;
    ParticleEmitterState& s = *mpState;
    // The level is part of the bucket key, so a change means leaving the current bucket.
    if (mpManager != nullptr && mpManager->GetLODLevel() != mBucketKey.mLODLevel) {
        mBucketKey.mLODLevel = mpManager->GetLODLevel();
        ReleaseBucket();
    }
    const int32_t maxCount = GetEffectiveMaxParticles();
    const float lifeScale = CurrentLODKey().mLifeScale;
    // The maximum may have shrunk since the last frame: index 80 with a new maximum of 50 becomes
    // 49. With a maximum of 0 the index is 0.
    mCycleIndex = std::min(std::max(mCycleIndex, 0), std::max(maxCount - 1, 0));
    // UpdateTransform runs only when something may have moved, so the velocity is cleared here and
    // an emitter at rest does not keep an old one.
    s.mVelocity = Vector3();
    s.mTimeScale = mSettings.mTimeScale;
    mEffectScale = mSettings.mEffectScale;
    if (mSettings.mbInheritAgentScale)
        if (const RenderObject_Mesh* mesh = FindScaleMesh())
            mEffectScale *= mesh->mObjectScale * mesh->mAxisScale.y;
    if (mbTargetAgentChanged) {
        // The flag is cleared whatever the lookup finds, so a name is looked up once per change
        // and not again every frame.
        mbTargetAgentChanged = false;
        s.mpTargetAgent = Agent::FindAgent(s.mTargetAgentName).Get();
    }
    if (mbSpawnVolumeAgentChanged) {
        mbSpawnVolumeAgentChanged = false;
        s.mpSpawnVolumeAgent = Agent::FindAgent(s.mSpawnVolumeAgentName).Get();
    }
    if (mbAttachmentNodeChanged) {
        // A joint of the agent's skeleton; an empty name, or one the skeleton lacks, keeps the
        // node held.
        mbAttachmentNodeChanged = false;
        if (!s.mAttachmentNodeName.IsEmpty() && mpAgent != nullptr &&
            mpAgent->FindJointNode(s.mAttachmentNodeName) != nullptr)
            mAttachmentJoint = s.mAttachmentNodeName;
    }
    // The joint is found by name in every frame, so no node pointer is held from one frame to the
    // next.
    Node* attachment = mAttachmentJoint.IsEmpty() || mpAgent == nullptr ? nullptr : mpAgent->FindJointNode(mAttachmentJoint);
    if (Scene* scene = mpAgent != nullptr ? mpAgent->GetScene() : nullptr)
        if (Camera* camera = scene->GetActiveCamera())
            if (Agent* cameraAgent = camera->GetAgent())
                s.mCameraTransform = cameraAgent->GetWorldTransform();
    // Stays zero unless UpdateTransform reports a jump. It is copied to the state in every frame,
    // so a teleport offset lasts for one update.
    Vector3 teleportOffset;
    // A camera or a joint can move without marking the agent's node dirty, so these two cases are
    // worked out in every frame.
    if (mbTransformDirty || mSettings.mbAttachToCamera || attachment != nullptr)
        UpdateTransform(dt, teleportOffset, attachment);
    // With no particles alive there is no trail to continue, so the next batch starts from the
    // present place. Spawning by distance is left out because it measures the movement against the
    // previous matrix.
    if (s.GetParticleCount() == 0 && mSettings.mSpawnDistance == 0.0f)
        s.mPrevWorldMatrix = s.mWorldMatrix;
    // Taken after UpdateTransform, which may have raised the time scale with the emitter's speed.
    const float dts = dt * s.mTimeScale;
    s.mTime += dts;
    s.mGeometryTurbulenceTimer += dts;
    // A new seed is drawn each time the delay has passed; with a delay of 0 or less the seed stays
    // the same. The colour turbulence below follows the same pattern.
    if (s.mGeometryTurbulence != 0.0f && s.mGeometryTurbulenceDelay > 0.0f &&
        s.mGeometryTurbulenceTimer > s.mGeometryTurbulenceDelay) {
        s.mGeometryTurbulenceTimer = 0.0f;
        s.mGeometryTurbulenceSeed = ParticleEmitterState::NextSeed();
    }
    s.mColorTurbulenceTimer += dts;
    if ((s.mColorIntensityTurbulence > 0.0f || s.mColorAlphaTurbulence > 0.0f) && s.mColorTurbulenceDelay > 0.0f &&
        s.mColorTurbulenceTimer > s.mColorTurbulenceDelay) {
        s.mColorTurbulenceTimer = 0.0f;
        s.mColorTurbulenceSeed = ParticleEmitterState::NextSeed();
    }
    UpdateVelocityTurbulence(dts);
    s.mTeleportOffset = teleportOffset;
    if (!mbEnabled) {
        // Arms the pre-roll again, so it takes place once after each time the emitter is enabled.
        mbPreRollDone = false;
        return;
    }
    // A negative timer means no respawn is pending. When a running timer reaches zero or goes
    // below it, the burst starts over in the same frame.
    if (mRespawnTimer >= 0.0f) {
        mRespawnTimer -= dts;
        if (mRespawnTimer > 0.0f)
            return;
        mRespawnTimer = -1.0f;
        mTimeSinceEnable = 0.0f;
        mBurstTime = 0.0f;
        mBurstProgress = 0.0f;
        mCycleIndex = 0;
        // The complement marks a fixed sheet cell as a negative number, so it cannot be confused
        // with an animation index: cell 0 is stored as -1 and cell 3 as -4.
        mSpriteSelection = ~int32_t(EmitterDraw() % SpriteCellCount(*sprite));
        s.mSpawnAccumulator = 0.0f;
    }
    const float burst = mSettings.mSpawnBurstDuration;
    // A negative duration means continuous emission and never gets here. For a burst of zero
    // length Spawn sets the burst time to 1, so the next frame finds it finished.
    if (burst >= 0.0f && burst < mBurstTime) {
        if (s.mGlobalLifeUpdate <= 0.0f)
            return;
        // A delay of 2 with a random scale of 0.5 gives a wait between 1 and 2 seconds; a draw of
        // 0.5 gives 1.5.
        const float delay = mSettings.mRespawnDelay;
        if (delay >= 0.0f || s.GetParticleCount() != 0) {
            // Without a respawn delay the timer stays negative: the burst waits for its particles.
            mRespawnTimer = delay - EmitterUniform() * delay * mSettings.mRespawnDelayRandomScale;
            return;
        }
        // With no respawn delay and the last particle gone, the emitter switches itself off,
        // leaving the same values that SetEnabled(false) would.
        s.mPrevWorldMatrix = s.mWorldMatrix;
        mCycleIndex = 0;
        s.mbKillAll = mSettings.mbKillOnDisable;
        mbEnabled = false;
        return;
    }
    Spawn(*sprite, dts, maxCount, lifeScale);
}

// Works out how many particles are due, makes sure there is a bucket with room reserved, then
// builds one record per particle. It relies on the checks Update has made for the state and the
// sprite.
void ParticleEmitter::Spawn(const ParticleSprite& sprite, float dts, int32_t maxCount, float lifeScale) {
    ParticleEmitterState& s = *mpState;
    if (mPropertyAnimationIndices.empty())
        BuildPropertyAnimationList();
    if (mSpriteAnimationIndices.empty())
        BuildSpriteAnimationList();
    // The lighting group is part of the key, so it must be settled before the bucket is looked up
    // below.
    if (mbLightingDirty)
        UpdateLightingGroup();

    const float countScale = CurrentLODKey().mCountScale;
    const float rate = countScale * mSettings.mSpawnRate;
    const float lifeMax = mSettings.mLifespanMax;
    const float burst = mSettings.mSpawnBurstDuration;
    // A negative rate means the rate follows from the maximum. With 100 particles and a life of 2
    // seconds that is 50 a second at a global life update of 1; a burst of 0.5 seconds raises it
    // to 200.
    const bool countDriven = maxCount > 0 && rate < 0.0f;
    float perSecond = 0.0f;
    int32_t reserve = 0;
    if (countDriven) {
        perSecond = (burst > 0.0f && burst < lifeMax) ? float(maxCount) / burst
                                                       : float(maxCount) / lifeMax * s.mGlobalLifeUpdate;
        reserve = maxCount;
    } else if (rate > 0.0f && maxCount > 0) {
        // A rate-driven emitter without a maximum has no cycle to spawn into.
        perSecond = rate * s.mGlobalLifeUpdate;
        // The number alive once births and deaths balance: 20 a second living 3 seconds need 60
        // places. The limit is applied before the conversion, so a huge product cannot leave the
        // integer range.
        reserve = int32_t(std::min(perSecond * lifeMax, float(kMaxParticlesLimit)));
    }
    if (reserve <= 0)
        return;

    if (mpBucket == nullptr) {
        if (mpManager == nullptr)
            return;
        mpBucket = mpManager->FindOrCreateBucket(mBucketKey);
        // Counted once when the bucket is taken; ReleaseBucket gives back both the use and the
        // reservation.
        mpBucket->AddUser();
        mpBucket->AddReserved(reserve);
    } else {
        // A bucket can serve several emitters, so only the difference is passed on: going from 60
        // to 80 adds 20.
        mpBucket->AddReserved(reserve - mReservedCount);
    }
    mReservedCount = reserve;

    float step = dts;
    if (!mbPreRollDone) {
        // Pre-roll treats the first frame as if a whole lifetime had already passed, so the batch
        // has ages spread over that time and the effect appears fully developed.
        if (mSettings.mbPreRoll)
            step += lifeMax;
        mbPreRollDone = true;
    }
    mTimeSinceEnable += step;
    if (mTimeSinceEnable < mSettings.mSpawnDelay)
        return;

    // The accumulator lives on the state and carries the fraction of a particle over to the next
    // frame.
    float& a = s.mSpawnAccumulator;
    if (mSettings.mSpawnDistance > 0.0f) {
        float squared = 0.0f;
        for (int c = 0; c < 4; ++c) {
            const float d = s.mWorldMatrix.m[3][c] - s.mPrevWorldMatrix.m[3][c];
            squared += d * d;
        }
        // Replaces the accumulator instead of adding to it. Movement is not lost by this, because
        // the previous matrix advances only once a batch has been made.
        a = squared / mSettings.mSpawnDistance;
    } else if (burst >= 0.0f) {
        if (burst < 1e-6f) {
            // A burst of no length releases the whole reservation at once and marks itself
            // complete, which also avoids dividing by the duration.
            a = float(reserve);
            mBurstTime = 1.0f;
            mBurstProgress = 1.0f;
        } else {
            // For a positive rate the setting is an amount per burst, not per second: a rate of 30
            // over 0.5 seconds becomes 60 a second. The rate derived from the maximum has already
            // taken the burst into account.
            if (maxCount <= 0 || rate > 0.0f)
                perSecond /= burst;
            a += perSecond * step;
            mBurstTime += step;
            mBurstProgress = std::min(mBurstTime / burst, 1.0f);
        }
    } else {
        a += perSecond * s.mSpawnRateScale * step;
    }
    if (countDriven)
        a = std::min(a, float(maxCount));
    // One frame makes at most kMaxSpawnPerFrame particles, whatever the distance or frame time.
    a = std::min(a, float(kMaxSpawnPerFrame));
    const int32_t n = int32_t(a);
    if (n <= 0)
        return;

    mSpawnScratch.clear();
    mSpawnScratch.reserve(size_t(n));
    // Spreads the births evenly over the step. With 2.5 particles due in 0.1 seconds the spacing
    // is 0.04, so the two made are 0.06 and 0.02 seconds old, and the remaining 0.5 waits for the
    // next frame.
    const float timeStep = step / a;
    // The maximum is at least 1 here, since nothing could have been reserved otherwise, so neither
    // division is by zero.
    const float invIndex = maxCount > 1 ? 1.0f / float(maxCount - 1) : 1.0f / float(maxCount);
    const float invBatch = 1.0f / float(n);
    float remaining = step;
    Vector3 targetOffset;
    if (Agent* target = s.mpTargetAgent.Get())
        targetOffset = target->GetWorldTransform().mTrans - mPrevPosition;
    const float twistScale = mBucketKey.mbTwist ? 0.5f : 1.0f;
    const bool oriented = mpBucket->IsOriented();

    for (int32_t j = 0; j < n && mCycleIndex < maxCount; ++j) {
        // The place within the batch, ending exactly at 1: four particles get 0.25, 0.5, 0.75 and
        // 1, so the last one is born at the current matrix.
        const float f = 1.0f - float(n - j - 1) * invBatch;
        // The place within the emission cycle, from 0 for the first index to 1 for the last, which
        // drives ordered sizes, alphas and colours.
        const float t = float(mCycleIndex) * invIndex;
        a -= 1.0f;
        remaining -= timeStep;
        const float lifespan = EmitterRange(mSettings.mLifespanMin, lifeMax) * lifeScale;
        const float s1 = EmitterRange(mSettings.mScaleMin, mSettings.mScaleMax) * mEffectScale;
        const float s2 = EmitterLerp(mSettings.mScaleMin, mSettings.mScaleMax, t);
        // A randomization of 0 takes the size from the place in the cycle, 1 takes the random one.
        // Alpha is mixed the same way below.
        const float size = EmitterLerp(s2, s1, mSettings.mScaleRandomization) * twistScale;
        // A particle that would already be dead at the end of the frame, or has no size, is
        // skipped. It has used up its share of the accumulator and of the time, but not a place in
        // the cycle.
        if (lifespan <= remaining || size <= 0.0f)
            continue;

        ParticleSpawnRecord record;
        const Vector3 position = ComputeSpawnPosition(targetOffset, maxCount);
        // The direction can lean towards the position, so the position has to be computed first.
        const Vector3 direction = ComputeSpawnDirection(position);
        const float intensity = EmitterRange(mSettings.mIntensityMin, mSettings.mIntensityMax);
        const float a1 = EmitterRange(mSettings.mAlphaMin, mSettings.mAlphaMax);
        const float a2 = EmitterLerp(mSettings.mAlphaMin, mSettings.mAlphaMax, t);
        const float alpha = EmitterLerp(a2, a1, mSettings.mAlphaRandomization);
        const Color colour = ComputeSpawnColor(t);
        record.mBounce = EmitterRange(mSettings.mBounceMin, mSettings.mBounceMax);
        record.mTwist = EmitterRange(mSettings.mTwistMin, mSettings.mTwistMax) * 2.0f;
        record.mTwistSpeed = EmitterRange(mSettings.mTwistSpeedMin, mSettings.mTwistSpeedMax);
        const float speed = EmitterRange(mSettings.mSpeedMin, mSettings.mSpeedMax) * mEffectScale;
        record.mPropertyAnimation =
            mPropertyAnimationIndices[EmitterDraw() % uint32_t(mPropertyAnimationIndices.size())];
        // Type 1 picks an animation for each particle. Otherwise each gets a fixed cell of its
        // own, except for geometry 4 and 5, where the selection made at enable or respawn is kept
        // for all of them.
        if (mSettings.mSpriteAnimationType == 1)
            mSpriteSelection = mSpriteAnimationIndices[EmitterDraw() % uint32_t(mSpriteAnimationIndices.size())];
        else if (mBucketKey.mGeometry != 4 && mBucketKey.mGeometry != 5)
            mSpriteSelection = ~int32_t(EmitterDraw() % SpriteCellCount(sprite));

        Quaternion orientation;
        Vector3 angles;
        Vector3 angularSpeed;
        const float rotMin = mSettings.mRotationMin;
        const float rotMax = mSettings.mRotationMax;
        const float speedMin = mSettings.mRotationSpeedMin;
        const float speedMax = mSettings.mRotationSpeedMax;
        // The bucket copies either the flat rotation pair or the orientation members, depending on
        // its layout. Each branch computes the set that is used and fills the other with plain
        // minimum values.
        if (oriented) {
            if (mSettings.mbRotationUseEmitterDir)
                orientation = mRotation;
            for (int32_t axis = 0; axis < 3; ++axis)
                EmitterSetAxis(angles, axis, (rotMin != rotMax ? EmitterRange(rotMin, rotMax) : rotMin) *
                                                 EmitterAxis(mSettings.mRotationScalar, axis));
            for (int32_t axis = 0; axis < 3; ++axis)
                EmitterSetAxis(angularSpeed, axis, speedMin != speedMax ? EmitterRange(speedMin, speedMax) : speedMin);
            for (int32_t axis = 0; axis < 3; ++axis) {
                float value = EmitterAxis(angularSpeed, axis);
                if (mSettings.mbRotationRandomDir && EmitterUniform() > 0.5f)
                    value = -value;
                // Dividing by the lifespan makes the setting a total turn over the particle's
                // life: 6.28 radians over 2 seconds is 3.14 a second.
                EmitterSetAxis(angularSpeed, axis, value * EmitterAxis(mSettings.mRotationSpeedScalar, axis) / lifespan);
            }
            record.mRotation = rotMin;
            record.mRotationSpeed = speedMin;
        } else {
            record.mRotation = (rotMin != rotMax ? EmitterRange(rotMin, rotMax) : rotMin) * mSettings.mRotationScalar.x;
            float rotationSpeed = speedMin != speedMax ? EmitterRange(speedMin, speedMax) : speedMin;
            if (mSettings.mbRotationRandomDir && EmitterUniform() > 0.5f)
                rotationSpeed = -rotationSpeed;
            record.mRotationSpeed = rotationSpeed * mSettings.mRotationSpeedScalar.x / lifespan;
            angles = Vector3(rotMin, rotMin, rotMin);
            angularSpeed = Vector3(speedMin, speedMin, speedMin);
        }
        record.mOrientation = orientation * EmitterEuler(angles.x, angles.y, angles.z);
        record.mAngularVelocity = angularSpeed;
        record.mOrientation2 = EmitterEuler(1.5707964f, 0.0f, 0.0f);

        // In local space the position and velocity stay relative to the emitter, so the matrix is
        // not applied.
        if (mSettings.mbLocalSpace) {
            record.mVelocity = direction * speed;
            record.mPosition = position;
        } else {
            const Matrix4 m = mSettings.mbSpawnEmitterInterpolation ? EmitterLerpMatrix(s.mPrevWorldMatrix, s.mWorldMatrix, f)
                                                                    : s.mWorldMatrix;
            record.mVelocity = m.TransformVector(direction) * speed;
            // For shape 4 the position already contains an offset in world space towards the
            // target, so it is only moved to the emitter and not rotated.
            record.mPosition = mSettings.mSpawnShape == 4 ? position + mPrevPosition : m.TransformPoint(position);
        }
        record.mVelocity = record.mVelocity + s.mVelocity * mSettings.mInheritVelocity + s.mTurbulenceVelocity;

        // For example, 16 frames shown twice over 4 seconds run at 8 frames a second, or at (32 -
        // 1) / 4 = 7.75 when smoothed.
        if (mSettings.mSpriteAnimationType == 2)
            record.mSpriteAnimationRate = 1.0f;
        else if (mSettings.mSpriteAnimationCycles > 0.0f && mSpriteSelection >= 0 &&
                 mSpriteSelection < int32_t(sprite.mAnimations.GetSize()))
            // The animation's frames, `cycles` times over the particle's life (one frame fewer
            // when smoothed: the last frame blends into no next one). A selection the sheet has
            // no animation for (a sheet without animations) runs at the state's rate.
            record.mSpriteAnimationRate = (float(sprite.mAnimations[mSpriteSelection].mFrameCount) *
                                               mSettings.mSpriteAnimationCycles -
                                           (mBucketKey.mbSpriteAnimationSmooth ? 1.0f : 0.0f)) /
                                          lifespan;
        else
            record.mSpriteAnimationRate = s.mSpriteAnimationRate;

        record.mpEmitterState = &s;
        record.mColor = Color(colour.r * intensity, colour.g * intensity, colour.b * intensity, colour.a * alpha);
        record.mLifetime = lifespan;
        record.mScale = Vector2(mSettings.mScaleX * size, mSettings.mScaleY * size);
        record.mScaleBySpeed = s.mScaleBySpeed;
        // The bucket moves the new entry on by this age, so particles born early in the frame are
        // already further along.
        record.mAge = remaining;
        record.mSpriteAnimation = mSpriteSelection;
        mSpawnScratch.push_back(record);

        ++mCycleIndex;
        // Continuous emission starts the cycle again. A burst leaves the index at the maximum,
        // which ends the loop and allows no more particles until the index is reset.
        if (burst < 0.0f && maxCount > 0)
            while (mCycleIndex >= maxCount)
                mCycleIndex -= maxCount;
    }
    s.mSpawnRateScale = EmitterRange(mSettings.mSpawnRateScaleMin, mSettings.mSpawnRateScaleMax);
    const int32_t made = int32_t(mSpawnScratch.size());
    if (made == 0)
        return;
    mEmittedCount += made;
    // Raises the state's count of live particles, which drops by one for each entry that
    // KillParticles removes.
    s.AddParticles(made);
    mpBucket->AddParticles(mSpawnScratch.data(), made);
    // Reached only when a batch was made, so movement in frames without one counts towards the
    // next.
    s.mPrevWorldMatrix = s.mWorldMatrix;
}

// The caller takes its scale from the mesh found here and keeps the scale unchanged when there is
// none.
const RenderObject_Mesh* ParticleEmitter::FindScaleMesh() const {
    if (mpAgent == nullptr || mpAgent->GetNode() == nullptr)
        return nullptr;
    if (const auto* mesh = mpAgent->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()))
        return mesh;
    // An agent without a mesh of its own takes that of the agent it is attached to.
    PropertySet* runtime = mpAgent->GetRuntimeProperties();
    const LocationInfo* location = runtime != nullptr ? runtime->GetKeyValue<LocationInfo>(Symbol("Scene: Location Info")) : nullptr;
    if (location == nullptr || location->mAttachmentAgent.empty())
        return nullptr;
    // Each step of the way to the parent can fail, and each failure gives null instead of an
    // error.
    const Ptr<Node> attached = location->GetAttachedNode(mpAgent->GetScene());
    Agent* owner = attached ? attached->GetAgent() : nullptr;
    return owner != nullptr && owner->GetNode() != nullptr ? owner->GetNode()->GetObjData<RenderObject_Mesh>(Symbol())
                                                           : nullptr;
}

uint32_t ParticleEmitter::SpriteCellCount(const ParticleSprite& sprite) {
    // A grid that cannot be used counts as one cell, so the draw modulo this count selects cell 0.
    return ParticleBucket::IsUsableSpriteGrid(sprite.mTextureX, sprite.mTextureY)
               ? uint32_t(sprite.mTextureX) * uint32_t(sprite.mTextureY)
               : 1u;
}

// Mixes an ordered value with a random one by the axis's randomization. With r = 0.25, a sweep of
// 1, randomization 0.5 and a draw of 0.8 the result is 0.125 + 0.4 = 0.525.
float ParticleEmitter::SpawnAxisValue(int32_t axis, float r, float sweepScale) {
    const float w = EmitterAxis(mSettings.mSpawnVolumeSweep, axis) * sweepScale;
    const float q = EmitterAxis(mSettings.mSpawnVolumeRandomization, axis);
    return r * w * (1.0f - q) + EmitterUniform() * w * q;
}

// Picks a point in a shape of about unit size, tapers it, then scales and offsets it. The order
// follows the cycle index as far as the randomization settings let it.
Vector3 ParticleEmitter::ComputeSpawnPosition(const Vector3& targetOffset, int32_t maxCount) {
    const ParticleEmitterSettings& k = mSettings;
    // Size and offset take precedence as soon as either is non-zero; otherwise the volume comes
    // from the minimum and maximum corners.
    if (k.mSpawnVolumeSize.LengthSquared() != 0.0f || k.mSpawnVolumeOffset.LengthSquared() != 0.0f) {
        mSpawnHalfExtent = k.mSpawnVolumeSize * mEffectScale;
        mSpawnCenter = k.mSpawnVolumeOffset * mEffectScale;
    } else {
        mSpawnHalfExtent = (k.mSpawnExtentMax - k.mSpawnExtentMin) * (mEffectScale * 0.5f);
        mSpawnCenter = (k.mSpawnExtentMax + k.mSpawnExtentMin) * (mEffectScale * 0.5f);
    }
    const float g = maxCount > 1 ? float(maxCount - 1) : 1.0f;
    const float cycle = float(mCycleIndex);
    const float l = std::floor(EmitterUniform() * g + 0.5f);
    // Moves the place in the cycle towards a random one. With g = 10, index 3, a random index of 8
    // and randomization 0.5 this gives (3 + 2.5) / 10 = 0.55.
    const float r = (cycle + (l - cycle) * k.mSpawnVolumeOrderRandomization) / g;
    const float thickness = k.mSpawnVolumeThickness;
    Vector3 extent = mSpawnHalfExtent;
    Vector3 p;
    switch (k.mSpawnShape) {
    case 2: {
        const float b = SpawnAxisValue(0, r, kEmitterTwoPi);
        // Taking the arc cosine of an evenly spread height covers the sphere's surface evenly
        // instead of crowding the poles. The clamp keeps sweeps above 1 inside the range acos
        // accepts.
        const float c = std::acos(std::clamp(SpawnAxisValue(2, r, 2.0f) - 1.0f, -1.0f, 1.0f));
        p = Vector3(std::sin(b) * std::sin(c), std::cos(b) * std::sin(c), std::cos(c));
        // Thickness 0 puts every point on the surface and 1 lets points reach the centre. A
        // fraction of 0.25 with thickness 0.4 gives 0.1 + 0.6 = 0.7.
        const float length = EmitterFrac(SpawnAxisValue(1, r, 1.0f)) * thickness + (1.0f - thickness);
        p = EmitterNormalise(p) * length;
        break;
    }
    case 3: {
        const float b = SpawnAxisValue(0, r, kEmitterTwoPi);
        const float w = k.mSpawnVolumeSweep.z;
        const float q = k.mSpawnVolumeRandomization.z;
        // The height along the cylinder, from -1 to 1 for a full sweep: r = 0.75 without
        // randomization gives 0.5.
        const float h = (2.0f * w * r - 1.0f) * (1.0f - q) + (EmitterUniform() * 2.0f * w - 1.0f) * q;
        const float rho = EmitterFrac(SpawnAxisValue(1, r, 1.0f)) * thickness + (1.0f - thickness);
        p = Vector3(std::sin(b) * rho, std::cos(b) * rho, h);
        break;
    }
    default: {
        extent = extent * 0.5f;
        p.x = (EmitterFrac(SpawnAxisValue(0, r, 1.0f)) - 0.5f) * 2.0f;
        p.y = (EmitterFrac(SpawnAxisValue(1, r, 1.0f)) - 0.5f) * 2.0f;
        p.z = (EmitterFrac(SpawnAxisValue(2, r, 1.0f)) - 0.5f) * 2.0f;
        // One randomly chosen axis is pushed to a face of the box, so that thickness 0 leaves only
        // the shell and thickness 1 keeps the point where it was.
        const int32_t axis = int32_t(EmitterDraw() % 3u);
        // Rounds the fraction to 0 or 1 and maps it to -1 or 1: 0.7 gives the positive face.
        const float face = (std::floor(EmitterFrac(SpawnAxisValue(axis, r, 1.0f)) + 0.5f) - 0.5f) * 2.0f;
        EmitterSetAxis(p, axis, face * (1.0f - thickness) + thickness * EmitterAxis(p, axis));
        break;
    }
    }
    const Vector3& taper = k.mSpawnVolumeTaper;
    float factor[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float tau = EmitterAxis(taper, axis);
        // The scale at this height, blended between the two ends of the axis. A taper of 0.5 gives
        // 0.875 at the -1 end and 0.625 at the +1 end; a taper of 1 narrows the +1 end to a point,
        // and 0 changes nothing.
        factor[axis] = EmitterLerp(1.0f - (1.0f - tau) * 0.5f * std::fabs(tau), 1.0f - (1.0f + tau) * 0.5f * std::fabs(tau),
                                   (1.0f + EmitterAxis(p, axis)) * 0.5f);
    }
    // The factor of each axis narrows the other two, never its own.
    p = Vector3(p.x * factor[1] * factor[2], p.y * factor[0] * factor[2], p.z * factor[0] * factor[1]);
    p = Vector3(p.x * extent.x, p.y * extent.y, p.z * extent.z);
    // Spreads the points along the line to the target: with a z sweep of 1 the offset is zero at r
    // = 0 and reaches the target at r = 1.
    if (k.mSpawnShape == 4)
        p = p + targetOffset * (r * k.mSpawnVolumeSweep.z);
    return p + mSpawnCenter;
}

Vector3 ParticleEmitter::ComputeSpawnDirection(const Vector3& position) {
    // An even spread between the cosine and 1 covers a round cone evenly. A cosine of 1 leaves
    // only the z direction.
    const float z = mSpawnConeCos + EmitterUniform() * (1.0f - mSpawnConeCos);
    const float phi = EmitterUniform() * kEmitterTwoPi;
    // Rounding can make the difference slightly negative, and the square root would then not be a
    // number.
    const float sine = std::sqrt(std::max(1.0f - z * z, 0.0f));
    const Vector3 cone =
        EmitterNormalise(Vector3(std::cos(phi) * sine * mSpawnConeScaleX, std::sin(phi) * sine * mSpawnConeScaleY, z));
    // A setting of 0 keeps the cone direction and 1 points away from the emitter's origin through
    // the spawn position.
    return EmitterLerpVector(cone, EmitterNormalise(position), mSettings.mSpawnDirectionFromPosition);
}

// Picks from the set, or blends within it, by the colour type. An empty set gives white and a
// single colour is used as it is.
Color ParticleEmitter::ComputeSpawnColor(float t) {
    const Set<Color>& colors = mSettings.mColors;
    const int32_t count = int32_t(colors.size());
    if (count == 0)
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    std::vector<Color> list(colors.begin(), colors.end());
    if (count == 1)
        return list[0];
    // Keeps x just below the last index, so there is normally a next colour to blend with. In a
    // long list, such as 40 colours, float rounding swallows the small subtraction, and the clamp
    // below does the work.
    const float m = float(count - 1) - 1e-6f;
    float x = 0.0f;
    // Types 2 and 3 are random, the first blending and the second taking a whole colour. Type 4
    // follows the burst's progress, or the cycle when there is no burst, and type 5 follows the
    // cycle.
    switch (mSettings.mColorType) {
    case 2: x = EmitterUniform() * m; break;
    case 3: return list[size_t(std::floor(EmitterUniform() * m + 0.5f))];
    case 4: x = mSettings.mSpawnBurstDuration > 0.0f ? m * mBurstProgress : m * t; break;
    case 5: x = m * t; break;
    default: return list[0];
    }
    // With three colours and t = 0.75 under type 5, x is about 1.5, so the result is half of the
    // second colour and half of the third.
    const int32_t i = std::clamp(int32_t(std::floor(x)), 0, count - 2);
    const float w = x - float(i);
    const Color& a = list[size_t(i)];
    const Color& b = list[size_t(i + 1)];
    return Color(EmitterLerp(a.r, b.r, w), EmitterLerp(a.g, b.g, w), EmitterLerp(a.b, b.b, w), EmitterLerp(a.a, b.a, w));
}
