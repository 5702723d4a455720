#pragma once
// A key callback that calls a member function with the key's value only when the value has
// the expected type: a key written with a value of another type (a damaged file, a script
// storing a number where a structure belongs) is ignored instead of being read as the wrong
// type. Equal to the MethodOptimizedImpl of the same object and member function.
#include <cstddef>
#include <new>

#include "core/MethodImpl.h"
#include "meta/TypeDescription.h"

template <class C, class T>
class TypedMethodCallback final : public MethodImplBase<void (*)(const T&)> {
public:
    TypedMethodCallback(C* object, void (C::*method)(const T&)) : MethodImplBase<void (*)(const T&)>(object, method) {
        static_assert(sizeof(TypedMethodCallback) <= FunctionBase::kMethodPoolElementSize);
    }

    void* GetBoundObject() const override { return this->mpObject; }
    void Call(void* argument, MetaClassDescription* type) override {
        if (type == GetTypeDescription<T>())
            this->template CallOn<C>(argument);
    }

    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(&FunctionBase::MethodPool(), size, "MethodOptimizedImpl");
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(&FunctionBase::MethodPool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
};
