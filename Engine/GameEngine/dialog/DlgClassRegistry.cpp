#include "dialog/DlgClassRegistry.h"

#include <algorithm>

namespace {

struct NodeClass {
    const char* mpName;
    int32_t mClassID;
    int32_t mClassFlags;
};

constexpr NodeClass kNodeClasses[] = {
    {"Cancel Choices", 15, 1}, {"Choices", 1, 97},   {"Conditional", 2, 98}, {"Chore", 3, 1},
    {"Exchange", 4, 81},       {"Exit", 5, 1},       {"Idle", 6, 1},         {"Jump", 7, 2},
    {"Logic", 8, 1},           {"Notes", 14, 72},    {"Script", 9, 1},       {"Sequence", 10, 98},
    {"Parallel", 16, 98},      {"Start", 11, 66},    {"Text", 12, 84},       {"Wait", 13, 1},
    {"Marker", 17, 1},         {"StoryBoard", 18, 8}, {"Stats", 19, 98},
};

struct ChildClass {
    const char* mpName;
    int32_t mChildClassID;
    int32_t mOwnerClassID;
};

constexpr ChildClass kChildClasses[] = {
    {"Folder Child", 105, 21}, {"Choice", 100, 1}, {"Pre-Choice", 101, 1}, {"Post-Choice", 102, 1},
    {"Case", 104, 2},          {"Element", 103, 10}, {"PElement", 106, 16}, {"Cohort", 107, 19},
};

// Appends to a full registry growing it by the larger of 10 and its capacity.
template <class T>
void Append(DCArray<Ptr<T>>& registry, T* record) {
    if (registry.GetSize() == registry.GetCapacity())
        registry.Resize(std::max(10, registry.GetCapacity()));
    registry.AddElement(Ptr<T>(record));
}

// The records themselves live as long as the program; the registries only point at them.
DlgNodeClassInfo gNodeRecords[sizeof(kNodeClasses) / sizeof(kNodeClasses[0])];
DlgChildClassInfo gChildRecords[sizeof(kChildClasses) / sizeof(kChildClasses[0])];

Map<int, Ptr<DlgNodeClassInfo>>& NodeHits() {
    static Map<int, Ptr<DlgNodeClassInfo>> sHits;
    return sHits;
}

bool gNodesFilled = false;
bool gChildrenFilled = false;

}  // namespace

DCArray<Ptr<DlgNodeClassInfo>>& DlgNodeClassInfo::GetRegistry() {
    static DCArray<Ptr<DlgNodeClassInfo>> sRegistry;
    if (!gNodesFilled) {
        gNodesFilled = true;
        int i = 0;
        for (const NodeClass& node : kNodeClasses) {
            DlgNodeClassInfo& record = gNodeRecords[i++];
            record.mName = Symbol(node.mpName);
            record.mClassID = node.mClassID;
            record.mClassFlags = node.mClassFlags;
            Append(sRegistry, &record);
        }
    }
    return sRegistry;
}

DlgNodeClassInfo* DlgNodeClassInfo::FindByID(int32_t classID) {
    auto& hits = NodeHits();
    auto hit = hits.find(classID);
    if (hit != hits.end())
        return hit->second.Get();
    for (const Ptr<DlgNodeClassInfo>& record : GetRegistry()) {
        if (record && record->mClassID == classID) {
            hits[classID] = record;
            return record.Get();
        }
    }
    return nullptr;
}

DlgNodeClassInfo* DlgNodeClassInfo::FindByName(const Symbol& name) {
    for (const Ptr<DlgNodeClassInfo>& record : GetRegistry()) {
        if (record && record->mName == name)
            return record.Get();
    }
    return nullptr;
}

void DlgNodeClassInfo::Shutdown() {
    auto& registry = GetRegistry();
    for (Ptr<DlgNodeClassInfo>& record : registry)
        record = nullptr;
    registry.Truncate(0);
    NodeHits().clear();
}

DCArray<Ptr<DlgChildClassInfo>>& DlgChildClassInfo::GetRegistry() {
    static DCArray<Ptr<DlgChildClassInfo>> sRegistry;
    if (!gChildrenFilled) {
        gChildrenFilled = true;
        int i = 0;
        for (const ChildClass& child : kChildClasses) {
            DlgChildClassInfo& record = gChildRecords[i++];
            record.mName = Symbol(child.mpName);
            record.mChildClassID = child.mChildClassID;
            record.mOwnerClassID = child.mOwnerClassID;
            Append(sRegistry, &record);
        }
    }
    return sRegistry;
}

DlgChildClassInfo* DlgChildClassInfo::FindByID(int32_t childClassID) {
    for (const Ptr<DlgChildClassInfo>& record : GetRegistry()) {
        if (record && record->mChildClassID == childClassID)
            return record.Get();
    }
    return nullptr;
}

void DlgChildClassInfo::Shutdown() {
    auto& registry = GetRegistry();
    for (Ptr<DlgChildClassInfo>& record : registry)
        record = nullptr;
    registry.Truncate(0);
}
