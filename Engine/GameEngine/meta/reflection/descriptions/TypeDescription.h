#pragma once
// The getter of every type's description, GetTypeDescription<T>(), and what a type needs to
// provide one. A type is described by a specialisation of MetaTypeDescriptor<T> with
//
//     static MetaClassDescription* Get();
//
// For a plain class, declare it in the class's header and define it in a source file:
//
//     KV_META_DECLARE_TYPE(Symbol)                          // header
//
//     static void DescribeSymbol(MetaClassDescription* desc) { ... }   // source
//     MetaClassDescription* MetaTypeDescriptor<Symbol>::Get() {
//         return MetaBuildDescription<Symbol>(&DescribeSymbol);
//     }
//
// For a template, define Get inline in a partial specialisation:
//
//     template <class T> struct MetaTypeDescriptor<DCArray<T>> {
//         static void Describe(MetaClassDescription* desc) { ... }
//         static MetaClassDescription* Get() { return MetaBuildDescription<DCArray<T>>(&Describe); }
//     };
//
// Either way the description is a static object, zero until the first call, built once under
// its build lock (MetaClassDescription::BuildOnce) with the raw name of MetaTypeName<T> and
// sizeof(T); afterwards the getter is one flag test. A type nobody described does not compile.
//
// Every getter is also reachable from below the meta layer through TypeDescriptionHook<T>
// (core/base/TypeDescriptionHook.h), which is how containers, callbacks and the console report
// element and argument types: any use of GetTypeDescription<T> or of a builder for T installs
// T's getter there while the program starts (MetaTypeHookInstaller), before anything is built.
//
// The builder ("describe") ORs in class flags, sets the lifecycle table and extension, adds
// operations with AddOperation and links its static member records (MetaMemberList); member
// types are fetched through their getters, which build them first when needed. A builder must
// never reach its own type again through its members: the build lock is not re-entrant.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/digest/CRC.h"
#include "core/text/MetaTypeName.h"
#include "core/base/TypeDescriptionHook.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

template <class T>
struct MetaTypeDescriptor;

template <class T>
MetaClassDescription* GetTypeDescription();

// Hands T's getter to TypeDescriptionHook<T> during static initialisation. Naming kInstalled
// instantiates it, so every program that uses T's getter or builder has the hook installed
// before main; only the getter's address is stored, nothing is built. The hook's slot is
// constant-initialised, so the order of initialisation does not matter.
template <class T>
struct MetaTypeHookInstaller {
    static inline const bool kInstalled = [] {
        TypeDescriptionHook<T>::Install(&GetTypeDescription<T>);
        return true;
    }();
};

// The registered description of T, built on the first call. Never null; safe from any thread.
template <class T>
MetaClassDescription* GetTypeDescription() {
    static_cast<void>(MetaTypeHookInstaller<T>::kInstalled);
    return MetaTypeDescriptor<T>::Get();
}

// Declares that T's description getter is defined in a source file.
#define KV_META_DECLARE_TYPE(Type)                   \
    template <>                                      \
    struct MetaTypeDescriptor<Type> {                \
        static MetaClassDescription* Get();          \
    };

// The Symbol of T's cleaned name, made by the compiler (a start-up builds some 800
// descriptions, and cleaning and hashing their names took a sixth of its main thread's
// instructions).
template <size_t Capacity>
constexpr Symbol MetaNameSymbol(const MetaNameText<Capacity>& name) {
    uint64_t crc = 0;
    for (size_t i = 0; i < name.mLength; ++i)
        crc = CRCDetail::CRC64Step(crc, FoldNameByte(static_cast<unsigned char>(name.mChars[i])));
    return Symbol(crc);
}
template <class T>
inline constexpr Symbol kMetaTypeNameSymbol = MetaNameSymbol(MetaNameCleaned(MetaTypeName<T>::kText));

// The static description of T, built by `describe` on the first call.
template <class T>
MetaClassDescription* MetaBuildDescription(void (*describe)(MetaClassDescription*)) {
    static_cast<void>(MetaTypeHookInstaller<T>::kInstalled);
    static constinit MetaClassDescription sDescription;
    if (!sDescription.IsRegistered()) [[unlikely]]
        sDescription.BuildOnce(GetMetaTypeName<T>(), kMetaTypeNameSymbol<T>, static_cast<uint32_t>(sizeof(T)),
                               describe);
    return &sDescription;
}

// The usual lifecycle of a C++ type: new and delete through the engine heap, placement
// construction, copy construction and destruction. Create answers null when the heap does.
template <class T>
struct MetaStandardLifecycle {
    static void* Create() { return new T(); }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) T();
    }
    static void CopyConstruct(void* pStorage, const void* pSource) {
        if (pStorage != nullptr && pSource != nullptr)
            new (pStorage) T(*static_cast<const T*>(pSource));
    }
    static void Destroy(void* pObj) { static_cast<T*>(pObj)->~T(); }

    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyConstruct, &Destroy, nullptr};
};

// The byte offset of `member` within Type, also for types that are not standard-layout (a
// polymorphic base, data in base and derived class), where offsetof is supported but warned
// about. Type must be one token: give a template instance an alias first.
#define KV_META_OFFSET_OF(Type, member)                                                          \
    ([]() -> int64_t {                                                                           \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return static_cast<int64_t>(offsetof(Type, member));                                     \
        _Pragma("GCC diagnostic pop")                                                            \
    }())

// The byte offset of the Base part within a Derived object (non-virtual bases only).
template <class Derived, class Base>
int64_t MetaBaseClassOffset() {
    // Never constructed: only its address is adjusted, as a static_cast does for any object.
    alignas(Derived) static unsigned char sStorage[sizeof(Derived)];
    Derived* derived = reinterpret_cast<Derived*>(sStorage);
    return reinterpret_cast<unsigned char*>(static_cast<Base*>(derived)) - sStorage;
}

// Links a builder's static member records into its description, in declaration order.
//
//     static MetaMemberRecord sMembers[2];
//     MetaMemberList members(desc);
//     members.Add(sMembers[0], "x", offsetof(Vector2, x), GetTypeDescription<float>());
//     members.Add(sMembers[1], "y", offsetof(Vector2, y), GetTypeDescription<float>());
class MetaMemberList {
public:
    explicit MetaMemberList(MetaClassDescription* host) : mpHost(host) { host->mpFirstMember = nullptr; }

    // Fills `record` and appends it; returns it for value names to be added.
    MetaMemberRecord& Add(MetaMemberRecord& record, const char* name, int64_t offset, MetaClassDescription* memberDesc,
                          uint32_t flags = 0) {
        record.mpName = name;
        record.mOffset = offset;
        record.mFlags = flags;
        record.mpHostClass = mpHost;
        record.mpNextMember = nullptr;
        record.mpFirstValueName = nullptr;
        record.mpMemberDesc = memberDesc;
        if (mpLast == nullptr)
            mpHost->mpFirstMember = &record;
        else
            mpLast->mpNextMember = &record;
        mpLast = &record;
        return record;
    }

    // Pushes a named value onto the front of `member`'s list (so the list runs last to first).
    static void AddValueName(MetaMemberRecord& member, MetaValueName& value, const char* name, int32_t number) {
        value.mpName = name;
        value.mFlags = 0;
        value.mValue = number;
        value.mpNext = member.mpFirstValueName;
        member.mpFirstValueName = &value;
    }

private:
    MetaClassDescription* mpHost;
    MetaMemberRecord* mpLast = nullptr;
};

// Adds a builder's static operation entry.
inline void MetaAddOperation(MetaClassDescription* desc, MetaOperationEntry& entry, int32_t id, MetaOperation op) {
    // Filled once: an entry already listed is only read from then on.
    if (entry.mpOpFn == nullptr) {
        entry.mId = id;
        entry.mpOpFn = op;
    }
    desc->AddOperation(&entry);
}
