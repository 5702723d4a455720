#pragma once
// The compressed vector, rotation and transform tracks of an animation: two bit streams (key
// times and key values) in the animation's key-data block, read once by Serialize and
// decoded forward by evaluation (see CompressedKeysEvaluation.h).
//
// Stored form: the value-stream size (uint8, or 255 and a uint16), its bytes, then the
// time-stream size in the same form and its bytes. A size the key-data block cannot hold or
// a stream cut short fails the read with a console message.
#include "animation/compressed/CompressedKeysEvaluation.h"
#include "animation/values/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "containers/ValueInterpolation.h"
#include "core/TypeDescriptionHook.h"

// Reads one sized stream into the key-data block; null (with a message) when it cannot.
const uint8_t* ReadCompressedStream(AnimationValueSerializeContext& context, uint32_t& outSize);

template <class T>
class CompressedStreamKeys : public AnimationValueInterfaceBase {
public:
    explicit CompressedStreamKeys(const CompressedValueLayout& layout) : mpLayout(&layout) {}

    MetaClassDescription* GetValueDescription() const override {
        return GetHookedTypeDescription<T>();
    }
    int Serialize(AnimationValueSerializeContext& context, uint16_t) override {
        uint32_t valueSize = 0, timeSize = 0;
        const uint8_t* pValueBytes = ReadCompressedStream(context, valueSize);
        const uint8_t* pTimeBytes = pValueBytes ? ReadCompressedStream(context, timeSize) : nullptr;
        if (pTimeBytes == nullptr)
            return 0;
        BitBuffer values;
        values.Attach(pValueBytes, valueSize);
        mValues.Attach(values, *mpLayout);
        mTimes.Attach(pTimeBytes, timeSize);
        return 1;
    }
    void ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) override {
        ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        if (mValues.GetKeyCount() == 0) {
            SetComputedValue(out, (mFlags & eAdditive) != 0, ComputedValueZero<T>::Get(), 0.0f);
            return;
        }
        const T value = compressed_keys::EvaluateCompressedKeys<T>(mTimes, mValues, time);
        SetComputedValue(out, (mFlags & eAdditive) != 0, value, *contribution);
    }

    CompressedKeyTimes mTimes;
    CompressedValueDecoder mValues;

private:
    const CompressedValueLayout* mpLayout;
};

class CompressedVector3Keys2 : public CompressedStreamKeys<Vector3> {
public:
    CompressedVector3Keys2() : CompressedStreamKeys(CompressedValueLayout::kVector3) {}
};

class CompressedQuaternionKeys2 : public CompressedStreamKeys<Quaternion> {
public:
    CompressedQuaternionKeys2() : CompressedStreamKeys(CompressedValueLayout::kQuaternion) {}
};

class CompressedTransformKeys : public CompressedStreamKeys<Transform> {
public:
    CompressedTransformKeys() : CompressedStreamKeys(CompressedValueLayout::kTransform) {}
};
