/*
 * Runs an agent's locomotion by keeping one graph current and handing over between start, loop and
 * stop graphs that are built up front. Requests go through Enqueue into mQueue. Update plays the
 * current graph, and once that graph reports a non-zero phase kind, a queued graph with a matching
 * ease-in becomes mpNext, fades in and then replaces mpCurrent. mpCurrent, mpNext and mQueue hold
 * bare pointers to records inside mPlaybackData, so they must not outlive its entries. UpdateState
 * derives mState from those pointers after requests and frame steps.
 */
#include "animation/blending/BlendGraphManagerInst.h"

#include <algorithm>

#include "animation/blending/BlendGraphInst.h"
#include "animation/walking/WalkAnimator.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"

namespace {

using ManagerStop = MethodOptimizedImpl<BlendGraphManagerInst, void (*)(PlaybackController*)>;

// Ties a handle member of the manager to a record key and a kind, so that SetUp can build the
// graphs in one loop.
struct GraphRow {
    Handle<BlendGraph> BlendGraphManager::*mpMember;
    const char* mpKey;
    int32_t mKind;
};

// Row order decides priority, since SetUp counts down as it goes. The keys must match the literals
// in RequestMove and RequestStop to the letter: "ChoredMovement Stop" has one space fewer than the
// other chored keys, and a mismatch would make Find return null.
constexpr GraphRow kGraphs[] = {
    {&BlendGraphManager::mhFreewalkStartGraph, "Freewalk Start", BlendGraphManagerInst::eStart},
    {&BlendGraphManager::mhFreewalkLoopGraph, "Freewalk Loop", BlendGraphManagerInst::eLoop},
    {&BlendGraphManager::mhFreewalkStopGraph, "Freewalk Stop", BlendGraphManagerInst::eStop},
    {&BlendGraphManager::mhChoredMovementStartGraph, "Chored Movement Start", BlendGraphManagerInst::eStart},
    {&BlendGraphManager::mhChoredMovementLoopGraph, "Chored Movement Loop", BlendGraphManagerInst::eLoop},
    {&BlendGraphManager::mhChoredMovementStopGraph, "ChoredMovement Stop", BlendGraphManagerInst::eStop},
};

// A pinned graph is part of a hand-over or held. TryStartQueued will not leave it, and Enqueue
// does not accept a loop on the strength of it.
bool Pinned(const BlendGraphManagerInst::PlaybackData* record) {
    return record != nullptr && record->mpGraphInst != nullptr &&
           (record->mpGraphInst->mFlags & (BlendGraphInst::kInTransition | BlendGraphInst::kHeld)) != 0;
}

// Accepts null and records without a controller, so callers can pass mpCurrent or mpNext
// unchecked.
void SetContribution(BlendGraphManagerInst::PlaybackData* record, float contribution) {
    if (record != nullptr && record->mpController != nullptr)
        record->mpController->SetContribution(contribution);
}

}  // namespace

// Compared by address. It has no controller or graph instance, so IsValid is false for it and
// callers must test for it separately.
BlendGraphManagerInst::PlaybackData* BlendGraphManagerInst::NoneMarker() {
    static PlaybackData sNone;
    return &sNone;
}

// The table follows the order of the State enum, so 3 gives "Loop Scheduled"; a new state needs
// its name at the same index.
const char* BlendGraphManagerInst::GetStateName(int32_t state) {
    static const char* const kNames[] = {"Inactive",    "Start Scheduled", "Starting", "Loop Scheduled",
                                         "Looping",     "Stop Scheduled",  "Stopping"};
    return state >= 0 && state <= eStopping ? kNames[state] : "Invalid";
}

BlendGraphManagerInst::~BlendGraphManagerInst() {
    mPlaybackData.clear();
    mpCurrent = nullptr;
    mpNext = nullptr;
}

BlendGraphManagerInst* BlendGraphManagerInst::Create(BlendGraphManager& manager, Agent* agent,
                                                     PlaybackController* controller) {
    if (controller == nullptr)
        return nullptr;
    auto* instance = new BlendGraphManagerInst();
    instance->mpAgent = agent;
    instance->mpController = controller;
    instance->mhBlendGraphManager.SetObject(manager.GetOwnHandleInfo());
    instance->mTransitionTime = manager.mfTransitionTime;
    // From here the controller owns the instance, so the caller must not delete the returned
    // pointer.
    controller->AddObjData(instance, Symbol());
    if (HandleObjectInfo* own = manager.GetOwnHandleInfo())
        controller->SetName(own->GetObjectName());
    // Needs mpController and mpAgent, which are assigned above: the graph controllers become
    // children of the one and the graphs are bound to the other.
    instance->SetUp(manager);
    controller->mStopCallbacks.AddCallback(new ManagerStop(instance, &BlendGraphManagerInst::OnControllerCallback));
    return instance;
}

void BlendGraphManagerInst::SetUp(BlendGraphManager& manager) {
    mpController->SetContribution(1.0f);
    int32_t priority = WalkAnimator::GetForwardPriority();
    for (const GraphRow& row : kGraphs) {
        Handle<BlendGraph>& handle = manager.*row.mpMember;
        BlendGraph* graph = handle.GetObject();
        // A graph that does not load, or a hidden agent, leaves no record under the key;
        // FirstUsable then tries the other graph family.
        if (graph == nullptr || (mpAgent != nullptr && mpAgent->IsHidden()))
            continue;
        graph->SetOwnHandle(handle);
        Ptr<PlaybackController> controller(new PlaybackController());
        // Silent until PickNext or a cross-fade raises it, so the graphs can all exist at once
        // without adding to the pose.
        controller->SetContribution(0.0f);
        controller->SetLooping(graph->mBlendGraphType.mVal == BlendGraph::EnumBlendGraphType::eBlendgraph_Looping);
        controller->SetLength(1.0f);
        controller->SetParent(mpController);
        controller->mFlags.Set(0x2);
        BlendGraphInst* instance = BlendGraphInst::Create(*graph, mpAgent.Get(), controller.Get());
        if (instance == nullptr)
            continue;
        // Lowered only for graphs that were made. If the first row is skipped, the second gets the
        // full forward priority and the third gets one less.
        controller->SetPriority(priority--);
        const String agentName = mpAgent != nullptr ? mpAgent->GetName() : String();
        // Must follow BlendGraphInst::Create, which names the controller after the graph's
        // resource. For an agent "Guard" the result is "Guard:Freewalk Start".
        controller->SetName(Symbol(agentName + String(":") + String(row.mpKey)));
        mPlaybackData[Symbol(row.mpKey)] = PlaybackData{controller, instance, row.mKind};
    }
}

// The returned pointer stays good while its entry exists, because a std::map does not move its
// nodes; the queue relies on this.
BlendGraphManagerInst::PlaybackData* BlendGraphManagerInst::Find(const char* key) {
    const auto found = mPlaybackData.find(Symbol(key));
    return found != mPlaybackData.end() ? &found->second : nullptr;
}

BlendGraphManagerInst::PlaybackData* BlendGraphManagerInst::FirstUsable(const char* first, const char* second) {
    PlaybackData* record = Find(first);
    if (record == nullptr || !record->IsValid())
        record = Find(second);
    return record != nullptr && record->IsValid() ? record : nullptr;
}

void BlendGraphManagerInst::OnControllerCallback(PlaybackController*) {
    // The pointers and the queue are dropped before the map is cleared, since they point into its
    // records.
    SetContribution(mpCurrent, 0.0f);
    SetContribution(mpNext, 0.0f);
    mpCurrent = nullptr;
    mpNext = nullptr;
    mQueue.clear();
    for (auto& [key, record] : mPlaybackData) {
        if (record.mpController != nullptr)
            record.mpController->Finish();
        record.mpController = nullptr;
    }
    mPlaybackData.clear();
    // The controller owns this instance as object data: a reference kept here would keep both
    // alive once every other holder has let the controller go.
    mpController = nullptr;
}

// Compares graph instances rather than record addresses, and looks at the playing graph, the
// incoming one and the queue.
bool BlendGraphManagerInst::IsPresent(const PlaybackData* record) const {
    if (record == nullptr || record->mpGraphInst == nullptr)
        return false;
    const auto same = [record](const PlaybackData* other) {
        return other != nullptr && other->mpGraphInst == record->mpGraphInst;
    };
    return same(mpCurrent) || same(mpNext) || std::any_of(mQueue.begin(), mQueue.end(), same);
}

void BlendGraphManagerInst::Enqueue(PlaybackData* record) {
    if (record == nullptr || (record != NoneMarker() && !record->IsValid()))
        return;
    switch (record->mKind) {
    case eStart:
        // A start that is already present is ignored, unless a stop is fading in: then the agent
        // is to move again and the start must be queued anew.
        if (IsPresent(record) && !(mpNext != nullptr && mpNext->mKind == eStop))
            return;
        // A new start replaces whatever was waiting, including a pending stop or loop.
        mQueue.clear();
        mQueue.push_back(record);
        break;
    case eLoop: {
        if (IsPresent(record))
            return;
        // A loop is accepted only behind a start that is playing unpinned, fading in or queued.
        // RequestMove therefore enqueues the start first.
        const bool startPlaying = mpCurrent != nullptr && mpCurrent->mKind == eStart && !Pinned(mpCurrent);
        const bool startComing = (mpNext != nullptr && mpNext->mKind == eStart) ||
                                 std::any_of(mQueue.rbegin(), mQueue.rend(),
                                             [](const PlaybackData* queued) { return queued->mKind == eStart; });
        if (!startPlaying && !startComing)
            return;
        mQueue.push_back(record);
        break;
    }
    case eStop:
        if (!IsPresent(record))
            mQueue.push_back(record);
        break;
    default:
        return;  // the "none" marker is not queued
    }
}

void BlendGraphManagerInst::RequestMove(bool freewalk) {
    if (freewalk) {
        Enqueue(FirstUsable("Freewalk Start", "Chored Movement Start"));
        Enqueue(FirstUsable("Freewalk Loop", "Chored Movement Loop"));
    } else {
        Enqueue(FirstUsable("Chored Movement Start", "Freewalk Start"));
        Enqueue(FirstUsable("Chored Movement Loop", "Freewalk Loop"));
    }
    UpdateState();
}

void BlendGraphManagerInst::RequestStop(bool freewalk) {
    // The preferred family comes first and the other stands in for it; Enqueue ignores the marker,
    // so without a usable stop graph the queue stays as it was.
    PlaybackData* stop = freewalk ? FirstUsable("Freewalk Stop", "ChoredMovement Stop")
                                  : FirstUsable("ChoredMovement Stop", "Freewalk Stop");
    Enqueue(stop != nullptr ? stop : NoneMarker());
    UpdateState();
}

// Stops at once, without a fade. The records and their controllers are kept, so a later request
// can use the same graphs.
void BlendGraphManagerInst::Reset() {
    mbTransitioning = false;
    mTransitionTimeLeft = 0.0f;
    mQueue.clear();
    SetContribution(mpCurrent, 0.0f);
    SetContribution(mpNext, 0.0f);
    mpCurrent = nullptr;
    mpNext = nullptr;
    mState = eInactive;
    for (auto& [key, record] : mPlaybackData)
        if (record.mpGraphInst != nullptr)
            record.mpGraphInst->ResetState();
}

void BlendGraphManagerInst::SetHoldCurrent(bool hold) {
    if (mpCurrent == nullptr || mpCurrent->mpGraphInst == nullptr)
        return;
    if (hold)
        mpCurrent->mpGraphInst->mFlags |= BlendGraphInst::kHeld;
    else
        mpCurrent->mpGraphInst->mFlags &= ~BlendGraphInst::kHeld;
}

// Leaves no current graph, so the next Update promotes one through PickNext.
void BlendGraphManagerInst::DropCurrent() {
    SetContribution(mpCurrent, 0.0f);
    mpCurrent = nullptr;
    UpdateState();
}

// Also true when nothing is playing. Otherwise a stop graph must be current, the state must have
// reached eStopping, and the graph's phase kind must not be 4.
bool BlendGraphManagerInst::IsStopFinishing() const {
    if (mpCurrent == nullptr)
        return true;
    return mpCurrent->mKind == eStop && mState == eStopping && mpCurrent->mpGraphInst != nullptr &&
           mpCurrent->mpGraphInst->mPhaseKind != 4;
}

int32_t BlendGraphManagerInst::GetReportedState() const {
    if (Pinned(mpCurrent)) {
        const PlaybackData* next = mpNext;
        // Without a valid incoming graph, the front of the queue tells what comes next.
        if (next == nullptr || !next->IsValid())
            next = mQueue.empty() ? nullptr : mQueue.front();
        if (next != nullptr && next->IsValid())
            return next->mKind == eStart ? eStarting : eLooping;
    }
    return mState;
}

// Fills the current slot without a cross-fade: contributions jump straight to 0 and 1. An incoming
// graph goes before the front of the queue.
void BlendGraphManagerInst::PickNext() {
    PlaybackData* candidate = mpNext != nullptr ? mpNext : (mQueue.empty() ? nullptr : mQueue.front());
    // Removes the candidate from where it was found. It must run only for a non-null candidate,
    // because a null one equals an empty mpNext.
    const auto drop = [&]() {
        if (candidate == mpNext)
            mpNext = nullptr;
        else
            mQueue.erase(mQueue.begin());
    };
    if (candidate == NoneMarker()) {
        SetContribution(mpCurrent, 0.0f);
        mpCurrent = nullptr;
        drop();
    } else if (candidate != nullptr && candidate->IsValid()) {
        SetContribution(mpCurrent, 0.0f);
        mpCurrent = candidate;
        SetContribution(mpCurrent, 1.0f);
        // There is no longer a graph to hand over from. Left set, the bit would keep this graph
        // pinned and TryStartQueued would refuse to move on from it.
        mpCurrent->mpGraphInst->mFlags &= ~BlendGraphInst::kInTransition;
        drop();
    }
    UpdateState();
}

bool BlendGraphManagerInst::Update(float dt) {
    if (mpCurrent == nullptr || !mpCurrent->IsValid())
        PickNext();
    bool ended = false;
    if (mpCurrent != nullptr && mpCurrent->IsValid()) {
        // Runs before the transition step, which reads the phase kind and fraction this call
        // brings up to date.
        ended = mpCurrent->mpGraphInst->Update(dt);
        if (ended && mpAgent != nullptr)
            if (PropertySet* props = mpAgent->GetAgentProperties())
                props->SetKeyValue(Symbol("Walk Animator - Animation Driven Movement"), false);
    }
    if (mbTransitioning)
        AdvanceTransition(dt);
    else if (!mQueue.empty())
        TryStartQueued();
    UpdateState();
    return ended;
}

void BlendGraphManagerInst::TryStartQueued() {
    if (mpCurrent == nullptr || !mpCurrent->IsValid() || Pinned(mpCurrent) || mQueue.empty())
        return;
    const int32_t kind = mpCurrent->mpGraphInst->mPhaseKind;
    if (kind == 0)
        return;  // wait for an "Ease Out" span
    // Takes the first queued graph that can ease in with this kind.
    for (size_t i = 0; i < mQueue.size(); ++i) {
        PlaybackData* queued = mQueue[i];
        if (!queued->IsValid() || !queued->mpGraphInst->HasEaseIn(kind))
            continue;
        // Entries ahead of the chosen one go too. With a loop and a stop queued and only the stop
        // having this ease-in, i is 1 and both are erased, so the loop is skipped.
        mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        StartTransition(queued, kind);
        return;
    }
}

void BlendGraphManagerInst::StartTransition(PlaybackData* next, int32_t kind) {
    const float fraction = mpCurrent->mpGraphInst->mPhaseFraction;
    mpNext = next;
    mpCurrent->mpGraphInst->mFlags |= BlendGraphInst::kInTransition;
    next->mpGraphInst->mFlags |= BlendGraphInst::kInTransition;
    mTransitionTimeLeft = mTransitionTime;
    mbTransitioning = true;
    // An outgoing graph a quarter through its ease-out puts the incoming one a quarter into the
    // ease-in of the same kind. SetEntryTimes then passes that position on to the entry
    // controllers.
    next->mpGraphInst->StartAtPhase(kind, fraction);
    next->mpGraphInst->SetEntryTimes();
}

void BlendGraphManagerInst::AdvanceTransition(float dt) {
    float blend = 0.0f;
    // A transition time of 0 would divide by zero below; it completes the hand-over in this call
    // with a blend of 0 instead.
    if (mTransitionTime != 0.0f) {
        mTransitionTimeLeft -= dt;
        if (mTransitionTimeLeft <= 0.0f) {
            mTransitionTimeLeft = 0.0f;
            mbTransitioning = false;
        }
        // The outgoing share. With 0.3 in total and steps of 0.1, the first step leaves 0.2,
        // giving about 0.67 to the outgoing graph and 0.33 to the incoming one.
        blend = mTransitionTimeLeft / mTransitionTime;
    } else {
        mbTransitioning = false;
    }
    SetContribution(mpCurrent, blend);
    SetContribution(mpNext, 1.0f - blend);
    if (mbTransitioning && mpNext != nullptr && mpNext->IsValid() && mpCurrent != nullptr && mpCurrent->IsValid()) {
        // Both graphs stay in step while they cross-fade.
        mpNext->mpGraphInst->StartAtPhase(mpCurrent->mpGraphInst->mPhaseKind, mpCurrent->mpGraphInst->mPhaseFraction);
        mpNext->mpGraphInst->SetEntryTimes();
    }
    // Tested again rather than joined to the branch above, so the frame that uses up the time also
    // completes the hand-over.
    if (!mbTransitioning) {
        if (mpCurrent != nullptr && mpCurrent->mpGraphInst != nullptr) {
            mpCurrent->mpGraphInst->mFlags &= ~BlendGraphInst::kInTransition;
            SetContribution(mpCurrent, 0.0f);
            // Must come before mpCurrent is replaced, or the incoming graph would be put back to
            // rest instead of the outgoing one.
            mpCurrent->mpGraphInst->ResetState();
        }
        if (mpNext != nullptr && mpNext->IsValid()) {
            mpNext->mpGraphInst->mFlags &= ~BlendGraphInst::kInTransition;
            SetContribution(mpNext, 1.0f);
            mpCurrent = mpNext;
            mpNext = nullptr;
        }
        // mpCurrent is the incoming graph by now, so the mover is flagged after arriving in a stop
        // graph or when no graph is left.
        if ((mpCurrent == nullptr || mpCurrent->mKind == eStop) && mpAgent != nullptr)
            if (Mover* mover = Mover::Find(mpAgent->GetNode()))
                mover->mFlags |= Mover::kRecaptureRelative;
    }
    UpdateState();
}

void BlendGraphManagerInst::UpdateState() {
    static constexpr int32_t kScheduled[] = {eInactive, eStartScheduled, eLoopScheduled, eStopScheduled};
    // During a hand-over the state names what is coming: from a loop to a stop it reads
    // eStopScheduled, then eStopping once the stop graph is current and unpinned.
    if (Pinned(mpCurrent) && mpNext != nullptr) {
        mState = mpNext->mKind >= eStart && mpNext->mKind <= eStop ? kScheduled[mpNext->mKind] : eInactive;
        return;
    }
    if (mpCurrent == NoneMarker())
        return;
    if (mpCurrent == nullptr || !mpCurrent->IsValid()) {
        mState = eInactive;
        return;
    }
    switch (mpCurrent->mKind) {
    case eStart:
        mState = eStarting;
        break;
    case eLoop:
        mState = eLooping;
        break;
    case eStop:
        // An inactive state stays inactive even with a stop graph current, so a stop that did not
        // follow any movement is not reported as stopping.
        if (mState != eInactive && mState != eStopping)
            mState = eStopping;
        break;
    default:
        break;
    }
}
