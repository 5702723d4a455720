#pragma once
// Integer identities: UID::Generator issues identifiers from 1 upward, one counter per owning
// collection (a note collection, a palette class, the dialog manager); UID::Owner holds one.
// The counter is stored with the object that owns the generator, so identifiers issued after
// a load never repeat one issued before the save.
//
// Stored layouts, in member order:
//   UID::Generator  miNextUniqueID (int32)
//   UID::Owner      miUniqueID (int32, member flag 0x20)
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

namespace UID {

class Generator {
public:
    // The largest int32 is never issued: a counter that reaches it starts again at 1.
    static constexpr int32_t kWrapValue = 2147483647;

    Generator() = default;
    Generator(const Generator&) = default;
    Generator& operator=(const Generator&) = default;
    virtual ~Generator() = default;

    // The counter's value (1 after 2147483646, or for a counter loaded at 2147483647); the
    // counter moves on when `advance` is true.
    int32_t GetNextUniqueID(bool advance = true);
    // True for an identifier this generator has issued: 0 < id < counter.
    bool IsIDValid(int32_t id) const { return id > 0 && id < miNextUniqueID; }
    // -1, the value that marks a missing identifier everywhere.
    static constexpr int32_t GetUnassignedID() { return -1; }
    // The counter starts again at 1.
    void Reset() { miNextUniqueID = 1; }

    int32_t miNextUniqueID = 1;
};

class Owner {
public:
    Owner() = default;
    // Takes the generator's next identifier and advances it.
    explicit Owner(Generator& generator) : miUniqueID(generator.GetNextUniqueID(true)) {}
    Owner(const Owner&) = default;
    Owner& operator=(const Owner&) = default;
    virtual ~Owner() = default;
    // The description of the most derived class (an owner that is nothing more: Owner's own).
    virtual MetaClassDescription* GetMetaClassDescription() const;
    // The address of the most derived object.
    virtual void* GetConcreteObject() { return this; }
    // The resolve entry of Owner's description.
    static void MetaResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc);

    int32_t miUniqueID = Generator::GetUnassignedID();
};

}  // namespace UID

KV_META_CLASS_NAME(UID::Generator)
KV_META_CLASS_NAME(UID::Owner)
KV_META_DECLARE_TYPE(UID::Generator)
KV_META_DECLARE_TYPE(UID::Owner)
