#include "render/mesh/MeshScratchRecords.h"

void ScratchRecordDefault<K3EffectParameterLayout>::Apply(K3EffectParameterLayout* record) {
    ::new (static_cast<void*>(record)) K3EffectParameterLayout();
    for (int16_t& offset : record->mPayloadOffsets)
        offset = -1;
    // All four counts 0, the largest alignment included: no parameter is laid out yet.
    record->mEntryCount = 0;
    record->mMaxAlignment = 0;
    record->mHeaderWords = 0;
    record->mTotalWords = 0;
}
