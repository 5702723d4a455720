// The walk animator's blend-graph locomotion: steering inputs to velocities, published as
// agent properties, and the locomotion manager's start, loop and stop requests.
#include <algorithm>
#include <cmath>

#include "animation/blending/BlendGraphInst.h"
#include "animation/blending/BlendGraphManagerInst.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"

namespace {

constexpr float kWalkRadiansToDegrees = 57.295776f;
// About 5.7 degrees.
constexpr float kTurnDeadZone = 0.1f;   // radians
constexpr float kMoving = 0.000001f;    // slower is standing

// A missing property set and a missing key both read as 0, so callers cannot tell them from a
// stored 0.
float RuntimeFloat(const Agent& agent, const char* key) {
    PropertySet* runtime = agent.GetRuntimeProperties();
    const float* value = runtime != nullptr ? runtime->GetKeyValue<float>(Symbol(key), true) : nullptr;
    return value != nullptr ? *value : 0.0f;
}

}  // namespace

// The instance is kept as object data on the locomotion controller, so it is looked up on each
// call and is null whenever there is no controller.
BlendGraphManagerInst* WalkAnimator::GetLocomotion() const {
    return mpLocomotionController != nullptr ? mpLocomotionController->GetObjData<BlendGraphManagerInst>(Symbol())
                                             : nullptr;
}

// A missing key reads as 0 and therefore counts as driven; a negative speed turns this off.
bool WalkAnimator::IsSpeedDriven() const {
    return mpLocomotionController != nullptr && mpAgent != nullptr && RuntimeFloat(*mpAgent, "Player - Current Speed") >= 0.0f;
}

bool WalkAnimator::IsLocomotionLooping() const {
    const BlendGraphManagerInst* locomotion = GetLocomotion();
    return locomotion != nullptr && locomotion->mpCurrent != nullptr &&
           locomotion->mpCurrent->mKind == BlendGraphManagerInst::eLoop;
}

bool WalkAnimator::IsLocomotionStarting() const {
    const BlendGraphManagerInst* locomotion = GetLocomotion();
    return locomotion != nullptr && locomotion->mState == BlendGraphManagerInst::eStarting;
}

bool WalkAnimator::IsLocomotionTransitioning() const {
    const BlendGraphManagerInst* locomotion = GetLocomotion();
    const BlendGraphInst* graph = locomotion != nullptr && locomotion->mpCurrent != nullptr
                                      ? locomotion->mpCurrent->mpGraphInst
                                      : nullptr;
    // Either flag is enough: a graph being held counts as transitioning too.
    return graph != nullptr && (graph->mFlags & (BlendGraphInst::kInTransition | BlendGraphInst::kHeld)) != 0;
}

// Limits a target only while the locomotion is in use; without a scene, boxes or an active manager
// it comes back unchanged.
Vector3 WalkAnimator::ClampToWalkBoxes(const Vector3& target) const {
    const BlendGraphManagerInst* locomotion = GetLocomotion();
    Scene* scene = mpAgent != nullptr ? mpAgent->GetScene() : nullptr;
    if (locomotion == nullptr || locomotion->mState == BlendGraphManagerInst::eInactive || scene == nullptr)
        return target;
    const WalkBoxes* boxes = scene->mhWalkBoxes.GetObject();
    if (boxes == nullptr)
        return target;
    Vector3 onBoxes = target;
    if (boxes->GetPosOnWalkBoxes(target, 0.0f, &onBoxes, false, 1.0f))
        return target;
    // Only x and z come from the boxes. A target of (3, 1, 5) whose point on the boxes is (2, 0,
    // 5) becomes (2, 1, 5).
    return Vector3(onBoxes.x, target.y, onBoxes.z);
}

void WalkAnimator::UpdateLocomotion(float dt) {
    Scene* scene = mpAgent != nullptr ? mpAgent->GetScene() : nullptr;
    if (scene == nullptr || !scene->mbActive || scene->mTimeScale == 0.0f || !(dt > 0.0f))
        return;
    BlendGraphManagerInst* locomotion = GetLocomotion();
    if (locomotion == nullptr)
        return;
    const float direction = RuntimeFloat(*mpAgent, "Player - Current Direction");
    // The direction is in degrees and turns the opposite way to the yaw: 30 becomes about -0.52
    // radians, while 5 becomes -0.087 and falls in the dead zone.
    float turn = direction * -kDegreesToRadians;
    if (std::fabs(turn) < kTurnDeadZone)
        turn = 0.0f;
    const float forward = RuntimeFloat(*mpAgent, "Player - Current Speed") * GetForwardAnimVelocity().z;

    // Taken before any request below, so the choice of branch rests on the state at the start of
    // the frame.
    const int32_t state = locomotion->mState;
    float angularVelocity = 0.0f;
    float angularDistance = 0.0f;
    if (mbManualSteering && (state == BlendGraphManagerInst::eLooping || state == BlendGraphManagerInst::eStopScheduled ||
                             state == BlendGraphManagerInst::eStopping)) {
        const float t = direction / 180.0f;
        const float minDegrees = mMinManualSteeringAngularVelocity * kWalkRadiansToDegrees;
        const float maxDegrees = mMaxManualSteeringAngularVelocity * kWalkRadiansToDegrees;
        // The turn rate grows with the angle still to go. With limits of 1 and 3 rad/s, a
        // direction of 90 gives 2 rad/s, about 114.6 degrees; over 0.05 s the step is -5.7
        // degrees.
        const float rate = minDegrees + (maxDegrees - minDegrees) * std::fabs(t);
        const float sign = t > 0.0f ? 1.0f : (t < 0.0f ? -1.0f : 0.0f);
        const float step = -sign * rate * dt;
        // A step that would overshoot is replaced by the remaining turn, which is 0 inside the
        // dead zone.
        const float yaw = std::fabs(step) > std::fabs(direction) ? turn : step * kDegreesToRadians;
        mManualSteeringRotation.SetEuler(0.0f, yaw, 0.0f);
        mbManualSteeringRotationPending = true;
    } else {
        // Only the velocity is limited; the distance keeps the full turn. std::clamp needs its low
        // bound not above the high one, so mMaxAngularVelocity must not be negative. Under manual
        // steering both values stay 0, as the turn goes into the pending rotation instead.
        angularVelocity = std::clamp(turn / dt, -mMaxAngularVelocity, mMaxAngularVelocity);
        angularDistance = turn;
        mManualSteeringRotation = Quaternion();
        mbManualSteeringRotationPending = false;
    }

    // Published before the manager's Update calls below, so whatever reads these keys during them
    // sees this frame's values.
    if (PropertySet* props = mpAgent->GetAgentProperties()) {
        props->SetKeyValue(Symbol("Walk Animator - Forward Distance"), forward * dt);
        props->SetKeyValue(Symbol("Walk Animator - Angular Distance"), angularDistance);
    }
    if (PropertySet* runtime = mpAgent->GetRuntimeProperties()) {
        runtime->SetKeyValue(Symbol("Walk Animator - Forward Velocity"), forward);
        runtime->SetKeyValue(Symbol("Walk Animator - Lateral Velocity"), 0.0f);
        runtime->SetKeyValue(Symbol("Walk Animator - Angular Velocity"), angularVelocity);
        runtime->SetKeyValue(Symbol("Walk Animator - Desired Forward Velocity"), forward);
    }

    PlaybackController& controller = *mpLocomotionController;
    if (forward > kMoving) {
        // Moving again cancels a running stop fade. The fade-in continues from the present
        // contribution, so there is no jump: with 0.5 s to fade and a step of 0.05 s it rises by
        // 0.1 a frame.
        mbLocomotionStopFading = false;
        float c = controller.GetContribution();
        if (c < 1.0f)
            c = mbBlendAnimations && mLocomotionFadeInTime > 0.0f ? std::min(c + dt / mLocomotionFadeInTime, 1.0f) : 1.0f;
        if (state == BlendGraphManagerInst::eInactive || state == BlendGraphManagerInst::eStopping)
            locomotion->RequestMove(true);
        const bool ended = locomotion->Update(dt);
        const BlendGraphManagerInst::PlaybackData* current = locomotion->mpCurrent;
        // A finished stop graph is dropped once the agent moves, but not while it is held or in
        // transition.
        if (ended && current != nullptr && current->mKind == BlendGraphManagerInst::eStop &&
            (current->mpGraphInst == nullptr ||
             (current->mpGraphInst->mFlags & (BlendGraphInst::kInTransition | BlendGraphInst::kHeld)) == 0))
            locomotion->DropCurrent();
        controller.SetContribution(c);
    } else if (state == BlendGraphManagerInst::eInactive) {
        locomotion->Reset();
        controller.SetTime(0.0f);
        controller.SetContribution(0.0f);
    } else if (mbLocomotionStopFading) {
        // A fade-out time of 0 ends the fade at once.
        float c = mLocomotionFadeOutTime > 0.0f ? 1.0f - mLocomotionStopFadeTime / mLocomotionFadeOutTime : 0.0f;
        if (!(c > kMoving))
            c = 0.0f;
        controller.SetContribution(c);
        if (c == 0.0f) {
            // Going inactive sends the next standing frame into the reset branch above, which
            // rewinds the controller. The hold is released with it.
            locomotion->mState = BlendGraphManagerInst::eInactive;
            locomotion->SetHoldCurrent(false);
            mbLocomotionStopFading = false;
        } else {
            // The graph keeps playing while it fades. Time is added after the weight is set, so
            // the first fading frame is still at 1.
            locomotion->Update(dt);
            mLocomotionStopFadeTime += dt;
        }
    } else if (locomotion->IsStopFinishing()) {
        // This frame only arms the fade; the weight starts to change from the next call.
        mbLocomotionStopFading = true;
        mLocomotionStopFadeTime = 0.0f;
    } else {
        // Repeated on each standing frame until the stop is finishing.
        locomotion->RequestStop(true);
        locomotion->Update(dt);
    }
    mLastForwardVelocity = forward;
    if (Node* node = mpAgent->GetNode()) {
        // In speed-driven mode Update returns before it samples, so the reference is refreshed
        // here. Without this, a switch to the measured drive would see the whole walk as one step.
        mPrevPos = node->GetWorldPosition();
        mPrevQuat = node->GetWorldTransform().mRot;
    }
    // Reads the state afresh because the calls above may have changed it. A scheduled stop still
    // counts as looping while the loop graph is the current one.
    const bool loopingNow = locomotion->mState == BlendGraphManagerInst::eLooping ||
                            (locomotion->mState == BlendGraphManagerInst::eStopScheduled && IsLocomotionLooping());
    if (mbManualSteering && loopingNow)
        if (Mover* mover = Mover::Find(mpAgent->GetNode()))
            mover->mFlags |= Mover::kRecaptureRelative;
}
