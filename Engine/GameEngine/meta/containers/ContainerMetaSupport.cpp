/*
 * Resolves element operations for the container descriptions and bounds an announced element count
 * before a reading container reserves memory; the minimum size computed here is the divisor of
 * that check.
 */
#include "meta/containers/ContainerMetaSupport.h"

#include "core/console/ErrorMacros.h"
#include "core/text/SymbolTable.h"

// `elementDesc` must not be null, as the lookup already dereferences it in the initialiser list.
MetaElementOperation::MetaElementOperation(MetaClassDescription* elementDesc, int32_t id)
    : mpElementDesc(elementDesc), mpOperation(elementDesc->FindOperation(id)) {
    if (mpOperation == nullptr)
        mpOperation = Meta_GetDefaultOperation(id);
}

uint32_t MetaMinimumSerializedBytes(MetaClassDescription* desc) {
    if (desc->HasFlag(kMetaClass_NotSerialized))
        return 0;
    // Tested before the schedule: a bit set has no members, yet its own operation writes words, so
    // it must count as 1.
    if (desc->FindOperation(eMetaOperation_Serialize) != nullptr)
        return 1;
    return desc->GetSerializeSchedule() != nullptr ? 1 : 0;
}

bool MetaCountFits(MetaStream* stream, int64_t count, uint64_t minBytes, const char* what) {
    // Zero and negative counts pass because the callers' loops then read nothing; it also keeps
    // the unsigned cast below from wrapping.
    if (MetaIsWriting(stream) || count <= 0)
        return true;
    // Elements that store nothing leave the count nothing to be checked against: a damaged
    // count would make billions of them.
    if (minBytes == 0) {
        KV_FAIL_COND_V_MSG(count > kMetaMaxCountWithoutStoredBytes, false,
                           "Meta stream '%s': %lld entries of '%s' announced, more than the %d allowed for "
                           "entries that store nothing",
                           SymbolTable::NameOf(stream->GetName()).c_str(), static_cast<long long>(count), what,
                           kMetaMaxCountWithoutStoredBytes);
        return true;
    }
    const uint64_t left = stream->GetBytesLeft();
    // Dividing avoids the overflow that count * minBytes could cause: with 10 bytes left and
    // minBytes 4, 2 entries pass and 3 fail.
    KV_FAIL_COND_V_MSG(static_cast<uint64_t>(count) > left / minBytes, false,
                       "Meta stream '%s': %lld entries of '%s' announced, but only %llu bytes follow",
                       SymbolTable::NameOf(stream->GetName()).c_str(), static_cast<long long>(count), what,
                       static_cast<unsigned long long>(left));
    return true;
}
