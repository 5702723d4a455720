#include "resource/locations/StandardLocations.h"

#include "core/console/ErrorMacros.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourcePatchSet.h"

namespace {

constexpr int32_t kUserPriority = 10000;

// The set `setName` mapping `folder` under a new logical location `name`, enabled at once (its
// locations exist: the folder was registered before, the logical location is made here). The
// logical location is always a new one, even when a description script made one of that name.
void MakeLogical(const char* name, const char* setName, const Ptr<ResourceConcreteLocation>& folder) {
    ResourcePatchSet* set = ResourcePatchSet::Create(Symbol(setName), 0, 0);
    set->AddMapping(folder->GetName(), Symbol(name));
    new ResourceLogicalLocation(Symbol(name));  // the location registry owns it
    set->Enable(false, false);
}

}  // namespace

bool RegisterUserLocation(const Ptr<ResourceConcreteLocation>& userFolder) {
    KV_FAIL_COND_V_MSG(!userFolder, false, "No user folder location to register");
    Ptr<ResourceLogicalLocation> root = ResourceLogicalLocation::Find(Symbol("<>"));
    KV_FAIL_COND_V_MSG(!root, false, "No root location \"<>\" to hang the user folder under");
    MakeLogical("<User>", "User Data", userFolder);
    // Find answers the most recently made location of the name: the one just made.
    Ptr<ResourceLogicalLocation> user = ResourceLogicalLocation::Find(Symbol("<User>"));
    root->AddChild(Symbol("User"), kUserPriority, user.Get());
    return true;
}

bool RegisterTempLocation(const Ptr<ResourceConcreteLocation>& tempFolder) {
    KV_FAIL_COND_V_MSG(!tempFolder, false, "No temporary folder location to register");
    MakeLogical("<Temp>", "Temp Space", tempFolder);
    return true;
}

bool RegisterUserFolder(const String& path) {
    return RegisterUserLocation(ResourceConcreteLocation_Directory::Create(Symbol("<User>/"), path, true));
}

bool RegisterTempFolder(const String& path) {
    return RegisterTempLocation(ResourceConcreteLocation_Directory::Create(Symbol("<Temp>/"), path, true));
}
