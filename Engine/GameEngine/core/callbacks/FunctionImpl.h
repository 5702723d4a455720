#pragma once
// FunctionImpl<void(*)(A), void(*)(A)>: a callback that calls a plain function with one
// argument of type A. The argument is read from the value pointer it is called with: taken
// by value for value types (a temporary copy, released after the call) and passed on as a
// reference for reference types. Objects come from the size-class pool of their size
// (allocation tag "FunctionImpl").
//
//     callbacks.AddCallback(new FunctionImpl<void (*)(bool)>(&OnFullScreenChanged));
#include <cstddef>
#include <new>
#include <type_traits>

#include "core/callbacks/FunctionBase.h"
#include "core/base/TypeDescriptionHook.h"

template <class Signature, class FunctionPointer = Signature>
class FunctionImpl;

template <class A>
class FunctionImpl<void (*)(A), void (*)(A)> : public FunctionBase {
public:
    using Function = void (*)(A);
    using Value = std::remove_cvref_t<A>;

    explicit FunctionImpl(Function function) : mpFunction(function) {}

    Function GetFunction() const { return mpFunction; }

    // True when `other` is a FunctionImpl of exactly this signature calling the same function.
    bool Equals(const FunctionBase& other) const override {
        const FunctionImpl* same = dynamic_cast<const FunctionImpl*>(&other);
        return same != nullptr && same->mpFunction == mpFunction;
    }
    MetaClassDescription* GetArgumentMetaClassDescription() const override { return GetHookedTypeDescription<A>(); }
    void Call(void* argument, MetaClassDescription*) override {
        if (argument != nullptr && mpFunction != nullptr)
            mpFunction(*static_cast<Value*>(argument));
    }
    void CallWith1(uint64_t a) override { Call(reinterpret_cast<void*>(a), nullptr); }
    void CallWith3(uint64_t a, uint64_t b, uint64_t) override {
        Call(reinterpret_cast<void*>(a), reinterpret_cast<MetaClassDescription*>(b));
    }
    void CallWith4(uint64_t a, uint64_t b, uint64_t, uint64_t) override {
        Call(reinterpret_cast<void*>(a), reinterpret_cast<MetaClassDescription*>(b));
    }

    static void* operator new(std::size_t size) noexcept { return AllocBlock(Pool(), size, "FunctionImpl"); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return AllocBlock(Pool(), size, "FunctionImpl");
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { FreeBlock(Pool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { FreeBlock(Pool(), block); }
    static void operator delete(void*, void*) noexcept {}

private:
    static FixedSizePool* Pool() {
        static FixedSizePool* const spPool = SizeClassPool(sizeof(FunctionImpl));
        return spPool;
    }

    Function mpFunction;
};
