// The navigation camera's per-frame update (goals by mode, easing, output values) and the
// search for the path time that frames the target best.
#include <algorithm>
#include <cmath>

#include "animation/chores/AnimationManager.h"
#include "animation/navigation/NavCam.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "containers/ComputedValue.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Camera.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

constexpr float kRadiansToDegrees = 57.2957763671875f;

// The upper bound is applied last, so it wins when lo is greater than hi: with lo 5 and hi 3 every
// ordinary value gives 3. A NaN value passes through unchanged.
float Clamp(float value, float lo, float hi) {
    return std::min(std::max(value, lo), hi);
}

// The facing rule: the camera node, stood at `position` for a moment, turns to face `look`
// (Node::FacePos); its world rotation then is the goal, and the node gets its own place back.
// So a camera under a parent faces in the parent's frame, and a static node keeps its turn.
Quaternion FacingRotation(Node& node, const Vector3& position, const Vector3& look) {
    const Transform saved = node.GetLocalTransform();
    node.SetWorldPosition(position, false);
    node.FacePos(look);
    const Quaternion goal = node.GetWorldRot();
    node.SetLocalTransform(saved, false);
    return goal;
}

// The "Scene: Location Info" of the camera agent's scene set (parents searched), or null.
const LocationInfo* SceneLocation(Agent& agent) {
    Handle<PropertySet> sceneSet = agent.GetSceneProperties();
    PropertySet* set = sceneSet.GetObject();
    return set != nullptr ? set->GetKeyValue<LocationInfo>(Symbol("Scene: Location Info"), true) : nullptr;
}

// The absolute part of a Transform value at the controller's time, weighed by `contribution`.
Transform EvaluateAbsolute(AnimationValueInterfaceBase* value, PlaybackController* controller, float time,
                           float contribution) {
    // Only the absolute part is returned; whatever the value adds to mAdditiveValue is dropped.
    ComputedValue<Transform> out;
    out.mValue = Transform();
    out.mAdditiveValue = Transform();
    out.mContribution = 1.0f;
    out.mRotationContribution = 1.0f;
    value->ComputeValue(&out, controller, time, &contribution);
    return out.mValue;
}

}  // namespace

// The first phase decides whether the camera has to move, the second computes goals and writes the
// two output values. An early return leaves those values as the previous update set them, so the
// camera holds its last placement.
void NavCam::Update(float seconds) {
    // The lock is tested before the mode, so switching a locked camera to eNone does not stop its
    // controller until it is unlocked.
    if (mbLocked)
        return;
    if (mMode.mVal == eNone) {
        if (mpController)
            mpController->Deactivate();
        return;
    }
    Agent* agent = mpAgent.Get();
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr || !mpController)
        return;
    Scene* scene = agent->GetScene();

    // Phase 1: the target, the look point and whether the camera must move.
    if (!mbTargetResolved) {
        mpTarget.Reset();
        // The flag below is set even when the lookup fails, so the message appears once and not
        // each frame. A target that turns up later is found only after mbTargetResolved is cleared
        // again.
        if (!mTargetAgentName.empty()) {
            Ptr<Agent> found = Agent::FindAgentInScene(Symbol(mTargetAgentName), scene, false);
            mpTarget = found.Get();
            if (found == nullptr)
                ConsolePrintf("NavCam %s: no target agent %s\n", agent->GetName().c_str(), mTargetAgentName.c_str());
        }
        mbTargetResolved = true;
        if (mbResetOnActivate)
            mbResetPending = true;
    }
    // This comes after the target lookup, so a target can be resolved while the scene is paused.
    // The negated comparison also rejects a NaN time scale.
    if (scene == nullptr || !scene->mbActive || !(scene->mTimeScale > 0.0f))
        return;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    if (!mbAlwaysActive) {
        Agent* owner = camera->GetAgent();
        Scene* ownerScene = owner != nullptr ? owner->GetScene() : nullptr;
        if (ownerScene == nullptr || ownerScene->GetActiveCamera() != camera)
            return;
    }

    Agent* target = mpTarget.Get();
    Node* lookNode = nullptr;
    if (target != nullptr) {
        // A joint of the skeleton is preferred, then a node of that name, and last the target's
        // own node. A misspelled node name therefore aims at the agent's node without a message.
        if (!mTargetNodeName.empty()) {
            lookNode = SkeletonInstance::FindAgentJointNode(*target, Symbol(mTargetNodeName));
            if (lookNode == nullptr)
                lookNode = target->FindNode(Symbol(mTargetNodeName)).Get();
        }
        if (lookNode == nullptr)
            lookNode = target->GetNode();
    }
    // With mbResetOnActivate off, a pending reset still forces the update through the trigger
    // below, but the camera eases to its goal instead of snapping.
    const bool ease = mbResetOnActivate ? !mbResetPending : true;
    Vector3 look;
    if (target != nullptr && lookNode != nullptr) {
        // The target is posed first, manager before mover, because the look node's world transform
        // is read right after. Without this the look point could lag behind the target's current
        // animation.
        if (Node* targetNode = target->GetNode()) {
            if (AnimationManager* manager = AnimationManager::Find(targetNode))
                manager->Update(eUpdateSkeleton);
            if (Mover* mover = Mover::Find(targetNode))
                mover->Update(0.0f);
        }
        // The offset is turned by the look node's rotation, so it is given in that node's own
        // axes.
        look = lookNode->GetWorldRot() * mTargetOffset + lookNode->GetWorldPosition();
    }
    const Vector3 screen = camera->WorldPosToLogicalScreenPos(look);
    // The margins leave a dead zone in the middle of the screen. With 0.25 it runs from 0.25 to
    // 0.75 on each axis, so x = 0.8 triggers a move and x = 0.6 does not. NaN needs its own tests
    // because it fails each of the comparisons.
    bool trigger = mbResetPending || screen.x < mHorizontalTriggerPercentage ||
                   screen.x > 1.0f - mHorizontalTriggerPercentage || screen.y < mVerticalTriggerPercentage ||
                   screen.y > 1.0f - mVerticalTriggerPercentage || std::isnan(screen.x) || std::isnan(screen.y);

    PropertySet* props = agent->GetAgentProperties();
    const auto publishTime = [&] {
        if (props != nullptr)
            props->SetKeyValue(Symbol("NavCam - Animation Time"), mAnimationTime);
    };
    switch (mMode.mVal) {
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        mpController->Play();
        SetAnimationTime(FindTrackTime(look));
        // The search moves the controller from sample to sample and leaves it at the last one, so
        // the chosen time has to be set after it.
        mpController->SetTime(mAnimationTime);
        publishTime();
        break;
    case eAnimation_Time:
        if (mpNavAnimation == nullptr)
            return;
        // The clamped time replaces the member and is published: 1200 with a maximum of 1000
        // becomes 1000, and raising the maximum later does not bring 1200 back.
        mAnimationTime = Clamp(mAnimationTime, mAnimationMinTime, mAnimationMaxTime);
        mpController->Play();
        mpController->SetTime(mAnimationTime);
        publishTime();
        // The path is followed even when the target sits inside the dead zone or there is no
        // target.
        trigger = true;
        break;
    default:
        mpController->Play();
        break;
    }
    // mbMoving carries an unfinished move on after the target has come back into the dead zone;
    // otherwise the camera would stop short of its goal.
    if (!trigger && !mbMoving)
        return;

    // Phase 2: the goals of the mode, eased from where the camera stands.
    const float camFov = camera->mHFOV * camera->mHFOVScale;
    float fovGoal = camFov;
    // The path's field of view is blended over the camera's by both contributions. With the camera
    // at 60, a path value of 40, contribution 1, effective contribution 0.5 and nothing additive,
    // the goal is 60 + (40 - 60) * 0.5 = 50.
    if (mpAnimFOVValue != nullptr && mpController->IsActive()) {
        ComputedValue<float> out;
        out.mValue = 0.0f;
        out.mAdditiveValue = 0.0f;
        out.mContribution = 0.0f;
        const float full = 1.0f;
        if (mpAnimFOVValue->ComputeFloatValue(&out, mpController.Get(), mpController->GetTime(), &full))
            fovGoal = out.mAdditiveValue + camFov +
                      (out.mValue - camFov) * out.mContribution * mpController->GetEffectiveContribution();
    }
    const Transform local = node->GetLocalTransform();
    // A home position within 0.01 of the origin counts as unset. The result remains the goal when
    // the mode finds none of its own, such as an orbit without a target.
    Vector3 positionGoal = mHomePos.LengthSquared() > 0.0001f ? mHomePos : node->GetWorldPosition();
    Quaternion rotationGoal;
    Quaternion pathRotation;
    bool pathFound = false;
    Vector3 orbitPosition;
    Node* targetNode = target != nullptr ? target->GetNode() : nullptr;
    const LocationInfo* location = nullptr;
    switch (mMode.mVal) {
    case eLookAt:
        positionGoal = local.mTrans;
        break;
    case eOrbit:
        if (targetNode != nullptr) {
            const Vector3 o = PolarToCartesian(mOrbitPos);
            if (mbOrbitRelative)
                positionGoal = targetNode->GetWorldRot() * (o + mTargetOffset) + targetNode->GetWorldPosition();
            else
                positionGoal = o + targetNode->GetWorldPosition();
            orbitPosition = positionGoal;
        }
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
    case eAnimation_Time:
        // Only eAnimation_Time works without a target, since its time is given and not searched
        // for.
        if (mpNavAnimation != nullptr && mpAnimTransformValue != nullptr && (mMode.mVal == eAnimation_Time || target != nullptr)) {
            const Transform path =
                WalkAnimator::EvaluateTransformValue(mpAnimTransformValue, mpController.Get(), mpController->GetTime());
            positionGoal = path.mTrans;
            pathRotation = path.mRot;
            pathFound = true;
        }
        break;
    case eScenePosition:
        location = SceneLocation(*agent);
        positionGoal = location != nullptr ? location->mInitialLocalTransform.mTrans : Vector3();
        break;
    case eDynamicConversationCamera:
        if (Ptr<Agent> reference = Agent::FindAgentInScene(Symbol(mDynamicConversationAgent), scene, false)) {
            // With the look point at the origin, the reference agent at (0, 0, 4) and a distance
            // of 1.5, the camera's goal is (0, 0, 1.5).
            Vector3 d = reference->GetWorldPos() - look;
            d.SetLength(mDynamicConversationDistance);
            positionGoal = look + d;
        }
        break;
    default:
        break;
    }

    // A larger dampen value moves the camera faster. At time scale 1, a frame of 1/30 s and dampen
    // 5, it covers 1/6 of the remaining way; from t = 1 on it arrives in one update. A value of 0
    // turns easing off, so the camera jumps to the goal.
    const float t = (scene->mbActive ? scene->mTimeScale : 0.0f) * seconds * mDampenValue;
    const bool easing = ease && t > 0.0f;
    const float w = std::min(t, 1.0f);
    Vector3 position = positionGoal;
    bool positionSettled = true;
    if (easing) {
        position = local.mTrans + (positionGoal - local.mTrans) * w;
        positionSettled = (positionGoal - position).Length() < mMinMoveAmount;
    }

    // Rotations are chosen only now because the facing modes must turn from the eased position;
    // facing computed at the final goal would miss the look point during the move.
    switch (mMode.mVal) {
    case eLookAt:
        mpController->Play();
        rotationGoal = FacingRotation(*node, position, look);
        break;
    case eOrbit:
        if (targetNode != nullptr) {
            position = orbitPosition;  // orbit positions are not eased
            rotationGoal = FacingRotation(*node, position, look);
        }
        break;
    case eAnimation_Track:
        if (mpNavAnimation != nullptr && pathFound)
            rotationGoal = pathRotation;
        break;
    case eAnimation_Time:
        if (pathFound)
            rotationGoal = pathRotation;
        break;
    case eScenePosition:
        if (location != nullptr)
            rotationGoal = location->mInitialLocalTransform.mRot;
        break;
    case eDynamicConversationCamera:
        rotationGoal = FacingRotation(*node, position, look);
        break;
    default:
        break;
    }

    Quaternion rotation = rotationGoal;
    float fov = fovGoal;
    bool rotationSettled = true;
    bool fovSettled = true;
    if (easing) {
        QuatSlerp(local.mRot, rotationGoal, w, rotation);
        // The clamp keeps rounding slightly above 1 from making acos return NaN, which would never
        // count as settled. A dot of 0.9999 gives about 1.62 degrees, still above the default 1.5.
        // Opposite quaternions are the same rotation, hence the second test near 360.
        const float dot = Clamp(Quaternion::Dot(rotation, rotationGoal), -1.0f, 1.0f);
        const float angle = 2.0f * std::acos(dot) * kRadiansToDegrees;
        rotationSettled = angle < mMinRotateAmount || angle > 360.0f - mMinRotateAmount;
        if (mpAnimFOVValue != nullptr)
            mpFOVValue->mValue = fovGoal;
        fov = camFov + (fovGoal - camFov) * w;
        if (mpAnimFOVValue != nullptr) {
            // Settling is judged by this update's step, not by the distance left. From 60 towards
            // 40 with w = 1/6, the eased value 56.67 becomes 57, a step of 3, so the move goes on.
            fov = camFov + (fov - camFov) * 0.9f;
            fovSettled = std::fabs(fov - camFov) < 0.6f;
        }
    }

    mpFOVValue->mValue = fov;
    mpTransformValue->mValue.mRot = rotation;
    mpTransformValue->mValue.mTrans = position;
    // Without easing the three flags keep their initial true, so a snap ends the move at once.
    mbMoving = !(positionSettled && rotationSettled && fovSettled);

    // After a reset the new values are applied to the node immediately, manager before mover.
    // Nothing in this function clears mbResetPending, so it snaps or triggers again until the flag
    // is reset elsewhere.
    if (mbResetPending) {
        if (AnimationManager* manager = AnimationManager::Find(node))
            manager->Update(0xFFFFFFFFu);
        if (Mover* mover = Mover::Find(node))
            mover->Update(0.0f);
    }
}

// The whole path is searched and only the result is clamped, so a best view outside the allowed
// range yields the nearer end of that range. As a side effect the controller's time is changed.
float NavCam::FindTrackTime(const Vector3& lookPoint) {
    Agent* target = mpTarget.Get();
    if (target == nullptr || mpNavAnimation == nullptr || mpAnimTransformValue == nullptr || !mpController)
        return 0.0f;
    Camera* camera = GetCamera();
    Agent* cameraAgent = camera != nullptr ? camera->GetAgent() : nullptr;
    // Path samples are relative to the camera node's parent, while the look point is in world
    // space; the parent's transform is needed to compare them.
    Node* parent = cameraAgent != nullptr && cameraAgent->GetNode() != nullptr ? cameraAgent->GetNode()->GetParent() : nullptr;
    float h = 0.0f;
    float v = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    if (camera != nullptr) {
        camera->GetFieldOfView(&h, &v);
        nearClip = camera->mNearClip;
        farClip = camera->mFarClip;
    }

    // The view volume in the camera's frame: n . p + d >= 0 inside each plane.
    struct Plane {
        Vector3 n;
        float d;
    };
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 pitchAxis(-1.0f, 0.0f, 0.0f);
    const auto turn = [](const Vector3& axis, float angle, const Vector3& v3) {
        Quaternion q(axis.x * std::sin(angle / 2.0f), axis.y * std::sin(angle / 2.0f), axis.z * std::sin(angle / 2.0f),
                     std::cos(angle / 2.0f));
        q.Normalize();
        return q * v3;
    };
    // The camera looks along +z. With h at 90 degrees the first side plane's normal is about
    // (-0.71, 0, 0.71): a point at (1, 0, 1) gives 0 and lies on the edge, and (2, 0, 1) gives
    // -0.71 and is outside.
    const Plane planes[6] = {
        {Vector3(0.0f, 0.0f, 1.0f), -nearClip},
        {Vector3(0.0f, 0.0f, -1.0f), farClip},
        {turn(up, h / 2.0f, Vector3(-1.0f, 0.0f, 0.0f)), 0.0f},
        {turn(up, -h / 2.0f, Vector3(1.0f, 0.0f, 0.0f)), 0.0f},
        {turn(pitchAxis, v / 2.0f, Vector3(0.0f, -1.0f, 0.0f)), 0.0f},
        {turn(pitchAxis, -v / 2.0f, Vector3(0.0f, 1.0f, 0.0f)), 0.0f},
    };

    Quaternion parentRotation;
    Vector3 parentPosition;
    if (parent != nullptr) {
        parentRotation = parent->GetWorldRot();
        parentPosition = parent->GetWorldPosition();
    }
    const float length = mpNavAnimation->mLength;
    float bestInsideTime = kNoTrackTime;
    float bestInsideDistance = kNoTrackTime;
    float bestTime = kNoTrackTime;
    float bestDistance = kNoTrackTime;
    // The first scan samples every 0.1 s, adding the step each time; each later scan looks
    // around the best inside time so far at a tenth of the step, down to 0.0001 s (four scans).
    float step = kTrackScanStep;
    float start = 0.0f;
    float end = length;
    for (;;) {
        // A path of length 0 takes no sample, so the sentinel itself gets clamped and the result
        // is the maximum time, 1000 by default.
        for (float t = start; t < end; t += step) {
            // So far out on a long path that the step no longer moves the time: the scan ends
            // there rather than sampling one time for ever.
            if (!(t + step > t))
                break;
            mpController->SetTime(t);
            const float contribution = mpController->GetEffectiveContribution();
            Transform sample = EvaluateAbsolute(mpAnimTransformValue, nullptr, t, contribution);
            if (parent != nullptr) {
                sample.mTrans = parentRotation * sample.mTrans + parentPosition;
                sample.mRot = parentRotation * sample.mRot;
            }
            // The conjugate undoes the rotation only for a unit quaternion, so samples must carry
            // normalized rotations.
            const Vector3 q = sample.mRot.Conjugate() * (lookPoint - sample.mTrans);
            // The score is the distance from the view axis, with a large penalty behind the
            // camera. It stays below the sentinel, so a path that faces away throughout still
            // gives a best time.
            const float z = q.z > 0.0f ? 0.0f : -1000000.0f;
            const float distance = std::sqrt(q.x * q.x + q.y * q.y + z * z);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestTime = t;
            }
            bool inside = true;
            for (const Plane& plane : planes)
                inside = inside && Vector3::Dot(plane.n, q) + plane.d >= 0.0f;
            if (inside && distance < bestInsideDistance) {
                bestInsideDistance = distance;
                bestInsideTime = t;
            }
        }
        // When no sample has the point in view, the best time of the coarse scan is returned
        // unrefined.
        if (bestInsideTime >= kNoTrackTime)
            return Clamp(bestTime, mAnimationMinTime, mAnimationMaxTime);
        // The window spans one old step to each side: a best time of 2.3 at step 0.1 is searched
        // again from 2.2 to 2.4 at step 0.01. The best score carries over, so a finer scan can
        // only improve on it.
        start = std::max(bestInsideTime - step, 0.0f);
        end = std::min(bestInsideTime + step, length);
        step *= 0.1f;
        if (!(step > kTrackFinestStep))
            return Clamp(bestInsideTime, mAnimationMinTime, mAnimationMaxTime);
    }
}
