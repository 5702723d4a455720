/*
 * Gives the reflection system a description of the light group instance and of its light entry,
 * each holding just the standard lifecycle table for its type, which is how generic code makes and
 * destroys them.
 */
#include "render/lighting/LightGroupInstance.h"

#include "meta/containers/ContainerDescriptions.h"

MetaClassDescription* MetaTypeDescriptor<LightGroupInstance::SHLightEntry>::Get() {
    return MetaBuildDescription<LightGroupInstance::SHLightEntry>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<LightGroupInstance::SHLightEntry>::kTable;
    });
}

MetaClassDescription* MetaTypeDescriptor<LightGroupInstance>::Get() {
    // Polymorphic: delete and destroy reach the virtual destructor.
    return MetaBuildDescription<LightGroupInstance>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<LightGroupInstance>::kTable; });
}
