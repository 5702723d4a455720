/*
 * Keeps the node and child class records in two arrays that Register fills and the Find functions
 * search in registration order, so the first match wins. Node look-ups by id go through a map of
 * earlier hits first. That map holds pointers to the same records, so it has to be emptied
 * together with the node array.
 */
#include "dialog/DlgClassRegistry.h"

#include <algorithm>

#include "containers/Map.h"
#include "dialog/graph/DlgChild.h"

namespace {

// Appends to a full registry growing it by the larger of 10 and its capacity.
template <class T>
void DlgRegistryAppend(DCArray<Ptr<T>>& registry, T* record) {
    // Resize takes the amount to grow by, so the capacity runs 0, 10, 20, 40.
    if (registry.GetSize() == registry.GetCapacity())
        registry.Resize(std::max(10, registry.GetCapacity()));
    registry.AddElement(Ptr<T>(record));
}

Map<int, Ptr<DlgNodeClassInfo>>& DlgRegistryNodeHits() {
    static Map<int, Ptr<DlgNodeClassInfo>> sHits;
    return sHits;
}

template <class T>
void DlgRegistryEmpty(DCArray<Ptr<T>>& registry) {
    // Nulled first, so no slot beyond the new size still points at a record.
    for (Ptr<T>& record : registry)
        record = nullptr;
    registry.Truncate(0);
}

}  // namespace

DCArray<Ptr<DlgNodeClassInfo>>& DlgNodeClassInfo::GetRegistry() {
    // Built on first use, so records can register during static initialisation.
    static DCArray<Ptr<DlgNodeClassInfo>> sRegistry;
    return sRegistry;
}

void DlgNodeClassInfo::Register(DlgNodeClassInfo* record) { DlgRegistryAppend(GetRegistry(), record); }

DCArray<Ptr<DlgChildClassInfo>>& DlgChildClassInfo::GetRegistry() {
    static DCArray<Ptr<DlgChildClassInfo>> sRegistry;
    return sRegistry;
}

void DlgChildClassInfo::Register(DlgChildClassInfo* record) { DlgRegistryAppend(GetRegistry(), record); }

DlgNodeClassInfo* FindNodeClassInfo(int32_t classID) {
    auto& hits = DlgRegistryNodeHits();
    auto hit = hits.find(classID);
    if (hit != hits.end())
        return hit->second.Get();
    for (const Ptr<DlgNodeClassInfo>& record : DlgNodeClassInfo::GetRegistry()) {
        if (record && record->mClassID == classID) {
            hits[classID] = record;
            return record.Get();
        }
    }
    // A miss is not remembered, so a class registered later is still found.
    return nullptr;
}

DlgNodeClassInfo* FindNodeClassInfoByName(const Symbol& name) {
    for (const Ptr<DlgNodeClassInfo>& record : DlgNodeClassInfo::GetRegistry()) {
        if (record && record->mClassName == name)
            return record.Get();
    }
    return nullptr;
}

DlgChildClassInfo* FindChildClassInfo(int32_t classID) {
    for (const Ptr<DlgChildClassInfo>& record : DlgChildClassInfo::GetRegistry()) {
        if (record && record->mClassID == classID)
            return record.Get();
    }
    return nullptr;
}

DlgChildClassInfo* FindChildClassInfoByType(const MetaClassDescription* type) {
    if (type == nullptr)
        return nullptr;
    for (const Ptr<DlgChildClassInfo>& record : DlgChildClassInfo::GetRegistry()) {
        // Types match by description address; a record without a prototype cannot match.
        if (record && record->mpPrototype != nullptr && record->mpPrototype->GetMetaClassDescription() == type)
            return record.Get();
    }
    return nullptr;
}

void ClearNodeClassInfos() {
    DlgRegistryEmpty(DlgNodeClassInfo::GetRegistry());
    // Otherwise FindNodeClassInfo would go on returning records from before the clear.
    DlgRegistryNodeHits().clear();
}

void ClearChildClassInfos() { DlgRegistryEmpty(DlgChildClassInfo::GetRegistry()); }
