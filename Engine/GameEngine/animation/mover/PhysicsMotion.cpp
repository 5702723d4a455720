/*
 * Moves agents along closed-form arcs: position is computed from an arc's start, velocity and
 * acceleration, and a bounce begins a new arc. The start functions end the agent's old motion,
 * have BeginMove put a fresh State on its node and in the shared moving list, fill it in and call
 * ComputeNextContact last. Each frame State::UpdateAt advances the clocks, works through passed
 * contacts, places the node and, at the end, raises the done callbacks. PhysicsManager then
 * deletes finished and retired states. Because callbacks may stop or restart the same agent, a
 * state whose callbacks are running is moved to mRetired instead of being deleted on the spot.
 */
#include "animation/mover/PhysicsMotion.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/callbacks/FunctionImpl.h"
#include "core/text/String.h"
#include "core/time/FrameTimer.h"
#include "meta/types/MetaLifecycles.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"

namespace {

// A target closer than this (squared) to the start is no move.
constexpr float kPhysicsSameSpotSquared = 1e-8f;
// Contacts nearer than this are the current one.
constexpr float kPhysicsContactEpsilon = 1e-6f;
// Arcs shorter than this bounce without losing speed from then on.
constexpr float kPhysicsShortArc = 0.1f;
// A distance per frame, not a speed, so the rest test depends on frame length: at 60 frames a
// second it corresponds to about 0.6 units a second.
constexpr float kPhysicsRestDistance = 0.01f;
// Bounds the contact loop in UpdateAt for one long frame. When the cap is hit, mTimeToContact
// stays at 0 or below, so the next frame goes on with the contacts still owed.
constexpr int kPhysicsMaxBouncesPerFrame = 64;

// mMovingAgents holds counted references, and an agent should be in it once at most:
// FindMovingAgent stops at the first match and RemoveMovingAgent takes out one entry.
struct PhysicsGlobals {
    DCArray<Ptr<Agent>> mMovingAgents;
    Callbacks mDoneMovingCallbacks;
    // States stopped while their done callbacks ran, deleted by the manager.
    std::vector<Physics::State*> mRetired;
};

// A function-local static is built on first use, so callers don't depend on the order in which
// other statics are constructed.
PhysicsGlobals& Globals() {
    static PhysicsGlobals sGlobals;
    return sGlobals;
}

int FindMovingAgent(const Agent* agent) {
    const DCArray<Ptr<Agent>>& agents = Globals().mMovingAgents;
    for (int i = 0; i < agents.GetSize(); ++i)
        if (agents[i].Get() == agent)
            return i;
    return -1;
}

void RemoveMovingAgent(const Agent* agent) {
    const int index = FindMovingAgent(agent);
    if (index >= 0)
        Globals().mMovingAgents.RemoveElement(index);
}

// Stop parameters are untyped 32-bit words, and in time mode the first one carries a float's bits.
// Copying the bytes keeps the bit pattern, where a cast would convert the number: 1.0f travels as
// 0x3F800000, not as 1.
float FloatOfWord(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t WordOfFloat(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float EngineTime() {
    return ScriptManager::GetFrameTimer().GetGameTime();
}

// A destroyed agent takes its motion with it, so the list never holds a destroyed agent.
void PhysicsOnAgentDestroyed(Agent& agent) {
    // StopMovingAgent returns early for an unlisted agent and otherwise unlists it itself, so the
    // removal after it is a harmless repeat.
    Physics::StopMovingAgent(&agent, false);
    RemoveMovingAgent(&agent);
    // Retired states are no longer on the node, so stopping the agent doesn't reach them. Their
    // references are dropped here, before the manager gets to delete them.
    for (Physics::State* state : Globals().mRetired)
        if (state->mpAgent.Get() == &agent)
            state->mpAgent = nullptr;
}

// The game reset and the removal of all scenes end every motion, without callbacks.
void PhysicsStopAllQuietly() {
    Physics::StopAllMovingAgents(false);
}

void WatchAgentDestruction() {
    Scene::AddRemoveAllHook(&PhysicsStopAllQuietly);
    // The probe serves only the lookup and is not registered itself. The list gets a separate heap
    // object, and later moves find the function already there.
    static FunctionImpl<void (*)(Agent&)> sProbe(&PhysicsOnAgentDestroyed);
    Callbacks& callbacks = Agent::GetAgentDestroyedCallbacks();
    if (!callbacks.HasCallback(&sProbe))
        callbacks.AddCallback(new FunctionImpl<void (*)(Agent&)>(&PhysicsOnAgentDestroyed));
}

// Takes a state off its node and out of the list without deleting it (its callbacks run).
void RetireState(Node* node, Physics::State* state) {
    if (node->DetachObjData<Physics::State>(Symbol()) != state)
        return;
    // The flag makes UpdateAt skip the state and keeps its destructor from unlisting an agent that
    // may have a newer motion by then.
    state->mbRetired = true;
    Globals().mRetired.push_back(state);
}

// Removes the agent's old motion and gives it a new state, listed at the end.
Physics::State* BeginMove(Agent* agent) {
    Node* node = agent->GetNode();
    WatchAgentDestruction();
    if (Physics::State* stale = node->GetObjData<Physics::State>(Symbol())) {
        if (stale->mbInCallbacks)
            RetireState(node, stale);
        else
            node->RemoveObjData<Physics::State>(Symbol());
    }
    auto* state = new Physics::State();
    // mpAgent is still null here, so deleting a state the node refused doesn't touch the moving
    // list.
    if (node->AddObjData(state, Symbol()) == nullptr) {
        delete state;
        return nullptr;
    }
    state->mpAgent = agent;
    // When a stale state was only retired, the agent can still be listed; the test prevents a
    // second entry.
    if (FindMovingAgent(agent) < 0)
        Globals().mMovingAgents.AddElement(Ptr<Agent>(agent));
    // The manager stays behind every state, so a state is deleted in the frame it ends.
    Physics::PhysicsManager::Get().MoveToTail();
    return state;
}

Node* MovableNode(Agent* agent) {
    return agent != nullptr ? agent->GetNode() : nullptr;
}

// The common start of the To and Through moves; null when there is no move.
Physics::State* BeginTargetMove(Agent* agent, const Vector3& target, float time, bool gravity) {
    Node* node = MovableNode(agent);
    if (node == nullptr)
        return nullptr;
    // The old motion ends before the target is checked, so a target that is too near or a time
    // that isn't positive still leaves the agent stopped. Writing the time test as !(time > 0)
    // also turns away NaN.
    Physics::StopMovingAgent(agent, false);
    const Vector3 start = node->GetLocalTransform().mTrans;
    if ((target - start).LengthSquared() < kPhysicsSameSpotSquared || !(time > 0.0f))
        return nullptr;
    Physics::State* state = BeginMove(agent);
    if (state == nullptr)
        return nullptr;
    state->mStartPos = start;
    state->mCurrentPos = start;
    state->mDuration = time;
    state->mStartTime = state->mLastUpdateTime = EngineTime();
    state->mStopParams[0] = WordOfFloat(time);
    state->mAcceleration = gravity ? Vector3(0.0f, Physics::kGravity, 0.0f) : Vector3();
    // Without gravity this is plain distance over time. With it, the vertical speed solves dy = vy
    // t + g t^2 / 2 for vy: for a target at equal height and a time of 1, vy = 0 + 4.9, and at t =
    // 1 the height is 4.9 - 4.9 = 0 again.
    state->mVelocity = (target - start) * (1.0f / time);
    if (gravity)
        state->mVelocity.y = (target.y - start.y) / time - 0.5f * Physics::kGravity * time;
    return state;
}

void DescribePhysicsState(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<Physics::State>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Physics::State>::Get() {
    return MetaBuildDescription<Physics::State>(&DescribePhysicsState);
}

namespace Physics {

State::State() = default;

// mbInCallbacks and mbRetired are left out on purpose of the list: they describe where the source
// object stands, and the copy begins with both false.
State::State(const State& other)
    : Periodic(),
      mpAgent(other.mpAgent),
      mStartPos(other.mStartPos),
      mCurrentPos(other.mCurrentPos),
      mVelocity(other.mVelocity),
      mAcceleration(other.mAcceleration),
      mStopMode(other.mStopMode),
      mGroundPlane(other.mGroundPlane),
      mRestitution(other.mRestitution),
      mDuration(other.mDuration),
      mStartTime(other.mStartTime),
      mLastUpdateTime(other.mLastUpdateTime),
      mElapsedTime(other.mElapsedTime),
      mTimeToContact(other.mTimeToContact),
      mArcTime(other.mArcTime),
      mbApplyToNode(other.mbApplyToNode),
      mbBounce(other.mbBounce),
      mbDone(other.mbDone) {
    std::memcpy(mStopParams, other.mStopParams, sizeof(mStopParams));
}

State::~State() {
    // Only when the agent holds no newer motion: a retired state's agent may move again.
    Agent* agent = mpAgent.Get();
    if (agent != nullptr && !mbRetired && FindState(agent) == nullptr)
        RemoveMovingAgent(agent);
    mpAgent = nullptr;
}

// Keeps mpAgent, the stop parameters, the ground plane and the callback and retired flags. With
// mbBounce false, the contact time of 0 set here triggers no bounce.
void State::Reset() {
    mStartPos = mCurrentPos = mVelocity = mAcceleration = Vector3();
    mStopMode = eStopOnTime;
    mRestitution = mDuration = mStartTime = mLastUpdateTime = mElapsedTime = mTimeToContact = mArcTime = 0.0f;
    mbApplyToNode = true;
    mbBounce = false;
    mbDone = false;
}

// Evaluates the arc from its start instead of adding up steps, so frame length brings no drift.
// With vy = 4.9, ay = -9.8 and t = 0.5, the rise is 2.45 - 1.225 = 1.225. The arc's own start and
// velocity stay unchanged.
float State::PositionAt(float t) {
    mCurrentPos = mStartPos + mVelocity * t + mAcceleration * (0.5f * t * t);
    return t * mVelocity.x;
}

void State::Update() {
    UpdateAt(EngineTime());
}

void State::UpdateAt(float totalTime) {
    // A finished state stays on its node until the manager runs; this return keeps it from raising
    // its callbacks again.
    if (mbDone || mbRetired)
        return;
    const Vector3 previous = mCurrentPos;
    const Scene* scene = mpAgent ? mpAgent->GetScene() : nullptr;
    // A missing or inactive scene freezes the clocks with a scale of 0. mLastUpdateTime still
    // follows the engine time below, so the pause isn't made up in one jump afterwards.
    const float scale = scene != nullptr && scene->mbActive ? scene->mTimeScale : 0.0f;
    const float dt = (totalTime - mLastUpdateTime) * scale;
    mTimeToContact -= dt;
    mElapsedTime += dt;
    mArcTime += dt;
    if (mStopMode == eStopOnTime && mElapsedTime >= mDuration) {
        mElapsedTime = mArcTime = mDuration;
        mbDone = true;
    }
    if (!mbDone) {
        // Every contact the frame passed, not only the first: a frame longer than the short
        // arcs near rest would otherwise leave the agent under the ground.
        for (int contact = 0; contact < kPhysicsMaxBouncesPerFrame && mbBounce && !(mTimeToContact > 0.0f); ++contact)
            ComputeNextContact(true);
        PositionAt(mArcTime);
        Node* node = mpAgent ? mpAgent->GetNode() : nullptr;
        // A node that isn't to be moved, or that has static listeners, stays put while the
        // simulation runs on; GetMovingAgentPos reports the simulated point.
        if (mbApplyToNode && node != nullptr && node->GetStaticListenerCount() == 0)
            node->SetLocalPosition(mCurrentPos);
        if (mStopMode == eStopAtRest && !((mCurrentPos - previous).Length() > kPhysicsRestDistance))
            mbDone = true;
    }
    mLastUpdateTime = totalTime;
    if (mbDone)
        CallDoneCallbacks();  // the last step: the callbacks may stop or restart the agent
}

// With `bounced`, mTimeToContact is 0 or negative and tells how far the frame overshot the ground.
// The contact is therefore placed at its exact time within the frame, and the overshoot is charged
// to the new arc.
void State::ComputeNextContact(bool bounced) {
    if (!mbBounce) {
        mTimeToContact = -1.0f;
        mArcTime = 0.0f;
        return;
    }
    const float oldTimeToContact = mTimeToContact;
    if (bounced) {
        // The arc time of the contact itself: with mArcTime 1.02 and mTimeToContact -0.02, t is
        // 1.00 and the new arc starts 0.02 old.
        const float t = mArcTime + mTimeToContact;
        PositionAt(t);
        mStartPos = mCurrentPos;
        // Only the vertical speed is reflected and scaled; x and z carry on undamped. Hitting at
        // -4.9 with restitution 0.5 gives +2.45.
        mVelocity = Vector3(mVelocity.x + mAcceleration.x * t, -(mVelocity.y + mAcceleration.y * t) * mRestitution,
                            mVelocity.z + mAcceleration.z * t);
        // The time already spent in the new arc, whether or not it meets the ground again.
        mArcTime = -oldTimeToContact;
    }
    // start.y + vy t + ay t^2 / 2 = 0; without vertical acceleration the one root of the line,
    // and no contact when the arc never reaches the ground.
    const float vy = mVelocity.y;
    const float ay = mAcceleration.y;
    const float y0 = mStartPos.y;
    float contact = -1.0f;
    // Keeps the earliest root that lies ahead. An arc that starts on the ground has a root at 0,
    // which the epsilon rejects; otherwise the agent would bounce on the spot.
    const auto consider = [&contact](float root) {
        if (root > kPhysicsContactEpsilon && (contact < 0.0f || root < contact))
            contact = root;
    };
    if (ay == 0.0f) {
        if (vy != 0.0f)
            consider(-y0 / vy);
    } else {
        // A negative discriminant means the arc never meets y = 0. For vy = 2.45, ay = -9.8 and y0
        // = 0 the roots are 0 and 0.5, and 0.5 is taken.
        const float discriminant = vy * vy - 2.0f * ay * y0;
        if (discriminant >= 0.0f) {
            const float root = std::sqrt(discriminant);
            consider((root - vy) / ay);
            consider((-vy - root) / ay);
        }
    }
    if (contact > kPhysicsContactEpsilon) {
        if (bounced) {
            // The root counts from the new arc's start, part of which is already spent: 0.5 - 0.02
            // leaves 0.48. A result of 0 or less makes UpdateAt's loop handle the next contact in
            // the same frame.
            mTimeToContact = contact + oldTimeToContact;
        } else {
            mArcTime = 0.0f;
            mTimeToContact = contact;
        }
        // Arcs would otherwise shrink towards zero length and pile up without end inside one
        // frame.
        if (contact < kPhysicsShortArc)
            mRestitution = 1.0f;
    } else {
        // With no contact ahead the agent stays on its present arc, and clearing the flag also
        // ends UpdateAt's loop.
        mbBounce = false;
    }
}

void State::CallDoneCallbacks() {
    // The name is copied first, so the callbacks get a string that doesn't depend on the agent
    // staying alive.
    String name = mpAgent ? mpAgent->GetName() : String();
    mbInCallbacks = true;
    Globals().mDoneMovingCallbacks.Call(&name, GetHookedTypeDescription<String>());
    mbInCallbacks = false;  // a stopped state is retired, never deleted, while they run
}

PhysicsManager::PhysicsManager() = default;
PhysicsManager::~PhysicsManager() = default;

PhysicsManager& PhysicsManager::Get() {
    static PhysicsManager sManager;
    return sManager;
}

void PhysicsManager::Update() {
    PhysicsGlobals& globals = Globals();
    // The list is emptied by the swap before anything is deleted, so the loop runs over a vector
    // that nothing else can change.
    std::vector<State*> retired;
    retired.swap(globals.mRetired);
    for (State* state : retired)
        delete state;
    // Runs backwards because removing a state also unlists its agent through the destructor. The
    // bounds test covers a removal that shortens the list by more than one.
    for (int i = globals.mMovingAgents.GetSize() - 1; i >= 0; --i) {
        if (i >= globals.mMovingAgents.GetSize())
            continue;
        Agent* agent = globals.mMovingAgents[i].Get();
        Node* node = agent != nullptr ? agent->GetNode() : nullptr;
        State* state = node != nullptr ? node->GetObjData<State>(Symbol()) : nullptr;
        if (state != nullptr && state->mbDone)
            node->RemoveObjData<State>(Symbol());
    }
}

State* FindState(const Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<State>(Symbol()) : nullptr;
}

Callbacks& GetDoneMovingCallbacks() {
    return Globals().mDoneMovingCallbacks;
}

const DCArray<Ptr<Agent>>& GetMovingAgents() {
    return Globals().mMovingAgents;
}

void MoveAgentToByTime(Agent* agent, const Vector3& target, float time, bool moveNode, bool gravity) {
    State* state = BeginTargetMove(agent, target, time, gravity);
    if (state == nullptr)
        return;
    state->mbApplyToNode = moveNode;
    state->mRestitution = 0.0f;
    state->mStopMode = eStopOnTime;
    state->mbBounce = false;
    state->ComputeNextContact(false);
}

void MoveAgentToBySpeed(Agent* agent, const Vector3& target, float speed, bool moveNode, bool gravity) {
    Node* node = MovableNode(agent);
    if (node == nullptr)
        return;
    const float distance = (target - node->GetLocalTransform().mTrans).Length();
    // Returns before any motion is stopped, unlike a target rejected in BeginTargetMove. The speed
    // is measured along the straight line even under gravity: 10 units at 4 a second take 2.5
    // seconds.
    if (!(distance > 0.0f) || !(speed > 0.0f))
        return;
    MoveAgentToByTime(agent, target, distance / speed, moveNode, gravity);
}

void MoveAgentThroughByTime(Agent* agent, const Vector3& target, float time, bool gravity, const MoveOptions& options) {
    State* state = BeginTargetMove(agent, target, time, gravity);
    if (state == nullptr)
        return;
    // mDuration keeps `time` from BeginTargetMove; the option words are stored but don't replace
    // it. The plane is copied, so the caller's need not outlive the call.
    state->mbApplyToNode = options.mbMoveNode;
    state->mStopMode = options.mStopMode;
    std::memcpy(state->mStopParams, options.mStopParams, sizeof(state->mStopParams));
    state->mRestitution = options.mRestitution;
    state->mbBounce = options.mpGroundPlane != nullptr;
    if (options.mpGroundPlane != nullptr)
        state->mGroundPlane = *options.mpGroundPlane;
    state->ComputeNextContact(false);
}

void MoveAgentThroughBySpeed(Agent* agent, const Vector3& target, float speed, bool gravity,
                             const MoveOptions& options) {
    Node* node = MovableNode(agent);
    if (node == nullptr)
        return;
    const float distance = (target - node->GetLocalTransform().mTrans).Length();
    if (!(distance > 0.0f) || !(speed > 0.0f))
        return;
    MoveAgentThroughByTime(agent, target, distance / speed, gravity, options);
}

void MoveAgent(Agent* agent, const Vector3& velocity, const Vector3& acceleration, const MoveOptions& options) {
    Node* node = MovableNode(agent);
    if (node == nullptr)
        return;
    StopMovingAgent(agent, false);
    State* state = BeginMove(agent);
    if (state == nullptr)
        return;
    state->mStartPos = state->mCurrentPos = node->GetLocalTransform().mTrans;
    state->mStopMode = options.mStopMode;
    std::memcpy(state->mStopParams, options.mStopParams, sizeof(state->mStopParams));
    // A duration of 0 in time mode ends the motion on its first update.
    state->mDuration = options.mStopMode == eStopOnTime ? FloatOfWord(options.mStopParams[0]) : 0.0f;
    state->mbApplyToNode = options.mbMoveNode;
    state->mRestitution = options.mRestitution;
    state->mStartTime = state->mLastUpdateTime = EngineTime();
    state->mVelocity = velocity;
    state->mAcceleration = acceleration;
    state->mbBounce = options.mpGroundPlane != nullptr;
    if (options.mpGroundPlane != nullptr)
        state->mGroundPlane = *options.mpGroundPlane;
    // Has to come last: it reads the start, velocity, acceleration and bounce flag, and may raise
    // the restitution to 1.
    state->ComputeNextContact(false);
}

void StopMovingAgent(Agent* agent, bool raiseCallbacks) {
    if (agent == nullptr || FindMovingAgent(agent) < 0)
        return;
    Node* node = agent->GetNode();
    State* state = FindState(agent);
    if (state != nullptr && raiseCallbacks) {
        // The callbacks run while the state is still on its node, so a new move made by them can
        // be told apart by comparing pointers afterwards.
        state->CallDoneCallbacks();
        // The callbacks may have moved the agent again: that motion stays.
        if (FindState(agent) != state)
            return;
    }
    if (state != nullptr) {
        if (state->mbInCallbacks)
            RetireState(node, state);
        else
            node->RemoveObjData<State>(Symbol());
    }
    // Needed for a retired state, whose destructor leaves the list alone; for a deleted one the
    // agent may already be gone from it.
    RemoveMovingAgent(agent);
}

void StopAllMovingAgents(bool raiseCallbacks) {
    if (raiseCallbacks) {
        // A copy: the callbacks may change the list.
        std::vector<Ptr<Agent>> agents(GetMovingAgents().begin(), GetMovingAgents().end());
        for (const Ptr<Agent>& agent : agents)
            if (State* state = FindState(agent.Get()))
                state->CallDoneCallbacks();
    }
    DCArray<Ptr<Agent>>& moving = Globals().mMovingAgents;
    // Works on the live list, so motions started by the callbacks above end too. Each pass unlists
    // its agent even when it has no state, which lets the loop finish.
    while (moving.GetSize() > 0) {
        Agent* agent = moving[moving.GetSize() - 1].Get();
        if (State* state = FindState(agent)) {
            if (state->mbInCallbacks)
                RetireState(agent->GetNode(), state);
            else
                agent->GetNode()->RemoveObjData<State>(Symbol());
        }
        RemoveMovingAgent(agent);
    }
}

Vector3 GetMovingAgentPos(Agent* agent) {
    const State* state = FindState(agent);
    return state != nullptr ? state->mCurrentPos : Vector3();
}

}  // namespace Physics
