/*
 * Keeps one scene's lighting modules and lit-object records in intrusive lists and reads the
 * scene's baked light data once, at construction. Scenes create and delete the registry through
 * two hook functions installed here. Modules add and remove themselves as they attach to and
 * detach from agents, and a change to an environment light is passed on to the records of its
 * groups. On teardown the registry detaches whatever is still listed, so a module's detach must
 * call back into the matching remove function while the lists are still alive.
 */
#include "render/lighting/modules/SceneLightingData.h"

#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/Environment.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/lighting/modules/LightProbe.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

int32_t gSldLiveCount = 0;

// Made with new and freed with delete in SldDestroy, so the two hooks belong together: replacing
// just one would mismatch allocation and release.
SceneLightingData* SldCreate(Scene* scene) {
    return new SceneLightingData(scene);
}

void SldDestroy(SceneLightingData* data) {
    delete data;
}

// Installed before main, in the file the registry's constructor lives in: every program that
// can make a registry lets its scenes make one.
const bool kSldHooksInstalled = (SceneLightingData::InstallSceneHooks(), true);

}  // namespace

// ---- List ----

void SceneLightingData::List::Append(SceneLightingLink* link) {
    // The link's old neighbours are overwritten unread, so it must not stand in any list at this
    // point. Appending B to a list holding only A sets B's mpPrev to A, A's mpNext to B, mpLast to
    // B and mCount to 2.
    link->mpPrev = mpLast;
    link->mpNext = nullptr;
    if (mpLast != nullptr)
        mpLast->mpNext = link;
    else
        mpFirst = link;
    mpLast = link;
    ++mCount;
}

// Compares addresses in a walk from the front, so each add or remove that uses it costs time in
// proportion to the list's length.
bool SceneLightingData::List::Contains(const SceneLightingLink* link) const {
    for (const SceneLightingLink* at = mpFirst; at != nullptr; at = at->mpNext)
        if (at == link)
            return true;
    return false;
}

bool SceneLightingData::List::Remove(SceneLightingLink* link) {
    // Searched, not trusted: a link of another list (or of none) must not cut this one.
    if (link == nullptr || !Contains(link))
        return false;
    // A missing neighbour means the link is at that end, so the list's own end pointer moves
    // instead. Removing A from A, B makes B first; removing a sole link leaves both ends null.
    if (link->mpPrev != nullptr)
        link->mpPrev->mpNext = link->mpNext;
    else
        mpFirst = link->mpNext;
    if (link->mpNext != nullptr)
        link->mpNext->mpPrev = link->mpPrev;
    else
        mpLast = link->mpPrev;
    // Cleared so that the link holds no pointers to former neighbours, which may be destroyed
    // before it joins a list again.
    link->mpPrev = nullptr;
    link->mpNext = nullptr;
    --mCount;
    return true;
}

// ---- Registry ----

SceneLightingData::SceneLightingData(Scene* scene) : mpScene(scene) {
    (void)kSldHooksInstalled;
    ++gSldLiveCount;
    ReadBakedData();
}

// Without a scene, a scene agent, its property set or the key, the members keep their initial
// values: no atlas handles, and zero for the light count and the version. Nothing here listens for
// later changes of the key.
void SceneLightingData::ReadBakedData() {
    Ptr<Agent> sceneAgent = mpScene != nullptr ? mpScene->GetSceneAgent() : Ptr<Agent>();
    PropertySet* props = sceneAgent ? sceneAgent->GetAgentProperties() : nullptr;
    const K3LightSceneInternalData* baked =
        props != nullptr ? props->GetKeyValue<K3LightSceneInternalData>(Symbol("LightEnv - Internal Data")) : nullptr;
    if (baked == nullptr)
        return;
    // The handles are copied into the registry, so no pointer into the property set is kept after
    // this function.
    for (int32_t quality = 0; quality < 3; ++quality)
        mhStaticShadowAtlas[quality] = baked->mEntryForQuality[quality].mhStaticShadowTextureAtlas;
    mStationaryLightCount = static_cast<int32_t>(baked->mStationaryLightCount);
    mBakeVersion = static_cast<int32_t>(baked->mBakeVersion);
}

SceneLightingData::~SceneLightingData() {
    // Each module's own detach unlinks it, so every loop ends with its list empty.
    for (RecordList& list : mObjectLightParameters)
        while (list.mpFirst != nullptr)
            list.mpFirst->Detach(this);
    while (mLightProbes.mpFirst != nullptr)
        GetProbe(mLightProbes.mpFirst)->ClearAgent();
    while (mEnvironmentTiles.mpFirst != nullptr)
        GetTile(mEnvironmentTiles.mpFirst)->ClearAgent();
    while (mEnvironments.mpFirst != nullptr)
        GetEnvironment(mEnvironments.mpFirst)->ClearAgent();
    for (int32_t index = eList_Static; index <= eList_Ambient; ++index)
        while (mLights[index].mpFirst != nullptr)
            GetLight(mLights[index].mpFirst)->ClearAgent();
    // Rigs first: a light's detach then finds no rig left to tell.
    while (mLights[eList_CinematicLightRig].mpFirst != nullptr)
        GetLightRig(mLights[eList_CinematicLightRig].mpFirst)->ClearAgent();
    while (mLights[eList_CinematicLight].mpFirst != nullptr)
        GetCinematicLight(mLights[eList_CinematicLight].mpFirst)->ClearAgent();
    // Each buffer pointer holds one counted reference, given back here; it is null if no frame
    // ever needed the buffer.
    if (mpLightEnvBlocks != nullptr)
        K3GFXResource::ModifyRefCount(mpLightEnvBlocks, -1);
    if (mpLightData != nullptr)
        K3GFXResource::ModifyRefCount(mpLightData, -1);
    --gSldLiveCount;
}

int32_t SceneLightingData::GetLiveCount() {
    return gSldLiveCount;
}

void SceneLightingData::InstallSceneHooks() {
    // Starts from the installed hooks and replaces two entries, so any others in the structure
    // keep their values. Repeating the call gives the same result.
    SceneLightingHooks hooks = SceneLightingHooks::Get();
    hooks.mpCreate = &SldCreate;
    hooks.mpDestroy = &SldDestroy;
    SceneLightingHooks::Install(hooks);
}

// The owner is stored as void*, so the cast is right only for a link out of lists 0 to 4. The
// other getters depend in the same way on links from their own lists; a null link gives null.
EnvironmentLight* SceneLightingData::GetLight(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<EnvironmentLight*>(link->mpOwner) : nullptr;
}

Environment* SceneLightingData::GetEnvironment(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<Environment*>(link->mpOwner) : nullptr;
}

EnvironmentTile* SceneLightingData::GetTile(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<EnvironmentTile*>(link->mpOwner) : nullptr;
}

LightProbe* SceneLightingData::GetProbe(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<LightProbe*>(link->mpOwner) : nullptr;
}

// Mobility matters for point and spot lights only: a spot light with mobility 1 goes to list 1,
// with mobility 3 to none (-1), while a key light goes to list 3 whatever its mobility.
int32_t SceneLightingData::GetLightListIndex(int32_t type, int32_t mobility) {
    switch (type) {
    case LightEnvParams::ePoint:
    case LightEnvParams::eSpot:
        return mobility >= eList_Static && mobility <= eList_Moveable ? mobility : -1;
    case LightEnvParams::eDirectionalKey:
        return eList_DirectionalKey;
    case LightEnvParams::eAmbient:
    case LightEnvParams::eDirectionalAmbient:
        return eList_Ambient;
    default:
        return -1;
    }
}

void SceneLightingData::AddEnvironmentLight(EnvironmentLight* light) {
    if (light == nullptr)
        return;
    // The list follows from the parameters at this moment, so they must be up to date before the
    // light is added.
    const int32_t index = GetLightListIndex(light->GetParams().mType, light->GetParams().mMobility);
    if (index >= 0 && !mLights[index].Contains(&light->mLink)) {
        mLights[index].Append(&light->mLink);
        if (index <= eList_Moveable)
            ++mLocalLightCount;
    }
    // Sent even when the light was already listed or fits no list, so the groups hear of it either
    // way.
    NotifyLightChanged(light);
}

bool SceneLightingData::RemoveEnvironmentLight(EnvironmentLight* light) {
    if (light == nullptr)
        return false;
    // Every list is searched, not only the one the light's type and mobility select: a light
    // must never stay listed after it leaves, whatever changed in between.
    bool removed = false;
    for (int32_t index = eList_Static; index <= eList_Ambient; ++index) {
        if (!mLights[index].Remove(&light->mLink))
            continue;
        removed = true;
        // Mirrors the increment on adding, so mLocalLightCount stays the combined length of lists
        // 0 to 2.
        if (index <= eList_Moveable)
            --mLocalLightCount;
    }
    return removed;
}

void SceneLightingData::NotifyLightChanged(EnvironmentLight* light) {
    if (light == nullptr)
        return;
    // One bit per group: 0x5 reaches the records of groups 0 and 2. The ambient bit, 0x10000, lies
    // above the group bits and selects no record list.
    const uint32_t groups = light->GetParams().mGroups;
    for (int32_t group = 0; group < K3LightEnvGroupInstance::kGroupCount; ++group) {
        if ((groups & (1u << group)) == 0)
            continue;
        for (K3LightEnvGroupInstance* record = mObjectLightParameters[group].mpFirst; record != nullptr;) {
            // Taken before the call, so the walk can go on even if the record leaves the list
            // while handling the change.
            K3LightEnvGroupInstance* next = record->mpNext;
            record->OnLightChanged(light->GetParams().mType, light);
            record = next;
        }
    }
}

// The membership test makes a repeated add harmless. Appending the last link a second time would
// make it its own neighbour, and a walk over the list would never end. Environments and light
// probes are guarded the same way.
void SceneLightingData::AddEnvironmentTile(EnvironmentTile* tile) {
    if (tile != nullptr && !mEnvironmentTiles.Contains(&tile->mLink))
        mEnvironmentTiles.Append(&tile->mLink);
}

bool SceneLightingData::RemoveEnvironmentTile(EnvironmentTile* tile) {
    return tile != nullptr && mEnvironmentTiles.Remove(&tile->mLink);
}

void SceneLightingData::AddEnvironment(Environment* environment) {
    if (environment != nullptr && !mEnvironments.Contains(&environment->mLink))
        mEnvironments.Append(&environment->mLink);
}

bool SceneLightingData::RemoveEnvironment(Environment* environment) {
    return environment != nullptr && mEnvironments.Remove(&environment->mLink);
}

void SceneLightingData::AddLightProbe(LightProbe* probe) {
    if (probe != nullptr && !mLightProbes.Contains(&probe->mLink))
        mLightProbes.Append(&probe->mLink);
}

bool SceneLightingData::RemoveLightProbe(LightProbe* probe) {
    return probe != nullptr && mLightProbes.Remove(&probe->mLink);
}

void SceneLightingData::DumpLightInfo() const {
    // The shadow records of the local lights are visited; nothing is printed.
    for (int32_t index = eList_Static; index <= eList_Moveable; ++index)
        for (const SceneLightingLink* at = mLights[index].mpFirst; at != nullptr; at = at->mpNext)
            (void)GetLight(at)->FindLightShadowState();
}

bool SceneLightingData::Contains(const RecordList& list, const K3LightEnvGroupInstance* record) const {
    for (const K3LightEnvGroupInstance* at = list.mpFirst; at != nullptr; at = at->mpNext)
        if (at == record)
            return true;
    return false;
}

// Records carry their own links, so this repeats List::Append for their type. mGroupIndex must
// stay unchanged while the record is listed, because removal looks only in the list it names.
void SceneLightingData::AddObjectLightParameters(K3LightEnvGroupInstance* record) {
    if (record == nullptr || record->mGroupIndex < 0 || record->mGroupIndex >= K3LightEnvGroupInstance::kGroupCount)
        return;
    RecordList& list = mObjectLightParameters[record->mGroupIndex];
    if (Contains(list, record))
        return;
    record->mpPrev = list.mpLast;
    record->mpNext = nullptr;
    if (list.mpLast != nullptr)
        list.mpLast->mpNext = record;
    else
        list.mpFirst = record;
    list.mpLast = record;
    ++list.mCount;
}

void SceneLightingData::RemoveObjectLightParameters(K3LightEnvGroupInstance* record) {
    if (record == nullptr || record->mGroupIndex < 0 || record->mGroupIndex >= K3LightEnvGroupInstance::kGroupCount)
        return;
    // A record that is not in this list is left alone, so a second removal changes neither the
    // links nor the count.
    RecordList& list = mObjectLightParameters[record->mGroupIndex];
    if (!Contains(list, record))
        return;
    if (record->mpPrev != nullptr)
        record->mpPrev->mpNext = record->mpNext;
    else
        list.mpFirst = record->mpNext;
    if (record->mpNext != nullptr)
        record->mpNext->mpPrev = record->mpPrev;
    else
        list.mpLast = record->mpPrev;
    record->mpPrev = nullptr;
    record->mpNext = nullptr;
    --list.mCount;
}

K3LightEnvGroupInstance* SceneLightingData::GetFirstObjectLightParameters(int32_t group) const {
    if (group < 0 || group >= K3LightEnvGroupInstance::kGroupCount)
        return nullptr;
    return mObjectLightParameters[group].mpFirst;
}

int32_t SceneLightingData::GetObjectLightParameterCount(int32_t group) const {
    if (group < 0 || group >= K3LightEnvGroupInstance::kGroupCount)
        return 0;
    return mObjectLightParameters[group].mCount;
}

// Counts records, not objects: an object with records in two groups adds 2.
int32_t SceneLightingData::GetObjectLightParameterCount() const {
    int32_t count = 0;
    for (const RecordList& list : mObjectLightParameters)
        count += list.mCount;
    return count;
}

CinematicLight* SceneLightingData::GetCinematicLight(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<CinematicLight*>(link->mpOwner) : nullptr;
}

CinematicLightRig* SceneLightingData::GetLightRig(const SceneLightingLink* link) {
    return link != nullptr ? static_cast<CinematicLightRig*>(link->mpOwner) : nullptr;
}

// Appends without a null or membership test, unlike the environment light, tile and probe adds:
// the caller must pass a light that is in no list. The same holds for rigs below.
void SceneLightingData::AddCinematicLight(CinematicLight* light) {
    mLights[eList_CinematicLight].Append(&light->mLink);
}

bool SceneLightingData::RemoveCinematicLight(CinematicLight* light) {
    return mLights[eList_CinematicLight].Remove(&light->mLink);
}

void SceneLightingData::AddCinematicLightRig(CinematicLightRig* rig) {
    mLights[eList_CinematicLightRig].Append(&rig->mLink);
}

// False means the rig was not listed, and nothing changed.
bool SceneLightingData::RemoveCinematicLightRig(CinematicLightRig* rig) {
    return mLights[eList_CinematicLightRig].Remove(&rig->mLink);
}

// Searches light by light on each call, as no index by name is kept. New lights join at the tail,
// so of two with the same agent name the one registered earlier is returned.
CinematicLight* SceneLightingData::FindCinematicLight(const Symbol& agentName) const {
    for (const SceneLightingLink* at = mLights[eList_CinematicLight].mpFirst; at != nullptr; at = at->mpNext)
        if (GetCinematicLight(at)->GetAgentName() == agentName)
            return GetCinematicLight(at);
    return nullptr;
}

CinematicLightRig* SceneLightingData::FindCinematicLightRig(const Symbol& agentName) const {
    for (const SceneLightingLink* at = mLights[eList_CinematicLightRig].mpFirst; at != nullptr; at = at->mpNext)
        if (GetLightRig(at)->GetAgentName() == agentName)
            return GetLightRig(at);
    return nullptr;
}
