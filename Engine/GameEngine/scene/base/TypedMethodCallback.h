#pragma once
// A key callback that calls a member function with the key's value only when the value has
// the expected type: a key written with a value of another type (a damaged file, a script
// storing a number where a structure belongs) is ignored instead of being read as the wrong
// type. Equal to the MethodOptimizedImpl of the same object and member function.
//
// T is the value type; A the member function's argument (const T& by default, or T by value).
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// A callback class Base whose objects come from the pool "FunctionBase" like the engine's
// optimized method callbacks.
template <class Base>
class MethodPoolCallback : public Base {
public:
    using Base::Base;

    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(&FunctionBase::MethodPool(), size, "MethodOptimizedImpl");
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(&FunctionBase::MethodPool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
};

template <class C, class T, class A = const T&>
class TypedMethodCallback final : public MethodPoolCallback<MethodImplBase<void (*)(A)>> {
public:
    TypedMethodCallback(C* object, void (C::*method)(A)) : MethodPoolCallback<MethodImplBase<void (*)(A)>>(object, method) {
        static_assert(sizeof(TypedMethodCallback) <= FunctionBase::kMethodPoolElementSize);
    }

    void* GetBoundObject() const override { return this->mpObject; }
    void Call(void* argument, MetaClassDescription* type) override {
        if (type == GetTypeDescription<T>())
            this->template CallOn<C>(argument);
    }
};

// The typed callback of `method` on `object`, its value type taken from the argument.
template <class C, class A>
FunctionBase* MakeTypedMethodCallback(C* object, void (C::*method)(A)) {
    return new TypedMethodCallback<C, std::remove_cvref_t<A>, A>(object, method);
}

// The same for a value whose type this area knows only by its raw type name (a handle to a
// type of a higher area): any type of that name reaches the member function as its base B.
template <class C, class B, const char* kTypeName>
class NamedTypeMethodCallback final : public MethodPoolCallback<MethodImplBase<void (*)(const B&)>> {
public:
    NamedTypeMethodCallback(C* object, void (C::*method)(const B&))
        : MethodPoolCallback<MethodImplBase<void (*)(const B&)>>(object, method) {
        static_assert(sizeof(NamedTypeMethodCallback) <= FunctionBase::kMethodPoolElementSize);
    }

    void* GetBoundObject() const override { return this->mpObject; }
    void Call(void* argument, MetaClassDescription* type) override {
        if (type != nullptr && type->mpTypeInfoName != nullptr && std::strcmp(type->mpTypeInfoName, kTypeName) == 0)
            this->template CallOn<C>(argument);
    }
};

// Raw names of handle types of the areas above this one.
inline constexpr char kSoundReverbDefinitionHandleName[] = "class Handle<class SoundReverbDefinition>";
inline constexpr char kK3TextureHandleName[] = "class Handle<class K3Texture>";
