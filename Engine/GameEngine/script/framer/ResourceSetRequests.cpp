#include "script/framer/ResourceSetRequests.h"

#include "core/console/ConsoleBase.h"

#include "resource/locations/ResourcePatchSet.h"
#include "core/text/SymbolTable.h"

namespace {

ResourceSetRequests gDefaultRequests;
ResourceSetRequests* gpRequests = nullptr;

Ptr<ResourcePatchSet> FindSet(const Symbol& name, const char* request) {
    Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(name);
    if (!set)
        ConsolePrintf("Resource set-up: %s of an unknown set %s\n", request, SymbolTable::NameOf(name).c_str());
    return set;
}

}  // namespace

void ResourceSetRequests::CreateSet(const Symbol& name, int32_t priority, bool dynamic, bool bootable, bool sticky) {
    if (ResourcePatchSet::Find(name))
        return;
    const uint32_t flags = (dynamic ? ResourcePatchSet::eFlag_Dynamic : 0u) |
                           (bootable ? ResourcePatchSet::eFlag_Bootable : 0u) |
                           (sticky ? ResourcePatchSet::eFlag_Sticky : 0u);
    if (ResourcePatchSet::Create(name, priority, flags) == nullptr)
        ConsolePrintf("Resource set-up: the set %s could not be made\n", SymbolTable::NameOf(name).c_str());
}

void ResourceSetRequests::MapLocation(const Symbol& set, const Symbol& destination, const Symbol& source) {
    if (Ptr<ResourcePatchSet> found = FindSet(set, "mapping"))
        found->AddMapping(source, destination);
}

void ResourceSetRequests::EnableSet(const Symbol& name, const int32_t* pPriority) {
    Ptr<ResourcePatchSet> set = FindSet(name, "enabling");
    if (!set || set->IsEnabled())
        return;
    if (pPriority != nullptr)
        set->SetPriority(*pPriority);
    set->Enable(false, true);
}

void ResourceSetRequests::CollectPendingSets() {
    mPending.clear();
    ResourcePatchSet::GetPendingSets(&mPending);
}

void ResourceSetRequests::EnablePendingSets() {
    std::vector<Ptr<ResourcePatchSet>> pending;
    pending.swap(mPending);
    for (const Ptr<ResourcePatchSet>& set : pending) {
        if (set && !set->IsEnabled())
            set->Enable(true, true);
    }
}

ResourceSetRequests& GetResourceSetRequests() {
    return gpRequests != nullptr ? *gpRequests : gDefaultRequests;
}

ResourceSetRequests* SetResourceSetRequests(ResourceSetRequests* requests) {
    ResourceSetRequests* previous = gpRequests;
    gpRequests = requests;
    return previous;
}

ResourceSetRequests::ResourceSetRequests() = default;
ResourceSetRequests::~ResourceSetRequests() = default;
