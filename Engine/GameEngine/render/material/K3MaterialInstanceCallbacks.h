/*
 * Carries one reflected key value at a time into a material instance. A shared template base holds
 * the target instance and handles pool allocation, while each concrete class adds the indices that
 * choose what the value lands on. Objects are made through Create, matched through Equals and
 * fired through Call, which checks the argument and then writes to the instance. The instance is
 * held by plain pointer, so Call must not run after that instance is destroyed.
 */
#pragma once
// The key callbacks a material instance registers for the material's parameters, textures and
// 2D transform values. Each is bound to its instance and compares equal to another of its
// class with the same instance and index fields. From the size-class pool of their size.
#include <cstddef>
#include <cstdint>

#include "core/callbacks/FunctionBase.h"

class K3MaterialInstance;

// Takes the concrete class as its parameter so that allocation can use that class's size and pool
// tag without a virtual call.
template <class Derived>
class MaterialFunctionBase : public FunctionBase {
public:
    void* GetBoundObject() const override { return mpInstance; }

    // Being noexcept, a null block makes the new expression yield null without running the
    // constructor. The pool here must match the one in operator delete.
    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(FunctionBase::SizeClassPool(sizeof(Derived)), size, Derived::kPoolTag);
    }
    static void operator delete(void* block) noexcept {
        FunctionBase::FreeBlock(FunctionBase::SizeClassPool(sizeof(Derived)), block);
    }

protected:
    explicit MaterialFunctionBase(K3MaterialInstance* instance) : mpInstance(instance) {}
    K3MaterialInstance* mpInstance;
};

class MaterialParameterFunction : public MaterialFunctionBase<MaterialParameterFunction> {
public:
    static constexpr const char* kPoolTag = "MaterialParameterFunction";
    // `valueType`: the key's value type (index into the material value type table), -1 none.
    static MaterialParameterFunction* Create(K3MaterialInstance* instance, int16_t parameter, int16_t valueType) {
        return new MaterialParameterFunction(instance, parameter, valueType);
    }
    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArgumentMetaClassDescription() const override;
    void Call(void* argument, MetaClassDescription* type) override;

    int16_t mParameterIndex;
    // Used by Call only when the caller passes no type, but still part of equality.
    int16_t mValueType;

private:
    MaterialParameterFunction(K3MaterialInstance* instance, int16_t parameter, int16_t valueType)
        : MaterialFunctionBase(instance), mParameterIndex(parameter), mValueType(valueType) {}
};

class MaterialTextureFunction : public MaterialFunctionBase<MaterialTextureFunction> {
public:
    static constexpr const char* kPoolTag = "MaterialTextureFunction";
    static MaterialTextureFunction* Create(K3MaterialInstance* instance, uint32_t texture) {
        return new MaterialTextureFunction(instance, texture);
    }
    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArgumentMetaClassDescription() const override;
    void Call(void* argument, MetaClassDescription* type) override;

    uint32_t mTextureIndex;

private:
    MaterialTextureFunction(K3MaterialInstance* instance, uint32_t texture)
        : MaterialFunctionBase(instance), mTextureIndex(texture) {}
};

class MaterialTransform2DFunction : public MaterialFunctionBase<MaterialTransform2DFunction> {
public:
    static constexpr const char* kPoolTag = "MaterialTransform2DFunction";
    static MaterialTransform2DFunction* Create(K3MaterialInstance* instance, int16_t component, int16_t transform) {
        return new MaterialTransform2DFunction(instance, component, transform);
    }
    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArgumentMetaClassDescription() const override;
    void Call(void* argument, MetaClassDescription* type) override;

    // Index from 0 to 12 into the thirteen stored transform values; Call ignores anything outside
    // that range.
    int16_t mComponent;
    int16_t mTransformIndex;

private:
    MaterialTransform2DFunction(K3MaterialInstance* instance, int16_t component, int16_t transform)
        : MaterialFunctionBase(instance), mComponent(component), mTransformIndex(transform) {}
};
