/*
 * Walks an agent along a path found in its walk boxes by writing the position and facing at the
 * current distance into an absoluteNode value. MoveTo finds the path, applies this mover under a
 * looping controller and starts it; each Update then advances the distance at a speed sampled from
 * the walk animator's forward animation. SetPath both starts and ends a walk: given null, it
 * finishes the controller, whose callbacks may destroy this object.
 */
#include "animation/mover/PathMover.h"

#include <algorithm>
#include <memory>

#include "animation/chores/AnimationManager.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/interface/SingleValue.h"
#include "animation/walking/WalkAnimator.h"
#include "core/base/LastResultStatus.h"
#include "core/callbacks/MethodImpl.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/modules/PathTo.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"

namespace {

const Symbol kPathMoverWalkBoxesKey("Walk Animator - Walk Boxes");
const Symbol kPathMoverDistanceTraveledKey("Distance Traveled");
const Symbol kPathMoverValueName("absoluteNode");
const Symbol kPathMoverRelativeNodeName("relativeNode");
// How far ahead of the agent the facing direction is taken.
constexpr float kPathMoverLookAhead = 0.01f;

void DescribePathMover(MetaClassDescription* desc) {
    // One record for each member added below, so the array size and the indices must grow
    // together.
    static MetaMemberRecord sMembers[9];
    desc->mpLifecycle = &MetaStandardLifecycle<PathMover>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_Animation", MetaBaseClassOffset<PathMover, Animation>(),
                GetTypeDescription<Animation>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mpAgent", KV_META_OFFSET_OF(PathMover, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[2], "mpPath", KV_META_OFFSET_OF(PathMover, mpPath), GetTypeDescription<void*>());
    members.Add(sMembers[3], "mpController", KV_META_OFFSET_OF(PathMover, mpController),
                GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[4], "mbRun", KV_META_OFFSET_OF(PathMover, mbRun), GetTypeDescription<bool>());
    members.Add(sMembers[5], "mScale", KV_META_OFFSET_OF(PathMover, mScale), GetTypeDescription<float>());
    members.Add(sMembers[6], "mSpeed", KV_META_OFFSET_OF(PathMover, mSpeed), GetTypeDescription<float>());
    members.Add(sMembers[7], "mDistanceAlongPath", KV_META_OFFSET_OF(PathMover, mDistanceAlongPath),
                GetTypeDescription<float>());
    members.Add(sMembers[8], "mMaxDistanceToTravel", KV_META_OFFSET_OF(PathMover, mMaxDistanceToTravel),
                GetTypeDescription<float>());
}

// The agent's scene as the owner of a controller's clock.
void OwnControllerByScene(PlaybackController& controller, Agent* agent) {
    if (agent != nullptr && agent->GetScene() != nullptr)
        controller.SetRootOwnerObject(agent->GetScene());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PathMover>::Get() {
    return MetaBuildDescription<PathMover>(&DescribePathMover);
}

MetaClassDescription* PathMover::GetDescription() const {
    return GetTypeDescription<PathMover>();
}

PathMover::PathMover() {
    MakeTransformValue();
}

// The path and the listening state are left out: SetPath deletes the path, so two movers must not
// share one, and the change callback is bound to the other object.
PathMover::PathMover(const PathMover& other)
    : Animation(other),
      mpAgent(other.mpAgent),
      mpWalkAnimator(other.mpWalkAnimator),
      mpForwardAnimation(other.mpForwardAnimation),
      mpController(other.mpController),
      mpPathModule(other.mpPathModule),
      mbRun(other.mbRun),
      mbVerticalFacing(other.mbVerticalFacing),
      mScale(other.mScale),
      mSpeed(other.mSpeed),
      mDistanceAlongPath(other.mDistanceAlongPath),
      mMaxDistanceToTravel(other.mMaxDistanceToTravel),
      mFacing(other.mFacing),
      mpForwardController(other.mpForwardController),
      mpForwardValue(other.mpForwardValue) {
    // The copied value list holds a clone of the absolute-node value.
    mpTransformValue = mValues.GetSize() >= 1 ? dynamic_cast<SingleValue<Transform>*>(mValues[0].Get()) : nullptr;
    // The pointer must aim into this object's own list. If the first element is missing or of
    // another type, a fresh value is appended.
    if (mpTransformValue == nullptr)
        MakeTransformValue();
}

PathMover::~PathMover() {
    // Destroyed by a finish callback of its own controller: the stop that follows them would
    // unbind the absolute-node value after it is gone, so the controller stops now.
    *mpAlive = false;
    if (mpFinishingController != nullptr)
        mpFinishingController->Stop();
    // The agent is released last: StopListening finds the walk animator through it, and SetPath
    // writes the travelled distance to its properties.
    StopListening();
    SetPath(nullptr);
    ReleaseForwardController();
    mpForwardAnimation = nullptr;
    mpController = nullptr;
    mpAgent = nullptr;
}

// Adds the value that carries the result. The list holds it, and mpTransformValue points to the
// same object so that UpdateTransform can write it without a search.
void PathMover::MakeTransformValue() {
    auto* value = new SingleValue<Transform>(Transform());
    value->mName = kPathMoverValueName;
    value->SetType(eValueKind_PathMover);
    value->mFlags |= kValueFlag;
    mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    mpTransformValue = value;
}

PathMover* PathMover::Find(const Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<PathMover>(Symbol()) : nullptr;
}

PathMover* PathMover::FindOrCreate(Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return nullptr;
    PathMover* mover = node->GetObjData<PathMover>(Symbol());
    if (mover == nullptr) {
        mover = new PathMover();
        // Null means that the node did not take the mover, so it is deleted here.
        if (node->AddObjData(mover, Symbol()) == nullptr) {
            delete mover;
            return nullptr;
        }
    }
    // Runs for a mover that was already there too; SetAgent returns at once if the agent is the
    // same.
    mover->SetAgent(Ptr<Agent>(agent));
    return mover;
}

Handle<WalkBoxes> PathMover::FindWalkBoxes(Agent* agent) {
    if (agent == nullptr)
        return Handle<WalkBoxes>();
    // The agent's own walk boxes win, but only if their handle resolves to an object; otherwise
    // the scene's are used.
    if (PropertySet* props = agent->GetAgentProperties())
        if (const Handle<WalkBoxes>* own = props->GetKeyValue<Handle<WalkBoxes>>(kPathMoverWalkBoxesKey, true))
            if (own->GetObject() != nullptr)
                return *own;
    Scene* scene = agent->GetScene();
    return scene != nullptr ? Handle<WalkBoxes>(scene->mhWalkBoxes) : Handle<WalkBoxes>();
}

void PathMover::SetAgent(const Ptr<Agent>& agent) {
    if (agent.Get() == mpAgent.Get())
        return;
    // Must come before mpAgent changes, since the animator is looked up through the old agent.
    StopListening();
    mpAgent = agent;
    // Both pointers belong to the old agent and are cleared before the early return, so an agent
    // without a node leaves none behind.
    mpWalkAnimator = nullptr;
    mpPathModule = nullptr;
    Node* node = agent ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return;
    if (AnimationManager* manager = AnimationManager::GetOrCreate(node))
        manager->SetAgent(agent);
    mpWalkAnimator = WalkAnimator::Find(agent.Get());
    if (mpWalkAnimator != nullptr) {
        // Takes the animation in use now; the callback added next brings later changes.
        SetForwardAnimation(mpWalkAnimator->GetForwardAnimation());
        if (FunctionBase* callback = MakeMethodCallback(this, this, &PathMover::OnForwardAnimationChanged))
            mbListening = mpWalkAnimator->mForwardAnimationChanged.AddCallback(callback);
    }
    mpPathModule = PathTo::FindForAgent(agent.Get());
}

void PathMover::StopListening() {
    // The walk animator may have gone before this mover (both are object data of the node):
    // only the animator the node still holds is told.
    if (mbListening && mpWalkAnimator != nullptr && WalkAnimator::Find(mpAgent.Get()) == mpWalkAnimator)
        mpWalkAnimator->mForwardAnimationChanged.RemoveCallbacksForObject(this);
    mbListening = false;
}

void PathMover::OnForwardAnimationChanged(Ptr<Animation> animation) {
    SetForwardAnimation(std::move(animation));
}

void PathMover::ReleaseForwardController() {
    if (mpForwardController) {
        // Moved out of the member before Finish, so a callback that comes back here finds no
        // controller to finish again.
        Ptr<PlaybackController> finished = std::move(mpForwardController);
        mpForwardController = nullptr;
        finished->Finish();
    }
    mpForwardValue = nullptr;
}

void PathMover::SetForwardAnimation(Ptr<Animation> animation) {
    // Setting the same animation again keeps its controller and time, so the walk cycle does not
    // restart.
    if (animation.Get() == mpForwardAnimation.Get())
        return;
    ReleaseForwardController();
    mpForwardAnimation = std::move(animation);
    if (!mpForwardAnimation)
        return;
    // This controller is not applied to the agent here. It is the clock and weight for
    // SampleForward, and ComputeSpeed moves its time by hand.
    mpForwardController = new PlaybackController();
    const String name = mpAgent ? mpAgent->GetName() : String();
    mpForwardController->SetName(Symbol(name + kForwardControllerSuffix));
    mpForwardController->SetLooping(true);
    mpForwardController->SetLength(mpForwardAnimation->mLength);
    mpForwardController->Play();
    OwnControllerByScene(*mpForwardController, mpAgent.Get());
    // May be null if the animation has no such Transform value; ComputeSpeed checks for that.
    mpForwardValue = mpForwardAnimation->FindAnimatedValue(kPathMoverRelativeNodeName,
                                                           GetTypeDescription<Transform>(), 0, 0);
}

Ptr<PlaybackController> PathMover::MoveTo(const Vector3& target) {
    // Read before SetPath clears the path; it decides at the end whether a step is taken at once.
    const bool wasMoving = mpPath != nullptr;
    // The earlier walk ends first, so its controller is finished even if no new path is found.
    SetPath(nullptr);
    Agent* agent = mpAgent.Get();
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return nullptr;
    const Handle<WalkBoxes> boxes = FindWalkBoxes(agent);
    WalkBoxes* walkBoxes = boxes.GetObject();
    if (walkBoxes == nullptr)
        return nullptr;
    // Held locally until SetPath takes it over, so the early returns below free it.
    auto path = std::make_unique<WalkPath>();
    path->SetWalkBoxes(boxes);
    float radius = 0.0f;
    if (mpPathModule != nullptr) {
        // Without a path module the maximum distance keeps its earlier value and the radius stays
        // 0.
        mMaxDistanceToTravel = mpPathModule->mMaxPathLength;
        if (!mpPathModule->mEnablePathing)
            return nullptr;
        radius = mpPathModule->mRadius;
    }
    // A path of zero length counts as a failure, and the negated comparison rejects NaN as well.
    // Only this exit sets the failed status; the earlier ones just return null.
    if (!walkBoxes->FindPath(node->GetWorldPosition(), target, radius, *path) || !(path->GetLength() > 0.0f)) {
        LastResultStatus::Set(LastResultStatus::kFailed);
        return nullptr;
    }
    path->SetWalkBoxes(boxes);

    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetName(Symbol(agent->GetName() + kControllerSuffix));
    OwnControllerByScene(*controller, agent);
    controller->mFlags.Set(kControllerFlag);
    controller->SetPriority(WalkAnimator::GetForwardPriority());
    mpController = controller;
    if (AnimationManager* manager = AnimationManager::GetOrCreate(node))
        manager->ApplyAnimation(controller, this, eApplyAll, HandleBase());

    // No path is set at this point, so SetPath only stores the new one and zeroes the distance;
    // the controller just put in mpController is not finished.
    SetPath(path.release());
    const float frameTime = ScriptManager::GetFrameTimer().GetFrameTime();
    // Gives the value its place at the start of the path before the controller plays.
    UpdateTransform(frameTime);
    controller->SetLength(1.0f);
    // Looping, so the length of 1 does not bound the walk: it ends when SetPath finishes the
    // controller.
    controller->SetLooping(true);
    controller->Play();
    // A walk that replaces another takes its first step now. That step may already end it and
    // clear mpController, so the local pointer is returned.
    if (wasMoving)
        UpdateWith(frameTime);
    return controller;
}

void PathMover::SetPath(WalkPath* path) {
    if (mpPath != nullptr) {
        // Records the distance of this walk on top of the module's total: 4 walked with 10 before
        // stores 14. A walk that never advanced leaves the property alone.
        if (mpPathModule != nullptr && mDistanceAlongPath > 0.0f && mpAgent)
            if (PropertySet* props = mpAgent->GetAgentProperties())
                props->SetKeyValue(kPathMoverDistanceTraveledKey,
                                   mDistanceAlongPath + mpPathModule->mDistanceTraveled);
        delete mpPath;
        mpPath = nullptr;
        if (mpController)
            mpController->Play();
    }
    mpPath = path;
    if (mpPath != nullptr) {
        mDistanceAlongPath = 0.0f;
        return;
    }
    if (mpController) {
        // The finish callbacks wake waiting scripts, which may stop or destroy the agent and
        // this mover with it: the finish is the last thing done here.
        Ptr<PlaybackController> finished = std::move(mpController);
        mpController = nullptr;
        mpFinishingController = finished.Get();
        // This copy of the shared flag outlives the mover. The destructor sets it to false, so the
        // member is touched after Finish only if the mover still exists.
        const std::shared_ptr<bool> alive = mpAlive;
        finished->Finish();
        if (*alive)
            mpFinishingController = nullptr;
    }
}

bool PathMover::IsPathing() const {
    return mpController && mpController->IsActive();
}

// Measured to the end of the path, whatever the maximum distance. The last step may overshoot, so
// the result can be negative until the next update ends the walk: length 5 at distance 5.2 gives
// -0.2.
float PathMover::GetRemainingDistance() const {
    return mpPath != nullptr ? mpPath->GetLength() - mDistanceAlongPath : 0.0f;
}

void PathMover::Update() {
    UpdateWith(ScriptManager::GetFrameTimer().GetFrameTime());
}

void PathMover::UpdateWith(float frameTime) {
    float sceneFactor = 1.0f;
    if (mpAgent) {
        const Scene* scene = mpAgent->GetScene();
        // A missing or inactive scene stops the advance, but the arrival test and the turning
        // still run.
        sceneFactor = scene != nullptr && scene->mbActive ? scene->mTimeScale : 0.0f;
    }
    const float dt = frameTime * sceneFactor;
    if (mpPath == nullptr)
        return;
    // Tested before the advance, so the step that reaches the end is still shown and the walk ends
    // on the following update.
    if (mDistanceAlongPath >= mpPath->GetLength() || !(mMaxDistanceToTravel > mDistanceAlongPath)) {
        SetPath(nullptr);  // arrival; the mover may be gone after it
        return;
    }
    mSpeed = ComputeSpeed(dt);
    // With dt 0.02, speed 1.5, scale 2 and distance 3 the result is 3.06; a maximum of 3.05 holds
    // it there, and the next update ends the walk. Below, a negative speed cannot lead back past
    // the start.
    const float advanced = std::min(dt * mSpeed * mScale + mDistanceAlongPath, mMaxDistanceToTravel);
    mDistanceAlongPath = std::max(advanced, 0.0f);
    UpdateTransform(frameTime);
}

// Answers the forward animation's motion at its controller's time. An inactive controller gives
// identity, and so a speed of 0.
Transform PathMover::SampleForward() const {
    Transform base;
    PlaybackController* controller = mpForwardController.Get();
    if (controller == nullptr || !controller->IsActive())
        return base;
    ComputedValue<Transform> out;
    out.mValue.mRot = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    out.mValue.mTrans = Vector3(0.0f, 0.0f, 0.0f);
    out.mAdditiveValue = Transform();
    // Starting from zero contributions, a value that writes nothing leaves the base unchanged.
    out.mContribution = 0.0f;
    out.mRotationContribution = 0.0f;
    out.mAdditiveMix = 1.0f;
    // The value is not tested here: ComputeSpeed has made sure that it exists.
    mpForwardValue->ComputeValue(&out, controller, controller->GetTime(), kFullContributionScale);
    const float k = controller->GetEffectiveContribution();
    Transform result;
    // The controller's weight scales the value's own: z = 1.2 with contribution 1 and k = 0.5
    // gives 0.6.
    result.mTrans = base.mTrans + (out.mValue.mTrans - base.mTrans) * (out.mContribution * k);
    Quaternion::Slerp(result.mRot, base.mRot, out.mValue.mRot, out.mRotationContribution * k);
    result.mTrans = result.mTrans + result.mRot * out.mAdditiveValue.mTrans;
    result.mRot = result.mRot * out.mAdditiveValue.mRot;
    return result;
}

// Without a forward value or controller the speed is a plain 1, so the agent still moves.
float PathMover::ComputeSpeed(float dt) {
    if (mpForwardValue == nullptr || !mpForwardController)
        return 1.0f;
    // The clock moves on before the sample, so the speed belongs to the end of this step.
    mpForwardController->SetTime(mpForwardController->GetTime() + dt);
    // Switched on only around the sample and off again below; a return added in between would
    // leave it on.
    if (mpWalkAnimator != nullptr)
        mpWalkAnimator->SetForwardSampling(true);
    const Transform sample = SampleForward();
    // The controller's own time scale: the scene's factor is already in dt.
    const float timeScale = mpController ? mpController->GetTimeScale() : 1.0f;
    if (mpWalkAnimator != nullptr)
        mpWalkAnimator->SetForwardSampling(false);
    // The z translation of the sample is the speed: 1.5 at a time scale of 2 gives 3.
    return timeScale * sample.mTrans.z;
}

void PathMover::UpdateTransform(float frameTime) {
    if (mpPath == nullptr || !mpAgent || mpAgent->GetNode() == nullptr)
        return;
    const Vector3 p = mpPath->GetPosAtDistance(mDistanceAlongPath);
    // The facing is the direction from the current point to one slightly further along the path.
    const Vector3 a = mpPath->GetPosAtDistance(mDistanceAlongPath + kPathMoverLookAhead);
    Vector3 d = a - p;
    // Dropping the height keeps the agent upright on slopes.
    if (!mbVerticalFacing)
        d.y = 0.0f;
    const float lengthSquared = d.LengthSquared();
    // If the two points coincide, the division is skipped, the vector stays too short for the next
    // test and the last facing is kept. A normalised vector has length 1 and passes.
    if (lengthSquared >= 1e-20f)
        d = d * (1.0f / std::sqrt(lengthSquared));
    if (d.Length() > 0.01f)
        mFacing.SetDirection(d);
    const float rate = mpWalkAnimator != nullptr ? mpWalkAnimator->mTurnDampen : kDefaultTurnRate;
    const Quaternion current = mpAgent->GetNode()->GetWorldRot();
    Quaternion turned;
    // Turns part of the way each time: a rate of 5 and a frame of 0.02 cover a tenth of the
    // remaining angle. The cap at 1 stops a long frame from turning past the goal.
    Quaternion::Slerp(turned, current, mFacing, std::min(frameTime * rate, 1.0f));
    // Only the rotation is smoothed; the position is exactly the point on the path.
    mpTransformValue->mValue = Transform(turned, p);
}
