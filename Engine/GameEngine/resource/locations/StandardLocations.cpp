#include "resource/locations/StandardLocations.h"

#include "core/console/ErrorMacros.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

constexpr int32_t kUserPriority = 10000;

// A new logical location `name` holding `folder` in the record `recordName` at priority 0.
// Always a new one, even when a description script made a location of that name before.
ResourceLogicalLocation* MakeLogical(const char* name, const char* recordName,
                                     const Ptr<ResourceConcreteLocation>& folder) {
    auto* logical = new ResourceLogicalLocation(Symbol(name));
    logical->AddChild(Symbol(recordName), 0, folder.Get());
    return logical;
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
