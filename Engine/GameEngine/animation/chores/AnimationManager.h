#pragma once
// AnimationManager: the binding of animations to one agent. Each animated agent has one,
// object data of its node under the empty name. ApplyAnimation hands the values of an
// animation, under one playback controller, to their targets: skeleton poses to the agent's
// SkeletonInstance and animated properties to the agent's property sets through one mixer per
// key (runtime set, or the transient set for values flagged eBehaviour2). Once per frame the
// manager mixes each animated key and writes the result through the key's callback when it
// changed; when a controller stops, everything it contributed is removed again, and a
// transient key left without controllers is removed so that the runtime value shows again.
//
// Main thread only. Every manager is in one process-wide list that UpdateAll walks; the walk
// takes a snapshot of the list, so key callbacks that destroy agents (and their managers)
// do not break it.
#include <cstdint>
#include <map>

#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Agent;
class Animation;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class Node;
class PropertyKeyFunction;
class PropertySet;

// Bits of ApplyAnimation's apply mask.
enum AnimationApplyMask : uint32_t {
    eApplySkeleton = 0x1,
    eApplyMover = 0x2,
    eApplyMesh = 0x4,
    eApplyProperties = 0x8,
    eApplyAll = 0xFFFFFFFFu,
};

// Bits of UpdateAll's flags.
enum AnimationUpdateFlags : uint32_t {
    eUpdateSkeleton = 0x1,
    eUpdateMesh = 0x4,
    eUpdateProperties = 0x8,
    eUpdateFrame = 0xFFFFFFFEu,  // the frame loop's step: everything but skeletons
};

class AnimationManager {
public:
    // One animated key: its mixer and the callback that writes the mixed value.
    struct AnimatedPropertyValue {
        AnimatedPropertyValue() = default;
        AnimatedPropertyValue(const AnimatedPropertyValue&) = delete;
        AnimatedPropertyValue& operator=(const AnimatedPropertyValue&) = delete;
        ~AnimatedPropertyValue();

        AnimationMixerBase* mpMixer = nullptr;          // owned
        PropertyKeyFunction* mpKeyCallback = nullptr;   // owned
    };
    using RecordSet = std::map<Symbol, AnimatedPropertyValue>;

    AnimationManager();
    // A copy binds the same agent, walk animation set and controllers and keeps the trace
    // setting; it animates no key yet and takes its own place in the list of managers.
    AnimationManager(const AnimationManager& other);
    AnimationManager& operator=(const AnimationManager&) = delete;
    // Halts and finishes every controller still bound here (removing each of this manager's callbacks
    // from it, whatever happens), then destroys the records.
    ~AnimationManager();

    // The manager of `node` (object data under the empty name), made when absent.
    static AnimationManager* GetOrCreate(Node* node);
    // The manager of `node`, or null.
    static AnimationManager* Find(const Node* node);
    void SetAgent(const Ptr<Agent>& agent) { mpAgent = agent; }
    Agent* GetAgent() const { return mpAgent.Get(); }

    // Binds every value of `animation` to this manager's agent under `controller`, by the
    // targets `mask` selects; a controller tree without an owner is given the agent's scene. The animation's values must live as long as the controller
    // plays (a loaded animation is held through its handle by the controller).
    void ApplyAnimation(const Ptr<PlaybackController>& controller, Animation* animation, uint32_t mask,
                        const HandleBase& transitionMap);
    // The frame's step over every manager (agents of inactive scenes skipped).
    static void UpdateAll(uint32_t flags);
    void Update(uint32_t flags);
    // Mixes and writes the keys of `records` into `target`, reading current values from `base`.
    void UpdatePropertyValues(PropertySet& target, PropertySet& base, RecordSet& records);
    // Bound to the stop callbacks of every controller applied here.
    void OnControllerStopped(PlaybackController* controller);
    // The first bound controller named `name`, or null.
    Ptr<PlaybackController> FindController(const Symbol& name) const;
    void FinishAllControllers();

    static int32_t GetManagerCount();

    // What an agent's style module (in the acting area, above this one) hears of the values
    // that animate its style keys (value flag 0x1000) and of the controllers that stop on
    // its agent. Either may be null; installed by the module.
    struct StyleHooks {
        bool (*mpOnStyleKeyAnimated)(Agent& agent, const Ptr<PlaybackController>& controller, const Symbol& key) =
            nullptr;
        void (*mpOnAnimationStopped)(Agent& agent, PlaybackController* controller) = nullptr;
    };
    static void SetStyleHooks(const StyleHooks& hooks);
    // The next manager of the process-wide list (in order of creation).
    AnimationManager* GetNext() const { return mpNext; }

    Ptr<Agent> mpAgent;
    Set<String> mAnimationSet;
    Set<Ptr<PlaybackController>> mControllers;
    bool mbTrace = false;
    RecordSet mRuntimeValues;
    RecordSet mTransientValues;

private:
    void Link();
    void BindPropertyValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase> value,
                           const HandleBase& transitionMap);
    // Whether the agent's properties (parents searched) hold `key`: when they do not, the
    // agent's mesh sets its materials up for the frame being built, which may add it.
    static bool AgentKnowsKey(Agent& agent, PropertySet& agentProps, const Symbol& key);
    // Removes `controller`'s entries from `records`; records left empty go (and with
    // `removeKeys`, their keys leave `set`).
    void RemoveControllerFrom(RecordSet& records, PlaybackController* controller, PropertySet* set, bool removeKeys);

    bool mbTearingDown = false;
    AnimationManager* mpPrev = nullptr;
    AnimationManager* mpNext = nullptr;
    uint64_t mSlotSerial = 0;  // its place in the dense copy of the list
};

KV_META_CLASS_NAME(AnimationManager)
KV_META_DECLARE_TYPE(AnimationManager)

// Adds the frame step "AnimationManager::UpdateAgents".
void Animation_RegisterAnimationManagerSteps();
