/*
 * Builds the type description of SoundData from the standard lifecycle, its file extension and the
 * flag against asynchronous loading.
 */
#include "resource/SoundData.h"

MetaClassDescription* MetaTypeDescriptor<SoundData>::Get() {
    return MetaBuildDescription<SoundData>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<SoundData>::kTable;
        desc->mpExt = "wav";
        desc->AddFlags(kMetaClass_NoAsyncLoad);
    });
}
