#pragma once
// Ptr<T>: an intrusive reference to an engine object. The count, if any, is the pointed
// type's own business: every change goes through the hook PtrModifyRefCount(T*, delta) with
// a delta of +1 or -1, found by overload resolution (usually a hidden friend of the type).
// A type without a hook of its own gets the empty one below: the reference only shares the
// object. Hook kinds in use:
//   - none: agents, scenes, resource records;
//   - an atomic count that deletes the object when it reaches zero (data streams, ciphers);
//   - an atomic count that only counts (the owner deletes the object elsewhere);
//   - GPU resource and scene-graph node counts, with their own release.
// Ptr is as thread-safe as its type's hook: the atomic kinds may be shared across threads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

// The hook of types that keep no count. Its own result type tells Ptr that no hook of the
// type's own was found.
struct PtrNoCountHook {};
inline PtrNoCountHook PtrModifyRefCount(const volatile void*, int) { return {}; }
// The hook a type owned elsewhere declares as its own (skeleton instances among them), so
// that its Ptr counts nothing even where a base class has a counting hook.
inline void EmptyRefCountHook(const volatile void*, int) {}

// An atomic reference count for the counted hook kinds. A copied object starts with its
// own count of 0: references are never copied with the object.
class AtomicRefCount {
public:
    AtomicRefCount() = default;
    AtomicRefCount(const AtomicRefCount&) {}
    AtomicRefCount& operator=(const AtomicRefCount&) { return *this; }

    // Adds `delta` and answers the new count.
    int32_t Modify(int32_t delta) { return mCount.fetch_add(delta, std::memory_order_acq_rel) + delta; }
    int32_t Get() const { return mCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> mCount{0};
};

// The tag type that names every Ptr<T> member's shared type description (meta/PointerTypes.h).
// Defined, empty, so that a Ptr<PtrBase> may be built and copied like any other.
class PtrBase {};

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    // Stores `object` and counts one reference on it (nothing for null).
    Ptr(T* object) : mpObject(object) {
        if (object != nullptr)
            Modify(object, 1);
    }
    Ptr(const Ptr& other) { Assign(other.mpObject); }
    template <class U>
    Ptr(const Ptr<U>& other) {
        Assign(other.Get());
    }
    // Takes the reference over; no hook call.
    Ptr(Ptr&& other) noexcept : mpObject(other.mpObject) { other.mpObject = nullptr; }
    ~Ptr() { Reset(); }

    Ptr& operator=(const Ptr& other) {
        Assign(other.mpObject);
        return *this;
    }
    template <class U>
    Ptr& operator=(const Ptr<U>& other) {
        Assign(other.Get());
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            T* previous = mpObject;
            mpObject = other.mpObject;
            other.mpObject = nullptr;
            if (previous != nullptr)
                Modify(previous, -1);
        }
        return *this;
    }
    Ptr& operator=(T* object) {
        Assign(object);
        return *this;
    }
    Ptr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Counts one reference on `object`, stores it, then releases the previous object; so
    // assigning the object already held leaves its count as it was.
    void Assign(T* object) {
        if (object != nullptr)
            Modify(object, 1);
        T* previous = mpObject;
        mpObject = object;
        if (previous != nullptr)
            Modify(previous, -1);
    }
    // Clears the Ptr first, then releases the object it held, so that a hook which deletes
    // the object never finds a Ptr still pointing at it.
    void Reset() {
        T* previous = mpObject;
        mpObject = nullptr;
        if (previous != nullptr)
            Modify(previous, -1);
    }

    T* Get() const { return mpObject; }
    T* operator->() const { return mpObject; }
    T& operator*() const { return *mpObject; }
    explicit operator bool() const { return mpObject != nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.mpObject == b.mpObject; }
    friend bool operator==(const Ptr& a, const T* b) { return a.mpObject == b; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.mpObject == nullptr; }
    // By address, so that references can be kept in ordered sets (Set<Ptr<Camera>>).
    friend bool operator<(const Ptr& a, const Ptr& b) { return std::less<T*>()(a.mpObject, b.mpObject); }

private:
    // Every count change of the Ptr. The hook is found by overload resolution, so where T is
    // only declared a hook defined inside T (a hidden friend) is not seen and the empty hook
    // would be taken: the copies of this template compiled there and where T is complete would
    // then disagree, and the linker keeps only one of them. A hook declared at namespace scope
    // beside T's declaration is found either way.
    static void Modify(T* object, int delta) {
        if constexpr (std::is_same_v<decltype(PtrModifyRefCount(object, delta)), PtrNoCountHook>)
            static_assert(sizeof(T) > 0, "Ptr<T> counts references only where T is complete: include T's header");
        PtrModifyRefCount(object, delta);
    }

    T* mpObject = nullptr;
};
