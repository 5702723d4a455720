#pragma once
// PathMover: walks an agent along a walk-box path to a target point. It is an animation with
// one value of its own, the SingleValue<Transform> "absoluteNode" (kind 4), bound to the agent
// through its animation manager under the controller "<agent> - Path mover controller", so
// the agent's mover places the agent like any other absolute-node value. Once a frame (as a
// Periodic) it advances the distance along the path at the speed of the agent's walk cycle
// and rewrites the value with the point reached and the facing.
//
// One per agent, kept as object data of the agent's node under the empty name (FindOrCreate).
// Arrival, a new MoveTo and SetPath(nullptr) finish the path mover controller, which wakes
// the script threads waiting on it and ends the value's binding. The finish callbacks may
// stop or destroy the agent, and with it this mover: nothing touches the mover after them.
//
// Described as "PathMover" with the members Baseclass_Animation, mpAgent, mpPath,
// mpController, mbRun, mScale, mSpeed, mDistanceAlongPath and mMaxDistanceToTravel.
// Main thread only.
#include <memory>

#include "animation/Animation.h"
#include "core/base/Ptr.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Agent;
class PathTo;
class WalkAnimator;
class WalkBoxes;
class WalkPath;
template <class T>
class SingleValue;

class PathMover : public Animation, public Periodic {
public:
    static constexpr const char* kControllerSuffix = " - Path mover controller";
    static constexpr const char* kForwardControllerSuffix = " - Path mover forward velocity controller";
    // The turn rate without a walk animator.
    static constexpr float kDefaultTurnRate = 12.5f;
    // Flags of the absolute-node value and of the path mover controller.
    static constexpr int32_t kValueFlag = 0x80000;
    static constexpr int32_t kControllerFlag = 0x40000;

    PathMover();
    // Copies every field (counted pointers take a reference) and joins the frame list; the
    // copy walks no path and listens to no walk animator.
    PathMover(const PathMover& other);
    PathMover& operator=(const PathMover&) = delete;
    ~PathMover() override;

    MetaClassDescription* GetDescription() const override;
    void* GetObject() override { return this; }

    // The agent's path mover, made (with the agent set) when its node holds none; null
    // without an agent or node.
    static PathMover* FindOrCreate(Agent* agent);
    static PathMover* Find(const Agent* agent);
    // The walk boxes an agent paths on: its "Walk Animator - Walk Boxes" (through the parents)
    // when that loads, else its scene's.
    static Handle<WalkBoxes> FindWalkBoxes(Agent* agent);

    void SetAgent(const Ptr<Agent>& agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    // The walk cycle whose "relativeNode" translation gives the speed.
    void SetForwardAnimation(Ptr<Animation> animation);
    // Starts a walk to `target`; the path mover controller, or null when no walk starts (no
    // walk boxes, pathing disabled, no path or a path of length 0).
    Ptr<PlaybackController> MoveTo(const Vector3& target);
    // Ends the current path (adding the distance walked to "Distance Traveled"), then takes
    // `path` (owned). Null also finishes and releases the controller.
    void SetPath(WalkPath* path);
    WalkPath* GetPath() const { return mpPath; }
    const Ptr<PlaybackController>& GetController() const { return mpController; }
    bool IsPathing() const;
    float GetRemainingDistance() const;

    // One frame: the frame timer's frame time, scaled by the agent's scene.
    void Update() override;
    // The same step with an explicit frame time (the benchmark's and the tests' entry).
    void UpdateWith(float frameTime);

    SingleValue<Transform>* GetTransformValue() const { return mpTransformValue; }
    const Quaternion& GetFacing() const { return mFacing; }

    Ptr<Agent> mpAgent;
    WalkPath* mpPath = nullptr;
    WalkAnimator* mpWalkAnimator = nullptr;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpController;
    PathTo* mpPathModule = nullptr;
    bool mbRun = false;
    bool mbVerticalFacing = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;

private:
    void MakeTransformValue();
    void OnForwardAnimationChanged(Ptr<Animation> animation);
    void ReleaseForwardController();
    // The forward value's sample under the forward controller, from the identity transform.
    Transform SampleForward() const;
    float ComputeSpeed(float dt);
    void UpdateTransform(float frameTime);
    void StopListening();

    Quaternion mFacing;
    SingleValue<Transform>* mpTransformValue = nullptr;  // owned by the value list
    Ptr<PlaybackController> mpForwardController;
    AnimationValueInterfaceBase* mpForwardValue = nullptr;  // owned by mpForwardAnimation
    // The controller whose finish callbacks are running, and the token that tells SetPath
    // whether the mover outlived them.
    PlaybackController* mpFinishingController = nullptr;
    std::shared_ptr<bool> mpAlive = std::make_shared<bool>(true);
    // Set while the mover listens to mpWalkAnimator's forward-animation changes.
    bool mbListening = false;
};

KV_META_CLASS_NAME(PathMover)
KV_META_DECLARE_TYPE(PathMover)
