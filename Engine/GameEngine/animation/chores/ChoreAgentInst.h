#pragma once
// ChoreAgentInst: the part of a playing chore that belongs to one agent. Every enabled
// resource of its chore agent gets a resource controller, a child of the chore's controller,
// and hands its animated values to the instance (meta operation 3 with a
// ChoreResourceContext); the instance collects them in one Animation of mixers (one per
// value name, type, kind and target-set flags), each value under its resource's controller.
// The chore instance hands that animation to the agent's AnimationManager. Every frame the
// resources' "time", "contribution" and "additive" curves set their controllers' time,
// contribution and additive mix.
//
// Main thread only. Owned by its ChoreInst.
#include <cstdint>
#include <list>
#include <vector>

#include "animation/Animation.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;
class ChoreInst;
class ChoreResource;
class Scene;

// What a resource object is handed with meta operation 3: the agent instance that receives
// its values, the resource and its controller, and the resource's special control values.
struct ChoreResourceContext {
    ChoreAgentInst* mpAgentInst = nullptr;
    ChoreAgentInst* mpNestedAgentInst = nullptr;  // set only for nested chores
    ChoreResource* mpResource = nullptr;
    PlaybackController* mpController = nullptr;
    AnimationValueInterfaceBase* mpTimeValue = nullptr;
    AnimationValueInterfaceBase* mpAbsoluteNodeValue = nullptr;
    // The resource's "Chore Resource- Targeted Blocking Agent Names" keys: the attachment for
    // which its blocking was authored (null when the resource has none).
    AnimationValueInterfaceBase* mpTargetedBlockingNames = nullptr;
    // Values of the resource's control animation that its object hands over in a copy of its
    // own (a "trans" resource's normalised transition texts): the control animation's pass
    // leaves them out.
    std::vector<const AnimationValueInterfaceBase*> mSupersededValues;
};

class ChoreAgentInst {
public:
    ChoreAgentInst();
    ChoreAgentInst(const ChoreAgentInst&) = delete;
    ChoreAgentInst& operator=(const ChoreAgentInst&) = delete;
    // Detaches from the controller and lets go of the sync values; the mixers go with mAnimation.
    ~ChoreAgentInst();

    // A new instance of `choreAgent` bound to `agent` (may be null), its resources set up
    // under `controller`.
    static ChoreAgentInst* Create(Chore& chore, const Ptr<ChoreAgent>& choreAgent, Agent* agent,
                                  PlaybackController* controller, ChoreInst* choreInst);
    // Gives each enabled resource of the chore agent a controller under `controller` and lets
    // the resource add its values.
    void SetUpResources(Chore& chore, PlaybackController* controller);

    // Attaches to `controller` (null detaches): its stop detaches this instance again; the
    // sync values are brought to the controller's time.
    void SetController(PlaybackController* controller);
    // Once per frame: the sync values at the controller's time.
    void Update();
    void UpdateSyncValues(float time);
    // Offers one value of a resource under `context`; true when a mixer of mAnimation took it.
    // A refused value stays the offerer's.
    bool AddAnimatedValue(const ChoreResourceContext& context, AnimationValueInterfaceBase* value);
    // Removes the sync values of `controller` from each list.
    void RemoveTimeSyncValues(PlaybackController* controller);
    void RemoveContributionSyncValues(PlaybackController* controller);
    void RemoveAdditiveSyncValues(PlaybackController* controller);
    void OnControllerStopped(PlaybackController* controller);
    // The chore started or stopped: the chore agent's attachment is made, or undone (the agent
    // stays where it stands) unless the chore leaves it attached.
    void OnControllerStateChanged(PlaybackController* controller);

    // A resource object that keeps this instance by pointer hears of its destruction; it is
    // told once and forgotten (one entry per owner; removing an absent owner does nothing).
    void AddGoneListener(void* owner, void (*gone)(void* owner));
    void RemoveGoneListener(void* owner);

    ChoreInst* GetChoreInst() const { return mpChoreInst; }
    ChoreAgent* GetChoreAgent() const { return mpChoreAgent.Get(); }
    Agent* GetAgent() const { return mpAgent.Get(); }
    PlaybackController* GetController() const { return mpController.Get(); }
    Animation& GetAnimation() { return mAnimation; }

    // A control curve driving one resource controller.
    struct SyncValue {
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase* mpValue = nullptr;  // of the resource's control animation
    };
    std::vector<SyncValue> mTimeSyncValues;
    std::vector<SyncValue> mContributionSyncValues;
    std::vector<SyncValue> mAdditiveSyncValues;
    // A resource application waiting for its start time (ProcessResourceLoadEntries).
    struct ResourceLoadEntry {
        ChoreResource* mpResource = nullptr;
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase* mpAbsoluteNodeValue = nullptr;
        AnimationValueInterfaceBase* mpTimeValue = nullptr;
        AnimationValueInterfaceBase* mpTargetedBlockingNames = nullptr;
        float mStartTime = 0.0f;
    };
    std::vector<ResourceLoadEntry> mResourceLoadEntries;
    // Applies every waiting entry whose start time is at or below `time` (each is cleared
    // first, so an application that adds entries cannot apply one twice).
    void ProcessResourceLoadEntries(float time);

    // Resource controllers without a "time" curve: they follow the chore controller's clock,
    // and their own time (at which their values are evaluated) is set from it each update.
    std::vector<Ptr<PlaybackController>> mFollowingControllers;

private:
    // The weights of `value` from the resource's included groups (answers false when the value
    // is refused): per bone for a whole pose, one for a single bone, none (the full table)
    // when every weight is at least 1. Values of no skeleton pass only when the chore agent
    // says so.
    bool GroupWeights(const ChoreResource& resource, const AnimationValueInterfaceBase& value, const float*& weights);
    // Hands a resource's own object (an animation, a chore played nested, ...) its context.
    void ApplyResourceObject(Chore& chore, ChoreResource& resource, ChoreResourceContext& context);
    // Files an accepted value into the mixer of its name, type, kind and target sets.
    bool AddCollectedValue(const ChoreResourceContext& context, AnimationValueInterfaceBase* value, const float* weights);

    ChoreInst* mpChoreInst = nullptr;
    Ptr<ChoreAgent> mpChoreAgent;
    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    Animation mAnimation;
    // The camera layer held in the scene agent's scene while the chore plays (legacy layers:
    // named after the chore and tagged with this instance; else the shared "Chore" layer).
    void PushCameraLayer(const Chore& chore);
    void PopCameraLayer();
    Scene* mpCameraLayerScene = nullptr;  // not owned; checked against the open scenes
    String mCameraLayerName;
    int64_t mCameraLayerTag = 0;
    std::list<std::vector<float>> mGroupWeights;  // weights handed to mixers; kept while they play
    struct GoneListener {
        void* mpOwner;
        void (*mpGone)(void* owner);
    };
    std::vector<GoneListener> mGoneListeners;
};

KV_META_CLASS_NAME(ChoreAgentInst)
KV_META_STRUCT_NAME(ChoreAgentInst::ResourceLoadEntry)
KV_META_DECLARE_TYPE(ChoreAgentInst)
KV_META_DECLARE_TYPE(ChoreAgentInst::ResourceLoadEntry)
