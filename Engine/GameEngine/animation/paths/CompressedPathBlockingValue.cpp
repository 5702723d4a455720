/*
 * Evaluates a keyed path for an agent and turns the agent toward a focus while it moves.
 * ComputeValue adds the frame time and hands over to Evaluate, which samples the path, asks
 * GetFocusFacing for the wanted facing and slerps part of the way to it. GetFocusFacing picks the
 * focus keys around the time and resolves them through GetKeyFacing against the scene as it stands
 * now. SetTimeController and OnControllerStopped maintain the time source through a stop callback,
 * which the destructor withdraws. The focus key's interpolation and derivative code treats a key
 * as four floats plus two names.
 */
#include "animation/paths/CompressedPathBlockingValue.h"

#include <cmath>

#include "animation/skeletal/SkeletonInstance.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "core/callbacks/MethodImpl.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/Agent.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

using Key = CompressedPathBlockingValue::CompressedPathInfoKey;
using StopCallback = MethodOptimizedImpl<CompressedPathBlockingValue, void (*)(PlaybackController*)>;

// The axis that counts as forward: Evaluate rotates it by the path's rotation to get the path
// direction.
const Vector3 kForward(0.0f, 0.0f, 1.0f);
// Keys closer in time than this, or facings closer per component than kSameFacing, give the
// earlier key's facing without a blend.
constexpr float kSameKeyTime = 1e-6f;
constexpr float kSameFacing = 0.001f;

// The order x, y, z, damping is shared with WithFloats, which reads the array back by index;
// change both together.
std::array<float, 4> Floats(const Key& key) {
    return {key.mFocusAgentOffset.x, key.mFocusAgentOffset.y, key.mFocusAgentOffset.z, key.mfDampingFactor};
}

// Takes only the names from `names`; its offset and damping are ignored. Names cannot be blended,
// so each caller decides whose survive: Lerp passes the earlier key, Linear the later one.
Key WithFloats(const Key& names, const std::array<float, 4>& floats) {
    Key out;
    out.mFocusAgentName = names.mFocusAgentName;
    out.mFocusAgentBoneName = names.mFocusAgentBoneName;
    out.mFocusAgentOffset = Vector3(floats[0], floats[1], floats[2]);
    out.mfDampingFactor = floats[3];
    return out;
}

// `v` divided by its length; by 1 when it has (almost) none.
Vector3 PathUnit(const Vector3& v) {
    // The limit applies to the squared length, so vectors shorter than 1e-10 come back unchanged
    // instead of being divided by almost zero. For (0, 3, 4) the square is 25, the factor 0.2 and
    // the result (0, 0.6, 0.8).
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? v : v * (1.0f / std::sqrt(squared));
}

Quaternion FacingAlong(const Vector3& direction) {
    Quaternion q;
    q.SetDirection(direction);
    return q;
}

bool SameFacing(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x - b.x) <= kSameFacing && std::fabs(a.y - b.y) <= kSameFacing &&
           std::fabs(a.z - b.z) <= kSameFacing && std::fabs(a.w - b.w) <= kSameFacing;
}

void DescribeInfoKey(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    desc->mpLifecycle = &MetaStandardLifecycle<Key>::kTable;
    MetaMemberList members(desc);
    // The strings are the names the members are stored under, so they have to stay as they are
    // even when a C++ field is renamed.
    members.Add(sMembers[0], "mFocusAgentName", KV_META_OFFSET_OF(Key, mFocusAgentName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mFocusAgentBoneName", KV_META_OFFSET_OF(Key, mFocusAgentBoneName),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "mFocusAgentOffset", KV_META_OFFSET_OF(Key, mFocusAgentOffset),
                GetTypeDescription<Vector3>());
    members.Add(sMembers[3], "mfDampingFactor", KV_META_OFFSET_OF(Key, mfDampingFactor), GetTypeDescription<float>());
}

void DescribePathBlockingValue(MetaClassDescription* desc) {
    using Value = CompressedPathBlockingValue;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaResolvingLifecycle<Value, &ResolveKeyframedValue>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_KeyframedValue<Transform>", MetaBaseClassOffset<Value, KeyframedValue<Transform>>(),
                GetTypeDescription<KeyframedValue<Transform>>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mCompressedPathInfoKeys", KV_META_OFFSET_OF(Value, mCompressedPathInfoKeys),
                GetTypeDescription<KeyframedValue<Key>>());
    members.Add(sMembers[2], "mAgentName", KV_META_OFFSET_OF(Value, mAgentName), GetTypeDescription<Symbol>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Key>::Get() {
    return MetaBuildDescription<Key>(&DescribeInfoKey);
}

MetaClassDescription* MetaTypeDescriptor<CompressedPathBlockingValue>::Get() {
    return MetaBuildDescription<CompressedPathBlockingValue>(&DescribePathBlockingValue);
}

void RegisterPathBlockingValueTypes() {
    RegisterAnimatedValueType<Key>();
    // Called for its effect of building the description; the returned pointer is not needed.
    GetTypeDescription<CompressedPathBlockingValue>();
}

// ---- Focus-key arithmetic -------------------------------------------------------------------

Key ValueInterpolation<Key>::Lerp(const Key& a, const Key& b, float t) {
    // Starts as a's floats and is blended in place. With dampings 10 and 20 and t = 0.25 the
    // result is 10 + 10 * 0.25 = 12.5.
    std::array<float, 4> fa = Floats(a);
    const std::array<float, 4> fb = Floats(b);
    for (int i = 0; i < 4; ++i)
        fa[i] = fa[i] + (fb[i] - fa[i]) * t;
    return WithFloats(a, fa);
}

// Solves the four cubics once so that Evaluate can be called repeatedly. mNames holds a whole copy
// of p0, but only its names are read later.
ValueInterpolation<Key>::Curve::Curve(const Key& p0, const Key& p1, const Key& p2, const Key& p3) : mNames(p0) {
    const std::array<float, 4> f0 = Floats(p0), f1 = Floats(p1), f2 = Floats(p2), f3 = Floats(p3);
    for (int i = 0; i < 4; ++i)
        mCoefficients[i] = CatmullRomCoefficients(f0[i], f1[i], f2[i], f3[i]);
}

Key ValueInterpolation<Key>::Curve::Evaluate(float t) const {
    const float u = ClampCurveParameter(t);
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateCubic(mCoefficients[i], u);
    return WithFloats(mNames, out);
}

// `d` scales the difference into a rate: an offset x going from 1 to 3 with d = 0.5 gives 1. The
// damping slot of the result is likewise a rate, not a usable damping factor.
Key ValueDerivative<Key>::Linear(const Key& lo, const Key& hi, float d, float) {
    const std::array<float, 4> a = Floats(lo), b = Floats(hi);
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = (b[i] - a[i]) * d;
    return WithFloats(hi, out);
}

Key ValueDerivative<Key>::Curve(const Key& p0, const Key& p1, const Key& p2, const Key& p3, float t) {
    const std::array<float, 4> f0 = Floats(p0), f1 = Floats(p1), f2 = Floats(p2), f3 = Floats(p3);
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = CatmullRomDerivativeOf(f0[i], f1[i], f2[i], f3[i], t);
    return WithFloats(p0, out);
}

// ---- The value --------------------------------------------------------------------------------

CompressedPathBlockingValue::CompressedPathBlockingValue(const CompressedPathBlockingValue& other)
    : KeyframedValue<Transform>(other),
      mCompressedPathInfoKeys(other.mCompressedPathInfoKeys),
      mAgentName(other.mAgentName),
      mpTimeController(other.mpTimeController) {}

// The registered callback points at this object, so it has to be withdrawn before the object goes
// away, or a later stop would call into freed memory.
CompressedPathBlockingValue::~CompressedPathBlockingValue() {
    if (mpBoundController != nullptr) {
        // The probe is a separate stack object with the same target and method as the registered
        // callback; it serves only to identify that one for removal.
        StopCallback probe(this, &CompressedPathBlockingValue::OnControllerStopped);
        mpBoundController->mStopCallbacks.RemoveCallback(&probe);
    }
}

MetaClassDescription* CompressedPathBlockingValue::GetDescription() const {
    return GetTypeDescription<CompressedPathBlockingValue>();
}

// A null controller leaves the present binding as it is. Calling again with the same controller
// refreshes the parent but adds no second callback.
void CompressedPathBlockingValue::SetTimeController(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // Leave the old controller first; otherwise its stop would still reach this value and clear
    // the time source set by the new one.
    if (mpBoundController != nullptr && mpBoundController != controller) {
        StopCallback probe(this, &CompressedPathBlockingValue::OnControllerStopped);
        mpBoundController->mStopCallbacks.RemoveCallback(&probe);
        mpBoundController = nullptr;
    }
    // The time comes from the parent, while the stop callback sits on the controller itself. If
    // there is no parent, Evaluate falls back to the time it is passed.
    mpTimeController = controller->GetParent();
    if (mpBoundController != controller) {
        controller->mStopCallbacks.AddCallback(new StopCallback(this, &CompressedPathBlockingValue::OnControllerStopped));
        mpBoundController = controller;
    }
}

void CompressedPathBlockingValue::OnControllerStopped(PlaybackController* controller) {
    mpTimeController = nullptr;
    if (controller == nullptr || controller != mpBoundController)
        return;
    // Cleared before the removal, because members must not be touched once the callback that is
    // running has been deleted.
    mpBoundController = nullptr;
    StopCallback probe(this, &CompressedPathBlockingValue::OnControllerStopped);
    controller->mStopCallbacks.RemoveCallback(&probe);  // deletes this callback: it must come last
}

// Works in steps, each falling back to the one before: the path direction, then the focus agent's
// node, then the named joint. An agent without that joint is faced by its own node.
Quaternion CompressedPathBlockingValue::GetKeyFacing(const Key& key, const Vector3& position,
                                                     const Vector3& pathDirection) {
    Vector3 direction = PathUnit(pathDirection);
    Ptr<Scene> scene = Scene::GetBottomScene();
    Agent* focus = key.mFocusAgentName.IsEmpty() || scene == nullptr
                       ? nullptr
                       : Agent::FindAgentInScene(key.mFocusAgentName, scene.Get(), false).Get();
    if (focus != nullptr && focus->GetNode() != nullptr) {
        Node* node = focus->GetNode();
        // A focus joint is looked for among the skeleton's additional nodes (a look-at target,
        // a prop point) before its joints.
        if (!key.mFocusAgentBoneName.IsEmpty())
            if (SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(focus))
                if (SklNodeData* joint = skeleton->FindNodeRecord(key.mFocusAgentBoneName, true))
                    node = &joint->mNode;
        const Transform& placement = node->GetWorldTransform();
        // The offset turns with the focus. An offset of (0, 0, 1) stays one unit along the focus's
        // own z axis whichever way it faces.
        const Vector3 target = placement.mTrans + placement.mRot * key.mFocusAgentOffset;
        const Vector3 toward = target - position;
        // A focus on the path position itself has no direction: keep facing along the path.
        if (toward.LengthSquared() >= 1e-20f)
            direction = PathUnit(toward);
    }
    return FacingAlong(direction);
}

// Finds the key in force, resolves its facing and, between two keys, blends toward the next one's.
// Damping is not blended: it steps to the earlier key's factor. The search relies on samples
// sorted by time.
Quaternion CompressedPathBlockingValue::GetFocusFacing(float time, const Vector3& position,
                                                       const Vector3& pathDirection, float* pDamping) const {
    const int count = mCompressedPathInfoKeys.mSamples.GetSize();
    if (count == 0)
        return FacingAlong(PathUnit(pathDirection));
    const auto& samples = mCompressedPathInfoKeys.mSamples;
    // Starting at 1 keeps i - 1 valid even before the first key. With keys at 0, 2 and 5 and time
    // 3, i stops at 2, so `a` is the key at 2 and `b` the key at 5.
    int i = 1;
    while (i < count && time >= samples[i].mTime)
        ++i;
    const KeyframedValueSample<Key>& a = samples[i - 1];
    *pDamping = a.mValue.mfDampingFactor;
    const Quaternion qa = GetKeyFacing(a.mValue, position, pathDirection);
    // Past the last key there is no samples[i] to read, and before the first key its facing is
    // held.
    if (i - 1 == count - 1 || time < a.mTime)
        return qa;
    const KeyframedValueSample<Key>& b = samples[i];
    if (std::fabs(b.mTime - a.mTime) <= kSameKeyTime)
        return qa;
    const Quaternion qb = GetKeyFacing(b.mValue, position, pathDirection);
    if (SameFacing(qa, qb))
        return qa;
    // The facings depend on where the agents are now, so they cannot be keyed in advance. A
    // temporary two-key track lets the focus keys' own times and tangent modes shape the turn.
    KeyframedValue<Quaternion> blend;
    blend.AddSample(a.mTime, qa, a.mTangentMode);
    blend.AddSample(b.mTime, qb, b.mTangentMode);
    ComputedValue<Quaternion> out;
    const float full = 1.0f;
    blend.ComputeValue(&out, nullptr, time, &full);
    return out.mValue;
}

// `pOut` must point to a ComputedValue<Transform>, and `contribution` must not be null, since it
// is dereferenced unchecked.
void CompressedPathBlockingValue::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                               const float* contribution) {
    Evaluate(*static_cast<ComputedValue<Transform>*>(pOut), controller, time, *contribution,
             FrameTimer::Get().GetFrameTime());
}

void CompressedPathBlockingValue::Evaluate(ComputedValue<Transform>& out, PlaybackController* controller, float time,
                                           float contribution, float frameTime) {
    // The early returns leave `out` untouched, so a caller has to initialise it beforehand.
    if (mSamples.IsEmpty())
        return;
    Ptr<Scene> scene = Scene::GetBottomScene();
    Scene::AgentInfo* info = scene != nullptr ? scene->FindAgentInfo(mAgentName) : nullptr;
    Agent* agent = info != nullptr ? info->mpAgent.Get() : nullptr;
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return;
    // From here on `t` replaces `time` for both the path and the focus keys, so the two tracks
    // stay in step.
    const float t = mpTimeController != nullptr ? mpTimeController->GetTime() : time;

    ComputedValue<Transform> path;
    KeyframedValue<Transform>::ComputeValue(&path, controller, t, &contribution);
    const Vector3 position = path.mValue.mTrans;
    const Vector3 pathDirection = path.mValue.mRot * kForward;

    // Must hold the default beforehand, because GetFocusFacing does not write it when there are no
    // focus keys.
    float damping = kDefaultDampingFactor;
    const Quaternion facing = GetFocusFacing(t, position, pathDirection, &damping);
    const Transform& global = node->GetWorldTransform();
    // Only the translation of this product reaches the output; the rotation is replaced by the
    // slerped one below.
    const Transform local = Transform(facing, position) * (node->GetLocalTransform() / global);

    // The turn starts from the mover's orientation; an agent without a mover starts from its
    // node's own rotation.
    const Mover* mover = Mover::Find(node);
    const Quaternion from = mover != nullptr ? mover->GetPlacement().mRot : node->GetLocalTransform().mRot;
    // The share of the turn made this frame. At damping 12.5 a frame of 0.02 s gives 0.25, while
    // 0.1 s gives 1.25, which is cut to 1 so that a slow frame cannot overshoot the facing.
    float blend = frameTime * damping;
    if (1.0f - blend < 0.0f)
        blend = 1.0f;
    Quaternion rotation;
    Quaternion::Slerp(rotation, from, facing, blend);
    rotation.Normalize();
    out.mValue = Transform(rotation, local.mTrans);
    out.mContribution = contribution;
    out.mRotationContribution = contribution;
}
