/*
 * Keeps named flags and their numbers in two maps, one for each direction, and decides whether a
 * database answers from its own registry or from the project's master registry. Each lookup reads
 * a single map, so AddFlag and Clear have to change both together. Choose looks at the
 * process-wide switch first and tries to load the master only when that is on.
 */
#include "voice/language/LocalizationRegistry.h"

#include "core/text/TextConstants.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "voice/language/LoadIfPresent.h"

namespace {

// Shared by the whole process: a change affects later calls of Choose, not pointers it has already
// handed out.
bool sbLocRegUseMaster = true;

void LocRegDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<LocalizationRegistry>::kTable;
    desc->mpExt = "locreg";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlagIndexMap", KV_META_OFFSET_OF(LocalizationRegistry, mFlagIndexMap),
                GetTypeDescription<Map<Symbol, int>>());
    members.Add(sMembers[1], "mFlagIndexMapReverse", KV_META_OFFSET_OF(LocalizationRegistry, mFlagIndexMapReverse),
                GetTypeDescription<Map<int, Symbol>>());
}

}  // namespace

bool LocalizationRegistry::FindFlagIndex(const Symbol& name, int32_t& index) const {
    auto found = mFlagIndexMap.find(name);
    if (found == mFlagIndexMap.end())
        return false;
    index = found->second;
    return true;
}

bool LocalizationRegistry::FindFlagName(int32_t index, Symbol& name) const {
    auto found = mFlagIndexMapReverse.find(index);
    if (found == mFlagIndexMapReverse.end())
        return false;
    name = found->second;
    return true;
}

void LocalizationRegistry::AddFlag(const Symbol& name, int32_t index) {
    mFlagIndexMap[name] = index;
    mFlagIndexMapReverse[index] = name;
}

void LocalizationRegistry::Clear() {
    mFlagIndexMap.clear();
    mFlagIndexMapReverse.clear();
}

Handle<LocalizationRegistry> LocalizationRegistry::GetMasterRegistryHandle() {
    Handle<LocalizationRegistry> handle;
    handle.SetObjectByName(kMasterLocalizationRegistryLocreg.c_str());
    return handle;
}

LocalizationRegistry* LocalizationRegistry::LoadMasterRegistry() {
    return LoadIfPresent<LocalizationRegistry>(Symbol(kMasterLocalizationRegistryLocreg.c_str())).GetObject();
}

void LocalizationRegistry::SetUseMasterRegistry(bool use) { sbLocRegUseMaster = use; }

bool LocalizationRegistry::GetUseMasterRegistry() { return sbLocRegUseMaster; }

// While the switch is on, each call asks for the master again, so one that becomes loadable later
// is picked up then. The fallback is the address of `own` itself, which must outlive the use of
// the result.
const LocalizationRegistry* LocalizationRegistry::Choose(const LocalizationRegistry& own) {
    if (sbLocRegUseMaster)
        if (const LocalizationRegistry* master = LoadMasterRegistry())
            return master;
    return &own;
}

MetaClassDescription* MetaTypeDescriptor<LocalizationRegistry>::Get() {
    return MetaBuildDescription<LocalizationRegistry>(&LocRegDescribe);
}
