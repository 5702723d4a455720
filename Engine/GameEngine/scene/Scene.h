#pragma once
// A scene ("scene"): its agents, cameras and layers. This file holds what a scene stores and
// what the meta system reaches of it; the scene's behaviour (opening, agents, cameras, layers,
// rendering flags) joins it here.
//
// Stored layout of Scene, in member order (member flag 0x1: not written by the member pass):
//   mTimeScale (float, 0x1), mbActive (bool, 0x1), mbHidden (bool), mName (String),
//   mAgentList (LinkedList<Scene::AgentInfo,0>, 0x1), mReferencedScenes
//   (DCArray<HandleLock<Scene>>)
// The scene's operation 74 writes the agent list after the member pass, in one block: the
// int32 count, then each agent info's member pass (mpAgent is never written, then
// mAgentName (String) and mAgentSceneProps (PropertySet)).
//
// Scene::AgentQualitySettings: one Flags member "mFlags" whose bit 1 is "Exclude from Low
// Quality Builds". SceneInstData: a type with no members that only the meta system names.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/LinkedList.h"
#include "containers/Map.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "resource/Handle.h"
#include "resource/PreloadPackage.h"
#include "resource/PropertySet.h"

class Agent;
class HandleObjectInfo;
class MetaStream;

class Scene {
public:
    // One agent of the scene as stored: its name and scene properties. The two links come
    // first, ahead of the members.
    class AgentInfo {
    public:
        AgentInfo() = default;
        // Copies the members; the copy is linked nowhere.
        AgentInfo(const AgentInfo& other);
        AgentInfo& operator=(const AgentInfo&) = delete;
        virtual ~AgentInfo() = default;

        AgentInfo* mpPrev = nullptr;
        AgentInfo* mpNext = nullptr;
        Ptr<Agent> mpAgent;
        String mAgentName;
        PropertySet mAgentSceneProps;
        // Not stored: the Symbol of mAgentName, recomputed after each read.
        Symbol mAgentNameSymbol;
    };

    struct AgentQualitySettings {
        static constexpr int32_t kExcludeFromLowQualityBuilds = 1;
        Flags mFlags;
    };

    using AgentInfoList = LinkedList<AgentInfo, 0>;

    Scene() = default;
    explicit Scene(const String& name, int32_t agentPriority = 0) : mName(name), mAgentPriority(agentPriority) {}
    // Copies the stored members; the agent infos are copied too, not shared.
    Scene(const Scene& other);
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene();

    // Agents of a scene take their names when it is active or not opening or closing step
    // by step.
    bool QualifiesForNames() const { return mbActive || !mbStepByStep; }

    // A handle on the record that operation 72 remembered (one more reference), or an empty one.
    void GetHandle(Handle<Scene>& out) const;

    // The agent info named `name`, or null.
    AgentInfo* FindAgentInfo(const Symbol& name) const;
    // Unlinks and deletes every agent info.
    void DeleteAllAgentInfos();

    // The agent-info list's two serialisation passes, run by the scene's operations 74 and 75.
    // The first reads or writes, in one block, the count and each info's operation 74; reading
    // appends the infos read (a count beyond the bytes of the block fails before anything is
    // allocated). Answers the first result other than 1, 3 when an info cannot be allocated.
    static int SerializeAgentList(AgentInfoList& list, MetaStream* stream);
    // Operation 75 of each info while they answer 1; true when the last answered 1.
    static bool SerializeAgentListFinish(AgentInfoList& list, void* pUserData);

    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    String mName;
    AgentInfoList mAgentList;
    DCArray<HandleLock<Scene>> mReferencedScenes;

    // Not stored.
    // Which of two agents of the same name holds it: the one of the higher priority.
    int32_t mAgentPriority = 0;
    bool mbStepByStep = false;
    Map<Symbol, AgentInfo*> mAgentInfosByName;
    Handle<PreloadPackage::RuntimeDataScene> mhPreloadData;
    HandleObjectInfo* mpHandleInfo = nullptr;
};

// Key of an agent's scene properties that marks an agent as not to be kept when the scene is read.
constexpr const char* kSceneTransientKey = "Scene: Transient";

KV_META_CLASS_NAME(Scene)
KV_META_CLASS_NAME(Scene::AgentInfo)
KV_META_STRUCT_NAME(Scene::AgentQualitySettings)
KV_META_DECLARE_TYPE(Scene)
KV_META_DECLARE_TYPE(Scene::AgentInfo)
KV_META_DECLARE_TYPE(Scene::AgentQualitySettings)
KV_META_DECLARE_TYPE(Scene::AgentInfoList)

// A type with no members that the meta system names for scene instances; it cannot be made
// through its description.
class SceneInstData {};
KV_META_CLASS_NAME(SceneInstData)
KV_META_DECLARE_TYPE(SceneInstData)
