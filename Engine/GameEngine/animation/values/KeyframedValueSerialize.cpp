/*
 * Decides whether a stored keyframed value can take the direct read, and gives the smallest sample
 * size for checking its count.
 */
#include "animation/values/KeyframedValueSerialize.h"

#include "meta/reflection/values/SerializedVersionInfo.h"

uint32_t KeyframedSampleMinimumBytes(MetaClassDescription* valueDesc) {
    const uint32_t header = sizeof(float) + 1 + sizeof(int32_t);
    // A framed value type adds 4 to the 9 fixed bytes, so 13 plus the value's own minimum.
    const uint32_t block = valueDesc->HasFlag(kMetaClass_NoBlock) ? 0 : sizeof(int32_t);
    return header + block + MetaMinimumSerializedBytes(valueDesc);
}

bool KeyframedValueReadsDirectly(MetaStream* stream, MetaClassDescription* desc) {
    if (stream->GetStreamType() == 1)
        return false;
    const MetaVersionInfo* stored = stream->FindVersionInfo(desc);
    const SerializedVersionInfo* current = desc->GetSerializedVersionInfo();
    return stored != nullptr && current != nullptr && stored->mVersionCrc == current->mVersionCrc;
}
