#pragma once
// The compressed vector, rotation and transform tracks of an animation: two bit streams (key
// times and key values) in the animation's key-data block, read once by Serialize and
// decoded forward by evaluation (see CompressedKeysEvaluation.h), with per-controller state.
//
// Stored form: the value-stream size (uint8, or 255 and a uint16), its bytes, then the
// time-stream size in the same form and its bytes. A size the key-data block cannot hold or
// a stream cut short fails the read with a console message. The keys are read-only: asked to
// write, Serialize fails with a message, writes nothing and keeps its streams.
#include "animation/compressed/CompressedDecodeContext.h"
#include "animation/compressed/CompressedKeysEvaluation.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "containers/ValueInterpolation.h"
#include "core/base/TypeDescriptionHook.h"

// Reads one sized stream into the key-data block; null (with a message) when it cannot.
const uint8_t* ReadCompressedStream(AnimationValueSerializeContext& context, uint32_t& outSize);

// What a track without keys delivers: zero, except that a rotation track answers the identity
// rotation (a transform track stays all zero).
template <class T>
T CompressedKeysZero() {
    return ComputedValueZero<T>::Get();
}
template <>
inline Quaternion CompressedKeysZero<Quaternion>() {
    return Quaternion::kIdentity;
}

// The decoders of one evaluation: the key times and the window of key values.
struct CompressedComponentDecodeState {
    CompressedKeyTimes mTimes;
    CompressedValueDecoder mValues;
};

// The shared part of the three classes: T is Vector3, Quaternion or Transform. The keys hold
// the streams with their headers read; each controller decodes them with its own state
// (CompressedDecodeContext.h), so the keys are never written while they are evaluated.
template <class T>
class CompressedComponentKeys : public AnimationValueInterfaceBase {
public:
    explicit CompressedComponentKeys(const CompressedValueLayout& layout) : mpLayout(&layout) {}

    MetaClassDescription* GetValueDescription() const override {
        return GetHookedTypeDescription<T>();
    }
    int Serialize(AnimationValueSerializeContext& context, uint16_t) override {
        uint32_t valueSize = 0, timeSize = 0;
        const uint8_t* pValueBytes = ReadCompressedStream(context, valueSize);
        const uint8_t* pTimeBytes = pValueBytes ? ReadCompressedStream(context, timeSize) : nullptr;
        if (pTimeBytes == nullptr)
            return 0;
        Attach(pValueBytes, valueSize, pTimeBytes, timeSize);
        return 1;
    }
    // Takes the two streams (which must outlive the keys) and reads their headers.
    void Attach(const uint8_t* pValueBytes, uint32_t valueSize, const uint8_t* pTimeBytes, uint32_t timeSize) {
        BitBuffer values;
        values.Attach(pValueBytes, valueSize);
        mStreams.mValues.Attach(values, *mpLayout);
        mStreams.mTimes.Attach(pTimeBytes, timeSize);
        mStreams.mTimes.Start(mStreams.mValues.GetKeyCount());
        mSerial = NextCompressedKeysSerial();
    }
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        if (mStreams.mValues.GetKeyCount() == 0) {
            SetComputedValue(out, (mFlags & eAdditive) != 0, CompressedKeysZero<T>(), 0.0f);
            return;
        }
        CompressedComponentDecodeState local;
        CompressedComponentDecodeState& state = FindDecodeState(controller, this, mSerial, mStreams, local);
        const T value = compressed_keys::EvaluateCompressedKeys<T>(state.mTimes, state.mValues, time);
        SetComputedValue(out, (mFlags & eAdditive) != 0, value, *contribution);
    }

    uint16_t GetKeyCount() const { return mStreams.mValues.GetKeyCount(); }
    // Whether the value stream's header was cut short.
    bool IsDamaged() const { return mStreams.mValues.IsDamaged(); }

private:
    const CompressedValueLayout* mpLayout;
    CompressedComponentDecodeState mStreams;  // headers read, never advanced
    uint32_t mSerial = 0;
};

class CompressedVector3Keys2 : public CompressedComponentKeys<Vector3> {
public:
    CompressedVector3Keys2() : CompressedComponentKeys(CompressedValueLayout::kVector3) {}
    MetaClassDescription* GetDescription() const override;
};

class CompressedQuaternionKeys2 : public CompressedComponentKeys<Quaternion> {
public:
    CompressedQuaternionKeys2() : CompressedComponentKeys(CompressedValueLayout::kQuaternion) {}
    MetaClassDescription* GetDescription() const override;
};

class CompressedTransformKeys : public CompressedComponentKeys<Transform> {
public:
    CompressedTransformKeys() : CompressedComponentKeys(CompressedValueLayout::kTransform) {}
    MetaClassDescription* GetDescription() const override;
};

KV_META_CLASS_NAME(CompressedVector3Keys2)
KV_META_CLASS_NAME(CompressedQuaternionKeys2)
KV_META_CLASS_NAME(CompressedTransformKeys)
