#pragma once
// A handle to a resource whose type belongs to an area above this one (a chore, a dialog):
// the type is known here only by its raw name, "class Handle<class Chore>". The object is a
// plain HandleBase, byte for byte the typed handle the higher area declares, and it is stored
// exactly as that handle is (its resource name alone).
//
// Its description carries the typed handle's name, flags and members but is not listed in
// the global list, where the higher area's own description stands. Each operation looks that
// description up by name when it runs and hands the work to it; while the higher area is not
// linked (or has not built its description yet) reading keeps the stored name unresolved (the
// handle stays empty), writing stores the name of the handle's record, and the handle-wide
// operations (state CRC, equality, display name, preload) run as for any handle.
#include "resource/handles/Handle.h"

class HandleByTypeNameDescription {
public:
    // The member and operation records of one stand-in.
    struct Records {
        MetaMemberRecord mBase;
        MetaOperationEntry mOps[9];
    };
    // The stand-in description of the handle type named `rawName` (a static text), built once
    // into `storage` with `records`.
    static MetaClassDescription* Build(MetaClassDescription& storage, Records& records, const char* rawName);
    // The listed description of the same name, or null when none is built.
    static MetaClassDescription* FindListed(const MetaClassDescription* standIn);
};

template <const char* kRawName>
class HandleByTypeName : public HandleBase {
public:
    HandleByTypeName() = default;
    HandleByTypeName(const HandleByTypeName&) = default;
    explicit HandleByTypeName(const HandleBase& other) : HandleBase(other) {}
    HandleByTypeName& operator=(const HandleByTypeName&) = default;
    HandleByTypeName& operator=(const HandleBase& other) {
        HandleBase::operator=(other);
        return *this;
    }

    static constexpr const char* GetRawTypeName() { return kRawName; }
};

template <const char* kRawName>
struct MetaTypeDescriptor<HandleByTypeName<kRawName>> {
    static MetaClassDescription* Get() {
        static constinit MetaClassDescription sDescription;
        static HandleByTypeNameDescription::Records sRecords;
        if (!sDescription.IsRegistered()) [[unlikely]]
            HandleByTypeNameDescription::Build(sDescription, sRecords, kRawName);
        return &sDescription;
    }
};

// The raw names of the handle types of the areas above the renderer that overlays hold.
inline constexpr char kChoreHandleName[] = "class Handle<class Chore>";
inline constexpr char kDlgHandleName[] = "class Handle<class Dlg>";
using ChoreHandleByName = HandleByTypeName<kChoreHandleName>;
using DlgHandleByName = HandleByTypeName<kDlgHandleName>;
