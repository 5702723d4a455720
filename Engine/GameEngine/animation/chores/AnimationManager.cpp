#include "animation/chores/AnimationManager.h"


#include "animation/Animation.h"
#include "animation/chores/MeshTextureAnimationHooks.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "containers/ComputedValue.h"
#include "containers/ListOrderSlots.h"
#include "core/callbacks/MethodImpl.h"
#include "core/eventlog/EventLog.h"
#include "core/memory/NeverDestroyed.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertyKeyFunction.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/propertyset/PropertyValue.h"
#include "render/core/RenderThread.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "resource/streams/support/ScratchList.h"
#include "scene/world/Agent.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

// The process-wide list of managers, in order of creation.
struct AnimManagerList {
    int32_t mCount = 0;
    AnimationManager* mpFirst = nullptr;
    AnimationManager* mpLast = nullptr;
};
AnimManagerList gAnimManagerList;
// The list's members, dense, for the frame's walk to copy (managers may outlive the globals).
ListOrderSlots<AnimationManager>& AnimManagerSlots() {
    static NeverDestroyed<ListOrderSlots<AnimationManager>> sSlots;
    return sSlots.Get();
}
// Managers destroyed so far: a walk whose count did not move need not look for the dead.
uint64_t gAnimManagerDeaths = 0;

// A mixer flag: the mixer gained a value since its key was last written, so the next update
// writes it even when the result equals the key's value.
constexpr int32_t kAnimManagerGainedValue = 0x2000;
// A value flag: the value animates the transient property set.
constexpr int32_t kAnimManagerTransient = 0x100000;
// A value flag: the value animates a style key, which the agent's style module hears of first.
constexpr int32_t kAnimManagerStyleValue = 0x1000;
// The value kinds of a mesh's animated texture values.
constexpr int kAnimManagerFirstMeshKind = 16;
constexpr int kAnimManagerLastMeshKind = 31;

AnimationManager::StyleHooks gAnimManagerStyleHooks;

const Symbol& AnimManagerLocationKey() {
    static const Symbol sKey("Scene: Location Info");
    return sKey;
}

using AnimManagerStopCallback = MethodOptimizedImpl<AnimationManager, void (*)(PlaybackController*)>;


// Whether `manager` still exists (a callback run during a walk may have destroyed it).
bool AnimManagerIsLive(const AnimationManager* manager) {
    for (AnimationManager* m = gAnimManagerList.mpFirst; m != nullptr; m = m->GetNext())
        if (m == manager)
            return true;
    return false;
}

// The result of mixing one key: the holder's value when its contribution is whole (1 or
// more), the current value blended towards it by a partial contribution, the current value
// when it contributes nothing.
void AnimManagerBlendResult(ComputedValueBase& holder, PropertyValue& result, MetaClassDescription* type) {
    const float contribution = holder.GetContribution();
    if (!(contribution > 0.0f))
        return;
    if (contribution >= 1.0f) {
        result.Assign(holder.GetValueAddress(), type);
        return;
    }
    holder.ApplyTo(result.GetData(), 1.0f);
}

}  // namespace

AnimationManager::AnimatedPropertyValue::~AnimatedPropertyValue() {
    delete mpKeyCallback;
    delete mpMixer;
}

AnimationManager::AnimationManager() { Link(); }

AnimationManager::AnimationManager(const AnimationManager& other)
    : mpAgent(other.mpAgent), mAnimationSet(other.mAnimationSet), mControllers(other.mControllers),
      mbTrace(other.mbTrace) {
    Link();
}

void AnimationManager::Link() {
    mpPrev = gAnimManagerList.mpLast;
    if (mpPrev != nullptr)
        mpPrev->mpNext = this;
    else
        gAnimManagerList.mpFirst = this;
    gAnimManagerList.mpLast = this;
    ++gAnimManagerList.mCount;
    mSlotSerial = AnimManagerSlots().Add(this);
}

AnimationManager::~AnimationManager() {
    (mpPrev != nullptr ? mpPrev->mpNext : gAnimManagerList.mpFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : gAnimManagerList.mpLast) = mpPrev;
    --gAnimManagerList.mCount;
    ++gAnimManagerDeaths;
    AnimManagerSlots().Remove(mSlotSerial);
    // The agent's node is going (it owns us): only the controllers and our own records are
    // cleaned up, not what hangs from the node.
    mbTearingDown = true;
    FinishAllControllers();
    mRuntimeValues.clear();
    mTransientValues.clear();
    mControllers.clear();
    mAnimationSet.clear();
    mpAgent = nullptr;
}

int32_t AnimationManager::GetManagerCount() { return gAnimManagerList.mCount; }

AnimationManager* AnimationManager::Find(const Node* node) {
    return node != nullptr ? node->GetObjData<AnimationManager>(Symbol()) : nullptr;
}

AnimationManager* AnimationManager::GetOrCreate(Node* node) {
    if (node == nullptr)
        return nullptr;
    if (AnimationManager* manager = Find(node))
        return manager;
    auto* manager = new AnimationManager();
    if (node->AddObjData(manager, Symbol()) == nullptr) {
        delete manager;
        return nullptr;
    }
    if (Agent* agent = node->GetAgent())
        manager->SetAgent(Ptr<Agent>(agent));
    return manager;
}

void AnimationManager::ApplyAnimation(const Ptr<PlaybackController>& controller, Animation* animation, uint32_t mask,
                                      const HandleBase& transitionMap) {
    Agent* agent = mpAgent.Get();
    if (!controller || animation == nullptr || agent == nullptr || agent->GetNode() == nullptr)
        return;
    Node* node = agent->GetNode();
    // A controller tree nobody owns runs on its agent's scene time: slowed with the scene's
    // time scale, still while the scene is inactive.
    if (controller->GetRootOwnerObject() == nullptr && agent->GetScene() != nullptr)
        controller->SetRootOwnerObject(agent->GetScene());
    SkeletonInstance* skeleton = (mask & eApplySkeleton) != 0 ? node->GetObjData<SkeletonInstance>(Symbol()) : nullptr;
    RenderObject_Mesh* mesh = (mask & eApplyMesh) != 0 ? node->GetObjData<RenderObject_Mesh>(Symbol()) : nullptr;
    Mover* mover = nullptr;
    if ((mask & eApplyMover) != 0) {
        mover = Mover::Find(node);
        if (mover == nullptr) {
            mover = new Mover();
            if (node->AddObjData(mover, Symbol()) == nullptr) {
                delete mover;
                mover = nullptr;
            }
        }
        if (mover != nullptr) {
            mover->SetAgent(mpAgent);
            mover->AddController(controller.Get());
        }
    }

    const bool added = mControllers.insert(controller).second;
    if (HandleObjectInfo* info = animation->GetHandleObjectInfo()) {
        controller->HoldHandle(HandleBase(info));
    }
    for (int32_t i = 0; i < animation->mValues.GetSize(); ++i) {
        Ptr<AnimationValueInterfaceBase> value = animation->mValues[i];
        if (value == nullptr)
            continue;
        const int kind = value->GetType();
        if (skeleton != nullptr && (kind == eValueKind_LookAt || kind == eValueKind_SkeletonPose ||
                                    kind == eValueKind_RootClone)) {
            Ptr<AnimationValueInterfaceBase> handed = value;
            skeleton->ApplyValue(controller.Get(), handed, transitionMap);
        }
        if (mover != nullptr && kind == eValueKind_PathMover)
            mover->AddValue(controller.Get(), value.Get());
        if (mesh != nullptr && kind >= kAnimManagerFirstMeshKind && kind <= kAnimManagerLastMeshKind) {
            Ptr<AnimationValueInterfaceBase> handed = value;
            mesh->ApplyTextureAnimation(controller.Get(), kind, value->mName, &handed);
        }
        // A style value reaches the style module before its key is bound (the module makes
        // the key). Vertex animation values (kinds 64 to 96) are taken by no mesh.
        if ((value->mFlags & kAnimManagerStyleValue) != 0 && gAnimManagerStyleHooks.mpOnStyleKeyAnimated != nullptr)
            gAnimManagerStyleHooks.mpOnStyleKeyAnimated(*agent, controller, value->mName);
        if ((mask & eApplyProperties) != 0 && kind == eValueKind_Property)
            BindPropertyValue(controller.Get(), value, transitionMap);
    }
    if (added)
        controller->mStopCallbacks.AddCallback(new AnimManagerStopCallback(this, &AnimationManager::OnControllerStopped));
}

void AnimationManager::BindPropertyValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase> value,
                                         const HandleBase& transitionMap) {
    Agent& agent = *mpAgent;
    const Symbol key = value->mName;
    PropertySet* agentProps = agent.GetAgentProperties();
    PropertySet* runtime = agent.GetRuntimeProperties();
    if (agentProps == nullptr || runtime == nullptr || !AgentKnowsKey(agent, *agentProps, key))
        return;  // a key the agent does not have is not animated
    const bool transient = (value->mFlags & kAnimManagerTransient) != 0;
    PropertySet& target = transient ? agent.GetTransientProperties() : *runtime;
    RecordSet& records = transient ? mTransientValues : mRuntimeValues;
    if (target.GetLocalKeyInfo(key) == nullptr) {
        MetaClassDescription* type = agentProps->GetKeyValueType(key);
        target.SetKeyValue(key, agentProps->GetKeyValuePtr(key, true), type, true);
    }
    if (transient && key == AnimManagerLocationKey()) {
        // The runtime location starts from where the agent is now.
        const LocationInfo* held = runtime->GetKeyValue<LocationInfo>(key, true);
        LocationInfo location = held != nullptr ? *held : LocationInfo();
        location.mInitialLocalTransform = agent.GetNode()->GetLocalTransform();
        runtime->SetKeyValue(key, location);
    }
    auto found = records.find(key);
    if (found == records.end()) {
        MetaClassDescription* type = value->GetValueDescription();
        MakeAnimatedValueData make;
        if (type == nullptr ||
            Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make) != eMetaOp_Succeed ||
            make.mpResult == nullptr)
            return;
        AnimationMixerBase* mixer = make.mpResult->QueryMixer();
        if (mixer == nullptr) {
            delete make.mpResult;
            return;
        }
        mixer->mName = key;
        found = records.try_emplace(key).first;
        found->second.mpMixer = mixer;
        found->second.mpKeyCallback = new PropertyKeyFunction(&target, key);
    }
    AnimationMixerBase& mixer = *found->second.mpMixer;
    mixer.AddValue(controller, value, transitionMap, kFullContributionScale);
    mixer.mFlags |= kAnimManagerGainedValue;
}

bool AnimationManager::AgentKnowsKey(Agent& agent, PropertySet& agentProps, const Symbol& key) {
    if (agentProps.HasKey(key, true))
        return true;
    // A material key is the agent's once its mesh has set its materials up for a frame.
    RenderObject_Mesh* mesh = agent.GetNode()->GetObjData<RenderObject_Mesh>(Symbol());
    if (mesh == nullptr)
        return false;
    mesh->PrepareToDraw(RenderThread::GetCurrentFrame());
    return agentProps.HasKey(key, true);
}

void AnimationManager::UpdateAll(uint32_t flags) {
    // A snapshot: key callbacks may destroy agents, and with them managers, during the walk.
    const uint64_t deaths = gAnimManagerDeaths;
    ScratchList<AnimationManager*> managers(gAnimManagerList.mCount);
    AnimManagerSlots().ForEach([&managers](AnimationManager* manager) { managers.Add(manager); });
    const AnimationManager* const* list = managers.begin();
    const int32_t count = managers.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        AnimationManager* manager = const_cast<AnimationManager*>(list[i]);
        if (deaths == gAnimManagerDeaths)
            Agent::PrefetchWalkAhead(list, i, count);
        else if (!AnimManagerIsLive(manager))
            continue;
        Agent* agent = manager->mpAgent.Get();
        if (agent == nullptr || (agent->GetScene() != nullptr && !agent->GetScene()->mbActive))
            continue;
        manager->Update(flags);
    }
}

void AnimationManager::Update(uint32_t flags) {
    Agent* agent = mpAgent.Get();
    if (agent == nullptr || agent->GetNode() == nullptr)
        return;
    if ((flags & eUpdateSkeleton) != 0 && !agent->IsHidden()) {
        if (SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(agent))
            skeleton->Update();
    }
    if ((flags & eUpdateMesh) != 0)
        if (RenderObject_Mesh* mesh = agent->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()))
            mesh->PublishAnimatedTextureValues();
    if ((flags & eUpdateProperties) == 0)
        return;
    PropertySet* runtime = agent->GetRuntimeProperties();
    if (runtime == nullptr)
        return;
    const uint64_t deaths = gAnimManagerDeaths;
    UpdatePropertyValues(*runtime, *runtime, mRuntimeValues);
    if (deaths == gAnimManagerDeaths || AnimManagerIsLive(this))
        UpdatePropertyValues(agent->GetTransientProperties(), *runtime, mTransientValues);
}

void AnimationManager::UpdatePropertyValues(PropertySet& target, PropertySet& base, RecordSet& records) {
    // Keys first: a key callback may stop a controller and so remove records.
    ScratchList<Symbol> keys(int32_t(records.size()));
    for (const auto& [key, record] : records)
        keys.Add(key);
    for (const Symbol& key : keys) {
        auto found = records.find(key);
        if (found == records.end())
            continue;
        AnimatedPropertyValue& record = found->second;
        MetaClassDescription* type = base.GetKeyValueType(key);
        void* current = base.GetKeyValuePtr(key, true);
        if (type == nullptr || current == nullptr)
            continue;
        PropertyValue result;
        if (!result.Assign(current, type))
            continue;
        alignas(16) unsigned char storage[1024];
        MetaComputedValueData make;
        make.mpStorage = storage;
        make.mStorageSize = static_cast<int32_t>(sizeof storage);
        make.mpInitialValue = current;
        if (Meta_RunOperation(eMetaOperation_MakeComputedValue, current, type, nullptr, &make) != eMetaOp_Succeed ||
            make.mpResult == nullptr)
            continue;
        auto* holder = static_cast<ComputedValueBase*>(make.mpResult);
        // The holder's record (ComputedValue<T>) starts with its value.
        record.mpMixer->ComputeValue(holder->GetValueAddress(), nullptr, 0.0f, kFullContributionScale);
        AnimManagerBlendResult(*holder, result, type);
        if (static_cast<void*>(holder) == static_cast<void*>(storage))
            holder->~ComputedValueBase();
        else
            delete holder;  // a pool block: its own class frees it

        const bool gained = (record.mpMixer->mFlags & kAnimManagerGainedValue) != 0;
        if (!gained) {
            void* written = target.GetKeyValuePtr(key, true);
            MetaAreEqualData equal;
            equal.mpOther = written;
            if (written != nullptr && target.GetKeyValueType(key) == type) {
                Meta_RunOperation(eMetaOperation_AreEqual, result.GetData(), type, nullptr, &equal);
                if (equal.mbEqual)
                    continue;
            }
        }
        record.mpMixer->mFlags &= ~kAnimManagerGainedValue;
        PropertyKeyFunction* callback = record.mpKeyCallback;
        if (!mbTrace) {
            callback->Call(result.GetData(), type);
            continue;
        }
        // Traced: the write in an event of its own, with the agent and the controllers that
        // make the value, until their contributions reach the whole.
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddAgentData(mpAgent != nullptr ? mpAgent->GetNameSymbol() : Symbol(), 0);
        float listed = 0.0f;
        for (AnimationMixerValueInfo* entry = record.mpMixer->mActiveValues.mpHead; entry != nullptr && listed <= 0.9999f;
             entry = entry->mpNext) {
            if (entry->mpController == nullptr)
                continue;
            const float contribution = GetActiveContribution(*entry->mpController);
            if (contribution <= 0.0f)
                continue;
            EventLog_AddControllerData(entry->mpController->GetName(), 0);
            listed += contribution;
        }
        callback->Call(result.GetData(), type);
        EventLog_EndEvent();
    }
}

void AnimationManager::RemoveControllerFrom(RecordSet& records, PlaybackController* controller, PropertySet* set,
                                            bool removeKeys) {
    for (auto it = records.begin(); it != records.end();) {
        AnimationMixerBase& mixer = *it->second.mpMixer;
        mixer.RemoveValues(controller);
        if (mixer.mActiveValues.mpHead != nullptr || mixer.mInactiveValues.mpHead != nullptr) {
            ++it;
            continue;
        }
        const Symbol key = it->first;
        it = records.erase(it);
        if (removeKeys && set != nullptr)
            set->RemoveKey(key);
    }
}

void AnimationManager::OnControllerStopped(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    Ptr<PlaybackController> keep(controller);
    mControllers.erase(keep);
    Agent* agent = mbTearingDown ? nullptr : mpAgent.Get();
    if (SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(agent))
        skeleton->RemoveControllerValues(controller);
    if (Node* node = agent != nullptr ? agent->GetNode() : nullptr)
        if (RenderObject_Mesh* mesh = node->GetObjData<RenderObject_Mesh>(Symbol()))
            mesh->RemovePlaybackController(controller);
    RemoveControllerFrom(mRuntimeValues, controller, nullptr, false);
    RemoveControllerFrom(mTransientValues, controller, agent != nullptr ? &agent->GetTransientProperties() : nullptr,
                         agent != nullptr);
    AnimManagerStopCallback probe(this, &AnimationManager::OnControllerStopped);
    controller->mStopCallbacks.RemoveCallback(&probe);
    if (agent != nullptr && gAnimManagerStyleHooks.mpOnAnimationStopped != nullptr)
        gAnimManagerStyleHooks.mpOnAnimationStopped(*agent, controller);
}

void AnimationManager::SetStyleHooks(const StyleHooks& hooks) { gAnimManagerStyleHooks = hooks; }

Ptr<PlaybackController> AnimationManager::FindController(const Symbol& name) const {
    for (const Ptr<PlaybackController>& controller : mControllers)
        if (controller->GetName() == name)
            return controller;
    return nullptr;
}

void AnimationManager::FinishAllControllers() {
    // Every controller leaves the set on each pass, whether or not its stop reached us, and
    // none keeps a callback bound to this manager: none can call a freed manager later.
    while (!mControllers.empty()) {
        Ptr<PlaybackController> controller = *mControllers.begin();
        mControllers.erase(mControllers.begin());
        // Halted first: its time stands and it contributes nothing while its finish runs.
        controller->Deactivate();
        controller->Finish();
        AnimManagerStopCallback probe(this, &AnimationManager::OnControllerStopped);
        if (controller->mStopCallbacks.HasCallback(&probe))
            OnControllerStopped(controller.Get());  // already stopped: its stop never reached us
        controller->mStopCallbacks.RemoveCallbacksForObject(this);
        controller->mFinishCallbacks.RemoveCallbacksForObject(this);
    }
}

void Animation_RegisterAnimationManagerSteps() {
    Animation_InstallMeshTextureAnimationHooks();
    GameEngine::GetFrameSteps().Add("AnimationManager::UpdateAgents", [] { AnimationManager::UpdateAll(eUpdateFrame); });
}

MetaClassDescription* MetaTypeDescriptor<AnimationManager>::Get() {
    return MetaBuildDescription<AnimationManager>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<AnimationManager>::kTable; });
}
