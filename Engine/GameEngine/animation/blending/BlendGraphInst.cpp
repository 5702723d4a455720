/*
 * Plays a blend graph on an agent: each graph entry runs on its own child controller, and the
 * agent's property values decide how much each child contributes. Create runs SetUp once, which
 * builds the entry instances, mixes their values into one animation and copies the first entry's
 * correspondence points as the shared timeline. On each Update the parameters become a position,
 * ComputeWeights turns the position into at most four weighted entries, Advance moves the blended
 * time, and SetEntryTimes hands the results to the child controllers. The timeline is the weighted
 * sum of the entries' points, so entries of different length stay in step segment by segment.
 * Instances and controllers refer to each other, and the stop callbacks undo that.
 */
#include "animation/blending/BlendGraphInst.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "animation/values/KeyframedValue.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"

namespace {

void DescribeBlendGraphInst(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<BlendGraphInst>::kTable;
}

// Rejects NaN, infinities and magnitudes from 1e30 up, so that a degenerate cell or an overflowing
// division cannot pass on a weight.
bool Usable(float value) {
    return std::isfinite(value) && std::fabs(value) < 1e30f;
}

// Whether `point` carries every bit of `mask` (a zero mask is never carried).
bool Carries(const CorrespondencePoint& point, uint32_t mask) {
    return mask != 0 && (static_cast<uint32_t>(point.mFlags) & mask) == mask;
}

// A kind outside 1 to 6, such as the 0 that stands for no phase, yields mask 0, which Carries
// never matches. `which` must be one of the four indices below.
uint32_t EaseMask(int32_t kind, int which) {
    uint32_t masks[4];
    CorrespondencePoint::GetEaseMasks(kind, masks);
    return masks[which];
}

// The order has to match the one in which GetEaseMasks fills its array, as EaseMask uses these
// values as plain indices.
enum { eEaseOutStart = 0, eEaseOutEnd = 1, eEaseInStart = 2, eEaseInEnd = 3 };

using BlendGraphInstStop = MethodOptimizedImpl<BlendGraphInst, void (*)(PlaybackController*)>;
using BlendEntryInstStop = MethodOptimizedImpl<BlendEntryInst, void (*)(PlaybackController*)>;

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BlendGraphInst>::Get() {
    return MetaBuildDescription<BlendGraphInst>(&DescribeBlendGraphInst);
}

// ---- Entries -----------------------------------------------------------------------------------

void BlendEntryInst::SortPoints(const BlendEntry& entry) {
    // The entry and its points are kept as plain pointers into the graph, so they hold only while
    // the graph's entry and point arrays stay where they are.
    mpEntry = &entry;
    mSortedPoints.clear();
    for (int32_t i = 0; i < entry.mCorrespondencePoints.GetSize(); ++i)
        mSortedPoints.push_back(&entry.mCorrespondencePoints[i]);
    // Stable by time: of equal times the last one in the array is kept.
    std::stable_sort(mSortedPoints.begin(), mSortedPoints.end(),
                     [](const CorrespondencePoint* a, const CorrespondencePoint* b) { return a->mfTime < b->mfTime; });
    // After the sort equal times are neighbours, so looking one ahead is enough: times 0, 0.5,
    // 0.5, 1 leave three points, with the second 0.5 kept. Point indices elsewhere refer to this
    // reduced list, not to the array in the graph.
    std::vector<const CorrespondencePoint*> kept;
    for (size_t i = 0; i < mSortedPoints.size(); ++i) {
        if (i + 1 < mSortedPoints.size() && mSortedPoints[i + 1]->mfTime == mSortedPoints[i]->mfTime)
            continue;
        kept.push_back(mSortedPoints[i]);
    }
    mSortedPoints.swap(kept);
}

void BlendEntryInst::OnControllerStopped(PlaybackController*) {
    mpController = nullptr;  // the controller owns this entry: the last reference may go with it
}

// An index out of range gives 0, so callers can ask any entry for the indices of the shared
// timeline, which come from the first entry.
float BlendEntryInst::PointTime(int32_t index) const {
    return index >= 0 && index < GetPointCount() ? mSortedPoints[static_cast<size_t>(index)]->mfTime : 0.0f;
}

// ---- Set-up ------------------------------------------------------------------------------------

BlendGraphInst* BlendGraphInst::Create(BlendGraph& graph, Agent* agent, PlaybackController* controller) {
    if (controller == nullptr)
        return nullptr;
    // The controller holds the instance as its object data, so the caller gets a plain pointer and
    // must not delete it.
    auto* instance = new BlendGraphInst();
    instance->mpController = controller;
    instance->mhBlendGraph.SetObject(graph.GetOwnHandleInfo());
    instance->mpGraph = &graph;
    instance->mpAgent = agent;
    controller->AddObjData(instance, Symbol());
    if (HandleObjectInfo* own = graph.GetOwnHandleInfo())
        controller->SetName(own->GetObjectName());
    instance->SetUp();
    return instance;
}

void BlendGraphInst::SetUp() {
    BlendGraph* graph = mpGraph;
    if (graph == nullptr || mpController == nullptr)
        return;
    // The graph's controller plays at full contribution; the blending is done by the children,
    // which start at 0 and get their weights in Advance.
    mpController->SetContribution(1.0f);
    mAnimation.ClearValues();
    mEntryAnimations.ClearElements();
    const bool looping = IsLooping();
    bool complete = true;
    for (int32_t l = 0; l < graph->mEntries.GetSize(); ++l) {
        const BlendEntry& entry = graph->mEntries[l];
        // An entry whose animation cannot be had ends the set-up here: the graph is not
        // played on the agent with some of its entries missing.
        if (entry.mAnimOrChore.IsUnavailable()) {
            complete = false;
            break;
        }
        Ptr<PlaybackController> controller(new PlaybackController());
        // Priorities fall with the entry index: entry 0 gets 100000 and entry 3 gets 99997, so no
        // two entries share one.
        controller->SetPriority(100000 - l);
        controller->SetLooping(looping);
        controller->SetLength(entry.mfAnimOrChoreLength);
        controller->SetParent(mpController);
        controller->mFlags.Set(0x2);
        controller->mFlags.Set(0x10000000);  // its movement goes to the mover's relative layer
        controller->SetName(entry.mAnimOrChore.GetObjectName());
        // The values an entry plays: its animation's, or those the agent instance of its
        // chore gathered (played under the entry's controller).
        Animation* animation = entry.mAnimOrChore.GetAnimation();
        if (animation != nullptr)
            mEntryAnimations.AddElement(HandleLock<Animation>())->SetObject(entry.mAnimOrChore.GetHandleObjectInfo());
        // Only an entry without an animation of its own is tried as a chore. If that yields no
        // agent instance either, the entry still gets its controller and its points but
        // contributes no values, which keeps entry indices equal to those in the graph.
        if (animation == nullptr)
            if (Chore* chore = entry.mAnimOrChore.GetChore())
                if (ChoreAgentInst* agentInst = PlayChoreEntry(*chore, controller.Get()))
                    animation = &agentInst->GetAnimation();
        if (animation != nullptr) {
            // Single joints gather in one compound pose per entry; the rest go to the
            // animation's mixers by name, type and kind.
            SkeletonPoseCompoundValue* compound = nullptr;
            // Finds or creates the mixer for the value's name, type and kind, so that the same
            // value of several entries ends up in one mixer. Returns whether the mixer took the
            // value over.
            const auto addToMixer = [&](AnimationValueInterfaceBase* value) {
                const int kind = value->GetType();
                MetaClassDescription* type = value->GetValueDescription();
                AnimationValueInterfaceBase* mixer = mAnimation.FindAnimatedValue(value->mName, type, kind, 0);
                if (mixer == nullptr) {
                    // The new mixer takes its flags from the first value that needs it, without
                    // eOwnedByHolder, since the animation's value list now holds the mixer through
                    // a Ptr.
                    mixer = MakeMixerForType(type, value->mName, (value->mFlags & ~eOwnedByHolder) | 0x800000);
                    if (mixer == nullptr)
                        return false;
                    mAnimation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(mixer));
                }
                // AddValue empties this pointer when it takes the value; a pointer still set
                // afterwards is read as a refusal.
                Ptr<AnimationValueInterfaceBase> handed(value);
                mixer->AddValue(controller.Get(), handed, HandleBase(), kFullContributionScale);
                return handed == nullptr;
            };
            for (int32_t v = 0; v < animation->mValues.GetSize(); ++v) {
                AnimationValueInterfaceBase* value = animation->mValues[v].Get();
                if (value == nullptr)
                    continue;
                if (value->GetType() == eValueKind_LookAt) {
                    // Created at the first look-at value, so an entry without any gets no
                    // compound. It goes to its mixer only after the loop, when it has gathered all
                    // the joints.
                    if (compound == nullptr) {
                        compound = new SkeletonPoseCompoundValue();
                        compound->mName = Symbol("SkeletonPose");
                        compound->SetType(eValueKind_SkeletonPose);
                        compound->mFlags |= 0x80000 | eOwnedByHolder;
                    }
                    compound->AddValue(value, 1.0f);
                    continue;
                }
                addToMixer(value);
            }
            // A compound that no mixer took still belongs to this function.
            if (compound != nullptr && !addToMixer(compound))
                delete compound;
        }
        auto* entryInst = new BlendEntryInst();
        entryInst->mpController = controller;
        entryInst->SortPoints(entry);
        // The first entry gives the timeline its number of points and their flags. These are
        // copies because Advance overwrites their times with blended ones, which must not reach
        // the graph resource.
        if (l == 0) {
            mCorrespondencePoints.ClearElements();
            for (const CorrespondencePoint* point : entryInst->mSortedPoints)
                mCorrespondencePoints.AddElement(*point);
        }
        controller->AddObjData(entryInst, Symbol());
        // Silent until Advance gives the entry a weight.
        controller->SetContribution(0.0f);
        controller->mStopCallbacks.AddCallback(new BlendEntryInstStop(entryInst, &BlendEntryInst::OnControllerStopped));
        entryInst->mTime = 0.0f;
        mEntries.AddElement(Ptr<BlendEntryInst>(entryInst));
    }
    // Installed also for an incomplete graph: only this callback releases the instance's
    // reference to the controller that holds the instance.
    mpController->mStopCallbacks.AddCallback(new BlendGraphInstStop(this, &BlendGraphInst::OnControllerStopped));
    // Nothing is applied without a node, since the animation manager is attached to it. The
    // entries built so far still exist in that case.
    if (complete && mpAgent != nullptr && mpAgent->GetNode() != nullptr) {
        AnimationManager* manager = AnimationManager::GetOrCreate(mpAgent->GetNode());
        manager->SetAgent(mpAgent);
        manager->ApplyAnimation(mpController, &mAnimation, 0xFFFFFFFFu, HandleBase());
    }
}

// Puts a chore instance under the entry's controller and adds the one chore agent that fits this
// agent. Returns the agent instance, whose gathered animation SetUp then mixes like an ordinary
// one, or null when the chore has no fitting agent.
ChoreAgentInst* BlendGraphInst::PlayChoreEntry(Chore& chore, PlaybackController* controller) {
    auto* choreInst = new ChoreInst();
    // A null result means that the controller did not take the instance, so it is deleted here;
    // after success the controller holds it.
    if (controller->AddObjData(choreInst, Symbol()) == nullptr) {
        delete choreInst;
        return nullptr;
    }
    choreInst->SetChore(&chore);
    choreInst->SetController(controller);
    const String agentName = mpAgent != nullptr ? mpAgent->GetName() : String();
    // Map keys are exact strings, so the usual spellings are each mapped to the name of the agent
    // that plays the graph.
    for (const char* name : {"default", "Default", "DEFAULT"})
        choreInst->mAgentNameMap[String(name)] = agentName;
    // A chore agent with the agent's own name wins; the one named default is only the fallback.
    int index = chore.FindAgent(Symbol(agentName));
    if (index < 0 && agentName != "default")
        index = chore.FindAgent(Symbol("default"));
    Ptr<ChoreAgent> choreAgent = index >= 0 ? chore.GetAgent(index) : Ptr<ChoreAgent>();
    if (choreAgent == nullptr)
        return nullptr;  // no chore agent for this agent: the entry plays nothing
    return choreInst->AddAgentInst(choreAgent, mpAgent.Get(), nullptr);
}

void BlendGraphInst::OnControllerStopped(PlaybackController*) {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        // The local reference keeps the controller alive through Finish, because the entry's own
        // stop callback can clear the member in the meantime.
        Ptr<PlaybackController> controller = mEntries[i]->mpController;
        if (controller != nullptr)
            controller->Finish();
        mEntries[i]->mpController = nullptr;
    }
    mpController = nullptr;  // this instance lives on as the controller's object data
}

// Without a graph the instance counts as looping.
bool BlendGraphInst::IsLooping() const {
    return mpGraph == nullptr || mpGraph->mBlendGraphType.mVal == BlendGraph::EnumBlendGraphType::eBlendgraph_Looping;
}

// Looks only for the start mark of the ease in; StartAtPhase is what pairs it with an end. A kind
// outside 1 to 6 gives false.
bool BlendGraphInst::HasEaseIn(int32_t kind) const {
    const uint32_t mask = EaseMask(kind, eEaseInStart);
    for (int32_t i = 0; i < mCorrespondencePoints.GetSize(); ++i)
        if (Carries(mCorrespondencePoints[i], mask))
            return true;
    return false;
}

// The saved weights are cleared along with the current ones, so the next valid weights differ from
// them and Advance sets the contributions again. That same step rebuilds the blended time from the
// entry times set below, which is why mBlendedTime is not touched here.
void BlendGraphInst::ResetState() {
    mParamPos = Vector3();
    mParamVelocity = Vector3();
    mCell = 0;
    ClearWeights();
    mFlags = 0;
    mPhaseKind = 0;
    mbCellChanged = false;
    mbSavedCellChanged = false;
    std::copy(std::begin(mWeights), std::end(mWeights), std::begin(mSavedWeights));
    std::copy(std::begin(mWeightEntries), std::end(mWeightEntries), std::begin(mSavedWeightEntries));
    for (int32_t i = 0; i < mEntries.GetSize(); ++i)
        mEntries[i]->mTime = mEntries[i]->GetPointCount() > 0 ? mEntries[i]->PointTime(0) : 0.0f;
}

// Takes whole lengths off a copy of each entry's time before handing it over: with length 2 a time
// of 5.5 becomes 1.5. The entry's mTime keeps its full value, because the blending in Advance
// works with that.
void BlendGraphInst::SetEntryTimes() {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        BlendEntryInst& entry = *mEntries[i];
        const float length = entry.mpEntry != nullptr ? entry.mpEntry->mfAnimOrChoreLength : 0.0f;
        float time = entry.mTime;
        // A length of 0 has no whole lengths to take away: the time stays as it is.
        if (length > 0.0f && std::isfinite(time))
            time -= std::trunc(time / length) * length;
        if (entry.mpController != nullptr)
            entry.mpController->SetTime(time);
    }
}

// ---- Per frame ---------------------------------------------------------------------------------

Vector3 BlendGraphInst::ReadParameters() const {
    // A property that is not found leaves its component at the default, as do the components
    // beyond the graph's dimensions.
    Vector3 out;
    PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr;
    if (mpGraph == nullptr || props == nullptr)
        return out;
    const int32_t dimensions = std::min(mpGraph->mNumDimensions, 3);
    float* components[3] = {&out.x, &out.y, &out.z};
    for (int32_t i = 0; i < dimensions && i < mpGraph->mParameters.GetSize(); ++i)
        if (const float* value = props->GetKeyValue<float>(mpGraph->mParameters[i], true))
            *components[i] = *value;
    return out;
}

// Returns true once a non-looping graph has reached its end; a looping one always returns false.
// The dimension counts must agree because ComputeWeights picks the type it casts the geometry to
// by mNumDimensions, while the object is of the kind that mNumGeometryDimensions names.
bool BlendGraphInst::Update(float dt) {
    BlendGraph* graph = mpGraph;
    if (graph == nullptr || graph->mParameters.GetSize() != graph->mNumDimensions ||
        graph->mNumDimensions != graph->mNumGeometryDimensions)
        return false;
    const Vector3 target = ReadParameters();
    // A scale of 2 plays twice as fast; zero or a negative scale is ignored and dt stays as it is.
    if (graph->mfTimeScale > 0.0f)
        dt *= graph->mfTimeScale;
    if (IsLooping()) {
        ComputeWeights(dt, target, graph->mDampen);
        Advance(dt, true, false);
        SetEntryTimes();
        return false;
    }
    // A non-looping graph picks its weights on the first update and keeps them to the end, so
    // later parameter changes have no effect. Clearing mbCellChanged keeps Advance from rebuilding
    // the blended time for a cell change already dealt with.
    if ((mFlags & kWeightsFixed) != 0) {
        mbCellChanged = false;
    } else {
        ComputeWeights(dt, target, false);
        mFlags |= kWeightsFixed;
    }
    const bool ended = Advance(dt, false, false);
    SetEntryTimes();
    return ended;
}

// There are four slots because a tetrahedron has four corners; a segment uses two and a triangle
// three, and the rest stay at kNoEntry.
void BlendGraphInst::ClearWeights() {
    for (int i = 0; i < 4; ++i) {
        mWeights[i] = 0.0f;
        mWeightEntries[i] = kNoEntry;
    }
}

void BlendGraphInst::LocateOnLine(float x) {
    const auto* line = static_cast<const KeyframedValue<int>*>(mpGraph->GetGeometry());
    const int32_t n = line != nullptr ? line->mSamples.GetSize() : 0;
    if (n == 0)
        return;
    const auto time = [line](int32_t i) { return line->mSamples[i].mTime; };
    // f becomes the first key beyond x, so i is the last key not beyond it. With keys at 0, 1 and
    // 3, x = 2 gives f = 2 and i = 1.
    int32_t f = n;
    for (int32_t k = 1; k < n; ++k) {
        if (x < time(k)) {
            f = k;
            break;
        }
    }
    const int32_t i = f - 1;
    // Outside the keys the nearest end entry plays alone. The cell is then -1 before the first key
    // and n at or after the last one, so that leaving the line counts as a cell change.
    if (n == 1 || x < time(0) || i == n - 1) {
        mWeights[0] = 1.0f;
        mWeightEntries[0] = line->mSamples[i].mValue;
        mCell = x < time(i) ? -1 : n;
        return;
    }
    // Linear share of the next key: with keys 1 and 3 around x = 2 it is 0.5, so both entries get
    // half.
    float o = (x - time(i)) / (time(i + 1) - time(i));
    // Both weights stay cleared here, which makes ComputeWeights go back to the saved ones.
    if (!Usable(o)) {
        mCell = -1;
        return;
    }
    o = std::clamp(o, 0.0f, 1.0f);
    mWeights[0] = 1.0f - o;
    mWeightEntries[0] = line->mSamples[i].mValue;
    mWeights[1] = o;
    mWeightEntries[1] = line->mSamples[i + 1].mValue;
    mCell = i;
}

// Moves the parameter position towards the target, or straight onto it when not dampened, and
// looks up the cell and the entry weights there. When the lookup gives nothing usable, the last
// weights that Advance applied are put back.
void BlendGraphInst::ComputeWeights(float dt, const Vector3& target, bool dampened) {
    BlendGraph* graph = mpGraph;
    if (graph == nullptr)
        return;
    const int32_t dimensions = std::min(graph->mNumDimensions, 3);
    if (dampened) {
        Vector3 velocity;
        float* v[3] = {&velocity.x, &velocity.y, &velocity.z};
        const float pos[3] = {mParamPos.x, mParamPos.y, mParamPos.z};
        const float vel[3] = {mParamVelocity.x, mParamVelocity.y, mParamVelocity.z};
        const float aim[3] = {target.x, target.y, target.z};
        for (int32_t i = 0; i < dimensions; ++i) {
            const float k = i < graph->mDampeningConstants.GetSize() ? graph->mDampeningConstants[i] : 0.0f;
            // An implicit step of a critically damped spring with rate k. With k = 6, dt = 0.1, a
            // distance of 1 and no velocity, g is 2.56, the velocity 3.6 / 2.56 = 1.406 and the
            // move 0.141. From rest a step covers less than the whole distance, however long dt
            // is. With k = 0 the velocity just carries on, without any pull to the target.
            const float g = (dt * k + 1.0f) * (dt * k + 1.0f);
            if (g > 0.0f)
                *v[i] = (vel[i] - (pos[i] - aim[i]) * k * k * dt) / g;
        }
        mParamVelocity = velocity;
        mParamPos = mParamPos + velocity * dt;
    } else {
        mParamVelocity = target - mParamPos;
        mParamPos = target;
    }
    const int32_t previousCell = mCell;
    ClearWeights();
    if (graph->mNumDimensions == 1) {
        LocateOnLine(mParamPos.x);
    } else if (graph->mNumDimensions == 2) {
        if (const auto* triangles = static_cast<const DelaunayTriangleSet*>(graph->GetGeometry())) {
            float weights[3] = {0.0f, 0.0f, 0.0f};
            bool inside = true;
            const int32_t cell = triangles->FindTriangle(mParamPos.x, mParamPos.y, weights, mCell, &inside);
            if (Usable(weights[0]) && Usable(weights[1])) {
                const float length2 = weights[0] * weights[0] + weights[1] * weights[1] + weights[2] * weights[2];
                // A vector of almost no length keeps scale 1 instead of being divided by nearly 0;
                // WeightsValid then turns its sum down.
                const float scale = length2 < 1e-20f ? 1.0f : 1.0f / std::sqrt(length2);
                for (int i = 0; i < 3; ++i)
                    weights[i] *= scale;
            }
            uint16_t points[3] = {0xFFFF, 0xFFFF, 0xFFFF};
            triangles->GetCellPoints(cell, points);
            for (int i = 0; i < 3; ++i) {
                mWeights[i] = weights[i];
                // Corner numbers from kNoEntry up, including the 0xFFFF set above, mark an empty
                // slot, which Advance skips.
                mWeightEntries[i] = points[i] < kNoEntry ? points[i] : kNoEntry;
            }
            mCell = cell;
        }
    } else if (graph->mNumDimensions == 3) {
        if (const auto* mesh = static_cast<const TetrahedralMeshData*>(graph->GetGeometry())) {
            float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int32_t cell = mesh->FindTetrahedron(mParamPos, weights, mCell);
            if (Usable(weights[0]) && Usable(weights[1]) && Usable(weights[2])) {
                const float length = std::sqrt(weights[0] * weights[0] + weights[1] * weights[1] +
                                               weights[2] * weights[2] + weights[3] * weights[3]);
                if (length >= FLT_MIN)
                    for (float& weight : weights)
                        weight /= length;
            }
            uint16_t points[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            mesh->GetCellPoints(cell, points);
            for (int i = 0; i < 4; ++i) {
                mWeights[i] = weights[i];
                mWeightEntries[i] = points[i] < kNoEntry ? points[i] : kNoEntry;
            }
            mCell = cell;
        }
    }
    mbCellChanged = mCell != previousCell;
    // Happens with missing geometry or with weights that cancel out. Since the former blend goes
    // on, the cell must not count as changed.
    if (!WeightsValid()) {
        std::copy(std::begin(mSavedWeights), std::end(mSavedWeights), std::begin(mWeights));
        std::copy(std::begin(mSavedWeightEntries), std::end(mSavedWeightEntries), std::begin(mWeightEntries));
        mbCellChanged = false;
    }
}

// Slots without an entry are skipped, and a sum within 1e-6 of 0 counts as no weights at all.
// Without a graph no slot is read and the result is false.
bool BlendGraphInst::WeightsValid() const {
    const int32_t dimensions = mpGraph != nullptr ? std::clamp(mpGraph->mNumDimensions, 0, 3) : 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < dimensions; ++i) {
        if (mWeightEntries[i] >= kNoEntry)
            continue;
        if (!Usable(mWeights[i]))
            return false;
        sum += mWeights[i];
    }
    return sum < -1e-6f || sum > 1e-6f;
}

// Reads the contribution back from the controller instead of mWeights, so an entry whose
// controller is gone or inactive counts as 0 in the blended sums. `entry` must be a valid index.
float BlendGraphInst::EntryWeight(int32_t entry) const {
    const PlaybackController* controller = mEntries[entry]->mpController.Get();
    return controller != nullptr && controller->IsActive() ? controller->GetContribution() : 0.0f;
}

// Applies changed weights, then moves the blended time by dt and the entries with it. With
// syncOnly no time passes: the entries are only lined up with the mBlendedTime that StartAtPhase
// has set. Returns true when a non-looping graph is at its end.
bool BlendGraphInst::Advance(float dt, bool looping, bool syncOnly) {
    if (!syncOnly && (mFlags & kEnded) != 0)
        dt = 0.0f;
    const int32_t entries = mEntries.GetSize();
    float moved = 0.0f;
    for (int i = 0; i < 4; ++i)
        moved += (mWeights[i] - mSavedWeights[i]) * (mWeights[i] - mSavedWeights[i]);
    // `moved` is a squared distance, so the limit matches a change of 1e-6 in the weights. The
    // cell is checked as well because equal weights can belong to other entries after a change of
    // cell.
    if (mbCellChanged || moved >= 1e-12f) {
        // All contributions go to 0 first, as an entry that has left the cell appears in none of
        // the four slots and would keep its old weight.
        for (int32_t j = 0; j < entries; ++j)
            if (mEntries[j]->mpController != nullptr)
                mEntries[j]->mpController->SetContribution(0.0f);
        for (int i = 0; i < 4; ++i) {
            const int32_t entry = mWeightEntries[i];
            if (entry < kNoEntry && entry < entries && mEntries[entry]->mpController != nullptr)
                mEntries[entry]->mpController->SetContribution(mWeights[i]);
        }
        // New weights put the entries' present times at another blended time, so the clock is
        // taken from them again. A sync skips this, since it would overwrite the time to sync to.
        if (!syncOnly) {
            float blended = 0.0f;
            for (int32_t j = 0; j < entries; ++j)
                blended += EntryWeight(j) * mEntries[j]->mTime;
            mBlendedTime = blended;
        }
        // Each shared point moves to the weighted sum of that point in the entries: weights 0.25
        // and 0.75 with times 1 and 2 give 1.75. This relies on the contributions set just above.
        for (int32_t i = 0; i < mCorrespondencePoints.GetSize(); ++i) {
            float time = 0.0f;
            for (int32_t j = 0; j < entries; ++j)
                time += EntryWeight(j) * mEntries[j]->PointTime(i);
            mCorrespondencePoints[i].mfTime = time;
        }
        mbSavedCellChanged = mbCellChanged;
        std::copy(std::begin(mWeights), std::end(mWeights), std::begin(mSavedWeights));
        std::copy(std::begin(mWeightEntries), std::end(mWeightEntries), std::begin(mSavedWeightEntries));
    }
    if (syncOnly) {
        AlignEntries(mBlendedTime);
        float blended = 0.0f;
        for (int32_t j = 0; j < entries; ++j)
            blended += EntryWeight(j) * mEntries[j]->mTime;
        mBlendedTime = blended;
        return false;
    }
    float time = mBlendedTime + dt;
    const bool wrapped = WrapTime(time);
    if (wrapped && mpAgent != nullptr)
        if (Mover* mover = Mover::Find(mpAgent->GetNode()))
            mover->mFlags |= Mover::kRecaptureRelative;
    MoveEntriesTo(time);
    // Stored only now because WrapTime may need the previous value to fall back on.
    mBlendedTime = time;
    return wrapped && !looping;
}

// Gives each entry the time that lies at the same fraction of the same segment. With shared points
// 0, 1, 3 and a blended time of 2 the fraction is 0.5 in segment 1, so an entry with points 0, 2,
// 4 goes to 3. An entry lacking the segment's end point keeps its time.
void BlendGraphInst::AlignEntries(float blended) {
    const int32_t n = mCorrespondencePoints.GetSize();
    const auto P = [this](int32_t i) { return mCorrespondencePoints[i].mfTime; };
    int32_t a = 0;
    for (int32_t i = 0; i < n - 1; ++i) {
        if (P(i) <= blended && blended <= P(i + 1)) {
            a = i;
            break;
        }
    }
    float fraction = 0.0f;
    // A span whose end equals its start has no fraction to take.
    if (a + 1 < n && blended - P(a) > 0.0f && P(a + 1) != P(a))
        fraction = (blended - P(a)) / (P(a + 1) - P(a));
    for (int32_t j = 0; j < mEntries.GetSize(); ++j) {
        BlendEntryInst& entry = *mEntries[j];
        if (entry.GetPointCount() > a + 1)
            entry.mTime = entry.PointTime(a) + fraction * (entry.PointTime(a + 1) - entry.PointTime(a));
    }
}

// Brings the time back into the timeline and returns true if it passed the last point or stands at
// a forced end. Once kEnded is set, it returns true without changing the time.
bool BlendGraphInst::WrapTime(float& time) {
    if ((mFlags & kEnded) != 0)
        return true;
    const int32_t n = mCorrespondencePoints.GetSize();
    if (n > 0) {
        const float last = mCorrespondencePoints[n - 1].mfTime;
        if (last < time && last >= 0.0f) {
            if (IsLooping()) {
                // A last point at 0 has no whole multiples to take away: the time stays
                // where it was.
                if (last > 0.0f) {
                    // Several loops may pass in one long step: with the last point at 2, a time of
                    // 4.5 loses two loops and becomes 0.5.
                    const float wraps = std::trunc(time / last);
                    if (wraps > 0.0f)
                        time -= wraps * last;
                } else {
                    time = mBlendedTime;
                }
            } else {
                // A non-looping graph stops exactly on its last point.
                time = last;
            }
            return true;
        }
    }
    if (n > 2) {
        for (int32_t i = 0; i <= n - 3; ++i) {
            const CorrespondencePoint& point = mCorrespondencePoints[i];
            if (point.mfTime <= time && time <= mCorrespondencePoints[i + 1].mfTime) {
                // Entering the segment after a force-end point ends the graph and puts the time
                // back on that point. With points 0, 1, 2, 3 and the flag on the second, 1.2
                // becomes 1. A time of exactly 1 still falls into the segment before, so the end
                // comes with the next step beyond it. The flag works for looping graphs too.
                if ((point.mFlags & eCorrespondenceForceEnd) != 0) {
                    mFlags |= kEnded;
                    time = point.mfTime;
                    return true;
                }
                break;
            }
        }
    }
    return false;
}

void BlendGraphInst::MoveEntriesTo(float time) {
    const int32_t n = mCorrespondencePoints.GetSize();
    const auto P = [this](int32_t i) { return mCorrespondencePoints[i].mfTime; };
    // b stays -1 for a time before the first point or a timeline without points, and becomes n for
    // a time past the last point; otherwise it is the segment that holds the time.
    int32_t b = -1;
    for (int32_t i = 0; i < n - 1; ++i) {
        if (P(i) <= time && time <= P(i + 1)) {
            b = i;
            break;
        }
    }
    if (b < 0 && n > 0 && time > P(n - 1))
        b = n;
    const bool clamp = !IsLooping();
    // Only a non-looping entry is held at its length; a looping one may run past it, as
    // SetEntryTimes takes whole lengths off.
    const auto place = [clamp](BlendEntryInst& entry, float entryTime) {
        const float length = entry.mpEntry != nullptr ? entry.mpEntry->mfAnimOrChoreLength : 0.0f;
        entry.mTime = clamp && entryTime > length ? length : entryTime;
    };
    if (b < 0) {
        // Before the first point the entries run up to their own first points in proportion: with
        // P(0) = 0.5, time 0.25 and an entry's first point at 0.8, the entry goes to 0.4. Where
        // there is no proportion to take, they go to 0.
        const bool none = n == 0 || P(0) == 0.0f || time < 0.0f || time > P(0);
        for (int32_t j = 0; j < mEntries.GetSize(); ++j)
            place(*mEntries[j], none ? 0.0f : (time / P(0)) * mEntries[j]->PointTime(0));
        return;
    }
    if (b == n) {
        for (int32_t j = 0; j < mEntries.GetSize(); ++j)
            mEntries[j]->mTime = mEntries[j]->GetPointCount() > 0 ? mEntries[j]->PointTime(mEntries[j]->GetPointCount() - 1) : 0.0f;
        return;
    }
    UpdatePhase(b, time);
    // The same share of the segment is applied to each entry: a time of 2.5 between shared points
    // 1 and 3 gives f = 0.75, and an entry with points 2 and 6 goes to 5.
    const float span = P(b + 1) - P(b);
    const float f = span != 0.0f ? (time - P(b)) / span : 0.0f;
    for (int32_t j = 0; j < mEntries.GetSize(); ++j) {
        BlendEntryInst& entry = *mEntries[j];
        place(entry, entry.PointTime(b) + f * (entry.PointTime(b + 1) - entry.PointTime(b)));
    }
}

// Tells how far the time has come from the phase's start to the next ease-out end of that kind,
// searching on past the last point to the first. Without such an end the previous fraction is
// returned.
float BlendGraphInst::PhaseFraction(int32_t start, int32_t kind, float startTime, float time) const {
    const int32_t n = mCorrespondencePoints.GetSize();
    const uint32_t endMask = EaseMask(kind, eEaseOutEnd);
    const float last = n > 0 ? mCorrespondencePoints[n - 1].mfTime : 0.0f;
    for (int32_t step = 0; step < n; ++step) {
        const CorrespondencePoint& point = mCorrespondencePoints[(start + step) % n];
        if (!Carries(point, endMask))
            continue;
        const float end = point.mfTime;
        // Times before the start belong to the next loop, so the last point's time is added. With
        // the last point at 4, start 3, end 1 and time 0.5, the span is 2, the part done 1.5 and
        // the result 0.75.
        const float span = (end >= startTime ? end : end + last) - startTime;
        const float done = (time >= startTime ? time : time + last) - startTime;
        // A span that ends where it starts is over.
        return span != 0.0f ? done / span : 1.0f;
    }
    return mPhaseFraction;
}

// Walks back from the current segment, going round from the first point to the last, to find the
// ease out the time is in, and updates mPhaseKind and mPhaseFraction. MoveEntriesTo calls it only
// when the time lies within a segment.
void BlendGraphInst::UpdatePhase(int32_t segment, float time) {
    const int32_t n = mCorrespondencePoints.GetSize();
    if (n == 0)
        return;
    int32_t kind = mPhaseKind;
    uint32_t endMask = EaseMask(kind, eEaseOutEnd);
    uint32_t endsSeen = 0;
    int32_t start = -1;
    // During a transition or a hold the kind stays fixed; the walk then looks only for that kind's
    // own start.
    const bool pinned = (mFlags & (kInTransition | kHeld)) != 0;
    for (int32_t step = 0, i = segment; step < n; ++step, --i) {
        if (i < 0)
            i = n - 1;
        const CorrespondencePoint& point = mCorrespondencePoints[i];
        if (pinned) {
            if (Carries(point, EaseMask(kind, eEaseOutStart))) {
                start = i;
                break;
            }
            continue;
        }
        // Meeting the end of the current kind on the way back means that this phase is over,
        // unless an earlier start of some kind takes its place.
        if (Carries(point, endMask)) {
            kind = 0;
            endMask = 0;
        }
        for (int32_t k = 1; k <= 6 && start < 0; ++k) {
            // A start whose end was already met lies behind a finished ease out and is skipped.
            // Ends are noted after the starts of the same point are tested, so a point carrying
            // both the end and the start of a kind begins a new phase.
            if (Carries(point, EaseMask(k, eEaseOutStart)) && (endsSeen & EaseMask(k, eEaseOutEnd)) == 0) {
                kind = k;
                start = i;
            }
        }
        if (start >= 0)
            break;
        for (int32_t k = 1; k <= 6; ++k)
            if (Carries(point, EaseMask(k, eEaseOutEnd)))
                endsSeen |= EaseMask(k, eEaseOutEnd);
    }
    const float startTime = start >= 0 ? mCorrespondencePoints[start].mfTime : 0.0f;
    if (start < 0)
        start = 0;
    if (kind != mPhaseKind) {
        // Kind 0 means no ease out is running, which counts as complete.
        mPhaseFraction = kind == 0 ? 1.0f : std::clamp(PhaseFraction(start, kind, startTime, time), 0.0f, 1.0f);
        mPhaseKind = kind;
    } else if (kind != 0) {
        mPhaseFraction = PhaseFraction(start, kind, startTime, time);
    }
}

// Places the graph at `fraction` of the ease in of `kind`, using the first start that has an end.
// Returns false only for kind 0; a graph without such a pair is still synced and gets the phase
// kind.
bool BlendGraphInst::StartAtPhase(int32_t kind, float fraction) {
    if (kind == 0)
        return false;
    const int32_t n = mCorrespondencePoints.GetSize();
    if (n == 0)
        return true;
    const float last = mCorrespondencePoints[n - 1].mfTime;
    const uint32_t startMask = EaseMask(kind, eEaseInStart);
    const uint32_t endMask = EaseMask(kind, eEaseInEnd);
    for (int32_t j = 0; j < n; ++j) {
        if (!Carries(mCorrespondencePoints[j], startMask))
            continue;
        int32_t end = -1;
        // Starts one point on and comes back to j last, so a point carrying both marks is paired
        // with itself only if no other end exists.
        for (int32_t step = 1; step <= n; ++step) {
            if (Carries(mCorrespondencePoints[(j + step) % n], endMask)) {
                end = (j + step) % n;
                break;
            }
        }
        if (end < 0)
            continue;  // a start without an end
        const float s = mCorrespondencePoints[j].mfTime;
        const float e = mCorrespondencePoints[end].mfTime;
        ComputeWeights(0.0f, ReadParameters(), false);
        if ((mFlags & kEnded) == 0) {
            // An end before the start lies in the next loop. With the last point at 4, s = 3, e =
            // 1 and fraction 0.75 the aim is 4.5, which is stored below as 0.5.
            float aim = ((e >= s ? e : e + last) - s) * fraction + s;
            for (int32_t step = 0; step < n; ++step) {
                const CorrespondencePoint& point = mCorrespondencePoints[(j + step) % n];
                const float t = point.mfTime < s ? point.mfTime + last : point.mfTime;
                if (t > aim)
                    break;
                // A force end between the start and the aim cuts the jump short: the graph then
                // stands on that point and counts as ended.
                if ((point.mFlags & eCorrespondenceForceEnd) != 0) {
                    mFlags |= kEnded;
                    aim = point.mfTime;
                    break;
                }
            }
            mBlendedTime = aim > last ? aim - last : aim;
        }
        break;
    }
    // Syncing moves only the entries' own times; the child controllers receive them through
    // SetEntryTimes, which this method does not call. This path does not reach UpdatePhase, so the
    // kind set next is not replaced here.
    Advance(0.0f, IsLooping(), true);
    mPhaseKind = kind;
    return true;
}

