// Resource bundles, save games among them: the table, then every stored member read into a new
// object of the type the table names (property sets, the save's own record, anything
// registered), as loading a save does.
#include "FuzzSupport.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/bundle/ResourceBundle.h"

namespace {

void ReadEveryMember(ResourceBundle& bundle) {
    for (int32_t i = 0; i < bundle.GetResourceCount(); ++i) {
        const ResourceBundle::ResourceInfo& entry = bundle.GetResourceInfo(i);
        MetaClassDescription* type = entry.mpType;
        if (type == nullptr || type->mpLifecycle == nullptr || type->mpLifecycle->mpCreate == nullptr ||
            type->mpLifecycle->mpDelete == nullptr)
            continue;
        void* object = type->mpLifecycle->mpCreate();
        if (object == nullptr)
            continue;
        bundle.ReadResource(entry.mResNameSymbol, object, type);
        type->mpLifecycle->mpDelete(object);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    ResourceBundle bundle;
    if (bundle.ReadFrom(FuzzMemoryStream(data, size)))
        ReadEveryMember(bundle);
    return 0;
}
