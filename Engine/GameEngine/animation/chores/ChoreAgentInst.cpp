/*
 * Plays the resources of one chore agent on a scene agent. Create makes a child controller for
 * each resource that is enabled and passes the filters, then runs the AddToChoreInst operation on
 * its object and control animation. Values offered through AddAnimatedValue are gathered in
 * mAnimation, in mixers shared by values of the same name, type, kind and target flags.
 * SetController ties the instance to the chore's controller, whose callbacks attach or detach the
 * agent and release the instance's state on stop. Update passes the chore's time and the sampled
 * control curves on to the child controllers.
 */
#include "animation/chores/ChoreAgentInst.h"

#include <algorithm>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/mixers/BlockingValue.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "animation/values/KeyframedValue.h"
#include "core/console/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneInstData.h"

namespace {

// Value names and kinds that only steer resource controllers; never collected.
const Symbol& ChoreAgentInstTimeName() {
    // Built on the first call, so the Symbol does not depend on the order in which static objects
    // of different files are set up.
    static const Symbol sName("time");
    return sName;
}

const Symbol& ChoreAgentInstContributionName() {
    static const Symbol sName("contribution");
    return sName;
}
const Symbol& ChoreAgentInstAdditiveName() {
    static const Symbol sName("additive");
    return sName;
}
const Symbol& ChoreAgentInstAbsoluteNodeName() {
    static const Symbol sName("absoluteNode");
    return sName;
}

const Symbol& ChoreAgentInstLocationKey() {
    static const Symbol sKey("Scene: Location Info");
    return sKey;
}

constexpr int32_t kChoreAgentInstAttachmentData = 0x400000;
// Two bits compared as a pair in AddCollectedValue: values that differ in either one go to
// separate mixers.
constexpr int32_t kChoreAgentInstTargetSetFlags = 0x180000;
constexpr int32_t kChoreAgentInstNoPose = 0x1;
constexpr int32_t kChoreAgentInstController10000000 = 0x10000000;
constexpr int32_t kChoreAgentInstNonSkeletonGroups = 0x2;  // chore agent: groups filter other values too

using ChoreAgentInstStopCallback = MethodOptimizedImpl<ChoreAgentInst, void (*)(PlaybackController*)>;

// On the chore controller's stop callbacks: stops one resource controller and removes itself.
class ChoreAgentInstResourceStop final : public FunctionBase {
public:
    explicit ChoreAgentInstResourceStop(PlaybackController* resource) : mpResource(resource) {}
    bool Equals(const FunctionBase& other) const override {
        // Two of these callbacks are equal when they stop the same resource controller, whichever
        // object they are.
        const auto* same = dynamic_cast<const ChoreAgentInstResourceStop*>(&other);
        return same != nullptr && same->mpResource.Get() == mpResource.Get();
    }
    void* GetBoundObject() const override { return mpResource.Get(); }
    void Call(void* argument, MetaClassDescription*) override {
        // The local Ptr holds the controller for the whole call, since mpResource goes away with
        // this callback when it is removed below.
        Ptr<PlaybackController> resource = mpResource;
        // The argument is the address of a controller pointer, not the controller itself. With a
        // null argument the resource is still stopped, but the callback stays registered.
        PlaybackController* parent = argument != nullptr ? *static_cast<PlaybackController**>(argument) : nullptr;
        resource->Stop();
        if (parent != nullptr)
            parent->mStopCallbacks.RemoveCallback(this);  // deletes this: nothing after it
    }

private:
    Ptr<PlaybackController> mpResource;
};

// The control curve `name` of `resource`, or null. A curve of another type than float would
// write its record past the float that the sync reads, so it steers nothing (as if absent).
AnimationValueInterfaceBase* ChoreAgentInstControlCurve(const Chore& chore, ChoreResource& resource,
                                                       const Symbol& name) {
    AnimationValueInterfaceBase* value = resource.GetControlAnimation().FindAnimatedValue(name, nullptr, 0, 0);
    // An absent curve returns here too, so the message below is printed only for a curve that
    // exists with the wrong type.
    if (value == nullptr || value->GetValueDescription() == GetHookedTypeDescription<float>())
        return value;
    ConsolePrintf("Chore '%s': a resource's control curve \"%s\" is not a float curve; it is ignored\n",
                  chore.mName.c_str(), SymbolTable::NameOf(name).c_str());
    return nullptr;
}

// The first float of a control curve at `time`.
float ChoreAgentInstCurveAt(AnimationValueInterfaceBase* value, float time) {
    ComputedValue<float> out;
    // Set beforehand so that a curve which writes nothing reads as 0.
    out.mValue = 0.0f;
    value->ComputeValue(&out, nullptr, time, kFullContributionScale);
    return out.mValue;
}

void ChoreAgentInstRemoveSync(std::vector<ChoreAgentInst::SyncValue>& values, PlaybackController* controller) {
    // Drops all entries of the controller and keeps the order of the rest; a controller without an
    // entry changes nothing.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [controller](const ChoreAgentInst::SyncValue& v) { return v.mpController.Get() == controller; }),
                 values.end());
}

// Whether the chore agent hangs its agent on another while the chore plays.
bool ChoreAgentInstAttaches(const ChoreAgentInst* instance) {
    // A null instance counts as not attached, so a caller can pass a context's nested instance
    // unchecked.
    const ChoreAgent* choreAgent = instance != nullptr ? instance->GetChoreAgent() : nullptr;
    return choreAgent != nullptr && choreAgent->mAttachment.mbDoAttach &&
           choreAgent->mAttachment.mAttachTo != String("nothing");
}

// Whether blocking is left off for an attached agent: only when the preference "Legacy- Enable
// Targeted Blocking on Attachments" exists and is false.
bool ChoreAgentInstBlockingOffWhenAttached() {
    PropertySet* set = GameEngine::GetPreferenceSet();
    const bool* enabled =
        set != nullptr ? set->GetKeyValue<bool>(Symbol("Legacy- Enable Targeted Blocking on Attachments")) : nullptr;
    return enabled != nullptr && !*enabled;
}

// The resource's targeted blocking names (own key or a parent's, copied into the resource's own
// properties so the value lives as long as the resource): null when absent.
AnimationValueInterfaceBase* ChoreAgentInstTargetedBlockingNames(ChoreResource& resource) {
    const Symbol key(kChoreResTargetedBlockingKey);
    PropertySet& properties = resource.mResourceProperties;
    auto* own = properties.GetKeyValue<KeyframedValue<uint64_t>>(key, false);
    if (own != nullptr)
        return own;
    const auto* inherited = properties.GetKeyValue<KeyframedValue<uint64_t>>(key, true);
    if (inherited == nullptr)
        return nullptr;
    // The copy makes the key the resource's own, so later calls return at the first lookup and no
    // longer see changes in the parent. The lookup is repeated to hand out the address of the
    // stored copy instead of the parent's value.
    properties.SetKeyValue(key, KeyframedValue<uint64_t>(*inherited));
    return properties.GetKeyValue<KeyframedValue<uint64_t>>(key, false);
}

// The transition map under "Transition Map- Map" in the resource's properties (or a parent's);
// empty when there is none or the key holds no handle.
HandleBase ChoreAgentInstTransitionMap(ChoreResource& resource) {
    PropertySet& properties = resource.mResourceProperties;
    MetaClassDescription* type = properties.GetKeyValueType(kSymTransitionMapMap);
    void* value = properties.GetKeyValuePtr(kSymTransitionMapMap, true);
    // The value arrives as an untyped pointer; the type's handle flag is what permits the cast to
    // HandleBase below.
    if (type == nullptr || value == nullptr || (type->mFlags & kMetaClass_Handle) == 0)
        return HandleBase();
    return *static_cast<const HandleBase*>(value);
}

// Whether values that pose no skeleton pass a resource's group filter: the preference "Chore
// Agent Group Filter Includes Nonskeleton" (false while it is absent).
bool ChoreAgentInstGroupsIncludeNonSkeleton() {
    PropertySet* set = GameEngine::GetPreferenceSet();
    const bool* include = set != nullptr ? set->GetKeyValue<bool>(kSymChoreAgentGroupFilterIncludesNonskeleton) : nullptr;
    return include != nullptr && *include;
}

// Ends a chore's attachment with the agent where it stands. When the scene places the agent
// unattached, the chore's runtime location goes, so the scene's shows through again (the node
// is put back where it stood once its callbacks have placed it); otherwise an unattached
// location at the agent's world transform replaces it.
void ChoreAgentInstDetach(Agent& agent, PropertySet& runtime) {
    Node* node = agent.GetNode();
    if (node == nullptr)
        return;
    // Read before any property changes, because the callbacks run below may move the node.
    const Transform world = node->GetWorldTransform();
    const Symbol& key = ChoreAgentInstLocationKey();
    Handle<PropertySet> sceneSet = agent.GetSceneProperties();
    PropertySet* scene = sceneSet.GetObject();
    const LocationInfo* placed = scene != nullptr ? scene->GetKeyValue<LocationInfo>(key, true) : nullptr;
    // Removing the key helps only if the runtime set holds its own and the scene has an unattached
    // location to fall back on. If either is missing, a location has to be written instead.
    if (runtime.HasKey(key, false) && placed != nullptr && placed->mAttachmentAgent.empty() &&
        placed->mAttachmentNode.IsEmpty()) {
        runtime.RemoveKey(key);
        if (PropertySet* props = agent.GetAgentProperties())
            props->FireAllKeyCallbacks(&agent);
        node->SetWorldTransform(world, false);
        return;
    }
    LocationInfo location;
    location.mInitialLocalTransform = world;
    runtime.SetKeyValue(key, location);
    runtime.FlushCallbacks(true);
}

}  // namespace

ChoreAgentInst::ChoreAgentInst() = default;

ChoreAgentInst::~ChoreAgentInst() {
    // Listeners may remove themselves (or others) while told: take the list first.
    const std::vector<GoneListener> listeners = std::move(mGoneListeners);
    mGoneListeners.clear();
    for (const GoneListener& listener : listeners)
        listener.mpGone(listener.mpOwner);
    // Does nothing if OnControllerStopped has already popped the layer, as the first pop forgets
    // the scene.
    PopCameraLayer();
    mFollowingControllers.clear();
    mTimeSyncValues.clear();
    mContributionSyncValues.clear();
    mAdditiveSyncValues.clear();
    // Unhooks both callbacks from the controller, which would otherwise call into a destroyed
    // instance.
    SetController(nullptr);
}

ChoreAgentInst* ChoreAgentInst::Create(Chore& chore, const Ptr<ChoreAgent>& choreAgent, Agent* agent,
                                       PlaybackController* controller, ChoreInst* choreInst) {
    // The members are filled before PushCameraLayer and SetUpResources, which read them.
    // `controller` only becomes the parent of the resource controllers here; the instance's own
    // callbacks are added by SetController, which the caller has to call separately.
    auto* instance = new ChoreAgentInst();
    instance->mAnimation.mLength = chore.mLength;
    instance->mpChoreAgent = choreAgent;
    instance->mpAgent = agent;
    instance->mpChoreInst = choreInst;
    instance->PushCameraLayer(chore);
    instance->SetUpResources(chore, controller);
    return instance;
}

void ChoreAgentInst::PushCameraLayer(const Chore& chore) {
    Agent* agent = mpAgent.Get();
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    // Only an agent whose node carries SceneInstData gets a camera layer.
    if (node == nullptr || scene == nullptr || node->GetObjData<SceneInstData>(Symbol()) == nullptr)
        return;
    const bool legacy = Scene::IsLegacyChoreCameraLayers();
    // In legacy mode the layer is named after the chore and tagged with this instance's address,
    // so two instances of one chore have distinct layers. Otherwise they share the name "Chore"
    // and tag 0. Both are stored because the pop must pass the same pair.
    mCameraLayerName = legacy ? chore.mName : String("Chore");
    mCameraLayerTag = legacy ? static_cast<int64_t>(reinterpret_cast<intptr_t>(this)) : 0;
    // The scene is remembered apart from the agent, because the pop may run after mpAgent has been
    // cleared.
    mpCameraLayerScene = scene;
    scene->PushCameraLayer(mCameraLayerName, mCameraLayerTag);
}

void ChoreAgentInst::PopCameraLayer() {
    Scene* scene = mpCameraLayerScene;
    // Cleared before the scene is told, so a second call finds no scene and pops nothing.
    mpCameraLayerScene = nullptr;
    // The scene may have closed since (its layers went with it): only a listed scene is told.
    const std::vector<Scene*>& scenes = Scene::GetSceneList();
    // Until it is found in the list the pointer is only compared, never followed, since it may
    // point to a destroyed scene.
    if (scene != nullptr && std::find(scenes.begin(), scenes.end(), scene) != scenes.end())
        scene->PopCameraLayer(mCameraLayerName, mCameraLayerTag);
}

void ChoreAgentInst::SetUpResources(Chore& chore, PlaybackController* controller) {
    ChoreAgent* choreAgent = mpChoreAgent.Get();
    if (choreAgent == nullptr)
        return;
    // A nested chore may be limited to some agents, and each agent to some resources.
    const ClipResourceFilter* agentFilter = nullptr;
    // Without a clip filter all agents take part. If the agent is included but agentFilter stays
    // null, its resources are not filtered by name either.
    if (const PerAgentClipResourceFilter* clip = mpChoreInst != nullptr ? mpChoreInst->mpClipFilter : nullptr)
        if (!clip->IsAgentIncluded(choreAgent->mAgentName, &agentFilter))
            return;
    for (int i = 0; i < choreAgent->GetNumResources(); ++i) {
        Ptr<ChoreResource> resource = chore.GetResource(choreAgent->GetResourceIndex(i));
        if (resource == nullptr || !resource->mbEnabled)
            continue;
        if (resource->HasEnabledRule()) {
            Rule* rule = resource->GetEnabledRule();
            // A missing or empty rule counts as met; only a rule with conditions that fail skips
            // the resource. It is tested once, during setup, so a later change of its outcome does
            // not add or remove the resource.
            if (rule != nullptr && !rule->IsEmpty() && !rule->TestConditions())
                continue;
        }
        if (agentFilter != nullptr && !agentFilter->Passes(resource->mResName))
            continue;
        Ptr<PlaybackController> rc(new PlaybackController());
        // The instance drives this controller itself: UpdateSyncValues sets its time from the
        // chore's time or from a time curve.
        rc->mFlags.Set(ePlaybackNoUpdate);
        if (resource->mbNoPose)
            rc->mFlags.Set(kChoreAgentInstNoPose);
        if (resource->mFlags.Test(eChoreResController8000000))
            rc->mFlags.Set(ePlaybackMirrored);
        if (resource->mFlags.Test(eChoreResController10000000))
            rc->mFlags.Set(kChoreAgentInstController10000000);
        if (resource->mFlags.Test(eChoreResController10000))
            rc->mFlags.Set(ePlaybackMusic);
        rc->SetLength(resource->mResLength);
        rc->SetPriority(resource->mPriority);
        rc->SetName(resource->mResName);

        Animation& control = resource->GetControlAnimation();
        // Lives only for this pass of the loop. The operations below get its address and must copy
        // what they need from it.
        ChoreResourceContext context;
        context.mpAgentInst = this;
        context.mpResource = resource.Get();
        context.mpController = rc.Get();
        context.mpTimeValue = ChoreAgentInstControlCurve(chore, *resource, ChoreAgentInstTimeName());
        // A time curve wins over following the chore, so a resource is in at most one of the two
        // lists. With neither a curve nor a chore controller, UpdateSyncValues leaves its time
        // alone.
        if (context.mpTimeValue != nullptr)
            mTimeSyncValues.push_back({rc, context.mpTimeValue});
        else if (controller != nullptr) {
            rc->mFlags.Set(ePlaybackFollowParentTime);
            mFollowingControllers.push_back(rc);
        }
        // The contribution and additive curves are optional and independent of each other; without
        // one, UpdateSyncValues does not touch that setting of the controller.
        if (AnimationValueInterfaceBase* v = ChoreAgentInstControlCurve(chore, *resource, ChoreAgentInstContributionName()))
            mContributionSyncValues.push_back({rc, v});
        if (AnimationValueInterfaceBase* v = ChoreAgentInstControlCurve(chore, *resource, ChoreAgentInstAdditiveName()))
            mAdditiveSyncValues.push_back({rc, v});
        // Kept in the context rather than collected: AddAnimatedValue lays it over the agent's
        // absolute node through a BlockingValue.
        context.mpAbsoluteNodeValue = control.FindAnimatedValue(ChoreAgentInstAbsoluteNodeName(),
                                                               GetTypeDescription<Transform>(), eValueKind_AbsoluteNode, 0);
        context.mpTargetedBlockingNames = ChoreAgentInstTargetedBlockingNames(*resource);
        // Set before the operations run, so whatever they start finds the controller already under
        // the chore's.
        if (controller != nullptr)
            rc->SetParent(Ptr<PlaybackController>(controller));

        // An agent resource has no object to apply and contributes through its control animation
        // alone. For other resources the object comes first, then the control animation.
        if (!resource->mbIsAgentResource)
            ApplyResourceObject(chore, *resource, context);
        Meta_RunOperation(eMetaOperation_AddToChoreInst, &control, GetTypeDescription<Animation>(), nullptr, &context);
        if (controller != nullptr) {
            // The list owns the new callback and deletes it on removal, which the callback asks
            // for itself once it has run.
            controller->mStopCallbacks.AddCallback(new ChoreAgentInstResourceStop(rc.Get()));
            // The resource plays while its chore plays; its own listeners hear of each change.
            controller->mActiveCallbacks.AddCallback(
                PlaybackController::MakeMethodCallback(rc.Get(), &PlaybackController::OnParentActiveChanged));
        }
    }
}

void ChoreAgentInst::ApplyResourceObject(Chore& chore, ChoreResource& resource, ChoreResourceContext& context) {
    void* object = resource.mhObject.GetHandleObjectPointer();
    MetaClassDescription* type = resource.GetObjectType();
    // A resource without a loaded object or a known type starts nothing; its control animation is
    // still added by SetUpResources.
    if (object == nullptr || type == nullptr)
        return;
    // What the object starts keeps pointers into it (instance data, values in the agent's
    // mixers): it stays loaded while the resource's controller lives.
    if (context.mpController != nullptr)
        context.mpController->HoldHandle(resource.mhObject);
    if (type == GetTypeDescription<Chore>()) {
        // Another chore plays as its master cut, unless both are cuts of one base.
        Chore* nested = static_cast<Chore*>(object);
        Ptr<Chore> played(nested);
        // A cut of this chore's own base plays exactly as referenced. A chore of another base is
        // swapped for its master cut if it has one, and otherwise plays itself.
        if (nested->GetBaseChore().Get() != chore.GetBaseChore().Get())
            if (Ptr<Chore> master = nested->GetMasterCut())
                played = master;
        Meta_RunOperation(eMetaOperation_AddToChoreInst, played.Get(), type, nullptr, &context);
        return;
    }
    Meta_RunOperation(eMetaOperation_AddToChoreInst, object, type, nullptr, &context);
}

void ChoreAgentInst::ProcessResourceLoadEntries(float time) {
    // Walking by index with a copy of the entry keeps the loop valid if an operation below appends
    // entries and the vector reallocates.
    for (size_t i = 0; i < mResourceLoadEntries.size(); ++i) {
        ResourceLoadEntry entry = mResourceLoadEntries[i];
        // An entry waits until the time reaches its start: one that starts at 2.0 is passed over
        // at 1.5 and run at 2.0.
        if (entry.mpResource == nullptr || entry.mStartTime > time)
            continue;
        // Reset before the operation so the entry is not run twice, and reset instead of erased so
        // the others keep their indices.
        mResourceLoadEntries[i] = ResourceLoadEntry();
        ChoreResourceContext context;
        context.mpAgentInst = this;
        context.mpResource = entry.mpResource;
        context.mpController = entry.mpController.Get();
        context.mpTimeValue = entry.mpTimeValue;
        context.mpAbsoluteNodeValue = entry.mpAbsoluteNodeValue;
        context.mpTargetedBlockingNames = entry.mpTargetedBlockingNames;
        // The slot is already cleared, so an entry whose controller is gone is dropped for good.
        if (context.mpController == nullptr)
            continue;
        Meta_RunOperation(eMetaOperation_AddToChoreInst, &entry.mpResource->GetControlAnimation(),
                          GetTypeDescription<Animation>(), nullptr, &context);
    }
}

void ChoreAgentInst::SetController(PlaybackController* controller) {
    if (mpController != nullptr) {
        // A temporary with the same target and method serves as the search key, so no pointer to
        // the registered callback has to be kept.
        ChoreAgentInstStopCallback state(this, &ChoreAgentInst::OnControllerStateChanged);
        mpController->mActiveCallbacks.RemoveCallback(&state);
        ChoreAgentInstStopCallback stop(this, &ChoreAgentInst::OnControllerStopped);
        mpController->mStopCallbacks.RemoveCallback(&stop);  // may be the callback running: last
    }
    // The removal above may delete the callback that is running, but not this instance, so its
    // members can still be written.
    mpController = controller;
    if (controller == nullptr)
        return;
    controller->mStopCallbacks.AddCallback(new ChoreAgentInstStopCallback(this, &ChoreAgentInst::OnControllerStopped));
    controller->mActiveCallbacks.AddCallback(
        new ChoreAgentInstStopCallback(this, &ChoreAgentInst::OnControllerStateChanged));
    // Brings the resource controllers to the controller's present time at once, instead of leaving
    // them unset until the first Update.
    UpdateSyncValues(controller->GetTime());
}

// Runs on each change between active and inactive: becoming active writes the attachment into the
// agent's runtime properties, becoming inactive ends it. An agent without mbDoAttach goes no
// further than the walking check.
void ChoreAgentInst::OnControllerStateChanged(PlaybackController* controller) {
    Agent* agent = mpAgent.Get();
    ChoreAgent* choreAgent = mpChoreAgent.Get();
    // A chore that places the agent: the jump is not walking.
    if (agent != nullptr && controller != nullptr && controller->IsActive() && agent->GetNode() != nullptr &&
        mAnimation.FindAnimatedValue(ChoreAgentInstAbsoluteNodeName(), nullptr, 0, 0) != nullptr)
        if (WalkAnimator* walk = agent->GetNode()->GetObjData<WalkAnimator>(Symbol()))
            walk->SkipNextSample();
    if (agent == nullptr || choreAgent == nullptr || controller == nullptr || !choreAgent->mAttachment.mbDoAttach)
        return;
    const ChoreAgent::Attachment& attachment = choreAgent->mAttachment;
    PropertySet* runtime = agent->GetRuntimeProperties();
    if (runtime == nullptr)
        return;
    if (!controller->IsActive()) {
        // Finished: detached where it stands, unless the chore leaves it attached.
        if (!attachment.mbLeaveAttachedWhenComplete)
            ChoreAgentInstDetach(*agent, *runtime);
        return;
    }
    // The attachment is built on the location now in force, the runtime set's own or an inherited
    // one. Without any there is nothing to start from and the agent stays as it is.
    const LocationInfo* held = runtime->GetKeyValue<LocationInfo>(ChoreAgentInstLocationKey(), true);
    if (held == nullptr)
        return;
    // Edited as a copy: the held value belongs to a property set, perhaps a parent shared with
    // others, and the result goes into the runtime set only.
    LocationInfo location = *held;
    // Attaching to "nothing" clears the attachment but keeps the local transform as it was.
    if (attachment.mAttachTo == "nothing") {
        location.mAttachmentAgent = String();
        location.mAttachmentNode = Symbol();
    } else {
        // The chore's name for the target is mapped through the chore instance first, so the
        // search uses the name that applies to this playback. Without an instance the name is used
        // as written.
        const String name = mpChoreInst != nullptr ? mpChoreInst->RemapAgentName(attachment.mAttachTo, true)
                                                   : attachment.mAttachTo;
        Agent* target = Agent::FindAgentInScene(Symbol(name), agent->GetScene(), false).Get();
        if (target == nullptr)
            return;  // the location stays as it was
        // The attachment has to be filled in before GetAttachedNode is asked below, since that
        // resolves the node from this location.
        location.mAttachmentAgent = target->GetName();
        location.mAttachmentNode = attachment.mAttachToNode.empty() ? Symbol() : Symbol(attachment.mAttachToNode);
        if (!attachment.mbAttachPreserveWorldPos) {
            // Here the authored offset is used as it stands, so the agent jumps to that place
            // relative to its target.
            location.mInitialLocalTransform = Transform(attachment.mAttachQuat, attachment.mAttachPos);
        } else if (Ptr<Node> node = location.GetAttachedNode(agent->GetScene())) {
            // Expresses the agent's world transform relative to the node, so it does not move when
            // attached. Without rotation, an agent at x = 5 on a node at x = 3 gets the offset 2.
            // If no node is found, the previous local transform is kept.
            location.mInitialLocalTransform = agent->GetNode()->GetWorldTransform() / node->GetWorldTransform();
        }
    }
    runtime->SetKeyValue(ChoreAgentInstLocationKey(), location);
    runtime->FlushCallbacks(true);
}

// Without a controller the curves are sampled at time 0.
void ChoreAgentInst::Update() { UpdateSyncValues(mpController != nullptr ? mpController->GetTime() : 0.0f); }

void ChoreAgentInst::UpdateSyncValues(float time) {
    // Followers get the chore's time unchanged, with no curve between.
    for (const Ptr<PlaybackController>& follower : mFollowingControllers)
        follower->SetTime(time);
    // The curve is sampled at the chore's time, but its result is a position within the resource
    // and so goes to SetTimePercent, not SetTime.
    for (SyncValue& sync : mTimeSyncValues)
        sync.mpController->SetTimePercent(ChoreAgentInstCurveAt(sync.mpValue, time));
    for (SyncValue& sync : mContributionSyncValues)
        sync.mpController->SetContribution(ChoreAgentInstCurveAt(sync.mpValue, time));
    // The curve runs opposite to the mix: a value of 0 gives a mix of 1, 0.25 gives 0.75, and 1 or
    // more gives 0. The clamp also holds negative curve values at a mix of 1.
    for (SyncValue& sync : mAdditiveSyncValues)
        sync.mpController->SetAdditiveMix(std::clamp(1.0f - ChoreAgentInstCurveAt(sync.mpValue, time), 0.0f, 1.0f));
}

// Offers one value to the instance's mixers. True means the value was taken over; false means it
// was refused and still belongs to the caller. The checks run from cheap refusals to the group
// filter, and only a value that passes them all may be wrapped with blocking.
bool ChoreAgentInst::AddAnimatedValue(const ChoreResourceContext& context, AnimationValueInterfaceBase* value) {
    ChoreAgent* choreAgent = mpChoreAgent.Get();
    ChoreResource* resource = context.mpResource;
    if (value == nullptr || resource == nullptr || context.mpController == nullptr)
        return false;
    const int kind = value->GetType();
    // An agent with eChoreAgentNoBlockingKeys takes neither path movers nor values flagged as
    // attachment data.
    if (choreAgent != nullptr && choreAgent->mFlags.Test(eChoreAgentNoBlockingKeys) &&
        (kind == eValueKind_PathMover || (value->mFlags & kChoreAgentInstAttachmentData) != 0))
        return false;
    // The context can list values that must not be collected; they are matched by address, not by
    // name.
    if (std::find(context.mSupersededValues.begin(), context.mSupersededValues.end(), value) !=
        context.mSupersededValues.end())
        return false;
    // The three names are refused whatever the value's kind, and blocking data whatever its name.
    // They act through the sync lists and mpAbsoluteNodeValue instead, and would act twice if
    // mixed as well.
    if (value->mName == ChoreAgentInstTimeName() || value->mName == ChoreAgentInstContributionName() ||
        value->mName == ChoreAgentInstAdditiveName() || kind == eValueKind_AbsoluteNode)
        return false;
    // Stays at full contribution unless GroupWeights replaces it. A resource with no included
    // groups is not filtered at all.
    const float* weights = kFullContributionScale;
    if (!resource->mResourceGroupInclude.empty() && !GroupWeights(*resource, *value, weights))
        return false;
    // A path track plays at the time of its resource's controller's parent, unless the resource
    // is a chore agent's own path-blocking resource.
    if (value->mName == kSymPathDistanceNode && !resource->mFlags.Test(eChoreResPathBlocking))
        if (auto* path = dynamic_cast<CompressedPathBlockingValue*>(value))
            path->SetTimeController(context.mpController);
    // An agent's absolute node with blocking data authored for it: the blocking is laid on top.
    BlockingValue* blocking = nullptr;
    // The nested instance is asked too, so an attachment on either level turns blocking off. The
    // preference is tested first, which skips both checks in the usual case.
    const bool attached = kind == eValueKind_PathMover && ChoreAgentInstBlockingOffWhenAttached() &&
                          (ChoreAgentInstAttaches(this) || ChoreAgentInstAttaches(context.mpNestedAgentInst));
    // All four conditions must hold; otherwise the value is collected as it is, without blocking.
    if (kind == eValueKind_PathMover && value->mName == ChoreAgentInstAbsoluteNodeName() &&
        context.mpAbsoluteNodeValue != nullptr && !attached) {
        blocking = new BlockingValue();
        blocking->SetUp(choreAgent != nullptr ? choreAgent->mAgentName : String(), value, context.mpAbsoluteNodeValue,
                        context.mpTargetedBlockingNames, context.mpController);
        blocking->mFlags |= eOwnedByHolder;
        // From here on the wrapper stands in for the offered value, so AddCollectedValue reads
        // name, type and kind from the wrapper.
        value = blocking;
    }
    const bool taken = AddCollectedValue(context, value, weights);
    if (!taken && blocking != nullptr) {
        blocking->TakeInner();  // the offerer keeps its value
        delete blocking;
    }
    return taken;
}

bool ChoreAgentInst::GroupWeights(const ChoreResource& resource, const AnimationValueInterfaceBase& value,
                                  const float*& weights) {
    // False means the groups shut the value out. True with `weights` untouched means full weight;
    // true with `weights` changed means it points to an array held in mGroupWeights.
    const int kind = value.GetType();
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(mpAgent.Get());
    const Skeleton* skeleton = instance != nullptr ? instance->GetSkeleton() : nullptr;
    // A bone's (or node's) weight: the included groups' weights times its membership of each.
    const auto groupWeight = [&resource](const Map<String, float>& membership) {
        // An include weight of 0.5 with membership 1 and one of 1 with membership 0.25 add up to
        // 0.75. Groups the entry does not belong to add nothing, so the sum is 0 when none match.
        float sum = 0.0f;
        for (const auto& [group, weight] : resource.mResourceGroupInclude) {
            const auto member = membership.find(group);
            if (member != membership.end())
                sum += weight * member->second;
        }
        return sum;
    };
    const auto boneWeight = [&groupWeight](const Skeleton::Entry& entry) {
        return groupWeight(entry.mResourceGroupMembership);
    };
    if (skeleton != nullptr && kind == eValueKind_SkeletonPose) {
        const int32_t bones = skeleton->mEntries.GetSize();
        // The size is rounded up to a multiple of four: 22 bones give 24 weights. The padding
        // stays 0.
        std::vector<float> perBone(static_cast<size_t>((bones + 3) & ~3), 0.0f);
        // Both flags look at real bones only, so the padding cannot spoil `all`. A skeleton
        // without bones leaves `any` false and the value is refused.
        bool any = false, all = true;
        for (int32_t b = 0; b < bones; ++b) {
            perBone[static_cast<size_t>(b)] = std::clamp(boneWeight(skeleton->mEntries[b]), 0.0f, 1.0f);
            any = any || perBone[static_cast<size_t>(b)] > 0.0f;
            all = all && perBone[static_cast<size_t>(b)] >= 1.0f;
        }
        if (!any)
            return false;
        // When each bone has full weight no array is stored and the caller's default serves.
        if (!all) {
            // `weights` is a bare pointer that is used after this function returns, so the array
            // moves into a member instead of dying with the local.
            mGroupWeights.push_back(std::move(perBone));
            weights = mGroupWeights.back().data();
        }
        return true;
    }
    if (skeleton != nullptr && (kind == eValueKind_LookAt || kind == eValueKind_RootClone)) {
        // These kinds act on a single node, found by the value's own name, so one weight is
        // enough.
        const int32_t bone = skeleton->FindEntryIndex(value.mName);
        float weight = 0.0f;
        if (bone >= 0) {
            weight = boneWeight(skeleton->mEntries[bone]);
        } else {
            // A node that is no joint (a prop point) belongs to the groups its own values name.
            SkeletonInstance::AdditionalNode* node = instance->FindAdditionalNode(value.mName, false);
            if (node == nullptr)
                return false;
            weight = groupWeight(node->mValues);
        }
        // Written as a negated comparison so that a NaN weight is refused along with zero and
        // negative ones.
        if (!(weight > 0.0f))
            return false;
        // A sum of 1 or more needs no array and no clamp, because the default already means full
        // weight.
        if (weight < 1.0f) {
            mGroupWeights.push_back({weight});
            weights = mGroupWeights.back().data();
        }
        return true;
    }
    ChoreAgent* choreAgent = mpChoreAgent.Get();
    // Reached by all other kinds, and by poses and look-ats when the agent has no skeleton. They
    // pass at full weight or not at all.
    return ChoreAgentInstGroupsIncludeNonSkeleton() ||
           (choreAgent != nullptr && choreAgent->mFlags.Test(kChoreAgentInstNonSkeletonGroups));
}

bool ChoreAgentInst::AddCollectedValue(const ChoreResourceContext& context, AnimationValueInterfaceBase* value,
                                       const float* weights) {
    ChoreResource* resource = context.mpResource;
    const int kind = value->GetType();
    // For such a resource the agent's absolute node is collected under another name, so it gets a
    // mixer of its own and does not blend with the absolute nodes of other resources.
    const Symbol name = resource->mFlags.Test(eChoreResController10000000) && value->mName == ChoreAgentInstAbsoluteNodeName()
                            ? Symbol("relativeNode")
                            : value->mName;
    MetaClassDescription* type = value->GetValueDescription();
    const int32_t targetFlags = value->mFlags & kChoreAgentInstTargetSetFlags;
    AnimationValueInterfaceBase* mixerValue = nullptr;
    // The first held value that agrees in name, type, kind and both target bits is used; a
    // difference in any one of them leads to a new mixer.
    for (int32_t i = 0; i < mAnimation.mValues.GetSize() && mixerValue == nullptr; ++i) {
        AnimationValueInterfaceBase* held = mAnimation.mValues[i].Get();
        if (held != nullptr && held->mName == name && held->GetValueDescription() == type && held->GetType() == kind &&
            (held->mFlags & kChoreAgentInstTargetSetFlags) == targetFlags)
            mixerValue = held;
    }
    if (mixerValue == nullptr) {
        // The mixer takes on the flags of the first value that needs it, except ownership, which
        // concerns that value alone. A type for which no mixer can be made refuses the value.
        mixerValue = MakeMixerForType(type, name, value->mFlags & ~eOwnedByHolder);
        if (mixerValue == nullptr)
            return false;
        // Entered before the value is added, so the next value with the same key finds this mixer.
        mAnimation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(mixerValue));
    }
    AnimationMixerBase* mixer = mixerValue->QueryMixer();
    if (mixer == nullptr)
        return false;
    HandleBase transitionMap = ChoreAgentInstTransitionMap(*resource);
    // AddValue receives the Ptr by reference and empties it when it accepts the value. Anything
    // left in it means refusal, which is what the result reports.
    Ptr<AnimationValueInterfaceBase> handed(value);
    mixer->AddValue(context.mpController, handed, transitionMap, weights);
    return handed == nullptr;
}

void ChoreAgentInst::AddGoneListener(void* owner, void (*gone)(void* owner)) {
    // Removing first leaves one entry per owner, so registering again replaces the old function. A
    // null function therefore just unregisters the owner.
    RemoveGoneListener(owner);
    if (owner != nullptr && gone != nullptr)
        mGoneListeners.push_back({owner, gone});
}

void ChoreAgentInst::RemoveGoneListener(void* owner) {
    mGoneListeners.erase(std::remove_if(mGoneListeners.begin(), mGoneListeners.end(),
                                        [owner](const GoneListener& l) { return l.mpOwner == owner; }),
                         mGoneListeners.end());
}

// While an entry is listed, each Update overwrites that setting of the controller, so it must be
// removed before another source can set it lastingly.
void ChoreAgentInst::RemoveTimeSyncValues(PlaybackController* controller) { ChoreAgentInstRemoveSync(mTimeSyncValues, controller); }
void ChoreAgentInst::RemoveContributionSyncValues(PlaybackController* controller) {
    ChoreAgentInstRemoveSync(mContributionSyncValues, controller);
}
void ChoreAgentInst::RemoveAdditiveSyncValues(PlaybackController* controller) {
    ChoreAgentInstRemoveSync(mAdditiveSyncValues, controller);
}

// Ends playback but not the instance: the mixers in mAnimation stay, and the gone listeners are
// told only by the destructor. What it shares with the destructor may run twice, since the lists
// are then empty and the scene already forgotten.
void ChoreAgentInst::OnControllerStopped(PlaybackController*) {
    PopCameraLayer();
    mFollowingControllers.clear();
    mTimeSyncValues.clear();
    mContributionSyncValues.clear();
    mAdditiveSyncValues.clear();
    mpAgent = nullptr;
    SetController(nullptr);  // removes (and deletes) this callback: it must come last
}
