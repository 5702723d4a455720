#pragma once
// FunctionBase: the engine's callback object. Callers hand the value a callback is about as a
// pointer to it and its type description; the callback reads the value as the type it was
// made for. Callbacks live in Callbacks lists (core/callbacks/Callbacks.h), which own them and link
// them through mpNext. Kinds: FunctionImpl (a plain function, core/callbacks/FunctionImpl.h),
// MethodOptimizedImpl and MethodComplexImpl (a member function of an object,
// core/callbacks/MethodImpl.h), and the script callbacks of the script layer.
//
// Callback objects come from pools; they are deleted through their virtual destructor, or
// with DeleteWithFlags (core/memory/DeleteFlags.h) when one was built in its creator's memory.
#include <cstddef>
#include <cstdint>

class Callbacks;
class FixedSizePool;
class MetaClassDescription;

class FunctionBase {
public:
    FunctionBase() = default;
    // A copy is in no list.
    FunctionBase(const FunctionBase&) {}
    FunctionBase& operator=(const FunctionBase&) { return *this; }
    virtual ~FunctionBase() = default;

    // True when `other` calls the same target in the same way.
    virtual bool Equals(const FunctionBase& other) const = 0;
    // The object the callback is bound to (its listener); null when there is none.
    virtual void* GetBoundObject() const { return nullptr; }
    // The type description of the value the callback takes; null when it takes none or
    // the type is not described yet.
    virtual MetaClassDescription* GetArgumentMetaClassDescription() const { return nullptr; }
    // The type descriptions of the second to fourth values of a call with several values.
    // The engine's callback kinds take one value (with its description), so every kind
    // answers null.
    virtual MetaClassDescription* GetSecondArgumentMetaClassDescription() const { return nullptr; }
    virtual MetaClassDescription* GetThirdArgumentMetaClassDescription() const { return nullptr; }
    virtual MetaClassDescription* GetFourthArgumentMetaClassDescription() const { return nullptr; }
    // Calls with one, three and four values (the last is Callbacks::CallWith4's). Here they do
    // nothing; the engine's callback kinds answer each with Call, taking the first value as
    // the argument pointer and the second (none for the one-value call) as its description.
    virtual void CallWith1(uint64_t a);
    virtual void CallWith3(uint64_t a, uint64_t b, uint64_t c);
    virtual void CallWith4(uint64_t a, uint64_t b, uint64_t c, uint64_t d);
    // Calls the target with the value at `argument` described by `type`. The engine's own
    // callback kinds do not examine `type`; a null argument calls nothing.
    virtual void Call(void* argument, MetaClassDescription* type) = 0;

    // The next callback of the list that holds this one; null while in no list.
    FunctionBase* GetNext() const { return mpNext; }

    // The size-class pool for callbacks of `size` bytes; null when none fits.
    static FixedSizePool* SizeClassPool(std::size_t size);
    // The pool "FunctionBase" of the optimized method callbacks, built on first use.
    static FixedSizePool& MethodPool();
    // Element size of MethodPool: every optimized method callback has this size.
    static constexpr std::size_t kMethodPoolElementSize = 40;

protected:
    // Blocks of the callback kinds. `pool` may be null (no pool fits the size): the engine
    // heap serves the block then. Null when no memory can be had.
    static void* AllocBlock(FixedSizePool* pool, std::size_t size, const char* tag);
    static void FreeBlock(FixedSizePool* pool, void* block);

private:
    friend class Callbacks;
    FunctionBase* mpNext = nullptr;
};
