// Creating and closing a scene's agents: all at once, or step by step over frames within a
// share of the frame time; and the agents that referenced scenes contribute, each inheriting
// the scene settings of the same-named record of the scene it came from.
#include <algorithm>

#include "core/time/Timer.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"

namespace {

// Turns the records of a scene's agent list into live agents and takes them down again. An
// immediate open makes the agents in one pass; a step-by-step open puts the scene on the step-add
// list, and repeated budgeted calls move it through create, setup, finish and callbacks before it
// joins the scene list. A step-by-step close takes the scene out of that list first, then releases
// and destroys its agents, and ends in Remove. Both directions keep their progress in mStepState,
// mAgentCursor and mIncrementalAgents, so a scene can hold just one of them at a time. Agents of
// referenced scenes are made in one pass in either kind of open.
constexpr int32_t kPopulationRecordSceneSet = 0x1;

// Whether a record is to get an agent when its scene opens.
bool WantsAgent(Scene::AgentInfo* info) {
    // Records with a reference scene are left to CreateAgentsOfReferencedScene. The agent test
    // keeps the scene's own agent, made earlier in CreateAgents, from being made twice.
    return !info->IsTransient() && info->mhReferenceScene.GetObject() == nullptr && !info->mpAgent;
}

// Runs `step` until `done` or the wall-clock budget is spent; at least once.
template <class Step, class Done>
void RunWithinBudget(float budgetSeconds, Step step, Done done) {
    const uint64_t start = Timer::ReadCycles();
    // The clock is read after a step, so one long step can overrun the budget. UpdateScenes passes
    // frame time times speed: 0.05 s at 0.12 gives 0.006 s. A budget of 0 still runs one step per
    // call, so progress never stops.
    do {
        step();
    } while (!done() && static_cast<double>(Timer::ReadCycles() - start) * Timer::GetSecondsPerCycle() < budgetSeconds);
}

}  // namespace

// ---- Opening ----

void Scene::CreateAgents() {
    // Remove sets this flag and leaves it set, so a scene opened again has to clear it here.
    mbRemoving = false;
    GetEffectsData();  // the modules of the new agents join it
    const bool stepByStep = mbStepByStep;
    // The flag stays down while agents are created below, and is put back at the end for OpenStep
    // and FinishOpen, which both read it.
    mbStepByStep = false;
    // Remove gives back this reference and lock, but only while mbActive is set.
    if (mpHandleInfo != nullptr) {
        mpHandleInfo->ModifyRefCount(1);
        mpHandleInfo->ModifyLockCount(1);
    }
    ReadLegacyChoreCameraLayersPreference();
    PushCameraLayer(mName, 0);
    // The record named like the scene gets its agent before the others, in a step-by-step open
    // too.
    if (AgentInfo* own = FindAgentInfo(Symbol(mName)); own != nullptr && !own->mpAgent)
        CreateAgent(own, mbCallCallbacks);
    LockReferencedScenes();
    CreateReferencedAgents();
    // Nothing more is created here: the cursor is set to the first record and OpenStep makes one
    // agent per step. The search keeps the scene from being listed twice.
    if (stepByStep) {
        mStepState = eStep_Create;
        mpInfoCursor = mAgentList.GetFirst();
        mIncrementalAgents.clear();
        std::vector<Scene*>& stepAdd = StepAddList();
        if (std::find(stepAdd.begin(), stepAdd.end(), this) == stepAdd.end())
            stepAdd.push_back(this);
    } else {
        for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
            if (WantsAgent(info))
                CreateAgent(info, mbCallCallbacks);
        }
    }
    mbStepByStep = stepByStep;
}

void Scene::OpenStep() {
    if (!mbStepByStep)
        return;
    Agent* sceneAgent = mpSceneAgent;
    switch (mStepState) {
    case eStep_Create:
        // Moving to the next state takes a step of its own, so an empty agent list passes through
        // the states without touching an agent.
        if (mpInfoCursor == nullptr) {
            mStepState = eStep_Setup;
            mAgentCursor = 0;
            break;
        }
        if (WantsAgent(mpInfoCursor)) {
            CreateAgent(mpInfoCursor, mbCallCallbacks);
            // Only agents that were really created enter mIncrementalAgents, the list the later
            // states walk. They leave the pending ones because this state machine sets them up
            // itself, where an immediate open calls SetupPendingAgents.
            if (Ptr<Agent> agent = mpInfoCursor->mpAgent) {
                agent->LeavePending();
                mIncrementalAgents.push_back(agent);
            }
        }
        mpInfoCursor = mpInfoCursor->mpNext;
        break;
    case eStep_Setup: {
        if (mAgentCursor >= mIncrementalAgents.size()) {
            mStepState = eStep_Finish;
            mAgentCursor = 0;
            break;
        }
        Agent* agent = mIncrementalAgents[mAgentCursor].Get();
        if (agent == sceneAgent) {
            ++mAgentCursor;
        } else if (mbSetupPending) {
            if (agent->SetupStep(mSetupState)) {
                mbSetupPending = false;
                ++mAgentCursor;
            }
        } else {
            agent->Setup(true, &mSetupState);
            mbSetupPending = true;
        }
        break;
    }
    case eStep_Finish:
        if (mAgentCursor >= mIncrementalAgents.size()) {
            // FinishSetup has run for the whole list by now, so a callback never meets an agent
            // that is still half set up.
            mStepState = mbCallCallbacks ? eStep_Callbacks : eStep_OpenDone;
            mAgentCursor = 0;
            break;
        }
        if (mIncrementalAgents[mAgentCursor].Get() != sceneAgent)
            mIncrementalAgents[mAgentCursor]->FinishSetup();
        ++mAgentCursor;
        break;
    case eStep_Callbacks:
        if (mAgentCursor >= mIncrementalAgents.size()) {
            mStepState = eStep_OpenDone;
            break;
        }
        if (mIncrementalAgents[mAgentCursor].Get() != sceneAgent)
            mIncrementalAgents[mAgentCursor]->RerunSetupCallbacks();
        ++mAgentCursor;
        break;
    default:
        break;
    }
}

void Scene::UpdateIncrementalOpen(float budgetSeconds) {
    // Clearing mbStepByStep also ends the loop, because OpenStep then does nothing and would spin
    // until the budget ran out.
    RunWithinBudget(budgetSeconds, [this] { OpenStep(); }, [this] { return mStepState == eStep_OpenDone || !mbStepByStep; });
    if (mStepState == eStep_OpenDone) {
        FinishOpen();
        FinishAdd();
    }
}

namespace scenepopulation {

Scene::OpenedHook gOpenedHook = nullptr;

}  // namespace scenepopulation

// The previous hook is returned so that the caller can chain to it or restore it.
Scene::OpenedHook Scene::SetOpenedHook(OpenedHook hook) {
    const OpenedHook previous = scenepopulation::gOpenedHook;
    scenepopulation::gOpenedHook = hook;
    return previous;
}

void Scene::FinishOpen() {
    // Kept in a local because the member is cleared before the second test below.
    const bool stepByStep = mbStepByStep;
    if (stepByStep) {
        std::vector<Scene*>& stepAdd = StepAddList();
        stepAdd.erase(std::remove(stepAdd.begin(), stepAdd.end(), this), stepAdd.end());
    }
    // Must come before JoinSceneList: SetRenderPriority does not sort an inactive scene, which
    // would stay at the back. With priorities 0 and 10 listed, a scene of 5 is appended, then
    // moved between them.
    mbActive = true;
    mbStepByStep = false;
    JoinSceneList();
    if (stepByStep) {
        for (const Ptr<Agent>& agent : mIncrementalAgents)
            agent->ApplyLocation();
        mIncrementalAgents.clear();
        Agent::RebuildAgentSet();
        // A loaded game's placements reach these agents before the add's callbacks see them.
        SaveLoadManager::ApplyAgentInfo();
    } else {
        Agent::SetupPendingAgents();
    }
    // Lights and particles that name no group of their own are in "default".
    GetLightGroupInstance(Symbol("default"), true);
    // Runs last, when the scene is listed and its "default" light group has been requested.
    if (scenepopulation::gOpenedHook != nullptr) scenepopulation::gOpenedHook(*this);
}

// ---- Closing step by step ----

void Scene::BeginIncrementalClose() {
    // From here FindActiveScene no longer finds the scene, so a second remove request for it is
    // dropped.
    mbActive = false;
    LeaveSceneList();
    std::vector<Scene*>& stepRemove = StepRemoveList();
    if (std::find(stepRemove.begin(), stepRemove.end(), this) == stepRemove.end())
        stepRemove.push_back(this);
    mbStepByStep = true;
    mIncrementalAgents.clear();
    // The agents leave the agent list now but stay alive in mIncrementalAgents until CloseStep
    // gets to them. The agent set is rebuilt once after the loop, not per agent.
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        if (info->mpAgent) {
            info->mpAgent->LeaveAgentList();
            mIncrementalAgents.push_back(info->mpAgent);
        }
    }
    Agent::RebuildAgentSet();
    mAgentCursor = 0;
    mStepState = eStep_Release;
    mStepCount = 0;
}

void Scene::CloseStep() {
    switch (mStepState) {
    case eStep_Release:
        if (mAgentCursor >= mIncrementalAgents.size()) {
            mAgentCursor = 0;
            mStepState = eStep_Destroy;
            break;
        }
        // ReleaseStep receives 0, 1, 2 and so on until it returns true; the count then restarts
        // for the next agent.
        if (mIncrementalAgents[mAgentCursor]->ReleaseStep(mStepCount++)) {
            ++mAgentCursor;
            mStepCount = 0;
        }
        break;
    case eStep_Destroy: {
        if (mIncrementalAgents.empty()) {
            mStepState = eStep_CloseDone;
            break;
        }
        // The local Ptr holds the agent after its entry is erased from the vector.
        Ptr<Agent> agent = mIncrementalAgents.front();
        mIncrementalAgents.erase(mIncrementalAgents.begin());
        AgentInfo* info = FindAgentInfo(agent->GetNameSymbol());
        // The name may now lead to no record, or to one that holds another agent. Then only this
        // agent is destroyed and the record is left alone.
        if (info == nullptr || info->mpAgent != agent) {
            Agent::DestroyNow(agent);
            break;
        }
        DestroyRecordAgent(info);
        // Transient records go with their agent; the others stay in the list for the next open.
        if (info->IsTransient()) {
            UnlinkAgentInfo(info);
            delete info;
        }
        break;
    }
    default:
        break;
    }
}

void Scene::UpdateIncrementalClose(float budgetSeconds) {
    RunWithinBudget(budgetSeconds, [this] { CloseStep(); }, [this] { return mStepState == eStep_CloseDone; });
    // Out of budget: the scene stays on the step-remove list and goes on at the next update.
    if (mStepState != eStep_CloseDone)
        return;
    std::vector<Scene*>& stepRemove = StepRemoveList();
    stepRemove.erase(std::remove(stepRemove.begin(), stepRemove.end(), this), stepRemove.end());
    mbActive = true;  // so that the removal gives back what joining the scene list took
    Remove();
}

// ---- Referenced scenes ----

void Scene::AddReferencedScene(const Handle<Scene>& scene) {
    Scene* referenced = scene.GetObject();
    if (referenced == nullptr || referenced == this)
        return;
    // Duplicates are judged by the scene object, not by the handle.
    for (const HandleLock<Scene>& existing : mReferencedScenes) {
        if (existing.GetObject() == referenced)
            return;
    }
    mReferencedScenes.AddElement(HandleLock<Scene>(scene));
    // A scene that is not active takes its reference locks in CreateAgents instead.
    if (mbActive)
        HandleLock_ModifyLock(scene.GetHandleObjectInfo(), 1);
    CreateAgentsOfReferencedScene(scene);
}

namespace {

// Lock or unlock every loadable referenced scene, recursively.
void ModifyReferenceLocks(Scene& scene, int32_t delta, int32_t depth) {
    // Locking and unlocking stop at the same depth, so their counts match over the same
    // references. A scene reached by two paths is locked twice and unlocked twice.
    if (depth > Scene::kMaxReferenceDepth)
        return;  // a reference cycle in the data
    for (const HandleLock<Scene>& handle : scene.mReferencedScenes) {
        Scene* referenced = handle.GetObject();
        if (referenced == nullptr)
            continue;
        HandleLock_ModifyLock(handle.GetHandleObjectInfo(), delta);
        ModifyReferenceLocks(*referenced, delta, depth + 1);
    }
}

}  // namespace

void Scene::LockReferencedScenes() {
    ModifyReferenceLocks(*this, 1, 0);
}

void Scene::UnlockReferencedScenes() {
    ModifyReferenceLocks(*this, -1, 0);
}

void Scene::CreateReferencedAgents() {
    // The size is read again on each pass and the handle is copied, so the loop copes with
    // references added while agents are created.
    for (int i = 0; i < mReferencedScenes.GetSize(); ++i) {
        const Handle<Scene> handle(mReferencedScenes[i]);
        if (handle.GetObject() != nullptr)
            CreateAgentsOfReferencedScene(handle);
    }
}

void Scene::CreateAgentsOfReferencedScene(const Handle<Scene>& scene) {
    Scene* referenced = scene.GetObject();
    if (referenced == nullptr)
        return;
    Handle<Scene> self;
    GetHandle(self);
    for (AgentInfo* source = referenced->mAgentList.GetFirst(); source != nullptr; source = source->mpNext) {
        // Links the same-named records along the reference chain before the agent is created, so
        // that the record already knows its source scene.
        LinkReferenceChain(source, self, nullptr);
        AgentInfo* info = FindAgentInfo(source->mAgentNameSymbol);
        if (info == nullptr) {
            info = NewAgentInfo(source->mAgentName);
            info->mhReferenceScene = scene;
            LinkAgentInfo(info);
        }
        // One agent per name: when two referenced scenes both hold the name, the first to be
        // processed creates it.
        if (info->mpAgent)
            continue;
        if (info->mhReferenceScene.GetObject() == nullptr)
            info->mhReferenceScene = scene;
        CreateAgent(info, true);
    }
}

void Scene::LinkReferenceChain(AgentInfo* info, const Handle<Scene>& scene, AgentInfo* target) {
    LinkReferenceChainTo(info, scene, target, 0);
}

void Scene::LinkReferenceChainTo(AgentInfo* info, const Handle<Scene>& scene, AgentInfo* target, int32_t depth) {
    Scene* current = scene.GetObject();
    if (current == nullptr || depth > kMaxReferenceDepth)
        return;  // a cycle of references in the data ends here
    AgentInfo* own = current->FindAgentInfo(info->mAgentNameSymbol);
    // The record of this scene becomes the target one level down. If A refers to B and B to C, and
    // all hold "Door", B's record is pointed at C first, then A's at B. Where B has no "Door", the
    // target is null and C's record is not linked to A's. Of several direct references holding the
    // name, the last one wins.
    for (int i = 0; i < current->mReferencedScenes.GetSize(); ++i)
        LinkReferenceChainTo(info, Handle<Scene>(current->mReferencedScenes[i]), own, depth + 1);
    if (own != nullptr && target != nullptr)
        target->mhReferenceScene = scene;
}

// Climbs the chain one record at a time: each record takes its source's scene properties as a
// parent, then the source does the same with its own. A missing source or the depth limit ends the
// climb.
void Scene::AgentInfo::AttachReferenceProps() {
    AgentInfo* info = this;
    for (int32_t depth = 0; depth <= kMaxReferenceDepth; ++depth) {
        Scene* referenced = info->mhReferenceScene.GetObject();
        if (referenced == nullptr)
            return;
        AgentInfo* source = referenced->FindAgentInfo(info->mAgentNameSymbol);
        if (source == nullptr || source == info)
            return;
        if (!info->mAgentSceneProps.AddParent(source->mAgentSceneProps.GetHandle(), false, true, false, false))
            return;  // the chain came round to a record it holds already
        info = source;
    }
}

void Scene::AgentInfo::DetachReferenceProps() {
    DetachReferencePropsFrom(0);
}

void Scene::AgentInfo::DetachReferencePropsFrom(int32_t depth) {
    // The source records further up are detached first. At the depth limit the recursion stops,
    // but this record still drops its own parents.
    if (Scene* referenced = mhReferenceScene.GetObject(); referenced != nullptr && depth < kMaxReferenceDepth) {
        if (AgentInfo* source = referenced->FindAgentInfo(mAgentNameSymbol); source != nullptr && source != this)
            source->DetachReferencePropsFrom(depth + 1);
    }
    // Parents are collected before removal, since RemoveParent changes the list being walked.
    // Those without the flag stay attached.
    std::vector<Handle<PropertySet>> doomed;
    for (const PropertySet::ParentInfo& parent : mAgentSceneProps.GetParentList()) {
        PropertySet* set = parent.mhParent.GetObject();
        if (set != nullptr && set->mPropertyFlags.Test(kPopulationRecordSceneSet))
            doomed.push_back(parent.mhParent);
    }
    for (const Handle<PropertySet>& parent : doomed)
        mAgentSceneProps.RemoveParent(parent, 0, false);
}

void Scene::DetachAllReferenceProps() {
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        if (info->mhReferenceScene.GetObject() != nullptr)
            info->DetachReferenceProps();
    }
}

PreloadPackage::RuntimeDataScene* Scene::GetLoadablePreloadPackage() {
    HandleObjectInfo* info = mhPreloadData.GetHandleObjectInfo();
    // Null means there is no package, loaded or loadable, and callers then skip the preload.
    if (info == nullptr || (!mhPreloadData.IsLoaded() && !info->ResourceExists()))
        return nullptr;
    return mhPreloadData.GetObject();
}

String Scene::GetPreloadPackageName() const {
    // The scene name is used whole: "Yard" with the type extension "abc" gives "Yard.abc".
    return mName + "." + GetTypeDescription<PreloadPackage::RuntimeDataScene>()->mpExt;
}
