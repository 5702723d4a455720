#pragma once
// Weak references that read null once their object is destroyed. An object that weak
// pointers may observe derives from WeakPointerID; the first weak reference gives it a
// WeakPointerSlot (from the "WeakPointerSlot" pool) that holds the object pointer and the
// number of weak pointers holding the slot. The slot lives as long as the object or a holder
// needs it: the object's destructor clears the slot's pointer (or frees a slot nobody holds),
// and the last holder to let go of a cleared slot frees it.
//
// Holding and releasing slots is safe from several threads at once: the holder count and the
// "object alive" mark share one atomic word, and whichever side brings it to zero frees the
// slot. Reading a weak pointer while another thread destroys its object is not made safe by
// this; objects are destroyed on the thread that owns them.
#include <atomic>
#include <cstdint>

#include "core/memory/ClassPool.h"

class WeakPointerID;

class WeakPointerSlot {
    KV_POOLED_CLASS(WeakPointerSlot, "WeakPointerSlot")
public:
    // A slot for `object` held by one weak pointer.
    explicit WeakPointerSlot(WeakPointerID* object) : mpObject(object), mState(kAliveBit | 1) {}
    WeakPointerSlot(const WeakPointerSlot&) = delete;
    WeakPointerSlot& operator=(const WeakPointerSlot&) = delete;

    // The object; null once it is destroyed.
    WeakPointerID* GetObject() const { return mpObject.load(std::memory_order_acquire); }
    // The number of weak pointers holding the slot.
    int32_t GetHolderCount() const { return mState.load(std::memory_order_acquire) & kCountMask; }

    // One holder more; only for a slot already held or still bound to its object.
    void AddHolder() { mState.fetch_add(1, std::memory_order_relaxed); }
    // One holder fewer; frees the slot when that was the last holder of a slot whose object
    // is gone. Null is ignored.
    static void ReleaseHolder(WeakPointerSlot* slot);

private:
    friend class WeakPointerID;
    static constexpr uint32_t kAliveBit = 0x80000000u;
    static constexpr int32_t kCountMask = 0x7FFFFFFF;

    std::atomic<WeakPointerID*> mpObject;
    std::atomic<uint32_t> mState;  // kAliveBit while the object lives, plus the holder count
};

class WeakPointerID {
public:
    WeakPointerID() = default;
    // A copy is another object: it starts without a slot, and assignment keeps each
    // object's own slot.
    WeakPointerID(const WeakPointerID&) {}
    WeakPointerID& operator=(const WeakPointerID&) { return *this; }
    // Clears the slot's object pointer, or frees the slot when nobody holds it.
    virtual ~WeakPointerID();

    // The slot of `object` with one holder more, creating it on the first request. Null for
    // a null object or when the pool cannot supply a slot.
    static WeakPointerSlot* GetWeakPointerSlot(WeakPointerID* object);
    // The slot, or null while no weak reference was ever taken.
    WeakPointerSlot* GetCurrentSlot() const { return mpWeakPointerSlot.load(std::memory_order_acquire); }

private:
    std::atomic<WeakPointerSlot*> mpWeakPointerSlot{nullptr};
};

template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* target) { Assign(target); }
    // A copy holds the same slot, so it also reads null once the object is gone.
    WeakPtr(const WeakPtr& other) : mpSlot(other.mpSlot) {
        if (mpSlot != nullptr)
            mpSlot->AddHolder();
    }
    WeakPtr(WeakPtr&& other) noexcept : mpSlot(other.mpSlot) { other.mpSlot = nullptr; }
    ~WeakPtr() { Reset(); }

    WeakPtr& operator=(const WeakPtr& other) {
        if (other.mpSlot != nullptr)
            other.mpSlot->AddHolder();
        WeakPointerSlot* previous = mpSlot;
        mpSlot = other.mpSlot;
        WeakPointerSlot::ReleaseHolder(previous);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept {
        if (this != &other) {
            WeakPointerSlot* previous = mpSlot;
            mpSlot = other.mpSlot;
            other.mpSlot = nullptr;
            WeakPointerSlot::ReleaseHolder(previous);
        }
        return *this;
    }
    WeakPtr& operator=(T* target) {
        Assign(target);
        return *this;
    }

    // Observes `target` (null clears): takes the target's slot first, then releases the old
    // one, so re-assigning the same object keeps one holder.
    void Assign(T* target) {
        WeakPointerSlot* previous = mpSlot;
        mpSlot = target != nullptr ? WeakPointerID::GetWeakPointerSlot(target) : nullptr;
        WeakPointerSlot::ReleaseHolder(previous);
    }
    // Lets go of the slot.
    void Reset() {
        WeakPointerSlot* previous = mpSlot;
        mpSlot = nullptr;
        WeakPointerSlot::ReleaseHolder(previous);
    }

    // The object; null when empty or when the object is gone.
    T* Get() const { return mpSlot != nullptr ? static_cast<T*>(mpSlot->GetObject()) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    WeakPointerSlot* GetSlot() const { return mpSlot; }

private:
    WeakPointerSlot* mpSlot = nullptr;
};
