#include "render/lighting/modules/SceneLightingData.h"

#include <map>
#include <memory>

namespace {

std::map<const Scene*, std::unique_ptr<SceneLightingData>>& Registries() {
    static std::map<const Scene*, std::unique_ptr<SceneLightingData>> sRegistries;
    return sRegistries;
}

}  // namespace

SceneLightingData::~SceneLightingData() {
    for (RecordList& list : mObjectLightParameters)
        while (list.mpFirst != nullptr)
            list.mpFirst->Detach(this);
}

SceneLightingData* SceneLightingData::Get(Scene* scene, bool create) {
    if (scene == nullptr)
        return nullptr;
    auto& registries = Registries();
    auto found = registries.find(scene);
    if (found != registries.end())
        return found->second.get();
    if (!create)
        return nullptr;
    return registries.emplace(scene, std::make_unique<SceneLightingData>(scene)).first->second.get();
}

void SceneLightingData::ReleaseIfEmpty(Scene* scene) {
    auto& registries = Registries();
    auto found = registries.find(scene);
    if (found != registries.end() && found->second->GetObjectLightParameterCount() == 0)
        registries.erase(found);
}

int32_t SceneLightingData::GetLiveCount() {
    return static_cast<int32_t>(Registries().size());
}

bool SceneLightingData::Contains(const RecordList& list, const K3LightEnvGroupInstance* record) const {
    for (const K3LightEnvGroupInstance* at = list.mpFirst; at != nullptr; at = at->mpNext)
        if (at == record)
            return true;
    return false;
}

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

int32_t SceneLightingData::GetObjectLightParameterCount() const {
    int32_t count = 0;
    for (const RecordList& list : mObjectLightParameters)
        count += list.mCount;
    return count;
}
