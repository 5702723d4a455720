#include "script_api/world/logic/ScriptChoreEditFunctions.h"

#include <lua.hpp>

#include <vector>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/KeyframedValue.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/types/SoundData.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"
#include "scene/world/LocationInfo.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

constexpr float kChoreEditDegreesToRadians = 0.017453292f;
constexpr int kChoreEditBlockingKind = 4;
constexpr int kChoreEditLocationKind = 5;
constexpr const char* kChoreEditLocationKey = "Scene: Location Info";

// The loaded chore of argument 1; null for anything that names no loadable chore.
Chore* ChoreEditChore(lua_State* L) {
    Handle<Chore> handle = ScriptWorldArguments::ToResourceHandle<Chore>(L, 1);
    return handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
}

// Text of argument `index`: numbers as their text, anything else empty.
String ChoreEditText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tolstring(L, index, &length)
                           : nullptr;
    return text != nullptr ? String(text, length) : String();
}

float ChoreEditNumber(lua_State* L, int index) { return static_cast<float>(lua_tonumberx(L, index, nullptr)); }

// The first chore agent named `name`; null without one.
ChoreAgent* ChoreEditAgent(Chore* chore, const String& name) {
    if (chore == nullptr)
        return nullptr;
    Ptr<ChoreAgent> agent = chore->GetAgent(chore->FindAgent(Symbol(name.c_str())));
    return agent.Get();
}

// The chore of argument 1 and the chore agent named by argument 2 (null when either is
// missing); the further arguments are left for the caller.
ChoreAgent* ChoreEditAgentArgument(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    return ChoreEditAgent(chore, ChoreEditText(L, 2));
}

int ChoreEditNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int ChoreEditBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int ChoreEditNames(lua_State* L, lua_Integer firstKey) {
    Chore* chore = ChoreEditChore(L);
    lua_settop(L, 0);
    if (chore == nullptr)
        return ChoreEditNil(L);
    DCArray<String> names;
    chore->GetAgentNames(names);
    lua_createtable(L, names.GetSize(), 0);
    lua_Integer key = firstKey;
    for (const String& name : names) {
        lua_pushlstring(L, name.c_str(), name.size());
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int ChoreEditFlag(lua_State* L, int32_t flag) {
    Chore* chore = ChoreEditChore(L);
    return ChoreEditBoolean(L, chore != nullptr && chore->mFlags.Test(flag));
}

// The chore's own handle record as its script object; nil when it has none or it does not
// load.
int ChoreEditPushChore(lua_State* L, const Ptr<Chore>& chore) {
    lua_settop(L, 0);
    Handle<Chore> handle = chore ? chore->GetHandle() : Handle<Chore>();
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetObject() == nullptr)
        return ChoreEditNil(L);
    ScriptManager::PushHandle(L, handle);
    return 1;
}

// A script's tangent number: 0 stepped, 1 knot, 2 smooth, 3 flat; anything else is reported
// and gives 0 (a knot when stored).
int ChoreEditTangent(lua_State* L, int index) {
    // Compared before the cast: a cast of a number far outside int is undefined.
    const lua_Number value = lua_isnumber(L, index) ? lua_tonumber(L, index) : -1;
    if (value >= 0 && value <= 3 && value == static_cast<int>(value))
        return static_cast<int>(value) + 1;
    ScriptManager::Report("ScriptError", "tangent mode %s is none of 0 to 3\n", ScriptManager::ToString(L, index).c_str());
    return 0;
}

// The "Scene: Location Info" track of the resource's control animation, made when missing
// with the value kind 5 and the behaviour bit the flag picks; null when the name is taken by
// a value of another type.
KeyframedValue<LocationInfo>* ChoreEditLocationTrack(ChoreResource& resource, bool behaviour) {
    Animation& animation = resource.GetControlAnimation();
    const Symbol name(kChoreEditLocationKey);
    if (AnimationValueInterfaceBase* found = animation.FindAnimatedValue(name, nullptr, 0, 0))
        return dynamic_cast<KeyframedValue<LocationInfo>*>(found);
    auto* track = new KeyframedValue<LocationInfo>();
    track->SetType(kChoreEditLocationKind);
    track->mFlags |= eBoundByChoreScript | (behaviour ? eBehaviour2 : eBehaviour1);
    track->mName = name;
    if (animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track)) == nullptr) {
        delete track;
        return nullptr;
    }
    return track;
}

}  // namespace

namespace ScriptChoreEditFunctions {

int ChoreGetAgents(lua_State* L) { return ChoreEditNames(L, 0); }

int ChoreGetAgentNames(lua_State* L) { return ChoreEditNames(L, 1); }

int ChoreGetLength(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    lua_settop(L, 0);
    lua_pushnumber(L, chore != nullptr ? chore->mLength : 0.0f);
    return 1;
}

// (chore, seconds): above 0 the length; 0 or below recomputed from the enabled resources,
// -2 never shorter.
int ChoreSetLength(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    const float seconds = ChoreEditNumber(L, 2);
    if (chore != nullptr)
        chore->SetLength(seconds);
    return ChoreEditBoolean(L, chore != nullptr);
}

int ChoreGetAgentAttachment(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    lua_settop(L, 0);
    if (agent == nullptr || !agent->mAttachment.mbDoAttach || agent->mAttachment.mAttachTo.empty())
        return ChoreEditNil(L);
    const ChoreAgent::Attachment& attachment = agent->mAttachment;
    lua_createtable(L, 2, 0);
    lua_pushlstring(L, attachment.mAttachTo.c_str(), attachment.mAttachTo.size());
    lua_rawseti(L, -2, 1);
    lua_pushlstring(L, attachment.mAttachToNode.c_str(), attachment.mAttachToNode.size());
    lua_rawseti(L, -2, 2);
    return 1;
}

// (chore, agent, property) -> {time, tangent, text, time, tangent, text ...} of the keys of the
// property's track in the agent's own resource; nil without one or its keys. Keys whose
// value has no text form are left out.
int ChoreGetPropertyKeysAsStrings(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const Symbol property(ChoreEditText(L, 3).c_str());
    lua_settop(L, 0);
    Ptr<ChoreResource> resource = agent != nullptr ? agent->GetAgentResource() : Ptr<ChoreResource>();
    if (!resource)
        return ChoreEditNil(L);
    AnimationValueInterfaceBase* value = nullptr;
    for (const Ptr<AnimationValueInterfaceBase>& candidate : resource->GetControlAnimation().mValues)
        if (candidate && candidate->mName == property) {
            value = candidate.Get();
            break;
        }
    auto* keyed = dynamic_cast<KeyframedValueInterface*>(value);
    if (keyed == nullptr || keyed->GetNumSamples() == 0)
        return ChoreEditNil(L);
    MetaClassDescription* type = keyed->GetValueDescription();
    lua_createtable(L, 3 * keyed->GetNumSamples(), 0);
    lua_Integer slot = 1;
    for (int i = 0; i < keyed->GetNumSamples(); ++i) {
        String text;
        if (Meta_RunOperation(eMetaOperation_ToString, keyed->GetSampleValue(i), type, nullptr, &text) != eMetaOp_Succeed)
            continue;
        lua_pushnumber(L, keyed->GetSampleTime(i));
        lua_rawseti(L, -2, slot++);
        lua_pushinteger(L, keyed->GetSampleTangentMode(i));
        lua_rawseti(L, -2, slot++);
        lua_pushlstring(L, text.c_str(), text.size());
        lua_rawseti(L, -2, slot++);
    }
    return 1;
}

// (chore, agent) -> one table per blocking track of the agent's blocking resource (made when
// missing), nine numbers per key: time, tangent, position x y z, rotation x y z w; the slots
// go on counting from one track's table into the next. Nil when no key was found.
int ChoreGetBlockingKeysTable(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    lua_settop(L, 0);
    Ptr<ChoreResource> resource = agent != nullptr ? agent->GetBlockingResource(true) : Ptr<ChoreResource>();
    if (!resource)
        return ChoreEditNil(L);
    int tables = 0;
    lua_Integer slot = 1;
    for (const Ptr<AnimationValueInterfaceBase>& value : resource->GetControlAnimation().mValues) {
        auto* keyed = dynamic_cast<KeyframedValue<Transform>*>(value.Get());
        if (keyed == nullptr || keyed->GetType() != kChoreEditBlockingKind)
            continue;
        if (!lua_checkstack(L, 2))
            break;
        lua_newtable(L);
        ++tables;
        for (const KeyframedValue<Transform>::Sample& key : keyed->mSamples) {
            const float numbers[] = {key.mTime,
                                     static_cast<float>(key.mTangentMode),
                                     key.mValue.mTrans.x,
                                     key.mValue.mTrans.y,
                                     key.mValue.mTrans.z,
                                     key.mValue.mRot.x,
                                     key.mValue.mRot.y,
                                     key.mValue.mRot.z,
                                     key.mValue.mRot.w};
            for (float number : numbers) {
                lua_pushnumber(L, number);
                lua_rawseti(L, -2, slot++);
            }
        }
    }
    if (slot == 1)
        return ChoreEditNil(L);
    return tables;
}

int ChoreRemoveAgent(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    const String name = ChoreEditText(L, 2);
    const int index = chore != nullptr ? chore->FindAgent(Symbol(name.c_str())) : -1;
    if (index >= 0 && index < chore->GetNumAgents()) {
        chore->RemoveAgent(index);
        return ChoreEditBoolean(L, true);
    }
    return ChoreEditBoolean(L, false);
}

int ChoreSetAttachmentAgent(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const String attachTo = ChoreEditText(L, 3);
    const String node = ChoreEditText(L, 4);
    lua_settop(L, 0);
    if (agent != nullptr) {
        agent->mAttachment.mAttachTo = attachTo;
        agent->mAttachment.mAttachToNode = node;
        agent->mAttachment.mbDoAttach = !attachTo.empty();
    }
    return 0;
}

int ChoreSetAttachmentPosition(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const Vector3 position(ChoreEditNumber(L, 3), ChoreEditNumber(L, 4), ChoreEditNumber(L, 5));
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->mAttachment.mAttachPos = position;
    return 0;
}

// (chore, agent, x, y, z): Euler angles in degrees.
int ChoreSetAttachmentRotation(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const float x = ChoreEditNumber(L, 3) * kChoreEditDegreesToRadians;
    const float y = ChoreEditNumber(L, 4) * kChoreEditDegreesToRadians;
    const float z = ChoreEditNumber(L, 5) * kChoreEditDegreesToRadians;
    lua_settop(L, 0);
    if (agent != nullptr) {
        Quaternion rotation = Quaternion::kIdentity;
        rotation.SetEuler(x, y, z);
        agent->mAttachment.mAttachQuat = rotation;
    }
    return 0;
}

int ChoreSetAttachmentQuaternion(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    Quaternion rotation(ChoreEditNumber(L, 3), ChoreEditNumber(L, 4), ChoreEditNumber(L, 5), ChoreEditNumber(L, 6));
    lua_settop(L, 0);
    if (agent != nullptr) {
        rotation.Normalize();
        agent->mAttachment.mAttachQuat = rotation;
    }
    return 0;
}

int ChoreSetAttachmentPreserveWorldPos(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const bool flag = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->mAttachment.mbAttachPreserveWorldPos = flag;
    return 0;
}

int ChoreSetAttachmentLeaveAttached(lua_State* L) {
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const bool flag = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->mAttachment.mbLeaveAttachedWhenComplete = flag;
    return 0;
}

// (chore, agent, time, attach-to agent, attach-to node [, tangent [, behaviour [, position,
// rotation]]]): a key of the agent's location track, the track made when missing. The place
// is the given position and rotation, else the live agent's world transform, expressed in
// the attach node's frame when attached.
int ChoreAddAttachmentKey(lua_State* L) {
    const int n = lua_gettop(L);
    ChoreAgent* agent = ChoreEditAgentArgument(L);
    const float time = ChoreEditNumber(L, 3);
    const String attachTo = ChoreEditText(L, 4);
    const Symbol node(ChoreEditText(L, 5).c_str());
    const int tangent = n >= 6 ? ChoreEditTangent(L, 6) : eTangentStepped;
    const bool behaviour = lua_toboolean(L, 7) != 0;
    bool placed = false;
    Transform base;
    if (n >= 9) {
        Vector3* position = ScriptManager::ToVector3(L, 8);
        Quaternion rotation;
        if (position != nullptr && ScriptManager::ToQuaternion(L, 9, &rotation)) {
            base.mTrans = *position;
            base.mRot = rotation;
            placed = true;
        }
    }
    lua_settop(L, 0);
    if (agent == nullptr)
        return 0;
    Ptr<Agent> live = Agent::FindAgent(Symbol(agent->GetAgentName().c_str()));
    Ptr<ChoreResource> resource = agent->GetAgentResource();
    KeyframedValue<LocationInfo>* track = resource ? ChoreEditLocationTrack(*resource, behaviour) : nullptr;
    if (track == nullptr)
        return 0;
    if (!placed && live && live->GetNode() != nullptr)
        base = live->GetNode()->GetWorldTransform();
    LocationInfo location;
    location.SetInitialLocalTransform(base);
    if (!attachTo.empty()) {
        location.mAttachmentAgent = attachTo;
        location.mAttachmentNode = node;
        Ptr<Node> attachNode = location.GetAttachedNode(live ? live->GetScene() : nullptr);
        location.SetInitialLocalTransform(attachNode ? base / attachNode->GetWorldTransform() : Transform());
    }
    track->AddSample(time, location, tangent);
    return 0;
}

// (chore, resource index from 0, value name): the first value of that name leaves the
// resource's control animation.
int ChoreResourceRemoveAnimatedValue(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    const int32_t index = ScriptManager::ToInt32(L, 2);
    const Symbol name(ChoreEditText(L, 3).c_str());
    lua_settop(L, 0);
    Ptr<ChoreResource> resource =
        chore != nullptr && index >= 0 && index < chore->GetNumResources() ? chore->GetResource(index) : Ptr<ChoreResource>();
    if (!resource)
        return 0;
    Animation& animation = resource->GetControlAnimation();
    AnimationValueInterfaceBase* value = animation.FindAnimatedValue(name, nullptr, 0, 0);
    if (value != nullptr)
        animation.RemoveValue(value);
    return 0;
}

// (chore, agent): of the chore agent's sound tracks exactly one, drawn at random, is enabled.
int ChoreAgentEnableRandomSFX(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    Agent* live = ScriptManager::GetAgent(L, 2);
    lua_settop(L, 0);
    ChoreAgent* agent = live != nullptr ? ChoreEditAgent(chore, live->GetName()) : nullptr;
    if (agent == nullptr)
        return 0;
    std::vector<ChoreResource*> sounds;
    for (int i = 0; i < agent->GetNumResources(); ++i) {
        Ptr<ChoreResource> resource = chore->GetResource(agent->GetResourceIndex(i));
        if (resource && resource->mhObject.GetHandleMetaClassDescription() == GetTypeDescription<SoundData>())
            sounds.push_back(resource.Get());
    }
    const uint32_t draw = RandomGenerator::Global().NextUInt32();
    if (sounds.empty())
        return 0;
    const size_t chosen = draw % sounds.size();
    for (size_t i = 0; i < sounds.size(); ++i)
        sounds[i]->SetEnabled(i == chosen);
    return 0;
}

// (agent, controller name, value name, index): every look-at contributing to that value of the
// agent in the named playing chore uses only the constraint of that index (-1: all again).
int ChoreForceLookAtConstraint(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Symbol controllerName(ChoreEditText(L, 2).c_str());
    const Symbol valueName(ChoreEditText(L, 3).c_str());
    const int32_t index = ScriptManager::ToInt32(L, 4);
    lua_settop(L, 0);
    AnimationManager* manager = agent != nullptr ? AnimationManager::GetOrCreate(agent->GetNode()) : nullptr;
    if (manager == nullptr)
        return 0;
    manager->SetAgent(Ptr<Agent>(agent));
    Ptr<PlaybackController> controller = manager->FindController(controllerName);
    ChoreInst* instance = controller ? controller->GetObjData<ChoreInst>(Symbol()) : nullptr;
    ChoreAgentInst* agentInstance = instance != nullptr ? instance->FindAgentInst(agent) : nullptr;
    AnimationValueInterfaceBase* value =
        agentInstance != nullptr ? agentInstance->GetAnimation().FindAnimatedValue(valueName, nullptr, 0, 0) : nullptr;
    AnimationMixerBase* mixer = value != nullptr ? value->QueryMixer() : nullptr;
    if (mixer == nullptr)
        return 0;
    for (const AnimationMixerValueList* list : {&mixer->mActiveValues, &mixer->mInactiveValues})
        for (AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr; entry = entry->mpNext)
            if (auto* lookAt = dynamic_cast<Procedural_LookAt_Value*>(entry->mpValue); lookAt != nullptr && lookAt->mpOwner)
                lookAt->mpOwner->SetForcedConstraint(index);
    return 0;
}

int ChoreGetResetNavCamsOnExit(lua_State* L) { return ChoreEditFlag(L, eChoreResetNavCamsOnExit); }
int ChoreGetBackgroundFade(lua_State* L) { return ChoreEditFlag(L, eChoreBackgroundFade); }
int ChoreGetBackgroundLoop(lua_State* L) { return ChoreEditFlag(L, eChoreBackgroundLoop); }
int ChoreGetEndPause(lua_State* L) { return ChoreEditFlag(L, eChoreEndPause); }

int ChoreGetBaseChore(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    return ChoreEditPushChore(L, chore != nullptr ? chore->GetBaseChore() : Ptr<Chore>());
}

int ChoreGetMasterCut(lua_State* L) {
    Chore* chore = ChoreEditChore(L);
    return ChoreEditPushChore(L, chore != nullptr ? chore->GetMasterCut() : Ptr<Chore>());
}

// (chore, name) -> nil: cuts are not looked up by name; a name of the wrong kind is reported.
int ChoreGetCut(lua_State* L) {
    (void)ChoreEditChore(L);
    if (lua_type(L, 2) != LUA_TSTRING && !ScriptManager::IsSymbol(L, 2))
        ScriptManager::Report("ScriptError", "ChoreGetCut: the cut's name is neither text nor a Symbol\n");
    return ChoreEditNil(L);
}

}  // namespace ScriptChoreEditFunctions
