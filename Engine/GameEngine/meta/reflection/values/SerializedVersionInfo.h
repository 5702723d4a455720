#pragma once
// The schema of one serialised layout of a type: its members in stream order, with their
// type name CRCs and block flags, and the version CRC over them. Every meta stream records
// (type name CRC, version CRC) for each type it holds; when a type has changed since a stream
// was written, the reader asks Find for the old schema, which is loaded once from a schema
// file "<type>(<version in base 36>).vers" and kept for the life of the process.
//
// The current schema of a registered type is built from its description on first use
// (MetaClassDescription::GetSerializedVersionInfo). The runtime only reads schema files.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class CriticalSection;
class MetaClassDescription;
class MetaStreamStorage;
struct MetaMemberRecord;

class SerializedVersionInfo {
public:
    struct MemberDesc {
        String mName;
        String mTypeName;           // raw type name of the member's type
        uint64_t mTypeNameCrc = 0;  // 0 when a schema file names a type that is not registered
        bool mbBlocked = true;      // written inside a block
        int32_t mSize = 0;          // size of the member's type when the schema was made
        uint32_t mReserved = 0;     // kept from schema files, not interpreted
    };

    // Opens a schema file by name for reading; null when no location holds it. The resource
    // area installs one that searches the resource locations.
    using FileOpener = Ptr<MetaStreamStorage> (*)(const String& fileName);

    String mFileName;               // empty for a schema built from a description
    uint64_t mTypeSymbolCrc = 0;
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    bool mbBlocked = false;
    DCArray<MemberDesc> mMembers;

    // The schema of version `versionCrc` of the type `typeCrc`: from the database, else read
    // from its schema file (the cleaned type name first, then the raw one). Null when no file
    // is found or it cannot be read; a failed load is not remembered, so a later call tries
    // again. The pointer stays valid until process exit. Holds the database lock throughout.
    static SerializedVersionInfo* Find(uint64_t typeCrc, uint32_t versionCrc);
    // The schema file name of (typeCrc, versionCrc), from the cleaned type name or, with
    // `raw`, the raw one: "%s(%s).vers" with the version in base 36, "class " removed and
    // ':', '"', '<', '>', ' ', '*', '?' replaced by '_'. Empty when the type is not registered.
    static String GetFileName(uint64_t typeCrc, uint32_t versionCrc, bool raw);
    // The same for a type name text.
    static String MakeFileName(const char* typeName, uint32_t versionCrc);
    // The lock of the schema database (recursive).
    static CriticalSection& GetDatabaseLock();
    // Installs the schema file opener (null removes it: Find then loads no file).
    static void SetFileOpener(FileOpener opener);
};

KV_META_CLASS_NAME(SerializedVersionInfo)
KV_META_DECLARE_TYPE(SerializedVersionInfo)

// The registered description named by `name` as old data writes type names: as written,
// cleaned (MetaType_CleanName), then with the type renames applied. *pOutCrc (when given)
// receives the name CRC of the last form tried. Null when none is registered.
MetaClassDescription* MetaType_FindByNameText(const String& name, uint64_t* pOutCrc);

// Default of operation 21: fills `pUserData` (a SerializedVersionInfo) with the layout of the
// type: blocked flag, size, and per serialised member its name, type, size and block flag,
// continuing the version CRC over them. Answers 2, leaving the schema as it is, when the type
// or the member is not serialised; else 1.
int MetaOperation_BuildVersionInfo(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData);
