/*
 * Keeps typed, keyed objects in a doubly linked list and owns them: removal deletes an object
 * through its type's mpDelete, while detaching hands it back to the caller. mTypeBits is a 32-bit
 * filter over the types in the list that lets lookups skip the walk; adding sets a bit, and
 * removals rebuild the word.
 */
#include "core/base/ObjOwner.h"

#include "core/memory/ClassPool.h"
#include "core/console/ErrorMacros.h"
#include "core/memory/FixedSizePool.h"
#include "core/text/SymbolTable.h"

// A list node, from the size-class pool of its size.
struct ObjOwner::ObjData {
    ObjData* mpPrev;
    ObjData* mpNext;
    Symbol mKey;
    const DataType* mpType;
    void* mpObject;

    static FixedSizePool& Pool() {
        static FixedSizePool* const spPool = FixedSizePool::ForSize(sizeof(ObjData), alignof(ObjData));
        return *spPool;
    }
    // Being noexcept, a null result makes the new expression yield null without constructing,
    // which AddNode tests for.
    static void* operator new(std::size_t size) noexcept { return ClassPool::Alloc(Pool(), size); }
    static void operator delete(void* block) noexcept { ClassPool::Free(Pool(), block); }
};

ObjOwner::~ObjOwner() {
    RemoveAllObjData();
}

// Appends without looking for duplicates; FindNode then answers the oldest match. On failure it
// returns null and the object is not taken over.
void* ObjOwner::AddNode(void* object, const Symbol& key, const DataType* type) {
    KV_FAIL_COND_V_MSG(object == nullptr, nullptr, "Object data '%s' added without an object",
                       SymbolTable::NameOf(key).c_str());
    ObjData* node = new ObjData{mpLast, nullptr, key, type, object};
    KV_FAIL_COND_V_MSG(node == nullptr, nullptr, "No memory for object data '%s'", SymbolTable::NameOf(key).c_str());
    if (mpLast != nullptr)
        mpLast->mpNext = node;
    else
        mpFirst = node;
    mpLast = node;
    ++mObjDataCount;
    mTypeBits |= TypeBit(type);
    return object;
}

uint32_t ObjOwner::TypeBit(const DataType* type) {
    // The descriptors are static objects a few bytes apart: a multiplicative hash of the
    // address spreads them over the bits.
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type));
    // The top five bits of the product give a bit number from 0 to 31.
    return uint32_t(1) << ((address * 0x9E3779B97F4A7C15ull) >> 59);
}

// Types may share a bit, so a removal cannot simply clear one.
void ObjOwner::RecomputeTypeBits() {
    mTypeBits = 0;
    for (const ObjData* node = mpFirst; node != nullptr; node = node->mpNext)
        mTypeBits |= TypeBit(node->mpType);
}

void* ObjOwner::FindNode(const Symbol& key, const DataType* type) const {
    // A clear bit proves the type absent; a set bit may stem from another type, so the walk still
    // compares.
    if ((mTypeBits & TypeBit(type)) == 0)
        return nullptr;
    for (const ObjData* node = mpFirst; node != nullptr; node = node->mpNext) {
        if (node->mpType == type && node->mKey == key)
            return node->mpObject;
    }
    return nullptr;
}

void* ObjOwner::FindFirstOfType(const DataType* type) const {
    if ((mTypeBits & TypeBit(type)) == 0)
        return nullptr;
    for (const ObjData* node = mpFirst; node != nullptr; node = node->mpNext) {
        if (node->mpType == type)
            return node->mpObject;
    }
    return nullptr;
}

// Unlinks and frees the node but not the object, which passes to the caller.
void* ObjOwner::DetachNode(const Symbol& key, const DataType* type) {
    if ((mTypeBits & TypeBit(type)) == 0)
        return nullptr;
    ObjData* node = mpFirst;
    while (node != nullptr && !(node->mpType == type && node->mKey == key))
        node = node->mpNext;
    if (node == nullptr)
        return nullptr;
    (node->mpPrev != nullptr ? node->mpPrev->mpNext : mpFirst) = node->mpNext;
    (node->mpNext != nullptr ? node->mpNext->mpPrev : mpLast) = node->mpPrev;
    --mObjDataCount;
    RecomputeTypeBits();
    void* object = node->mpObject;
    delete node;
    return object;
}

bool ObjOwner::RemoveNode(const Symbol& key, const DataType* type) {
    // Unlinked first: the datum's destructor may look at the list.
    void* object = DetachNode(key, type);
    if (object == nullptr)
        return false;
    type->mpDelete(object);
    return true;
}

void ObjOwner::ForEachObjData(void (*visit)(void* object, MetaClassDescription* type, void* user),
                              void* user) const {
    // The next link is read after the visit, so the callback must not remove the node it is
    // visiting.
    for (const ObjData* node = mpFirst; node != nullptr; node = node->mpNext)
        visit(node->mpObject, node->mpType->mpDescription(), user);
}

void ObjOwner::RemoveAllObjData() {
    // Newest first, and mpLast is read afresh each time, so data added by a destructor is removed
    // too. mTypeBits may keep stale bits meanwhile, which costs lookups just a walk.
    while (mObjDataCount > 0 && mpLast != nullptr) {
        ObjData* node = mpLast;
        mpLast = node->mpPrev;
        if (mpLast != nullptr)
            mpLast->mpNext = nullptr;
        else
            mpFirst = nullptr;
        --mObjDataCount;
        // Unlinked first: a datum's destructor may look at (or add to) the list.
        node->mpType->mpDelete(node->mpObject);
        delete node;
    }
    RecomputeTypeBits();
}
