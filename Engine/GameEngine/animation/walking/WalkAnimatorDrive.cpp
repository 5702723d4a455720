// The walk animator's forward drive: once per frame the distance the agent's node moved since
// the last sample decides whether the walk cycle shows and how fast it plays.
#include <cmath>

#include "animation/blending/BlendGraphManagerInst.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "animation/walking/WalkAnimator.h"
#include "containers/ComputedValue.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

// Slower than this (units per second) is standing still.
constexpr float kMinWalkSpeed = 0.01f;

// The symbol is built on the first call and shared afterwards, so the per-frame lookup in Update
// does not hash the string again.
const Symbol& CurrentSpeedKey() {
    static const Symbol sKey("Player - Current Speed");
    return sKey;
}

// Pause: active if it was not, its time no longer advancing by itself.
void Pause(PlaybackController& controller) {
    // An inactive controller has to be started in its paused state; for one already active,
    // setting the flag is enough and leaves its time where it is.
    if (!controller.IsActive())
        controller.PlayPaused();
    else
        controller.mFlags.Set(ePlaybackPaused);
}

}  // namespace

// Samples one animated transform outside the normal blend. The additive part is applied in the
// base value's space: its translation is turned by the base rotation before it is added.
Transform WalkAnimator::EvaluateTransformValue(AnimationValueInterfaceBase* value, PlaybackController* controller,
                                               float time) {
    ComputedValue<Transform> out;
    // The rotation starts as the zero quaternion, which is no rotation at all. Unless ComputeValue
    // fills it in, the product below stays zero too.
    out.mValue.mRot = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    out.mValue.mTrans = Vector3(0.0f, 0.0f, 0.0f);
    out.mAdditiveValue = Transform();
    out.mContribution = 1.0f;
    out.mRotationContribution = 1.0f;
    value->ComputeValue(&out, controller, time, kFullContributionScale);
    Transform result;
    result.mRot = out.mValue.mRot * out.mAdditiveValue.mRot;
    result.mTrans = out.mValue.mTrans + out.mValue.mRot * out.mAdditiveValue.mTrans;
    return result;
}

// Forces the forward controller to full weight for outside sampling, then puts it back. Calls must
// come in on/off pairs: a second "on" would save the forced values over the real ones.
void WalkAnimator::SetForwardSampling(bool on) {
    if (!mpForwardController)
        return;
    if (on) {
        mbSavedForwardActive = mpForwardController->IsActive();
        mSavedForwardContribution = mpForwardController->GetContribution();
        mpForwardController->SetActive(true, false);
        mpForwardController->SetContribution(1.0f);
    } else {
        mpForwardController->SetActive(mbSavedForwardActive, false);
        mpForwardController->SetContribution(mSavedForwardContribution);
    }
}

// With a blend-graph locomotion the answer is just mWalkSpeed along z, and UpdateLocomotion scales
// its speed input by that. Otherwise the walk cycle is sampled at its current time, with the
// controller briefly active at full contribution, and both settings are restored.
Vector3 WalkAnimator::GetForwardAnimVelocity() {
    if (mpLocomotionController)
        return Vector3(0.0f, 0.0f, mWalkSpeed);
    if (mpForwardValue == nullptr || !mpForwardController)
        return Vector3(0.0f, 0.0f, 0.0f);
    PlaybackController& controller = *mpForwardController;
    const float contribution = controller.GetContribution();
    controller.SetContribution(1.0f);
    const bool wasActive = controller.IsActive();
    if (!wasActive)
        controller.SetActive(true, false);
    const Transform sample = EvaluateTransformValue(mpForwardValue, &controller, controller.GetTime());
    if (!wasActive)
        controller.SetActive(false, false);
    controller.SetContribution(contribution);
    return sample.mTrans * mWalkSpeedScale;
}

void WalkAnimator::Update(float frameTime, float globalTimeScale) {
    if (!mpAgent)
        return;
    PropertySet* runtime = mpAgent->GetRuntimeProperties();
    // A missing key or a negative speed falls through to the measured drive below, even when a
    // locomotion controller exists.
    const float* speed = runtime != nullptr ? runtime->GetKeyValue<float>(CurrentSpeedKey()) : nullptr;
    if (speed != nullptr && *speed >= 0.0f && mpLocomotionController)
        return;  // speed-driven: the locomotion runs from the mover
    // The measured drive does not steer, so a rotation left pending by UpdateLocomotion is dropped
    // here.
    mbManualSteeringRotationPending = false;
    mManualSteeringRotation = Quaternion();
    Scene* scene = mpAgent->GetScene();
    Node* node = mpAgent->GetNode();
    if (scene == nullptr || node == nullptr || !scene->mbActive || scene->mTimeScale == 0.0f)
        return;
    const float dt = globalTimeScale * frameTime * scene->mTimeScale;
    const Transform world = node->GetWorldTransform();
    // A zero time step measures no motion: nothing walks, and the stopped path runs with dt 0.
    const bool timed = dt > 0.0f && std::isfinite(dt);
    // Old minus new position points backwards; the negative factor below turns it round. A node
    // that went from z 0 to z 0.05 in 0.05 s, unrotated, gives -0.05 * -20 = 1 unit per second
    // forward.
    Vector3 local = mPrevPos - world.mTrans;
    local.RotateByQuaternion(world.mRot.Conjugate());
    const Vector3 velocity = timed ? local * (-1.0f / dt) : Vector3(0.0f, 0.0f, 0.0f);
    const float walkSpeed = velocity.Length();
    // The upper limit keeps jumps from showing as walking: with a maximum of 10, a move of 0.5
    // units in 0.02 s is 25 units per second and counts as stopped.
    const bool walking = timed && !mbSkipNextSample && mbEnabled && walkSpeed <= mMaxWalkSpeed &&
                         walkSpeed > kMinWalkSpeed;
    if (mpForwardController) {
        PlaybackController& forward = *mpForwardController;
        if (walking) {
            // The controller is paused first because its time is set by hand below; otherwise it
            // would advance twice in a frame.
            Pause(forward);
            // Read before sampling raises the contribution to 1, and written back after it.
            float contribution = forward.GetContribution();
            if (contribution < 1.0f)
                contribution = mbBlendAnimations ? std::fmin(contribution + dt / mFadeInTime, 1.0f) : 1.0f;
            float time = forward.GetTime() + dt;
            if (mpForwardValue != nullptr) {
                forward.SetContribution(1.0f);
                const Transform cycle = EvaluateTransformValue(mpForwardValue, &forward, forward.GetTime());
                // Matches the cycle to the ground speed. Moving at 1.5 where the sample gives 1.0
                // makes the ratio 1.5, so a step of 0.04 s advances the cycle by 0.06 s. Backward
                // motion gives a negative ratio, unless the clamp raises it.
                float ratio = velocity.z / cycle.mTrans.z;
                if (mbUseForwardScaleMinClamp)
                    ratio = std::fmax(ratio, mForwardScaleMinClamp);
                // A cycle with no forward motion gives an infinite or NaN ratio. Such ratios, and
                // tiny ones, are refused and the time keeps its plain dt step.
                if (std::isfinite(ratio) && std::fabs(ratio) > 0.001f && std::fabs(ratio) < 1e30f)
                    time = forward.GetTime() + ratio * dt;
            }
            forward.SetTime(time);
            forward.SetContribution(contribution);
            // The walk cycle takes over from the locomotion: its graphs start afresh next time.
            if (mpLocomotionController) {
                mpLocomotionController->SetContribution(0.0f);
                if (BlendGraphManagerInst* locomotion = GetLocomotion())
                    locomotion->Reset();
            }
        } else {
            const float contribution = forward.GetContribution();
            if (contribution > 0.0f && !mbSkipNextSample) {
                // Without blending the whole contribution falls in one frame; the next stopped
                // frame then rewinds and deactivates the controller.
                const float fall = mbBlendAnimations ? std::fmin(dt / mFadeOutTime, 1.0f) : contribution;
                forward.SetContribution(std::fmax(contribution - fall, 0.0f));
            } else {
                forward.SetTime(0.0f);
                forward.Deactivate();
            }
        }
    }
    // The skip covers a single update. The position stored next becomes the new reference, so the
    // move before it is never measured as walking.
    mbSkipNextSample = false;
    mPrevPos = world.mTrans;
    mPrevQuat = world.mRot;
}
