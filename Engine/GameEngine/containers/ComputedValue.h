#pragma once
// Computed values: the record every animated value fills when it is evaluated, and the objects
// the animation mixers create per animated value, holding the value computed for a frame.
// ComputedValue<T> is the record (value, additive value, contribution, additive mix);
// ComputedValueBase is the interface the mixers read through; ComputedValueDerived<T> is the
// record behind that interface.
//
// The template here is the form for values that are applied by assignment, with no blending:
// handles (ComputedValueDerived<Handle<T>>) and other shared references. Blended value types
// (floats, vectors, transforms) specialise it with the mixers.
//
// MakeComputedValue builds one in a caller's buffer when that is large enough, else in a
// block of the size-class pool of its size (tag "ComputedValueDerived"); either way the
// memory is cleared first. Delete with DeleteWithFlags: one built in the caller's buffer
// takes kDeleteFlag_Free | kDeleteFlag_CallerMemory, which frees nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/math/colour/Color.h"
#include "core/memory/DeleteFlags.h"
#include "core/math/vectors/Polar.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/text/String.h"

class FixedSizePool;

class ComputedValueBase {
public:
    ComputedValueBase() = default;
    ComputedValueBase(const ComputedValueBase&) = delete;
    ComputedValueBase& operator=(const ComputedValueBase&) = delete;
    virtual ~ComputedValueBase() = default;

    // The address of the value.
    virtual void* GetValueAddress() = 0;
    virtual const void* GetValueAddress() const = 0;
    // How much the value counts: 1.0 or 0.0 for values that are not blended.
    virtual float GetWeightFactor() const = 0;
    // The record's contribution, how much of the value applies (a transform's the larger of
    // its translation's and its rotation's): 1 or more takes the value as it is.
    virtual float GetContribution() const = 0;
    // Applies the value to the value of the same type at `target`, at `contribution`; answers
    // the change that blending made (0 for values applied by assignment). Null is ignored.
    virtual float ApplyTo(void* target, float contribution) = 0;

protected:
    // Blocks for computed values of `size` bytes: from the size-class pool of that size, or
    // the engine heap when none fits; null when no memory can be had.
    static void* AllocBlock(std::size_t size);
    static void FreeBlock(void* block, std::size_t size);
};

// The zero value of T: what a weighted sum starts from, and what an animated value without
// keys delivers. T's default for every type but the rotations and the colour-like types,
// whose defaults are not zero: a quaternion (0, 0, 0, 0), a transform with that rotation and
// no translation, a colour of four zeros and a polar value of three zeros.
template <class T>
struct ComputedValueZero {
    static T Get() { return T(); }
};
template <>
struct ComputedValueZero<Quaternion> {
    static constexpr Quaternion Get() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};
template <>
struct ComputedValueZero<Transform> {
    static constexpr Transform Get() { return {ComputedValueZero<Quaternion>::Get(), Vector3()}; }
};
template <>
struct ComputedValueZero<Color> {
    static constexpr Color Get() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};
template <>
struct ComputedValueZero<Polar> {
    static constexpr Polar Get() { return {0.0f, 0.0f, 0.0f}; }
};

// The record an animated value's ComputeValue fills. A fresh record holds the zero value,
// T's default as the additive value (the identity rotation, opaque black, the polar value
// (1, 0, 0): the neutral start of a product), contribution 0 and additive mix 1.0. A plain
// result goes to mValue with the weight it was asked for; an additive result goes to
// mAdditiveValue with contribution 0. mAdditiveMix is the share of lower-priority additive
// contributions let through; leaf values leave it as the caller set it (1.0).
template <class T>
struct ComputedValue {
    T mValue = ComputedValueZero<T>::Get();
    T mAdditiveValue = T();
    float mContribution = 0.0f;
    float mAdditiveMix = 1.0f;
};

// A transform's record weighs its translation (mContribution) and its rotation
// (mRotationContribution) apart.
template <>
struct ComputedValue<Transform> {
    Transform mValue = ComputedValueZero<Transform>::Get();
    Transform mAdditiveValue = Transform();
    float mContribution = 0.0f;
    float mRotationContribution = 0.0f;
    float mAdditiveMix = 1.0f;
};

struct ScriptEnum;

// Texts cannot be blended: a text's computed value replaces its target only when it carries at
// least half the weight (weight * contribution >= 0.5), and leaves it as it is otherwise.
template <class T>
struct ComputedValueSwitches {
    static constexpr bool kValue = false;
};
template <>
struct ComputedValueSwitches<String> {
    static constexpr bool kValue = true;
};
template <>
struct ComputedValueSwitches<ScriptEnum> {
    static constexpr bool kValue = true;
};

template <class T>
class ComputedValueDerived : public ComputedValueBase, public ComputedValue<T> {
public:
    ComputedValueDerived() = default;
    // Releases the additive value, then the value.
    ~ComputedValueDerived() override {
        this->mAdditiveValue = T{};
        this->mValue = T{};
    }

    void* GetValueAddress() override { return &this->mValue; }
    const void* GetValueAddress() const override { return &this->mValue; }
    // 1.0 when the contribution is not zero, else 0.0 (also for a NaN contribution).
    float GetWeightFactor() const override {
        return (this->mContribution > 0.0f || this->mContribution < 0.0f) ? 1.0f : 0.0f;
    }
    float GetContribution() const override {
        if constexpr (std::is_same_v<T, Transform>)
            return this->mContribution - this->mRotationContribution >= 0.0f ? this->mContribution
                                                                             : this->mRotationContribution;
        else
            return this->mContribution;
    }
    // Assigns the value to the T at `target` (a text only at half the weight or more).
    float ApplyTo(void* target, float weight) override {
        if constexpr (ComputedValueSwitches<T>::kValue)
            if (!(weight * this->mContribution >= 0.5f))
                return 0.0f;
        if (target != nullptr)
            *static_cast<T*>(target) = this->mValue;
        return 0.0f;
    }

    static void* operator new(std::size_t size) noexcept { return AllocBlock(size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block, std::size_t size) noexcept { FreeBlock(block, size); }
    static void operator delete(void*, void*) noexcept {}
};

// A new ComputedValueDerived<T>: built in `buffer` when it holds at least its size in bytes
// (and is suitably aligned), else in a pool block. Null when the pool gives nothing.
template <class T>
ComputedValueDerived<T>* MakeComputedValue(void* buffer, std::size_t bufferSize) {
    using Derived = ComputedValueDerived<T>;
    const bool fits = buffer != nullptr && bufferSize >= sizeof(Derived) &&
                      reinterpret_cast<std::uintptr_t>(buffer) % alignof(Derived) == 0;
    if (fits) {
        std::memset(buffer, 0, sizeof(Derived));
        return new (buffer) Derived();
    }
    void* block = Derived::operator new(sizeof(Derived));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(Derived));
    return new (block) Derived();
}
