#pragma once
// A callback that writes the value it is called with into one key of a property set; the
// animation code drives animated property keys through it.
#include <cstddef>
#include <new>

#include "core/callbacks/FunctionBase.h"
#include "core/text/Symbol.h"

class PropertySet;

class PropertyKeyFunction : public FunctionBase {
public:
    PropertyKeyFunction(PropertySet* set, const Symbol& key) : mpSet(set), mKey(key) {}
    ~PropertyKeyFunction() override { mpSet = nullptr; }

    // Equal to another PropertyKeyFunction of the same set and key.
    bool Equals(const FunctionBase& other) const override;
    // SetKeyValue (key, value, type, overwrite) on the set; nothing without a set or a value.
    void Call(void* argument, MetaClassDescription* type) override;

    PropertySet* GetSet() const { return mpSet; }
    const Symbol& GetKey() const { return mKey; }

    static void* operator new(std::size_t size) noexcept { return AllocBlock(SizeClassPool(size), size, "PropertyKeyFunction"); }
    static void operator delete(void* block, std::size_t size) noexcept { FreeBlock(SizeClassPool(size), block); }

private:
    PropertySet* mpSet;
    Symbol mKey;
};
