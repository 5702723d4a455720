/*
 * Places an agent's node each frame by layering up to three Transform mixers over an accumulated
 * transform. Relative motion is integrated first, absolute values are blended over the result, and
 * overlay values are laid only over the placement written to the node, not into the accumulation.
 * AddValue sorts values into the mixers, which are made on first need, and controllers leave again
 * through a stop callback bound to RemoveController. Update compares the node with the placement
 * it stored last time, so that a move made elsewhere is noticed and adopted.
 */
#include "animation/mover/MoverLayers.h"

#include <cmath>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/navigation/NavCam.h"
#include "animation/walking/WalkAnimator.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/callbacks/MethodImpl.h"
#include "core/math/vectors/Quaternion.h"
#include "core/time/FrameTimer.h"
#include "resource/streams/support/ScratchList.h"
#include "scene/world/Agent.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

using MoverStopCallback = MethodOptimizedImpl<Mover, void (*)(PlaybackController*)>;

constexpr int32_t kMoverRelativeController = 0x10000000;  // a controller whose absolute values are relative
constexpr int32_t kMoverOverlayValue = 0x100000;
constexpr int32_t kMoverRelativeMixerFlag = 0x40000;

const Symbol& MoverAbsoluteName() {
    static const Symbol sName("absoluteNode");
    return sName;
}
const Symbol& MoverPathDistanceName() {
    static const Symbol sName("pathDistanceNode");
    return sName;
}
const Symbol& MoverRelativeName() {
    static const Symbol sName("relativeNode");
    return sName;
}

// Releases the controllers (and their stop callbacks) and the mixers of a mover that dies.
void MoverLayersTeardown(Mover& mover) {
    // RemoveController erases from the set being walked, so the first element is fetched afresh
    // each time instead of keeping an iterator.
    while (!mover.mControllers.empty()) {
        Ptr<PlaybackController> controller = *mover.mControllers.begin();
        mover.RemoveController(controller.Get());
    }
    // The mixers go after the controllers, because RemoveController still asks each of them to
    // drop its values.
    delete mover.mpAbsoluteMixer;
    delete mover.mpOverlayMixer;
    delete mover.mpRelativeMixer;
    mover.mpAbsoluteMixer = mover.mpOverlayMixer = mover.mpRelativeMixer = nullptr;
}

AnimationMixerBase* MoverMakeMixer(int32_t flags) {
    Mover::SetTeardown(&MoverLayersTeardown);
    auto* mixer = new AnimationMixer<Transform>();
    mixer->mFlags |= flags;
    return mixer;
}

// Rotations are compared exactly, so q and -q count as different although they turn alike.
// Positions differ from a distance of 1e-4 on, as 1e-8 is the squared length.
bool MoverDiffers(const Transform& a, const Transform& b) {
    const Vector3 d = a.mTrans - b.mTrans;
    return a.mRot.x != b.mRot.x || a.mRot.y != b.mRot.y || a.mRot.z != b.mRot.z || a.mRot.w != b.mRot.w ||
           d.x * d.x + d.y * d.y + d.z * d.z >= 1e-8f;
}

// Lays the mixer's result over `base` by its contributions; the additive part only with
// `withAdditive`. Answers the additive transform for a later step.
Transform MoverBlend(const Transform& base, AnimationMixerBase& mixer, bool withAdditive, Transform* pAdditive = nullptr) {
    ComputedValue<Transform> out;
    mixer.ComputeValue(&out, nullptr, 0.0f, kFullContributionScale);
    Transform result;
    // The contribution is the blend factor: base x = 2, mixed x = 6 and a contribution of 0.25
    // give 3. At 0 the base stays as it is. Rotation has a factor of its own.
    result.mTrans = base.mTrans + (out.mValue.mTrans - base.mTrans) * out.mContribution;
    QuatSlerp(base.mRot, out.mValue.mRot, out.mRotationContribution, result.mRot);
    if (pAdditive != nullptr)
        *pAdditive = out.mAdditiveValue;
    if (withAdditive) {
        // The additive offset is turned by the blended rotation before that rotation receives the
        // additive turn, so these two steps can't be swapped.
        result.mTrans = result.mTrans + result.mRot * out.mAdditiveValue.mTrans;
        result.mRot = result.mRot * out.mAdditiveValue.mRot;
    }
    return result;
}

// The active list can be stale while a refresh is pending, so it is refreshed before its head is
// read.
bool MoverHasActiveValues(AnimationMixerBase& mixer) {
    if ((mixer.mFlags & eNeedsRefresh) != 0)
        mixer.Refresh();
    return mixer.mActiveValues.mpHead != nullptr;
}

}  // namespace

void Mover::AddController(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // The teardown takes the stop callback off again when the mover dies first: installed by
    // the first callback bound, not only by the first mixer made.
    SetTeardown(&MoverLayersTeardown);
    Ptr<PlaybackController> held(controller);
    // A controller added twice is held once and gets one stop callback, so a single
    // RemoveController undoes both calls.
    if (mControllers.insert(held).second)
        controller->mStopCallbacks.AddCallback(new MoverStopCallback(this, &Mover::RemoveController));
    mFlags |= kDirty;
}

void Mover::RemoveController(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // Dropping the values and the set entry may release the other references, so this one keeps
    // the controller valid until the function returns.
    Ptr<PlaybackController> keep(controller);
    for (AnimationMixerBase* mixer : {mpAbsoluteMixer, mpOverlayMixer, mpRelativeMixer})
        if (mixer != nullptr)
            mixer->RemoveValues(controller);
    // A callback naming the same object and method as the one bound in AddController stands for it
    // in the removal.
    MoverStopCallback probe(this, &Mover::RemoveController);
    controller->mStopCallbacks.RemoveCallback(&probe);  // may be the callback running: nothing of it is used after
    mControllers.erase(keep);
    mFlags |= kDirty;
}

// Routes a Transform value by name and controller. A pathDistanceNode value is absolute under any
// controller, an absoluteNode value only under one that is not relative. A relative controller
// sends everything else to the relative mixer; otherwise only relativeNode goes there and other
// names are ignored. The dirty flag is set even for a refused value.
void Mover::AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value) {
    mFlags |= kDirty;
    if (controller == nullptr || value == nullptr || value->GetValueDescription() != GetTypeDescription<Transform>())
        return;
    const bool relativeController = controller->mFlags.Test(kMoverRelativeController);
    AnimationMixerBase* mixer = nullptr;
    if ((value->mName == MoverAbsoluteName() && !relativeController) || value->mName == MoverPathDistanceName()) {
        if (mpAbsoluteMixer == nullptr)
            mpAbsoluteMixer = MoverMakeMixer(0);
        if (mpOverlayMixer == nullptr)
            mpOverlayMixer = MoverMakeMixer(0);
        mixer = (value->mFlags & kMoverOverlayValue) != 0 ? mpOverlayMixer : mpAbsoluteMixer;
    } else if (relativeController || value->mName == MoverRelativeName()) {
        if (mpRelativeMixer == nullptr)
            mpRelativeMixer = MoverMakeMixer(kMoverRelativeMixerFlag);
        mixer = mpRelativeMixer;
    }
    if (mixer == nullptr)
        return;
    Ptr<AnimationValueInterfaceBase> handed(value);
    mixer->AddValue(controller, handed, HandleBase(), kFullContributionScale);
}

void Mover::Update(float seconds) {
    Agent* agent = mpAgent.Get();
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    if (node == nullptr || (scene != nullptr && !scene->mbActive) || (mFlags & kDisabled) != 0)
        return;
    // The frame time already holds the engine's time scale: only the scene's is applied here.
    const float dt = seconds * (scene != nullptr ? scene->mTimeScale : 1.0f);
    // A step of zero time still runs once after a controller or value was added or removed, so a
    // scene with time scale 0 shows the change.
    if (dt == 0.0f && (mFlags & kDirty) == 0)
        return;
    mFlags &= ~kDirty;
    const Transform node0 = node->GetLocalTransform();
    bool changed = MoverDiffers(node0, mLastNodeTransform);

    // A speed-driven walk animator runs its locomotion here and limits the turn rate.
    WalkAnimator* walk = node->GetObjData<WalkAnimator>(Symbol());
    const bool speedDriven = walk != nullptr && walk->IsSpeedDriven();
    bool yawLimited = false;
    float yawLimit = 0.0f;
    if (speedDriven) {
        if (walk->IsLocomotionLooping() && !walk->mbManualSteering) {
            yawLimited = true;
            // The largest turn of this step: a rate of 3 and a dt of 0.02 allow 0.06.
            yawLimit = walk->mMaxAngularVelocity * dt;
        }
        // While locomotion starts, an outside change of the node is not adopted and the
        // accumulated transform carries on.
        if (walk->IsLocomotionStarting())
            changed = false;
        walk->UpdateLocomotion(dt);
    }

    if (mpRelativeMixer != nullptr) {
        // Blended over identity, so the result is motion alone: its translation acts as a
        // velocity, scaled by dt below, and its rotation counts by its change since the last
        // update.
        const Transform relative = MoverBlend(Transform(), *mpRelativeMixer, true);
        Quaternion turn;
        if (MoverHasActiveValues(*mpRelativeMixer)) {
            mbRelativeActive = true;
            if ((mFlags & kRecaptureRelative) != 0) {
                // With the reference set to the current rotation, the turn below comes out as
                // identity instead of a jump.
                mRelativeRotationRef = relative.mRot;
                mFlags &= ~kRecaptureRelative;
            }
            // With a walk animator whose locomotion is not handing over, the relative layer's
            // rotation since the last update turns the agent (its yaw limited while it loops).
            if (walk != nullptr && !walk->IsLocomotionTransitioning()) {
                // Current rotation times the inverse of the previous one: 30 degrees before and 35
                // now, about one axis, leave a turn of 5.
                turn = relative.mRot * mRelativeRotationRef.Conjugate();
                if (yawLimited) {
                    Vector3 euler = turn.GetEuler();
                    if (std::fabs(euler.y) > yawLimit) {
                        euler.y = euler.y < 0.0f ? -yawLimit : yawLimit;
                        turn.SetEuler(euler.x, euler.y, euler.z);
                    }
                }
            }
            // Advanced even when no turn was taken, so rotation passed over during a transition is
            // not made up later.
            mRelativeRotationRef = relative.mRot;
        } else {
            mbRelativeActive = false;
            mRelativeRotationRef = Quaternion();
        }
        // The velocity is in the node's own frame, turned by the rotation the node had at the
        // start of the step: z = 2 with a dt of 0.05 moves it 0.1 along its own z axis.
        mAccumTransform.mTrans = mAccumTransform.mTrans + (node0.mRot * relative.mTrans) * dt;
        mAccumTransform.mRot = turn * mAccumTransform.mRot;
        if (walk != nullptr && walk->mbManualSteering && walk->mbManualSteeringRotationPending)
            mAccumTransform.mRot = walk->mManualSteeringRotation * mAccumTransform.mRot;
    }
    if (changed)
        mAccumTransform = node0;  // placed by something else: adopted, this step's motion dropped

    Transform additive;
    if (mpAbsoluteMixer != nullptr)
        mAccumTransform = MoverBlend(mAccumTransform, *mpAbsoluteMixer, false, &additive);
    // Taken between the absolute blend and its additive part, which is why MoverBlend hands that
    // part back separately.
    mBaseTransform = mAccumTransform;
    if (mpAbsoluteMixer != nullptr) {
        mAccumTransform.mTrans = mAccumTransform.mTrans + mAccumTransform.mRot * additive.mTrans;
        mAccumTransform.mRot = mAccumTransform.mRot * additive.mRot;
    }
    // The clamp comes before the overlay, so overlay values are not held to the walk boxes.
    if (speedDriven)
        mAccumTransform.mTrans = walk->ClampToWalkBoxes(mAccumTransform.mTrans);
    const Transform placed = mpOverlayMixer != nullptr ? MoverBlend(mAccumTransform, *mpOverlayMixer, true) : mAccumTransform;
    if (MoverDiffers(placed, node->GetLocalTransform()) && node->GetStaticListenerCount() == 0)
        node->SetLocalTransform(placed);
    // Stored even when static listeners held the write back; the next update then finds the node
    // different and, unless locomotion is starting, adopts the node's own transform.
    mLastNodeTransform = placed;
}

void Mover::UpdateAll(float seconds) {
    // A snapshot: an update may destroy agents and their movers.
    ScratchList<Mover*> movers(GetCount());
    ForEachInOrder([&movers](Mover* mover) { movers.Add(mover); });
    // While this count stands still, every pointer in the snapshot is good. Once it has changed,
    // each is first looked up in the live list by address, without being dereferenced.
    const uint64_t deaths = GetDestroyedCount();
    Mover* const* list = movers.begin();
    const int32_t count = movers.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Mover* mover = list[i];
        bool live = deaths == GetDestroyedCount();
        if (live)
            Agent::PrefetchWalkAhead(list, i, count);
        for (Mover* m = GetFirst(); m != nullptr && !live; m = m->GetNext())
            live = m == mover;
        if (live)
            mover->Update(seconds);
    }
}

void Animation_RegisterMoverSteps() {
    Mover::SetTeardown(&MoverLayersTeardown);
    // The navigation cameras' step: the cameras set their output values, then the movers place
    // the nodes (the cameras' among them).
    Animation_InstallNavCamModule();
    GameEngine::GetFrameSteps().Add("NavCam::UpdateAll", [] {
        // Both take the same frame time; Mover::Update applies each scene's time scale itself.
        NavCam::UpdateAll(FrameTimer::Get().GetFrameTime());
        Mover::UpdateAll(FrameTimer::Get().GetFrameTime());
    });
}
