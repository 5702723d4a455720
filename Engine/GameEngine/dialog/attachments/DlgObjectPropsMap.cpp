#include "dialog/attachments/DlgObjectPropsMap.h"

#include "resource/propertyset/PropertySet.h"

namespace {

DlgSystemSettings* gDlgObjectPropsMapSettings = nullptr;

}  // namespace

bool DlgObjectPropsMap::GroupDefinition::AppliesTo(ObjectKind kind, int32_t classID) const {
    return mGroupCat == eAllObjects || mGroupCat == static_cast<int32_t>(kind) ||
           (kind != eFolder && mGroupCat == classID);
}

DlgObjectPropsMap::DlgObjectPropsMap(const DlgObjectPropsMap& other) : UID::Generator(other) {
    for (const GroupDefinition* definition : other.mGroupDefinitions)
        mGroupDefinitions.AddElement(new GroupDefinition(*definition));
}

DlgObjectPropsMap& DlgObjectPropsMap::operator=(const DlgObjectPropsMap& other) {
    if (this == &other)
        return *this;
    DeleteAll();
    UID::Generator::operator=(other);
    for (const GroupDefinition* definition : other.mGroupDefinitions)
        mGroupDefinitions.AddElement(new GroupDefinition(*definition));
    return *this;
}

DlgObjectPropsMap::~DlgObjectPropsMap() { DeleteAll(); }

DlgObjectPropsMap::GroupDefinition* DlgObjectPropsMap::AddGroupDefinition() {
    auto* definition = new GroupDefinition();
    definition->miUniqueID = GetNextUniqueID(true);
    mGroupDefinitions.AddElement(definition);
    return definition;
}

DlgObjectPropsMap::GroupDefinition* DlgObjectPropsMap::FindGroupDefinition(int32_t id) const {
    for (GroupDefinition* definition : mGroupDefinitions)
        if (definition->miUniqueID == id)
            return definition;
    return nullptr;
}

void DlgObjectPropsMap::RemoveGroupDefinition(int32_t id) {
    for (int index = 0; index < mGroupDefinitions.GetSize(); ++index) {
        if (mGroupDefinitions[index]->miUniqueID != id)
            continue;
        delete mGroupDefinitions[index];
        mGroupDefinitions.RemoveElement(index);
        return;
    }
}

void DlgObjectPropsMap::DeleteAll() {
    for (GroupDefinition* definition : mGroupDefinitions)
        delete definition;
    mGroupDefinitions.Truncate(0);
    miNextUniqueID = 1;
}

void DlgObjectPropsMap::AssignMissingIDs() {
    for (GroupDefinition* definition : mGroupDefinitions)
        if (definition->miUniqueID == UID::Generator::GetUnassignedID())
            definition->miUniqueID = GetNextUniqueID(true);
}

bool DlgObjectPropsMap::CollectFor(ObjectKind kind, int32_t classID, DCArray<Handle<PropertySet>>& out) const {
    bool any = false;
    for (const GroupDefinition* definition : mGroupDefinitions) {
        if (!definition->AppliesTo(kind, classID))
            continue;
        out.AddElement(definition->mhProps);
        any = true;
    }
    return any;
}

const DlgObjectPropsMap* DlgSystemSettings::GetMap(int32_t kind) const {
    if (kind == 1)
        return &mPropsMapUser;
    if (kind == 2)
        return &mPropsMapProduction;
    return nullptr;
}

DlgSystemSettings* DlgSystemSettings::GetCurrent() { return gDlgObjectPropsMapSettings; }
void DlgSystemSettings::SetCurrent(DlgSystemSettings* settings) { gDlgObjectPropsMapSettings = settings; }

void DlgSystemSettings::CollectGroupProps(int32_t kind, DlgObjectPropsMap::ObjectKind objectKind, int32_t classID,
                                          DCArray<Handle<PropertySet>>& out) {
    const DlgSystemSettings* settings = GetCurrent();
    const DlgObjectPropsMap* map = settings != nullptr ? settings->GetMap(kind) : nullptr;
    if (map != nullptr)
        map->CollectFor(objectKind, classID, out);
}
