#include "script/framer/ResourceSetRequests.h"

#include "core/ConsoleBase.h"

namespace {

ResourceSetRequests gDefaultRequests;
ResourceSetRequests* gpRequests = nullptr;

void ReportUnavailable(const char* request, const Symbol& name) {
    ConsolePrintf("Resource set-up: %s %s asked, but this build has no resource sets yet\n", request,
                  name.AsCString());
}

}  // namespace

void ResourceSetRequests::CreateSet(const Symbol& name, int32_t, bool, bool, bool) {
    ReportUnavailable("set", name);
}

void ResourceSetRequests::MapLocation(const Symbol& set, const Symbol&, const Symbol&) {
    ReportUnavailable("mapping of set", set);
}

void ResourceSetRequests::EnableSet(const Symbol& name, const int32_t*) {
    ReportUnavailable("enabling of set", name);
}

void ResourceSetRequests::CollectPendingSets() {}

void ResourceSetRequests::EnablePendingSets() {}

ResourceSetRequests& GetResourceSetRequests() {
    return gpRequests != nullptr ? *gpRequests : gDefaultRequests;
}

ResourceSetRequests* SetResourceSetRequests(ResourceSetRequests* requests) {
    ResourceSetRequests* previous = gpRequests;
    gpRequests = requests;
    return previous;
}
