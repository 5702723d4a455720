#pragma once
// The state of one playing look-at, kept as object data (empty name) of the look-at resource's
// playback controller: its host, the host joint chain, the fade and rate settings of the
// host agent's keys, and the results of this frame's solve and fade.
//
// Procedural_LookAt_Dependency joins the host skeleton instance's dependency list so the
// target agent's skeleton is evaluated before the host's.
#include <cstdint>
#include <vector>

#include "animation/lookat/ProceduralLookAt.h"
#include "animation/skeletal/AnimationDependency.h"
#include "core/base/WeakPtr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;
class ChoreInst;
class ChoreResource;
class PlaybackController;
class Procedural_AnimatedLookAt_Value;
class Procedural_LookAt_InstanceData;
class SkeletonInstance;

class Procedural_LookAt_Dependency : public AnimationDependency {
public:
    explicit Procedural_LookAt_Dependency(Procedural_LookAt_InstanceData* owner) : mpOwner(owner) {}
    // The target agent of the owner's look-at, or null.
    Ptr<Agent> GetDependentAgent() override;

    Procedural_LookAt_InstanceData* mpOwner;
};

class Procedural_LookAt_InstanceData {
public:
    Procedural_LookAt_InstanceData() = default;
    // Shares the weak pointers and copies the settings; the copy's dependency points at the
    // copy and joins no list.
    Procedural_LookAt_InstanceData(const Procedural_LookAt_InstanceData& other);
    Procedural_LookAt_InstanceData& operator=(const Procedural_LookAt_InstanceData&) = delete;
    // Leaves the host's dependency list and key callbacks; deletes the animated value.
    ~Procedural_LookAt_InstanceData();

    // The instance data on `controller`, or null.
    static Procedural_LookAt_InstanceData* Find(const PlaybackController* controller);

    // "Look-at Active": a change restarts the fade (in when active, out when not).
    void SetActive(bool active);
    void SetBufferAngle(float degreesPerSecond) { mBufferAngle = degreesPerSecond; }
    void SetFadeTime(float seconds) { mFadeTime = seconds; }

    // The fade weight of this frame; the fade advances once per engine frame however many
    // values ask.
    float GetFadeWeight();
    // Inactive with the fade over: the values contribute nothing.
    bool IsFullyOff() const { return !mbActive && mFadeRemaining <= 0.0f; }
    // The host scene's step this frame: its time scale times the frame time while it is
    // active, else 0; 0 without a host or scene.
    float GetSceneStep() const;

    // Joins the host skeleton's dependency list (once).
    void JoinDependencies(SkeletonInstance* skeleton);

    ChoreInst* mpChoreInst = nullptr;
    ChoreResource* mpChoreResource = nullptr;
    WeakPtr<Agent> mpHostAgent;
    WeakPtr<SkeletonInstance> mpHostSkeleton;
    WeakPtr<Procedural_AnimatedLookAt_Value> mpAnimatedValue;
    PlaybackController* mpController = nullptr;
    std::vector<int32_t> mJointChain;
    float mFadeRemaining = 0.0f;
    float mBufferAngle = 0.0f;
    float mFadeTime = 1.0f;
    bool mbActive = true;
    Procedural_LookAt_Dependency mDependency{this};

    // The look-at that made this instance (the chore resource's object).
    WeakPtr<Procedural_LookAt> mpLookAt;
    // This frame's solve and fade (stamped with the engine frame number; -1: none yet).
    int32_t mSolveFrame = -1;
    bool mbSolveSucceeded = false;
    Procedural_LookAt::Angles mSolved;
    int32_t mFadeFrame = -1;
    float mFadeWeight = 1.0f;
    bool mbCounted = true;  // counted by mpLookAt's live instances
    // The agent whose keys call this instance (for their removal).
    WeakPtr<Agent> mpWatchedAgent;

private:
    void LeaveHost();
};

KV_META_CLASS_NAME(Procedural_LookAt_InstanceData)
KV_META_DECLARE_TYPE(Procedural_LookAt_InstanceData)
