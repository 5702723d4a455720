/*
 * Builds the reflection description of Procedural_LookAt on request, with the standard lifecycle
 * table and "look" as its extension.
 */
#include "animation/procedural/ProceduralLookAt.h"

namespace {

void DescribeProceduralLookAt(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<Procedural_LookAt>::kTable;
    desc->mpExt = "look";
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt>::Get() {
    return MetaBuildDescription<Procedural_LookAt>(&DescribeProceduralLookAt);
}
