#include "render/lighting/LightGroupInstance.h"

#include "meta/ContainerDescriptions.h"

namespace {

// A polymorphic record: delete and destroy go through its virtual destructor.
constexpr MetaLifecycleTable kLightGroupInstanceLifecycle{
    &MetaStandardLifecycle<LightGroupInstance>::Create,
    [](void* pObj) { delete static_cast<LightGroupInstance*>(pObj); },
    &MetaStandardLifecycle<LightGroupInstance>::Construct,
    &MetaStandardLifecycle<LightGroupInstance>::CopyConstruct,
    [](void* pObj) { static_cast<LightGroupInstance*>(pObj)->~LightGroupInstance(); },
    nullptr};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LightGroupInstance::SHLightEntry>::Get() {
    return MetaBuildDescription<LightGroupInstance::SHLightEntry>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<LightGroupInstance::SHLightEntry>::kTable;
    });
}

MetaClassDescription* MetaTypeDescriptor<LightGroupInstance>::Get() {
    return MetaBuildDescription<LightGroupInstance>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &kLightGroupInstanceLifecycle; });
}
