#pragma once
// The per-controller instance of a blend graph, and the pieces of the blend-graph runtime that
// the engine's generic templates are instantiated over:
//
//   BlendEntryInst      one playing entry of a graph: its entry, its controller (a child of the
//                       graph's), its own time and its correspondence points in time order;
//                       pointers to it count nothing (the graph instance owns its entries),
//                       so an array of them releases nothing
//   BlendGraphInst      plays a graph on one agent: each frame it reads the graph's parameters
//                       from the agent's properties, smooths them, finds the entries around
//                       the parameter point in the graph's geometry and gives them blend
//                       weights as controller contributions, and moves every entry's time so
//                       that their correspondence points stay aligned (time warping); it
//                       tracks the "Ease Out" span being played so that a manager can hand
//                       over to the next graph at the same phase. Described with no members
//                       (never stored), made, copied and ended through its description
//
// DCArray<Ptr<BlendEntryInst>> uses the common DCArray description: count, then each element
// in its scope, through the shared description of Ptr<PtrBase>.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "animation/Animation.h"
#include "animation/blending/BlendGraph.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class Chore;
class ChoreAgentInst;

class BlendEntryInst {
public:
    // Fills mSortedPoints from `entry`'s points ordered by time (of equal times the last in
    // the array stays).
    void SortPoints(const BlendEntry& entry);
    // Point `index`'s time; 0 past the points.
    float PointTime(int32_t index) const;
    int32_t GetPointCount() const { return static_cast<int32_t>(mSortedPoints.size()); }
    // Its controller stopped: the entry lets go of it.
    void OnControllerStopped(PlaybackController* controller);

    const BlendEntry* mpEntry = nullptr;
    Ptr<PlaybackController> mpController;
    float mTime = 0.0f;
    std::vector<const CorrespondencePoint*> mSortedPoints;
};

class BlendGraphInst {
public:
    // Bits of mFlags.
    static constexpr int32_t kWeightsFixed = 0x1;   // a non-looping graph's weights, computed once
    static constexpr int32_t kInTransition = 0x4;   // set by the manager on both graphs of a hand-over
    static constexpr int32_t kHeld = 0x8;
    static constexpr int32_t kEnded = 0x10;         // stopped at a "Force End" point: time stands
    static constexpr int32_t kNoEntry = 0xFFFE;     // a weight slot without an entry

    // No controller, no graph, no entries or points, an empty animation, numbers 0.
    BlendGraphInst() = default;

    // A new instance of `graph` (whose own handle is `graph`'s record) for `agent`, as the
    // object data of `controller`, which takes the graph's resource name; set up at once.
    static BlendGraphInst* Create(BlendGraph& graph, Agent* agent, PlaybackController* controller);
    // One controller per entry (until the first entry whose animation or chore cannot be
    // had), the entries' values gathered in mAnimation and bound to the agent under the
    // instance's controller; a graph with such an entry is not bound.
    void SetUp();

    // Plays the chore of an entry under its controller `controller`: a chore instance as the
    // controller's object data, the agent's chore agent (by the agent's name, else "default")
    // bound to the agent. That agent instance, or null when the chore has no such agent.
    ChoreAgentInst* PlayChoreEntry(Chore& chore, PlaybackController* controller);

    // One frame: parameters, weights, time. True only when a non-looping graph reached its
    // end. Nothing without a graph or when its parameter and dimension counts disagree.
    bool Update(float dt);
    // Places the graph at the point `fraction` of its "Ease In" span of ease kind `kind`
    // (1..6); false for kind 0.
    bool StartAtPhase(int32_t kind, float fraction);
    bool HasEaseIn(int32_t kind) const;
    // Back to rest for reuse (mBlendedTime and mPhaseFraction are kept).
    void ResetState();
    // Every entry controller's time from the entry's own time, by whole lengths.
    void SetEntryTimes();

    // The graph's parameters from the agent's properties (parents included; 0 for a key
    // that is missing or not a number).
    Vector3 ReadParameters() const;
    // Smooths the parameter point toward `target` (dampened or not) and finds the weights of
    // the entries around it; invalid weights leave the last valid set.
    void ComputeWeights(float dt, const Vector3& target, bool dampened);
    // Hands the weights to the entry controllers and moves the blended time by `dt`
    // (looping or not); sync-only aligns the entries to the blended time without moving it.
    // True when a non-looping graph reached its end.
    bool Advance(float dt, bool looping, bool syncOnly);
    BlendGraph* GetGraph() const { return mpGraph; }
    bool IsLooping() const;
    // The instance's controller stopped: every entry controller is finished and let go, and
    // so is the instance's own.
    void OnControllerStopped(PlaybackController* controller);

    Ptr<PlaybackController> mpController;
    // Locked while the instance lives: a reclaim of the heap would otherwise unload the graph
    // whose entries and points the instance reads every frame.
    HandleLock<BlendGraph> mhBlendGraph;
    BlendGraph* mpGraph = nullptr;  // mhBlendGraph's object, held by its lock
    DCArray<Ptr<BlendEntryInst>> mEntries;
    // The entries' animations, locked while the instance lives: mAnimation's mixers hold
    // their values, which a reclaim of the heap would otherwise free with the animation.
    // Declared before mAnimation, so the mixers let go of the values first.
    DCArray<HandleLock<Animation>> mEntryAnimations;
    Ptr<Agent> mpAgent;
    DCArray<CorrespondencePoint> mCorrespondencePoints;
    int32_t mCell = 0;
    Vector3 mParamPos;
    Vector3 mParamVelocity;
    float mBlendedTime = 0.0f;
    Animation mAnimation;
    int32_t mFlags = 0;
    int32_t mPhaseKind = 0;
    float mPhaseFraction = 0.0f;
    bool mbCellChanged = false;
    float mWeights[4] = {};
    int32_t mWeightEntries[4] = {kNoEntry, kNoEntry, kNoEntry, kNoEntry};
    bool mbSavedCellChanged = false;
    float mSavedWeights[4] = {};
    int32_t mSavedWeightEntries[4] = {kNoEntry, kNoEntry, kNoEntry, kNoEntry};

private:
    void ClearWeights();
    void LocateOnLine(float x);
    bool WeightsValid() const;
    void AlignEntries(float blendedTime);
    bool WrapTime(float& time);
    void MoveEntriesTo(float time);
    void UpdatePhase(int32_t segment, float time);
    float PhaseFraction(int32_t start, int32_t kind, float startTime, float time) const;
    float EntryWeight(int32_t entry) const;
};

KV_META_CLASS_NAME(BlendEntryInst)
KV_META_CLASS_NAME(BlendGraphInst)
KV_META_DECLARE_TYPE(BlendGraphInst)
