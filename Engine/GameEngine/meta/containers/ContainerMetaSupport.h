#pragma once
// What the type descriptions of the container templates share: the create entry MetaCreate<T>,
// the lifecycle table of ContainerInterface-based containers, the "Baseclass_ContainerInterface"
// member, and element operations looked up once per call.
//
// A container operation runs the same operation on its elements through MetaElementOperation:
// the element type's own operation for the id, else the meta core's default for the id. Every
// Ptr<U> element shares the description of Ptr<PtrBase>, which is not serialisable.
//
// Serialisation (74) moves the element count through MetaStream::SerializeInt32 and opens the
// scopes that give the JSON stream its nesting; the binary stream writes nothing for a scope,
// so a container's binary form is its count (where it has one) and its elements' own bytes.
// The stream's mode 2 writes; every other mode reads. Reading loops that process every element
// still stop once the stream has failed: every later read would fail too, and a damaged count
// must not fill memory with empty elements.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// The create entry of a lifecycle table: one new default T from the global allocation, or
// null when the allocation fails (also when T's own storage cannot be had, as for a Deque).
template <class T>
void* MetaCreate() {
    try {
        return new T();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The lifecycle table of a ContainerInterface-based container T: MetaCreate<T>, the shared
// delete (Meta_DeleteContainer, with ContainerInterface's description), construct empty, copy-construct (elements only, no callbacks), the shared destroy and
// no resolve entry. The in-place entries do nothing for a null address.
template <class T>
struct MetaContainerLifecycle {
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) T();
    }
    static void CopyConstruct(void* pStorage, const void* pSource) {
        if (pStorage != nullptr && pSource != nullptr)
            new (pStorage) T(*static_cast<const T*>(pSource));
    }

    static constexpr MetaLifecycleTable kTable{&MetaCreate<T>, &Meta_DeleteContainer,  &Construct,
                                               &CopyConstruct, &Meta_DestroyContainer, nullptr};
};

// Appends container T's first member: "Baseclass_ContainerInterface", the base part, flagged
// as a base class.
template <class T>
void MetaAddContainerBaseMember(MetaMemberList& members, MetaMemberRecord& record) {
    members.Add(record, "Baseclass_ContainerInterface", MetaBaseClassOffset<T, ContainerInterface>(),
                GetTypeDescription<ContainerInterface>(), kMetaMember_BaseClass);
}

// The description of element type T as the containers report it.
template <class T>
MetaClassDescription* MetaGetElementDescription() {
    return GetTypeDescription<typename ElementDescriptionType<std::remove_cv_t<T>>::Type>();
}

// One operation of an element type, looked up once: the type's own, else the id's default.
class MetaElementOperation {
public:
    MetaElementOperation(MetaClassDescription* elementDesc, int32_t id);

    template <class T>
    static MetaElementOperation For(int32_t id) {
        return MetaElementOperation(MetaGetElementDescription<T>(), id);
    }

    // Runs the operation on `element` with no member record.
    int Run(const void* element, void* pUserData) const {
        return mpOperation(const_cast<void*>(element), mpElementDesc, nullptr, pUserData);
    }
    // For AreEqual: runs it with a fresh {false, other} record and answers the verdict.
    bool IsEqual(const void* element, const void* other) const {
        MetaAreEqualData data;
        data.mpOther = other;
        Run(element, &data);
        return data.mbEqual;
    }
    MetaClassDescription* GetElementDescription() const { return mpElementDesc; }

private:
    MetaClassDescription* mpElementDesc;
    MetaOperation mpOperation;
};

// Operation 9 over two ranges of equal length: the verdict of the first unequal pair, else
// true.
template <class It, class OtherIt>
bool MetaRangesEqual(const MetaElementOperation& areEqual, It first, It last, OtherIt other) {
    for (; first != last; ++first, ++other) {
        if (!areEqual.IsEqual(&*first, &*other))
            return false;
    }
    return true;
}

// Runs the operation on every element of a range without stopping at a failure; answers 1
// when every element answered 1 (or the range is empty), else 0. Serves SerializeFinish and
// the element state CRCs that must all answer 1.
template <class It>
int MetaRunOnRange(const MetaElementOperation& operation, It first, It last, void* pUserData) {
    int result = eMetaOp_Succeed;
    for (; first != last; ++first) {
        if (operation.Run(&*first, pUserData) != eMetaOp_Succeed)
            result = eMetaOp_Fail;
    }
    return result;
}

// Operation 9 of two sequences of T elements (the object's and the record's other): false
// without comparing an element when the counts differ, else the verdict of the first unequal
// pair, else true (also for two empty sequences). Answers 1; the verdict is in the record.
template <class T, class It, class OtherIt>
int MetaSequencesEqual(size_t count, It first, It last, size_t otherCount, OtherIt otherFirst, void* pUserData) {
    auto& data = *static_cast<MetaAreEqualData*>(pUserData);
    data.mbEqual = count == otherCount &&
                   MetaRangesEqual(MetaElementOperation::For<T>(eMetaOperation_AreEqual), first, last, otherFirst);
    return eMetaOp_Succeed;
}

// ---- Serialisation ----------------------------------------------------------------------------

// True when the stream writes (mode 2); a container reads in every other mode.
inline bool MetaIsWriting(const MetaStream* stream) { return stream->GetMode() == eMetaStream_Write; }

// Moves an element count through the stream: writing stores `count`, reading replaces it by
// the stored value. False, with the count 0, when the value could not be moved (a failed read,
// a closed stream): the container must then read nothing.
inline bool MetaSerializeCount(MetaStream* stream, int32_t& count) {
    // A read that leaves the value as it is (a member a JSON document lacks) must not read the
    // container's current size as a count.
    if (!MetaIsWriting(stream))
        count = 0;
    if (stream->SerializeInt32(&count))
        return true;
    count = 0;
    return false;
}

// The fewest bytes one value of `desc` takes in a binary stream, as far as a count check can
// tell: 0 for a type whose default member pass writes nothing (no serialised members) or that
// is not serialised at all, 1 for every other type.
uint32_t MetaMinimumSerializedBytes(MetaClassDescription* desc);

// The most values a container may announce when its values store no bytes at all.
constexpr int32_t kMetaMaxCountWithoutStoredBytes = 65536;

// Reading: whether `count` values of at least `minBytes` bytes each fit in what the stream has
// left (MetaStream::GetBytesLeft), checked before anything is allocated for them; values that
// store nothing (`minBytes` 0) are limited to kMetaMaxCountWithoutStoredBytes. When they do
// not fit, the console says so, naming `what`, and the answer is false. Always true when
// writing.
bool MetaCountFits(MetaStream* stream, int64_t count, uint64_t minBytes, const char* what);

// A named scope ("DCArray", "List", a map key) open while the object lives.
class MetaNamedScope {
public:
    MetaNamedScope(MetaStream* stream, const char* name) : mpStream(stream), mpName(name) {
        stream->BeginObject(name, nullptr);
    }
    ~MetaNamedScope() { mpStream->EndObject(mpName); }
    MetaNamedScope(const MetaNamedScope&) = delete;
    MetaNamedScope& operator=(const MetaNamedScope&) = delete;

private:
    MetaStream* mpStream;
    const char* mpName;
};

// The same with a Symbol name.
class MetaSymbolScope {
public:
    MetaSymbolScope(MetaStream* stream, Symbol name) : mpStream(stream), mName(name) {
        stream->BeginObject(name, nullptr);
    }
    ~MetaSymbolScope() { mpStream->EndObject(mName); }
    MetaSymbolScope(const MetaSymbolScope&) = delete;
    MetaSymbolScope& operator=(const MetaSymbolScope&) = delete;

private:
    MetaStream* mpStream;
    Symbol mName;
};

// An unnamed element scope open while the object lives; `element` is the element's address
// when writing, null when reading. `shaped`: the stream's ShapesObjects(); when false the
// scope makes no calls, which would mean nothing to the stream.
class MetaElementScope {
public:
    MetaElementScope(MetaStream* stream, const void* element, bool shaped = true)
        : mpStream(shaped ? stream : nullptr), mToken(shaped ? stream->BeginAnonObject(element) : 0) {}
    ~MetaElementScope() {
        if (mpStream != nullptr)
            mpStream->EndAnonObject(mToken);
    }
    MetaElementScope(const MetaElementScope&) = delete;
    MetaElementScope& operator=(const MetaElementScope&) = delete;

private:
    MetaStream* mpStream;
    int32_t mToken;
};
