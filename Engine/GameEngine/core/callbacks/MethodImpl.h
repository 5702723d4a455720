#pragma once
// Callbacks that call a member function of an object with one argument of type A, read from
// the value pointer as FunctionImpl reads it. MethodImplBase<void(*)(A)> holds the object and
// the member function; two of them are equal when both match, whatever the object's class
// and whichever form they take:
//   - MethodOptimizedImpl<C, void(*)(A)>: the listener that registered the callback is the
//     called object itself; from the pool "FunctionBase" (tag "MethodOptimizedImpl");
//   - MethodComplexImpl<C, void(*)(A)>: also keeps the listener (mpOwner) when that is
//     another object; from the size-class pool of its size (tag "MethodComplexImpl").
// A callback's bound object (Callbacks::RemoveCallbacksForObject) is its listener.
#include <cstddef>
#include <new>
#include <type_traits>

#include "core/callbacks/FunctionBase.h"
#include "core/base/TypeDescriptionHook.h"

template <class Signature>
class MethodImplBase;

template <class A>
class MethodImplBase<void (*)(A)> : public FunctionBase {
public:
    using Value = std::remove_cvref_t<A>;

    // True when `other` is a MethodImplBase of this signature with the same object and member
    // function.
    bool Equals(const FunctionBase& other) const override {
        const MethodImplBase* same = dynamic_cast<const MethodImplBase*>(&other);
        return same != nullptr && same->mpObject == mpObject && same->mpMethod == mpMethod;
    }
    MetaClassDescription* GetArgumentMetaClassDescription() const override { return GetHookedTypeDescription<A>(); }
    void CallWith1(uint64_t a) override { this->Call(reinterpret_cast<void*>(a), nullptr); }
    void CallWith3(uint64_t a, uint64_t b, uint64_t) override {
        this->Call(reinterpret_cast<void*>(a), reinterpret_cast<MetaClassDescription*>(b));
    }
    void CallWith4(uint64_t a, uint64_t b, uint64_t, uint64_t) override {
        this->Call(reinterpret_cast<void*>(a), reinterpret_cast<MetaClassDescription*>(b));
    }

    void* GetObject() const { return mpObject; }

protected:
    // Member functions of any class, stored in one form so that callbacks of different
    // classes compare; each derived class casts back to its own class's form to call.
    struct AnyClass {};
    using AnyMethod = void (AnyClass::*)(A);

    template <class C>
    MethodImplBase(C* object, void (C::*method)(A))
        : mpObject(object), mpMethod(reinterpret_cast<AnyMethod>(method)) {}

    template <class C>
    void CallOn(void* argument) {
        if (argument == nullptr || mpObject == nullptr || mpMethod == nullptr)
            return;
        const auto method = reinterpret_cast<void (C::*)(A)>(mpMethod);
        (static_cast<C*>(mpObject)->*method)(*static_cast<Value*>(argument));
    }

    void* mpObject;
    AnyMethod mpMethod;
};

template <class C, class Signature>
class MethodOptimizedImpl;

template <class C, class A>
class MethodOptimizedImpl<C, void (*)(A)> : public MethodImplBase<void (*)(A)> {
public:
    MethodOptimizedImpl(C* object, void (C::*method)(A)) : MethodImplBase<void (*)(A)>(object, method) {
        static_assert(sizeof(MethodOptimizedImpl) <= FunctionBase::kMethodPoolElementSize);
    }

    void* GetBoundObject() const override { return this->mpObject; }
    void Call(void* argument, MetaClassDescription*) override { this->template CallOn<C>(argument); }

    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(&FunctionBase::MethodPool(), size, "MethodOptimizedImpl");
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(&FunctionBase::MethodPool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
    static void operator delete(void*, void*) noexcept {}
};

template <class C, class Signature>
class MethodComplexImpl;

template <class C, class A>
class MethodComplexImpl<C, void (*)(A)> : public MethodImplBase<void (*)(A)> {
public:
    MethodComplexImpl(C* object, void (C::*method)(A), void* owner)
        : MethodImplBase<void (*)(A)>(object, method), mpOwner(owner) {}

    void* GetOwner() const { return mpOwner; }
    void* GetBoundObject() const override { return mpOwner; }
    void Call(void* argument, MetaClassDescription*) override { this->template CallOn<C>(argument); }

    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(Pool(), size, "MethodComplexImpl");
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(Pool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
    static void operator delete(void*, void*) noexcept {}

private:
    static FixedSizePool* Pool() {
        static FixedSizePool* const spPool = FunctionBase::SizeClassPool(sizeof(MethodComplexImpl));
        return spPool;
    }

    void* mpOwner;
};

// A callback that calls `method` on `object` on behalf of `owner`: the optimized form when
// the owner is the object itself, else the complex form. Null when no memory can be had.
template <class C, class A>
FunctionBase* MakeMethodCallback(void* owner, C* object, void (C::*method)(A)) {
    if (owner == static_cast<void*>(object))
        return new MethodOptimizedImpl<C, void (*)(A)>(object, method);
    return new MethodComplexImpl<C, void (*)(A)>(object, method, owner);
}
