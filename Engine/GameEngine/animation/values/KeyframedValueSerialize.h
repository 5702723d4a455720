#pragma once
// The stored form of a keyframed value (operation 74 of KeyframedValue<T>). Every value type
// shares this one body. In a binary stream a value is:
//
//   int32 size  block of "Baseclass_AnimatedValueInterface<T>"
//   int32 size    block of "Baseclass_AnimationValueInterfaceBase"
//   uint64        mName (Symbol CRC)
//   int32         mFlags
//   [int32 size]  mMinVal, framed by a block unless T's description says it goes without
//   [int32 size]  mMaxVal, likewise
//   int32 size  block of "mSamples"
//   int32         sample count n
//   n samples     float mTime, bool mbInterpolateToNextKey (one ASCII byte '0' or '1'),
//                 int32 mTangentMode, [int32 size] mValue
//
// mRecipTimeToNextSample is never stored. Writing is the default member walk, which produces
// exactly this. Reading takes one of two paths:
//   - direct: a binary stream whose version entry for the type matches the current schema is
//     read in one pass, block sizes read as plain integers, the samples allocated once, the
//     reciprocal gaps computed on the way; stored tangent modes are kept as they are;
//   - general: any other stream (JSON, an older schema) is read member by member by the
//     default walk, then the samples are prepared (gaps and unknown tangent modes).
// A sample count that the bytes left could not hold is refused before anything is allocated,
// and a value that fails to read stops the read with answer 0: the samples read so far stay,
// the rest are not read out of step.
#include "animation/values/KeyframedValue.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

// The fewest bytes one stored sample of a value type takes: time, flag, mode, the value's
// block size when framed, and at least what the value itself takes.
uint32_t KeyframedSampleMinimumBytes(MetaClassDescription* valueDesc);

// Whether `desc` is read directly from `stream`: binary, with a version entry equal to the
// type's current schema.
bool KeyframedValueReadsDirectly(MetaStream* stream, MetaClassDescription* desc);

// Reads and discards one block size of the direct layout.
inline bool SkipStoredBlockSize(MetaStream* stream) {
    int32_t size = 0;
    return stream->SerializeInt32(&size);
}

// Reads one value of T through `op` (T's operation 74 or the default) after its block size
// when T is framed.
template <class T>
bool ReadKeyframedPart(MetaStream* stream, T& value, MetaClassDescription* valueDesc, MetaOperation op, bool framed) {
    if (framed && !SkipStoredBlockSize(stream))
        return false;
    return op(&value, valueDesc, nullptr, stream) == eMetaOp_Succeed && !stream->HasReadError();
}

// The direct read of a keyframed value into a value without samples. Answers 1, 0 when the
// stream fails or a part does not read, 3 when the samples cannot be allocated.
template <class T>
int ReadKeyframedValueDirect(KeyframedValue<T>& value, MetaStream* stream) {
    MetaClassDescription* valueDesc = GetTypeDescription<T>();
    MetaOperation op = valueDesc->FindOperation(eMetaOperation_Serialize);
    if (op == nullptr)
        op = &MetaOperation_Serialize;
    const bool framed = !valueDesc->HasFlag(kMetaClass_NoBlock);

    int32_t count = 0;
    const bool header = SkipStoredBlockSize(stream) && SkipStoredBlockSize(stream) &&
                        stream->SerializeSymbol(&value.mName) && stream->SerializeInt32(&value.mFlags) &&
                        ReadKeyframedPart(stream, value.mMinVal, valueDesc, op, framed) &&
                        ReadKeyframedPart(stream, value.mMaxVal, valueDesc, op, framed) &&
                        SkipStoredBlockSize(stream) && stream->SerializeInt32(&count);
    KV_FAIL_COND_V_MSG(!header, eMetaOp_Fail, "Keyframed value '%s': its header could not be read\n",
                       SymbolTable::NameOf(value.mName).c_str());
    if (count <= 0)
        return eMetaOp_Succeed;
    if (!MetaCountFits(stream, count, KeyframedSampleMinimumBytes(valueDesc), "keyframed value samples"))
        return eMetaOp_Fail;
    DCArray<KeyframedValueSample<T>>& samples = value.mSamples;
    if (!samples.Resize(count))
        return eMetaOp_OutOfMemory;
    for (int32_t i = 0; i < count; ++i) {
        KeyframedValueSample<T>* sample = samples.AddElement();
        const bool read = stream->SerializeFloat(&sample->mTime) && stream->SerializeBool(&sample->mbInterpolateToNextKey) &&
                          stream->SerializeInt32(&sample->mTangentMode) &&
                          ReadKeyframedPart(stream, sample->mValue, valueDesc, op, framed);
        if (i > 0) {
            const float gap = sample->mTime - samples[i - 1].mTime;
            samples[i - 1].mRecipTimeToNextSample = gap > kMinKeyGap ? 1.0f / gap : 0.0f;
        }
        if (!read) {
            KV_ERROR_MSG("Keyframed value '%s': sample %d of %d could not be read\n", SymbolTable::NameOf(value.mName).c_str(),
                         i, count);
            return eMetaOp_Fail;
        }
    }
    samples.NotifyModified();
    return eMetaOp_Succeed;
}

// Operation 74 of KeyframedValue<T>.
template <class T>
int KeyframedValueSerialize(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    auto& value = *static_cast<KeyframedValue<T>*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        return MetaOperation_Serialize(pObj, desc, member, pUserData);
    // A read replaces the samples: values made with default keys (a remapper's line) load
    // exactly the stored ones.
    value.mSamples.Truncate(0);
    if (KeyframedValueReadsDirectly(stream, desc))
        return ReadKeyframedValueDirect(value, stream);
    // The member walk's failure is passed on: answering success would hide a damaged value.
    const int result = MetaOperation_Serialize(pObj, desc, member, pUserData);
    value.PrepareSamples();
    return result;
}
