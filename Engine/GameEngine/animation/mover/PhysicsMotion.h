#pragma once
// Thrown agents: an agent moved by simple kinematics, from its node's local position with a
// start velocity and a constant acceleration, optionally bouncing on the ground plane y = 0,
// until a duration runs out (time mode) or a frame moves it by no more than 0.01 (rest mode).
// Each moving agent carries one Physics::State, object data of its node under the empty
// name, a Periodic that steps the motion once a frame and, when it ends, calls the engine's
// done-moving callbacks with the agent's name. Finished states stay until Physics::PhysicsManager,
// which the frame's walk visits after every state, deletes them: a done callback that starts
// a new move of the same agent never deletes the state whose update is running.
//
// The moving agents are kept in one list in the order their moves began; an agent that is
// destroyed leaves it (and loses its state) before it goes. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/callbacks/Callbacks.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;

namespace Physics {

enum StopMode : int32_t {
    eStopOnTime = 0,  // when the elapsed time reaches the duration
    eStopAtRest = 1,  // when a frame moves the agent by 0.01 or less
};

constexpr float kGravity = -9.8f;
constexpr float kDefaultRestitution = 0.5f;

// The ground plane: normal x, y, z and distance.
struct GroundPlane {
    float mValues[4] = {0.0f, 1.0f, 0.0f, -0.0f};
};

class State : public Periodic {
public:
    State();
    // Copies every field, joining the frame list as a new object.
    State(const State& other);
    State& operator=(const State&) = delete;
    // Takes the agent out of the moving-agents list when it is still there.
    ~State() override;

    // One frame at the frame timer's game time.
    void Update() override;
    // One frame ending at `totalTime` (engine time in seconds).
    void UpdateAt(float totalTime);
    // The ground-contact step: after a bounce (`bounced`) the arc restarts at the contact with
    // the vertical speed reflected; then the next contact of the arc is found.
    void ComputeNextContact(bool bounced);
    // Current position = the arc's point at `t`; answers t times the velocity's x.
    float PositionAt(float t);
    void CallDoneCallbacks();
    void Reset();

    Ptr<Agent> mpAgent;
    Vector3 mStartPos;
    Vector3 mCurrentPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    int32_t mStopMode = eStopOnTime;
    uint32_t mStopParams[4] = {0, 0, 0, 0};
    GroundPlane mGroundPlane;
    float mRestitution = 0.0f;
    float mDuration = 0.0f;
    float mStartTime = 0.0f;
    float mLastUpdateTime = 0.0f;
    float mElapsedTime = 0.0f;
    float mTimeToContact = -1.0f;
    float mArcTime = 0.0f;
    bool mbApplyToNode = true;
    bool mbBounce = false;
    bool mbDone = false;

    // Set while the done callbacks run: a stop then only retires the state, which the
    // manager deletes later in the frame.
    bool mbInCallbacks = false;
    // Taken off its node and out of the moving list; waiting for the manager.
    bool mbRetired = false;
};

// Deletes finished states once a frame, after every state has stepped.
class PhysicsManager : public Periodic {
public:
    PhysicsManager();
    ~PhysicsManager() override;
    PhysicsManager(const PhysicsManager&) = delete;
    PhysicsManager& operator=(const PhysicsManager&) = delete;

    void Update() override;
    // The engine's one manager, made on first use.
    static PhysicsManager& Get();
};

// The parameters of a move that the start operations share.
struct MoveOptions {
    bool mbMoveNode = true;
    int32_t mStopMode = eStopOnTime;
    uint32_t mStopParams[4] = {0, 0, 0, 0};
    const GroundPlane* mpGroundPlane = nullptr;  // bounce on it when set
    float mRestitution = kDefaultRestitution;
};

// Reaches `target` after `time` seconds, straight or (with gravity) on an arc; ends on time.
void MoveAgentToByTime(Agent* agent, const Vector3& target, float time, bool moveNode, bool gravity);
// The same with time = distance / speed; nothing at all over a distance of 0.
void MoveAgentToBySpeed(Agent* agent, const Vector3& target, float speed, bool moveNode, bool gravity);
// Passes `target` after `time` and goes on under the options' stop mode.
void MoveAgentThroughByTime(Agent* agent, const Vector3& target, float time, bool gravity, const MoveOptions& options);
void MoveAgentThroughBySpeed(Agent* agent, const Vector3& target, float speed, bool gravity,
                             const MoveOptions& options);
// Free motion from the agent's position; in time mode the first stop parameter (a float) is
// the duration.
void MoveAgent(Agent* agent, const Vector3& velocity, const Vector3& acceleration, const MoveOptions& options);
// Ends the agent's motion (its done callbacks first when asked); an agent not in the moving
// list is left alone.
void StopMovingAgent(Agent* agent, bool raiseCallbacks);
void StopAllMovingAgents(bool raiseCallbacks);
// The simulated position of the agent's motion; the origin without one.
Vector3 GetMovingAgentPos(Agent* agent);
// The agent's state, or null.
State* FindState(const Agent* agent);

// Called with each ended motion's agent name (a String).
Callbacks& GetDoneMovingCallbacks();
const DCArray<Ptr<Agent>>& GetMovingAgents();

}  // namespace Physics

KV_META_CLASS_NAME(Physics::State)
KV_META_DECLARE_TYPE(Physics::State)
