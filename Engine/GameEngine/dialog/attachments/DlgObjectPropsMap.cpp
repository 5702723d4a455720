#include "dialog/attachments/DlgObjectPropsMap.h"

#include <algorithm>
#include <vector>

#include "core/text/TextConstants.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"

namespace {

DlgSystemSettings* gDlgObjectPropsMapSettings = nullptr;  // set by hand
Handle<DlgSystemSettings>* gDlgObjectPropsMapLoaded = nullptr;  // the project's, once looked for
HandleObjectCache* gDlgObjectPropsMapCache = nullptr;           // the cache it was looked for in

const Symbol& DlgChoicePresentationProps() {
    static const Symbol sName("module_dlg_choice_presentation.prop");
    return sName;
}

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

void DlgObjectPropsMap::MoveNextIDPastStored() {
    for (const GroupDefinition* definition : mGroupDefinitions)
        if (definition->miUniqueID != UID::Generator::GetUnassignedID() && definition->miUniqueID >= miNextUniqueID)
            miNextUniqueID = definition->miUniqueID + 1;
}

void DlgObjectPropsMap::SortForWrite() {
    std::vector<GroupDefinition*> ordered(mGroupDefinitions.begin(), mGroupDefinitions.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const GroupDefinition* a, const GroupDefinition* b) {
        return a->mhProps.GetObjectName().GetCRC() < b->mhProps.GetObjectName().GetCRC();
    });
    mGroupDefinitions.Truncate(0);
    for (GroupDefinition* definition : ordered) {
        const int32_t kept = mGroupDefinitions.GetSize();
        if (kept > 0 && mGroupDefinitions[kept - 1]->mhProps.GetObjectName().GetCRC() == definition->mhProps.GetObjectName().GetCRC()) {
            delete definition;  // names the same set as the one kept before it
            continue;
        }
        mGroupDefinitions.AddElement(definition);
    }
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

const DlgObjectPropsMap* DlgSystemSettings::GetPropsMap(int32_t kind) const {
    if (kind == 1)
        return &mPropsMapUser;
    if (kind == 2)
        return &mPropsMapProduction;
    return nullptr;
}

DlgSystemSettings::DlgSystemSettings() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    const HandleBase found = cache->FindHandle(ResourceAddress(DlgChoicePresentationProps()));
    if (found.GetHandleObjectInfo() == nullptr)
        return;
    DlgObjectPropsMap::GroupDefinition* definition = mPropsMapUser.AddGroupDefinition();
    definition->mGroupCat = DlgObjectPropsMap::eAllChildren;
    definition->mhProps.SetObject(ResourceAddress(DlgChoicePresentationProps()), GetTypeDescription<PropertySet>());
}

DlgSystemSettings* DlgSystemSettings::GetCurrent() {
    if (gDlgObjectPropsMapSettings != nullptr)
        return gDlgObjectPropsMapSettings;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (gDlgObjectPropsMapLoaded != nullptr && gDlgObjectPropsMapCache != cache) {
        // Looked for in a cache that is gone: an empty handle holds nothing of it. A loaded one
        // should have been released before its cache (ReleaseLoaded); it is let go untouched.
        if (gDlgObjectPropsMapLoaded->GetHandleObjectInfo() == nullptr)
            delete gDlgObjectPropsMapLoaded;
        gDlgObjectPropsMapLoaded = nullptr;
    }
    if (gDlgObjectPropsMapLoaded == nullptr) {
        if (cache == nullptr)
            return nullptr;
        gDlgObjectPropsMapCache = cache;
        gDlgObjectPropsMapLoaded = new Handle<DlgSystemSettings>();
    }
    // Looked for again while not found: a resource set enabled after the first dialog object
    // was made may bring the project's file.
    if (gDlgObjectPropsMapLoaded->GetHandleObjectInfo() == nullptr) {
        const Symbol name(kDialogSystemSettingsDss.c_str());
        if (ResourceFinder::LocateConcrete(name))
            gDlgObjectPropsMapLoaded->SetObject(ResourceAddress(name), GetTypeDescription<DlgSystemSettings>());
    }
    return gDlgObjectPropsMapLoaded->GetObject();
}

void DlgSystemSettings::SetCurrent(DlgSystemSettings* settings) { gDlgObjectPropsMapSettings = settings; }

void DlgSystemSettings::ClearMaps() {
    if (DlgSystemSettings* settings = GetCurrent()) {
        settings->mPropsMapUser.DeleteAll();
        settings->mPropsMapProduction.DeleteAll();
    }
}

void DlgSystemSettings::ReleaseLoaded() {
    Handle<DlgSystemSettings>* loaded = gDlgObjectPropsMapLoaded;
    gDlgObjectPropsMapLoaded = nullptr;
    delete loaded;
}

void DlgSystemSettings::CollectGroupProps(int32_t kind, DlgObjectPropsMap::ObjectKind objectKind, int32_t classID,
                                          DCArray<Handle<PropertySet>>& out) {
    const DlgSystemSettings* settings = GetCurrent();
    const DlgObjectPropsMap* map = settings != nullptr ? settings->GetPropsMap(kind) : nullptr;
    if (map != nullptr)
        map->CollectFor(objectKind, classID, out);
}

// ---- Stored forms ------------------------------------------------------------------------

namespace {

// The fewest bytes a stored definition takes: id, category, version and the set's name.
constexpr uint64_t kDlgGroupDefinitionMinBytes = 4 + 4 + 4 + 8;

// 74: the count, then each definition (member-wise). Writing orders the definitions first; a
// read replaces every definition, gives those stored without an id the next ones and moves the
// next id past the stored ids. A count the bytes left cannot hold, or a definition that fails,
// stops the read with the definitions read whole before it kept.
int DlgObjectPropsMapSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& map = *static_cast<DlgObjectPropsMap*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    MetaClassDescription* definitionType = GetTypeDescription<DlgObjectPropsMap::GroupDefinition>();
    if (MetaIsWriting(stream)) {
        map.SortForWrite();
        int32_t count = map.mGroupDefinitions.GetSize();
        if (!MetaSerializeCount(stream, count))
            return eMetaOp_Fail;
        for (DlgObjectPropsMap::GroupDefinition* definition : map.mGroupDefinitions)
            if (Meta_RunOperation(eMetaOperation_Serialize, definition, definitionType, nullptr, stream) !=
                eMetaOp_Succeed)
                return eMetaOp_Fail;
        return eMetaOp_Succeed;
    }
    map.DeleteAll();
    int32_t count = 0;
    if (!MetaSerializeCount(stream, count) || count < 0 ||
        !MetaCountFits(stream, count, kDlgGroupDefinitionMinBytes, "dialog property groups"))
        return eMetaOp_Fail;
    int result = eMetaOp_Succeed;
    for (int32_t i = 0; i < count; ++i) {
        auto* definition = new DlgObjectPropsMap::GroupDefinition();
        if (Meta_RunOperation(eMetaOperation_Serialize, definition, definitionType, nullptr, stream) !=
                eMetaOp_Succeed ||
            stream->HasReadError()) {
            delete definition;
            result = eMetaOp_Fail;
            break;
        }
        map.mGroupDefinitions.AddElement(definition);
    }
    map.MoveNextIDPastStored();
    map.AssignMissingIDs();
    return result;
}

void DlgObjectPropsMapDescribeDefinition(MetaClassDescription* desc) {
    using D = DlgObjectPropsMap::GroupDefinition;
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOperation;
    desc->mpLifecycle = &MetaStandardLifecycle<D>::kTable;
    MetaAddOperation(desc, sOperation, eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<D, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mGroupCat", KV_META_OFFSET_OF(D, mGroupCat), GetTypeDescription<int32_t>());
    members.Add(sMembers[2], "mVer", KV_META_OFFSET_OF(D, mVer), GetTypeDescription<int32_t>());
    members.Add(sMembers[3], "mhProps", KV_META_OFFSET_OF(D, mhProps), GetTypeDescription<Handle<PropertySet>>());
}

void DlgObjectPropsMapDescribeMap(MetaClassDescription* desc) {
    static MetaOperationEntry sOperation;
    desc->mpLifecycle = &MetaStandardLifecycle<DlgObjectPropsMap>::kTable;
    MetaAddOperation(desc, sOperation, eMetaOperation_Serialize, &DlgObjectPropsMapSerialize);
}

void DlgObjectPropsMapDescribeSettings(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgSystemSettings>::kTable;
    desc->mpExt = "dss";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPropsMapUser", KV_META_OFFSET_OF(DlgSystemSettings, mPropsMapUser),
                GetTypeDescription<DlgObjectPropsMap>());
    members.Add(sMembers[1], "mPropsMapProduction", KV_META_OFFSET_OF(DlgSystemSettings, mPropsMapProduction),
                GetTypeDescription<DlgObjectPropsMap>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgObjectPropsMap::GroupDefinition>::Get() {
    return MetaBuildDescription<DlgObjectPropsMap::GroupDefinition>(&DlgObjectPropsMapDescribeDefinition);
}
MetaClassDescription* MetaTypeDescriptor<DlgObjectPropsMap>::Get() {
    return MetaBuildDescription<DlgObjectPropsMap>(&DlgObjectPropsMapDescribeMap);
}
MetaClassDescription* MetaTypeDescriptor<DlgSystemSettings>::Get() {
    return MetaBuildDescription<DlgSystemSettings>(&DlgObjectPropsMapDescribeSettings);
}
