#pragma once
// KeyframedValueInterface: the untyped view of a keyframed value, for code that does not know
// its value type (editing keys through the reflection system, the chore tools). It has no
// fields; KeyframedValue<T> answers through its complete object. Samples and their values
// are read through GetSampleDescription and GetValueDescription.
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"

class MetaClassDescription;

class KeyframedValueInterface {
public:
    KeyframedValueInterface() = default;
    KeyframedValueInterface(const KeyframedValueInterface&) = default;
    KeyframedValueInterface& operator=(const KeyframedValueInterface&) = default;
    virtual ~KeyframedValueInterface() = default;

    virtual Symbol GetName() const { return Symbol(); }
    virtual int GetNumSamples() const { return 0; }
    // Sample `index`, or null when it is not an index of a sample.
    virtual void* GetSample(int index) {
        static_cast<void>(index);
        return nullptr;
    }
    virtual MetaClassDescription* GetSampleDescription() const { return nullptr; }
    // The value of sample `index`, or null when it is not an index of a sample.
    virtual void* GetSampleValue(int index) {
        static_cast<void>(index);
        return nullptr;
    }
    virtual MetaClassDescription* GetValueDescription() const { return nullptr; }
    // Whether any bit of `mask` is set in the flags.
    virtual bool TestFlags(int mask) const {
        static_cast<void>(mask);
        return false;
    }
    virtual void SetFlags(int mask) { static_cast<void>(mask); }
    virtual void ClearFlags(int mask) { static_cast<void>(mask); }
    // The value kind, sign-extended from its byte.
    virtual int GetType() const { return 0; }
    virtual MetaClassDescription* GetDescription() const;
    virtual void* GetObject() { return this; }

    // The time of key `index`; 0.0 when there is no such key. Every sample record starts
    // with the same members whatever the value type, so the key is read through GetSample.
    float GetSampleTime(int index);
    // The tangent mode of key `index`; 0 (unknown) when there is no such key.
    int GetSampleTangentMode(int index);
};

KV_META_CLASS_NAME(KeyframedValueInterface)
