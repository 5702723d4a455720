/*
 * Maps property-set keys to the emitter through one constant table whose rows hold the key text, a
 * function giving the value's type, a function writing the default into a set, a store rule and a
 * tag for what the key feeds. A changed value reaches its row as an untyped pointer; the rule
 * casts it back to the row's type and puts it in the emitter's settings, its bucket key or its
 * shared state, directly or through a setter. The row makers name the type once for lookup,
 * default and cast, so the three cannot drift apart. State rows written in place do nothing while
 * the emitter has no state, so the state must exist before the callbacks fire. The three functions
 * at the end list the rows, find one by key and bind one to an emitter.
 */
#include "particles/emission/ParticleEmitterKeys.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "particles/emission/ModuleKeyRowCallback.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emitter/ParticleEnums.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/mesh/RenderMaskEnums.h"
#include "render/overlay/BlendMode.h"
#include "render/overlay/ParticleSprite.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Radians in one degree (pi / 180). Rows that use it convert on the way in, so the property set
// holds degrees and the emitter radians: 90 in the set becomes about 1.5708 in the emitter.
constexpr float kEmitterKeyDegrees = 0.017453292f;

// Rows store the address of an instance of this template, not its result, so no type description
// is looked up while the table is being initialised; the lookup happens when somebody calls the
// row's function.
template <class T>
MetaClassDescription* EmitterKeyType() {
    return GetTypeDescription<T>();
}

// Wraps a plain number in the enum type E, which must have a default constructor and an integer
// member mVal. The default has to go into the property set as an E: the enum store rule reads the
// value back through an E pointer, and a bare int32_t in the set would not match the type the row
// reports.
template <class E>
E EmitterKeyEnum(int32_t value) {
    E e;
    // Overwrites whatever the default constructor chose, so the row's number decides the default.
    // For "Emitter - Alpha Mode" that is -1, which goes through unchanged because nothing here
    // checks the range.
    e.mVal = value;
    return e;
}

// A float key stored into a state member when there is a state.
ParticleEmitterState* EmitterKeyState(ParticleEmitter& emitter) {
    // Null until Setup has made the state, again after Detach, and in a fresh copy of an emitter,
    // so callers test the result before they write. The pointer is borrowed: use it within the one
    // store rule and do not keep it, since the emitter can let go of its state later.
    return emitter.GetState();
}


// Row makers. V is the key's value type, D its default; `apply` takes (emitter, const V& v).
#define KV_EMITTER_ROW(key, V, D, feeds, body)                                                       \
    {key, &EmitterKeyType<V>, [](PropertySet& set, const Symbol& k) { set.SetKeyValue(k, V(D)); }, \
     [](ParticleEmitter& e, const void* p) {                                                        \
         const V& v = *static_cast<const V*>(p);                                                    \
         (void)v;                                                                                   \
         (void)e;                                                                                   \
         body;                                                                                      \
     },                                                                                             \
     ParticleEmitterKey::feeds}
// Row maker for enum keys. The incoming pointer is to an E, not to an integer, so the rule reads
// mVal through the E type and hands the body a plain int32_t named v. That lets the settings and
// bucket key keep integers and lets SetKeyMember deduce int32_t for both of its arguments. With
// "Emitter - Sort Mode" the default 2 is stored in the set as an EnumParticleSortMode, and the
// rule passes 2 on to the key member.
#define KV_EMITTER_ENUM_ROW(key, E, D, feeds, body)                                                                \
    {key, &EmitterKeyType<E>, [](PropertySet& set, const Symbol& k) { set.SetKeyValue(k, EmitterKeyEnum<E>(D)); }, \
     [](ParticleEmitter& e, const void* p) {                                                                       \
         const int32_t v = static_cast<const E*>(p)->mVal;                                                         \
         body;                                                                                                     \
     },                                                                                                            \
     ParticleEmitterKey::feeds}
// Plain copy into the settings, with no comparison, no transform mark and no bucket release; a key
// whose change must cause one of those needs another maker. The member is looked up in
// ParticleEmitterSettings, not in the emitter: "Emitter - Effect Scale" writes the settings'
// mEffectScale and leaves the emitter's own private member of the same name alone.
#define KV_STORED(key, V, D, member) KV_EMITTER_ROW(key, V, D, eFeeds_Emitter, e.Settings().member = v)
#define KV_STORED_T(key, V, D, member)                       \
    KV_EMITTER_ROW(key, V, D, eFeeds_Emitter, {              \
        if (!(e.Settings().member == v)) {                   \
            e.Settings().member = v;                         \
            e.MarkTransformDirty();                          \
        }                                                    \
    })
// Stores a vector and marks the transform dirty only when it lies at least about 0.0001 from the
// stored one (1e-8 squared). A step of 0.00005 on one axis gives 2.5e-9 and is ignored; a step of
// 0.001 gives 1e-6 and is taken. An ignored value is not stored, so slow drift still adds up
// against the last accepted vector: after three steps of 0.00005 the squared distance is 2.25e-8
// and the change goes through. A vector with a component that is not a number fails the comparison
// and leaves the old one in place.
#define KV_STORED_VECTOR_T(key, D, member)                                \
    KV_EMITTER_ROW(key, Vector3, D, eFeeds_Emitter, {                     \
        if ((v - e.Settings().member).LengthSquared() >= 1e-8f) {         \
            e.Settings().member = v;                                      \
            e.MarkTransformDirty();                                       \
        }                                                                 \
    })
// Raises values below the floor as they are stored; the property set keeps what was written. A
// "Emitter - PP Lifespan Min" of 0 reads 0 in the set but 0.001 in the settings, so the stored
// lifespan is not zero. Write lo as a float literal with its f suffix: std::max deduces a single
// type from both arguments and will not compile with a double.
#define KV_STORED_MIN(key, D, member, lo) KV_EMITTER_ROW(key, float, D, eFeeds_Emitter, e.Settings().member = std::max(v, lo))
// D is in degrees like the key itself, because it is written to the set and converted only when
// the rule runs. Nothing is wrapped to one turn, so 720 is stored as about 12.566 and a range of
// several turns survives. Writing a stored setting back to the set without converting it would
// scale it down a second time.
#define KV_STORED_RADIANS(key, D, member) \
    KV_EMITTER_ROW(key, float, D, eFeeds_Emitter, e.Settings().member = v * kEmitterKeyDegrees)
// Stores into the shared state, or drops the value when there is no state; a dropped value is not
// remembered, so it has to be applied again once a state exists. The expression may limit or
// convert v, and its type need not be V. "Emitter - Global Drag" turns 25 into 10 and -1 into 0,
// "Emitter - Color Turbulence Delay" turns 0 into 0.01, and "Emitter - Geometry Rotation PP" turns
// true into 1.0.
#define KV_STATE(key, V, D, member, expr)                     \
    KV_EMITTER_ROW(key, V, D, eFeeds_State, {                 \
        if (ParticleEmitterState* s = EmitterKeyState(e))     \
            s->member = (expr);                               \
    })
// Changes the bucket key through SetKeyMember, which compares first and releases the current
// bucket only on a real change. Particles spawned afterwards then go to a bucket that matches the
// new key, while firing the callback again with an equal value costs nothing. V must be exactly
// the member's type, since the template deduces one type from both arguments.
#define KV_KEY(key, V, D, member) KV_EMITTER_ROW(key, V, D, eFeeds_BucketKey, e.SetKeyMember(e.BucketKey().member, v))
// For keys whose rule needs more than a store: the call text is pasted after "e." and the setter
// does the rest. The caller picks the feeds tag here, where the stored, state and key makers fix
// it. Commas inside the call's own parentheses are fine, so SetFade(0, v) stays one macro
// argument. The twist rows pass the settings field by reference, so one setter serves all four,
// and the two LOD rows pass levels 1 and 2.
#define KV_CALL(key, V, D, feeds, call) KV_EMITTER_ROW(key, V, D, feeds, e.call)

// clang-format off
const ParticleEmitterKey kEmitterKeys[] = {
    KV_CALL("Emitter - Enabled", bool, true, eFeeds_Emitter, SetEnabled(v)),
    KV_STORED_T("Emitter - Attach to Camera", bool, false, mbAttachToCamera),
    KV_STORED("Emitter - Kill Particles on disable", bool, false, mbKillOnDisable),
    KV_CALL("Emitter - Local Space", bool, false, eFeeds_BucketKey, SetLocalSpace(v)),
    KV_KEY("Emitter - Fog", bool, true, mbFog),
    KV_STORED("Emitter - Inherit Agent Scale", bool, false, mbInheritAgentScale),
    KV_STORED_T("Emitter - Inherit Agent Rotation", bool, true, mbInheritAgentRotation),
    KV_STORED("Emitter - Effect Scale", float, 1.0f, mEffectScale),
    KV_KEY("Emitter - Alpha Ref", float, 0.0f, mAlphaRef),
    KV_KEY("Emitter - Render Depth Test", bool, true, mbRenderDepthTest),
    KV_CALL("Emitter - Force Unique Bucket", bool, false, eFeeds_BucketKey, SetForceUniqueBucket(v)),
    KV_STATE("Emitter - Global Alpha", float, 1.0f, mGlobalAlpha, v),
    KV_STATE("Emitter - Global Camera Angle Alpha", float, 0.0f, mCameraAngleAlpha, v),
    KV_STATE("Emitter - Global Camera Angle Alpha Falloff", float, 1.0f, mCameraAngleAlphaFalloff, v),
    KV_STATE("Emitter - Global Color Correction", float, 0.0f, mColorCorrection, v),
    KV_STATE("Emitter - Global Speed Weight", float, 1.0f, mGlobalSpeedWeight, v),
    KV_STATE("Emitter - Global Tint", Color, Color(1.0f, 1.0f, 1.0f, 1.0f), mGlobalTint, v),
    KV_CALL("Emitter - Target Agent", Symbol, Symbol(), eFeeds_State, SetTargetAgent(v)),
    KV_CALL("Emitter - Spawn Volume Agent", Symbol, Symbol(), eFeeds_State, SetSpawnVolumeAgent(v)),
    KV_CALL("Emitter - Attachment Node", Symbol, Symbol(), eFeeds_State, SetAttachmentNode(v)),
    KV_STORED("Emitter - Respawn Delay", float, -1.0f, mRespawnDelay),
    KV_STORED("Emitter - Respawn Delay Random Scale", float, 0.0f, mRespawnDelayRandomScale),
    KV_STORED("Emitter - Spawn Rate", float, -1.0f, mSpawnRate),
    KV_STORED_MIN("Emitter - Spawn Rate Scale Min", 1.0f, mSpawnRateScaleMin, 0.0001f),
    KV_STORED("Emitter - Spawn Rate Scale Max", float, 1.0f, mSpawnRateScaleMax),
    KV_STORED("Emitter - Spawn Delay", float, 0.0f, mSpawnDelay),
    KV_STORED("Emitter - Spawn Distance", float, 0.0f, mSpawnDistance),
    KV_CALL("Emitter - Max Particles", int32_t, 1, eFeeds_State, SetMaxParticles(v)),
    KV_STATE("Emitter - Strip Sub-divisons", int32_t, 0, mStripSubdivisions, v),
    KV_STATE("Emitter - Strip UV Tile by Distance", float, -1.0f, mStripUVTileByDistance, v),
    KV_STATE("Emitter - Texcoord Anim U", float, 0.0f, mTexcoordAnimU, v),
    KV_CALL("Emitter - Target Render Lerp", float, 0.0f, eFeeds_State, SetTargetRenderLerp(v)),
    KV_STATE("Emitter - Strip End Clamp", bool, true, mbStripEndClamp, v),
    KV_STORED("Emitter - Spawn Burst Duration", float, -1.0f, mSpawnBurstDuration),
    KV_CALL("Emitter - Spawn Angle", Vector2, Vector2(), eFeeds_Emitter, SetSpawnAngle(v)),
    KV_EMITTER_ENUM_ROW("Emitter - Spawn Shape", EnumEmitterSpawnShape, 1, eFeeds_Emitter, e.Settings().mSpawnShape = v),
    KV_STORED("Emitter - Spawn Extent Min", Vector3, Vector3(), mSpawnExtentMin),
    KV_STORED("Emitter - Spawn Extent Max", Vector3, Vector3(), mSpawnExtentMax),
    KV_STORED("Emitter - Spawn Volume Size", Vector3, Vector3(), mSpawnVolumeSize),
    KV_STORED("Emitter - Spawn Volume Offset", Vector3, Vector3(), mSpawnVolumeOffset),
    KV_STORED("Emitter - Spawn Volume Sweep", Vector3, Vector3(1.0f, 1.0f, 1.0f), mSpawnVolumeSweep),
    KV_STORED("Emitter - Spawn Volume Taper", Vector3, Vector3(), mSpawnVolumeTaper),
    KV_STORED("Emitter - Spawn Volume Randomization", Vector3, Vector3(1.0f, 1.0f, 1.0f), mSpawnVolumeRandomization),
    KV_STORED("Emitter - Spawn Volume Thickness", float, 1.0f, mSpawnVolumeThickness),
    KV_STORED("Emitter - Spawn Volume Order Randomization", float, 0.0f, mSpawnVolumeOrderRandomization),
    KV_STORED("Emitter - Spawn Direction from Position", float, 0.0f, mSpawnDirectionFromPosition),
    KV_STORED("Emitter - Spawn Randomize Initial", bool, true, mbSpawnRandomizeInitial),
    KV_STORED("Emitter - Spawn Emitter Interpolation", bool, true, mbSpawnEmitterInterpolation),
    KV_STORED_VECTOR_T("Emitter - Matrix Rotation Weight", Vector3(1.0f, 1.0f, 1.0f), mMatrixRotationWeight),
    KV_STORED_VECTOR_T("Emitter - Matrix Tether Size", Vector3(-1.0f, -1.0f, -1.0f), mMatrixTetherSize),
    KV_STORED_VECTOR_T("Emitter - Matrix Camera Position Weight", Vector3(1.0f, 1.0f, 1.0f), mMatrixCameraPositionWeight),
    KV_STORED_VECTOR_T("Emitter - Local Position", Vector3(), mLocalPosition),
    KV_EMITTER_ROW("Emitter - Local Rotation", Quaternion, Quaternion(), eFeeds_Emitter, {
        const Quaternion& old = e.Settings().mLocalRotation;
        if (old.x != v.x || old.y != v.y || old.z != v.z || old.w != v.w) {
            // The test above compares components exactly, without the tolerance the vector rows
            // have. A quaternion and its negation describe the same rotation but count as a change
            // here, which costs no more than an extra transform mark. Since old refers to the very
            // member written here, it reads as the new value from this line on; any further
            // comparison with the previous rotation must come before it.
            e.Settings().mLocalRotation = v;
            // Storing the rotation does not by itself tell the emitter that its transform is out
            // of date; this flag does. It sits inside the test so that firing the callback with an
            // unchanged rotation causes no extra work.
            e.MarkTransformDirty();
        }
    }),
    KV_STATE("Emitter - Global Acceleration", Vector3, Vector3(), mGlobalAcceleration, v),
    KV_STORED_MIN("Emitter - PP Lifespan Min", 1.0f, mLifespanMin, 0.001f),
    KV_STORED_MIN("Emitter - PP Lifespan Max", 1.0f, mLifespanMax, 0.001f),
    KV_STORED("Emitter - PP Speed Min", float, 0.0f, mSpeedMin),
    KV_STORED("Emitter - PP Speed Max", float, 0.0f, mSpeedMax),
    KV_KEY("Emitter - Render Layer", int32_t, 0, mRenderLayer),
    KV_CALL("Emitter - Properties", Handle<ParticleProperties>, Handle<ParticleProperties>(), eFeeds_BucketKey, SetProperties(v)),
    KV_CALL("Emitter - Property Animations", Set<Symbol>, Set<Symbol>(), eFeeds_Emitter, SetPropertyAnimations(v)),
    KV_CALL("Emitter - PP Color", Set<Color>, Set<Color>(), eFeeds_Emitter, SetColors(v)),
    KV_CALL("Emitter - Sprite", Handle<ParticleSprite>, Handle<ParticleSprite>(), eFeeds_BucketKey, SetSprite(v)),
    KV_CALL("Emitter - Sprite Animations", Set<Symbol>, Set<Symbol>(), eFeeds_Emitter, SetSpriteAnimations(v)),
    KV_STORED("Emitter - PP ScaleX", float, 1.0f, mScaleX),
    KV_STORED("Emitter - PP ScaleY", float, 1.0f, mScaleY),
    KV_STORED("Emitter - PP Scale Min", float, 1.0f, mScaleMin),
    KV_STORED("Emitter - PP Scale Max", float, 1.0f, mScaleMax),
    KV_STORED("Emitter - PP Scale Randomization", float, 1.0f, mScaleRandomization),
    KV_STORED_RADIANS("Emitter - PP Rotation Min", 0.0f, mRotationMin),
    KV_STORED_RADIANS("Emitter - PP Rotation Max", 0.0f, mRotationMax),
    KV_STORED("Emitter - PP Rotation Scalar", Vector3, Vector3(1.0f, 1.0f, 1.0f), mRotationScalar),
    KV_STORED_RADIANS("Emitter - PP Rotation Speed Min", 0.0f, mRotationSpeedMin),
    KV_STORED_RADIANS("Emitter - PP Rotation Speed Max", 0.0f, mRotationSpeedMax),
    KV_STORED("Emitter - PP Rotation Speed Scalar", Vector3, Vector3(1.0f, 1.0f, 1.0f), mRotationSpeedScalar),
    KV_STORED("Emitter - PP Intensity Min", float, 1.0f, mIntensityMin),
    KV_STORED("Emitter - PP Intensity Max", float, 1.0f, mIntensityMax),
    KV_STORED("Emitter - PP Alpha Min", float, 1.0f, mAlphaMin),
    KV_STORED("Emitter - PP Alpha Max", float, 1.0f, mAlphaMax),
    KV_STORED("Emitter - PP Alpha Randomization", float, 1.0f, mAlphaRandomization),
    KV_EMITTER_ENUM_ROW("Emitter - PP Color Type", EnumEmitterColorType, 1, eFeeds_Emitter, e.Settings().mColorType = v),
    KV_EMITTER_ENUM_ROW("Emitter - Trigger Enable", EnumEmitterTriggerEnable, 1, eFeeds_Emitter, e.SetTriggerEnable(v)),
    KV_EMITTER_ENUM_ROW("Emitter - Constraint Type", EnumEmitterConstraintType, 1, eFeeds_State, e.SetConstraintType(v)),
    KV_CALL("Emitter - Constraint Length", float, 10.0f, eFeeds_State, SetConstraintLength(v)),
    KV_CALL("Emitter - Constraint Randomization", float, 0.0f, eFeeds_State, SetConstraintRandomization(v)),
    KV_STATE("Emitter - Sprite Animation Rate", float, 10.0f, mSpriteAnimationRate, v),
    KV_EMITTER_ENUM_ROW("Emitter - Alpha Mode", BlendMode, -1, eFeeds_BucketKey, e.SetKeyMember(e.BucketKey().mBlendMode, v)),
    KV_EMITTER_ENUM_ROW("Emitter - Sort Mode", EnumParticleSortMode, 2, eFeeds_BucketKey, e.SetKeyMember(e.BucketKey().mSortMode, v)),
    KV_CALL("Emitter - Lighting Group", Symbol, Symbol(), eFeeds_Emitter, SetLightingGroup(v)),
    KV_KEY("Emitter - Particle Group", Symbol, Symbol(), mParticleGroup),
    KV_STORED("Emitter - PP Inherit Velocity", float, 0.0f, mInheritVelocity),
    KV_KEY("Emitter - PP Face Direction", bool, false, mbFaceDirection),
    KV_KEY("Emitter - Sprite Animation Smooth", bool, false, mbSpriteAnimationSmooth),
    KV_CALL("Emitter - Lighting Enable", bool, false, eFeeds_BucketKey, SetLightingEnable(v)),
    KV_STORED("Emitter - Use Agent Visibility", bool, true, mbUseAgentVisibility),
    // A key member only while the renderer has its low-resolution alpha pass.
    KV_EMITTER_ROW("Emitter - Low Resolution", bool, false, eFeeds_BucketKey, {
        if (RenderFeatures::IsEnabled(eRenderFeature_LowResAlpha))
            e.SetKeyMember(e.BucketKey().mbLowResolution, v);
    }),
    KV_KEY("Emitter - Soft Depth Test", bool, false, mbSoftDepthTest),
    KV_STATE("Emitter - PP Scale By Speed", float, 0.0f, mScaleBySpeed, v),
    KV_STATE("Emitter - Render Radius Bias", float, 0.0f, mRenderRadiusBias, v),
    KV_EMITTER_ENUM_ROW("Emitter - Sprite Animation Type", EnumEmitterSpriteAnimationType, 1, eFeeds_Emitter, e.Settings().mSpriteAnimationType = v),
    KV_STORED("Emitter - Sprite Animation Cycles", float, 1.0f, mSpriteAnimationCycles),
    KV_CALL("Emitter - Fade Near Start", float, 1.0f, eFeeds_State, SetFade(0, v)),
    KV_CALL("Emitter - Fade Near End", float, 0.5f, eFeeds_State, SetFade(1, v)),
    KV_CALL("Emitter - Fade Far Start", float, 299.0f, eFeeds_State, SetFade(2, v)),
    KV_CALL("Emitter - Fade Far End", float, 300.0f, eFeeds_State, SetFade(3, v)),
    KV_STORED("Emitter - PP Bounce Min", float, 1.0f, mBounceMin),
    KV_STORED("Emitter - PP Bounce Max", float, 1.0f, mBounceMax),
    KV_CALL("Emitter - PP Twist Min", float, 0.0f, eFeeds_BucketKey, SetTwist(e.Settings().mTwistMin, v)),
    KV_CALL("Emitter - PP Twist Max", float, 0.0f, eFeeds_BucketKey, SetTwist(e.Settings().mTwistMax, v)),
    KV_CALL("Emitter - PP Twist Speed Min", float, 0.0f, eFeeds_BucketKey, SetTwist(e.Settings().mTwistSpeedMin, v)),
    KV_CALL("Emitter - PP Twist Speed Max", float, 0.0f, eFeeds_BucketKey, SetTwist(e.Settings().mTwistSpeedMax, v)),
    KV_STATE("Emitter - Global Force", float, 1.0f, mGlobalForce, v),
    // Not a number counts as no drag (std::clamp would keep it and stall every particle).
    KV_STATE("Emitter - Global Drag", float, 0.0f, mGlobalDrag, v > 0.0f ? std::min(v, 10.0f) : 0.0f),
    KV_STATE("Emitter - Global Drag by Speed", float, 0.0f, mGlobalDragBySpeed, v < 0.0f ? 0.0f : v),
    KV_STATE("Emitter - Global Attraction", float, 1.0f, mGlobalAttraction, v),
    KV_STATE("Emitter - Global Bounce", float, 1.0f, mGlobalBounce, v),
    KV_STATE("Emitter - Global Life Update", float, 1.0f, mGlobalLifeUpdate, v > 0.0f ? v : 0.0f),
    KV_STORED("Emitter - Teleport Threshold", float, -1.0f, mTeleportThreshold),
    KV_CALL("Emitter - Time Scale", float, 1.0f, eFeeds_State, SetTimeScale(v)),
    KV_STORED("Emitter - Pre Roll", bool, false, mbPreRoll),
    KV_STORED("Emitter - PP Rotation Random Dir", bool, true, mbRotationRandomDir),
    KV_STORED("Emitter - PP Rotation Use Emitter Dir", bool, false, mbRotationUseEmitterDir),
    KV_EMITTER_ENUM_ROW("Emitter - Geometry Type", EnumParticleGeometryType, 1, eFeeds_BucketKey, e.SetGeometryType(v)),
    KV_KEY("Emitter - Geometry Pivot X", float, 0.0f, mPivotX),
    KV_KEY("Emitter - Geometry Pivot Y", float, 0.0f, mPivotY),
    KV_STATE("Emitter - Geometry Rotation", float, 0.0f, mGeometryRotation, v * kEmitterKeyDegrees),
    KV_STATE("Emitter - Geometry Rotation PP", bool, false, mGeometryRotationPP, v ? 1.0f : 0.0f),
    KV_CALL("Emitter - Color Intensity Turbulence", float, 0.0f, eFeeds_State, SetColorIntensityTurbulence(v)),
    KV_CALL("Emitter - Color Alpha Turbulence", float, 0.0f, eFeeds_State, SetColorAlphaTurbulence(v)),
    KV_STATE("Emitter - Color Turbulence Delay", float, 0.01f, mColorTurbulenceDelay, v < 0.01f ? 0.01f : v),
    KV_CALL("Emitter - Geometry Turbulence", float, 0.0f, eFeeds_State, SetGeometryTurbulence(v)),
    KV_STATE("Emitter - Geometry Turbulence Delay", float, 0.01f, mGeometryTurbulenceDelay, v < 0.01f ? 0.01f : v),
    KV_STORED_MIN("Emitter - Velocity Timescale Modifier", 0.0f, mVelocityTimescaleModifier, 0.0f),
    KV_STORED("Emitter - Velocity Turbulence Force", float, 0.0f, mVelocityTurbulenceForce),
    KV_STORED("Emitter - Velocity Turbulence Force Randomization", float, 0.5f, mVelocityTurbulenceForceRandomization),
    KV_STORED_MIN("Emitter - Velocity Turbulence Speed", 1.0f, mVelocityTurbulenceSpeed, 0.001f),
    KV_STORED("Emitter - Velocity Turbulence Angle Scale", float, 0.4f, mVelocityTurbulenceAngleScale),
    KV_EMITTER_ROW("Emitter - Force Linear Depth Write", bool, false, eFeeds_BucketKey, e.BucketKey().mbForceLinearDepthWrite = v),
    KV_CALL("Emitter - LOD Platform Mid", ParticleLODKey, ParticleLODKey(), eFeeds_State, SetLODKey(1, v)),
    KV_CALL("Emitter - LOD Platform Low", ParticleLODKey, ParticleLODKey(), eFeeds_State, SetLODKey(2, v)),
    KV_EMITTER_ENUM_ROW("Emitter - EnvLight Group", EnumK3LightEnvGroup, 0, eFeeds_BucketKey, e.SetKeyMember(e.BucketKey().mEnvLightGroup, v)),
    KV_EMITTER_ENUM_ROW("Emitter - Mask Test", EnumRenderMaskTest, 1, eFeeds_BucketKey, e.SetKeyMember(e.BucketKey().mMaskTest, v)),
    KV_STATE("Emitter - Lighting Contribution", float, 1.0f, mLightingContribution, std::clamp(v, 0.0f, 1.0f)),
};
// clang-format on

#undef KV_EMITTER_ROW
#undef KV_EMITTER_ENUM_ROW
#undef KV_STORED
#undef KV_STORED_T
#undef KV_STORED_VECTOR_T
#undef KV_STORED_MIN
#undef KV_STORED_RADIANS
#undef KV_STATE
#undef KV_KEY
#undef KV_CALL

}  // namespace

// Gives the rows in table order. The array is constant and lives as long as the program, so
// callers may keep the pointer, or pointers to single rows, and must not free them.
const ParticleEmitterKey* ParticleEmitterKeys::Get(int32_t* pOutCount) {
    // The count is optional: pass null when only the rows are wanted. It comes from the array's
    // own size, so a row added to the table is counted without a second edit.
    if (pOutCount != nullptr)
        *pOutCount = int32_t(std::size(kEmitterKeys));
    return kEmitterKeys;
}

// Looks a row up by its full key text. The match is exact, including case, spaces and the "Emitter
// - " prefix: "Emitter - Fog" is found, while "Fog" and "emitter - fog" are not. The key must not
// be null, because strcmp reads it straight away.
const ParticleEmitterKey* ParticleEmitterKeys::Find(const char* key) {
    // Walks the rows by reference, so the address returned points into the table itself and not at
    // a temporary copy. The cost grows with the table, so a caller that needs the same row often
    // should keep the pointer.
    for (const ParticleEmitterKey& row : kEmitterKeys)
        if (std::strcmp(row.mpKey, key) == 0)
            return &row;
    // An unknown key is an ordinary result, not an error, so callers must test for null before
    // they use the row.
    return nullptr;
}

// Ties one emitter to one row, so that a single callback class can serve the whole table instead
// of one class for each key. Neither pointer is checked here. Rows from Get or Find outlive any
// callback, but the emitter does not have to, so its callbacks must be taken off the property set
// before it is destroyed.
FunctionBase* ParticleEmitterKeys::MakeCallback(ParticleEmitter* emitter, const ParticleEmitterKey* row) {
    // A new object is allocated on each call, even for the same emitter and row, and this class
    // keeps no record of it: whoever receives the pointer is responsible for it.
    return new ModuleKeyRowCallback<ParticleEmitter, ParticleEmitterKey>(emitter, row);
}
