#pragma once
// BlendGraphManagerInst plays a blend graph manager (the six locomotion graphs) for one agent:
// it makes an instance of each graph up front, keeps one of them playing, queues requests to
// start, loop and stop, and hands over from one graph to the next with a timed cross-fade that
// starts the incoming graph at the point of its "Ease In" span that matches the outgoing
// graph's "Ease Out" span, so that foot phases line up. The walk animator makes it on its
// locomotion controller and drives it every frame. Its controller calls it back through a
// bound method (MakeMethodCallback) when it stops. Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "animation/blending/BlendGraph.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class BlendGraphInst;

class BlendGraphManagerInst {
public:
    // Locomotion states.
    enum State : int32_t {
        eInactive = 0,
        eStartScheduled = 1,
        eStarting = 2,
        eLoopScheduled = 3,
        eLooping = 4,
        eStopScheduled = 5,
        eStopping = 6,
    };
    // Kinds of graph.
    enum Kind : int32_t { eNone = 0, eStart = 1, eLoop = 2, eStop = 3 };

    struct PlaybackData {
        Ptr<PlaybackController> mpController;
        BlendGraphInst* mpGraphInst = nullptr;  // object data of mpController
        int32_t mKind = eNone;
        bool IsValid() const { return mpController != nullptr && mpGraphInst != nullptr; }
    };
    // The "none" marker a stop request offers when no stop graph can be had.
    static PlaybackData* NoneMarker();
    // "Inactive" ... "Stopping"; "Invalid" for any other value.
    static const char* GetStateName(int32_t state);

    BlendGraphManagerInst() = default;
    BlendGraphManagerInst(const BlendGraphManagerInst&) = delete;
    BlendGraphManagerInst& operator=(const BlendGraphManagerInst&) = delete;
    ~BlendGraphManagerInst();

    // A new instance of `manager` for `agent` as the object data of `controller` (named with
    // the manager's resource name): an instance of each graph that loads, on controllers of
    // falling priority from the walk animator's forward priority down.
    static BlendGraphManagerInst* Create(BlendGraphManager& manager, Agent* agent, PlaybackController* controller);
    // The record made for the graph of `key` ("Freewalk Start" ... "ChoredMovement Stop").
    PlaybackData* Find(const char* key);

    // One frame; true when a non-looping graph ended (the agent's "Walk Animator - Animation
    // Driven Movement" is then cleared).
    bool Update(float dt);
    void RequestMove(bool freewalk);
    void RequestStop(bool freewalk);
    void Reset();
    void SetHoldCurrent(bool hold);
    void DropCurrent();
    bool IsStopFinishing() const;
    // While a hand-over is pending, the state the next graph brings (2 for a start, 4 else).
    int32_t GetReportedState() const;
    void Enqueue(PlaybackData* record);
    // The manager's controller stopped: every graph stops with it.
    void OnControllerCallback(PlaybackController* controller);

    Ptr<PlaybackController> mpController;
    HandleBase mhBlendGraphManager;
    Ptr<Agent> mpAgent;
    std::vector<PlaybackData*> mQueue;
    std::map<Symbol, PlaybackData> mPlaybackData;
    bool mbTransitioning = false;
    float mTransitionTimeLeft = 0.0f;
    float mTransitionTime = 0.3f;
    PlaybackData* mpCurrent = nullptr;
    PlaybackData* mpNext = nullptr;
    int32_t mState = eInactive;

private:
    void SetUp(BlendGraphManager& manager);
    bool IsPresent(const PlaybackData* record) const;
    void PickNext();
    void TryStartQueued();
    void StartTransition(PlaybackData* next, int32_t kind);
    void AdvanceTransition(float dt);
    void UpdateState();
    PlaybackData* FirstUsable(const char* first, const char* second);
};

KV_META_CLASS_NAME(BlendGraphManagerInst)
