/*
 * Builds the current schema of a registered type from its description, and finds the schemas of
 * older layouts by reading them from files. Current schemas come from the build operation and are
 * published once through an atomic pointer in the description. Older ones come from Find, which
 * looks in a process-wide map keyed by type CRC and then version CRC; on a miss it opens a file
 * through the installed opener, parses it and stores the result. The map is used under the
 * database lock, while the opener is a separate atomic that must be set before Find can load a
 * file.
 */
#include "meta/reflection/values/SerializedVersionInfo.h"

#include <atomic>

#include "containers/Map.h"
#include "core/digest/CRC.h"
#include "core/console/ErrorMacros.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/sync/CriticalSection.h"

namespace {

using VersionMap = Map<uint32_t, SerializedVersionInfo>;
using SchemaDatabase = Map<uint64_t, VersionMap>;

// SetFileOpener does not take the database lock, so the pointer itself is atomic.
std::atomic<SerializedVersionInfo::FileOpener> sFileOpener{nullptr};

SchemaDatabase& GetDatabase() {
    static SchemaDatabase sDatabase;
    return sDatabase;
}

uint32_t ContinueCrc(uint32_t crc, const void* bytes, size_t count) {
    return CRC32(crc, bytes, count);
}

}  // namespace

// ---- Current schemas -------------------------------------------------------------------------

int MetaOperation_BuildVersionInfo(void*, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData) {
    // Both refusals come before the first write to the schema, so a caller's object is untouched
    // when the answer is "not handled".
    if (pClassDesc->HasFlag(kMetaClass_NotSerialized) ||
        (pMember != nullptr && (pMember->mFlags & kMetaMember_NotSerialized) != 0))
        return eMetaOp_NotHandled;
    auto* info = static_cast<SerializedVersionInfo*>(pUserData);
    info->mTypeSymbolCrc = pClassDesc->mHash.GetCRC();
    info->mSize = static_cast<int32_t>(pClassDesc->mClassSize);
    info->mbBlocked = !pClassDesc->HasFlag(kMetaClass_NoBlock);
    const uint8_t blockMark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t plainMark[4] = {0, 0, 0, 0};
    // The CRC continues from the value already in the schema, which is 0 for a new one. The mark
    // makes a blocked and an unblocked type differ even when their members are the same.
    uint32_t crc = ContinueCrc(info->mVersionCrc, info->mbBlocked ? blockMark : plainMark, 4);
    // Hashing follows the order of the member list, so reordering members gives a new version just
    // as adding or renaming one does.
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        MetaClassDescription* type = member->mpMemberDesc;
        if ((member->mFlags & kMetaMember_NotSerialized) != 0 || type == nullptr ||
            type->HasFlag(kMetaClass_NotSerialized))
            continue;
        SerializedVersionInfo::MemberDesc* desc = info->mMembers.AddElement();
        KV_FAIL_COND_V_MSG(desc == nullptr, eMetaOp_OutOfMemory, "No memory for the schema of '%s'",
                           pClassDesc->mpTypeInfoName);
        desc->mName = member->mpName;
        desc->mTypeName = type->mpTypeInfoName;
        desc->mTypeNameCrc = type->mHash.GetCRC();
        desc->mSize = static_cast<int32_t>(type->mClassSize);
        // A member counts as blocked only if neither its type nor the member itself opts out.
        desc->mbBlocked = !type->HasFlag(kMetaClass_NoBlock) && (member->mFlags & kMetaMember_NoBlock) == 0;
        desc->mReserved = 0;
        const uint8_t blocked = desc->mbBlocked ? 1 : 0;
        const uint64_t typeCrc = desc->mTypeNameCrc;  // little-endian in memory
        // Name, type name CRC and block flag enter the hash, but the sizes do not. A member's type
        // counts by name alone, so a change inside that type alters its own version and not this
        // one.
        crc = ContinueCrc(crc, desc->mName.data(), desc->mName.size());
        crc = ContinueCrc(crc, &typeCrc, sizeof(typeCrc));
        crc = ContinueCrc(crc, &blocked, 1);
    }
    info->mVersionCrc = crc;
    return eMetaOp_Succeed;
}

// Takes no lock: threads that arrive together may each build a schema, but one is published and
// all of them return that one.
SerializedVersionInfo* MetaClassDescription::GetSerializedVersionInfo() {
    if (SerializedVersionInfo* info = mpVersionInfo.load(std::memory_order_acquire))
        return info;
    auto* built = new SerializedVersionInfo();
    if (built == nullptr) {
        // Out of memory: an empty schema that is never published.
        static SerializedVersionInfo sEmpty;
        return &sEmpty;
    }
    MetaOperation op = FindOperation(eMetaOperation_BuildVersionInfo);
    (op != nullptr ? op : &MetaOperation_BuildVersionInfo)(nullptr, this, nullptr, built);
    SerializedVersionInfo* expected = nullptr;
    // On failure the exchange stores the winner's pointer in `expected`, so the local copy can be
    // deleted and the published one returned.
    if (mpVersionInfo.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
        return built;
    delete built;
    return expected;
}

// ---- File names ------------------------------------------------------------------------------

String SerializedVersionInfo::MakeFileName(const char* typeName, uint32_t versionCrc) {
    String text(typeName);
    text += "(";
    text += String::FromUInt64(versionCrc, 36);
    text += ").vers";
    // This must run before the loop below, which turns spaces into '_' and would leave no "class "
    // to match. For "class Foo<int>" and version 36 the text goes from "Foo<int>(10).vers" to
    // "Foo_int_(10).vers".
    text.ReplaceAll("class ", "");
    for (char& c : text) {
        if (c == ':' || c == '"' || c == '<' || c == '>' || c == ' ' || c == '*' || c == '?')
            c = '_';
    }
    return text;
}

String SerializedVersionInfo::GetFileName(uint64_t typeCrc, uint32_t versionCrc, bool raw) {
    MetaClassDescription* desc = MetaClassDescription::FindByTypeNameCrc(typeCrc);
    if (desc == nullptr)
        return String();
    if (raw)
        return MakeFileName(desc->mpTypeInfoName, versionCrc);
    return MakeFileName(desc->GetCleanTypeName().c_str(), versionCrc);
}

// ---- The database ----------------------------------------------------------------------------

CriticalSection& SerializedVersionInfo::GetDatabaseLock() {
    static CriticalSection sLock{4000};
    return sLock;
}

void SerializedVersionInfo::SetFileOpener(FileOpener opener) {
    sFileOpener.store(opener, std::memory_order_release);
}

// The three forms build on each other: the renames are applied to the cleaned text, not to the
// text as given. The CRC is reported even when no type was found.
MetaClassDescription* MetaType_FindByNameText(const String& name, uint64_t* pOutCrc) {
    String text = name;
    uint64_t crc = Symbol(text).GetCRC();
    MetaClassDescription* desc = MetaClassDescription::FindByTypeNameCrc(crc);
    if (desc == nullptr) {
        MetaType_CleanName(text);
        crc = Symbol(text).GetCRC();
        desc = MetaClassDescription::FindByTypeNameCrc(crc);
    }
    if (desc == nullptr) {
        text = MetaType_ApplyRenames(text);
        crc = Symbol(text).GetCRC();
        desc = MetaClassDescription::FindByTypeNameCrc(crc);
    }
    if (pOutCrc != nullptr)
        *pOutCrc = crc;
    return desc;
}

namespace {

// Reads the items of a schema file into `info`; false when the file is unusable.
bool ReadSchemaFile(MetaStream& stream, SerializedVersionInfo& info, const String& fileName) {
    const char* file = fileName.c_str();
    // The first integer selects the form: -1 means a format number follows, while zero or more is
    // the length of a leading text and leaves `format` at 0. Format 0 behind a -1 marker also
    // names its types by text.
    int32_t marker = 0;
    uint32_t format = 0;
    KV_FAIL_COND_V_MSG(!stream.SerializeInt(&marker), false, "Schema file '%s' is empty", file);
    if (marker == -1) {
        KV_FAIL_COND_V_MSG(!stream.SerializeUInt(&format), false, "Schema file '%s' is truncated", file);
        KV_FAIL_COND_V_MSG(format > 1, false, "Schema file '%s' has the unknown format %u", file, format);
    } else {
        // The old form: a text to skip, then types named by text.
        KV_FAIL_COND_V_MSG(marker < 0 || static_cast<uint64_t>(marker) > stream.GetSize() - stream.GetPos(), false,
                           "Schema file '%s' is corrupt (leading text of %d bytes)", file, marker);
        stream.Advance(marker);
    }

    if (format == 1) {
        if (!stream.SerializeUInt64(&info.mTypeSymbolCrc))
            return false;
    } else {
        String typeName;
        if (!stream.SerializeString(&typeName))
            return false;
        uint64_t crc = 0;
        // When the named type is not registered, the CRC that Find put in beforehand stays.
        if (MetaClassDescription* desc = MetaType_FindByNameText(typeName, &crc))
            info.mTypeSymbolCrc = desc->mHash.GetCRC();
    }
    int32_t count = 0;
    if (!stream.SerializeUInt(&info.mVersionCrc) || !stream.SerializeInt(&info.mSize) ||
        !stream.SerializeBool(&info.mbBlocked) || !stream.SerializeInt(&count))
        return false;
    // Each member takes at least 17 bytes: no count beyond what the file can hold.
    const uint64_t remaining = stream.GetSize() - stream.GetPos();
    // With 100 bytes left at most 5 members are accepted (100 / 17), so a damaged count is refused
    // before the array is sized from it.
    KV_FAIL_COND_V_MSG(count < 0 || static_cast<uint64_t>(count) > remaining / 17, false,
                       "Schema file '%s' is corrupt (%d members)", file, count);
    KV_FAIL_COND_V(!info.mMembers.Resize(count), false);
    for (int32_t i = 0; i < count; ++i) {
        SerializedVersionInfo::MemberDesc& member = *info.mMembers.AddElement();
        if (!stream.SerializeString(&member.mName))
            return false;
        if (format == 1) {
            if (!stream.SerializeUInt64(&member.mTypeNameCrc))
                return false;
            // For an unregistered type the CRC is kept and the name stays empty, unless the
            // optional texts at the end supply it.
            if (MetaClassDescription* desc = MetaClassDescription::FindByTypeNameCrc(member.mTypeNameCrc))
                member.mTypeName = desc->mpTypeInfoName;
        } else {
            if (!stream.SerializeString(&member.mTypeName))
                return false;
            MetaClassDescription* desc = MetaType_FindByNameText(member.mTypeName, nullptr);
            member.mTypeNameCrc = desc != nullptr ? desc->mHash.GetCRC() : 0;
        }
        if (!stream.SerializeInt(&member.mSize) || !stream.SerializeBool(&member.mbBlocked) ||
            !stream.SerializeUInt(&member.mReserved))
            return false;
    }
    // Optional: the members' type names as text.
    if (stream.GetPos() < stream.GetSize()) {
        // Any bytes left after the members are taken as one name per member, in the same order,
        // and replace the names set above.
        for (SerializedVersionInfo::MemberDesc& member : info.mMembers) {
            if (!stream.SerializeString(&member.mTypeName))
                return false;
        }
    }
    return !stream.HasReadError();
}

// Opens the schema file of (t, v): under the cleaned type name, else the raw one.
Ptr<MetaStreamStorage> OpenSchemaFile(uint64_t typeCrc, uint32_t versionCrc, String* pOutName) {
    // Loaded once, so both name forms are tried with the same opener even if another is installed
    // meanwhile.
    const SerializedVersionInfo::FileOpener opener = sFileOpener.load(std::memory_order_acquire);
    if (opener == nullptr)
        return nullptr;
    for (bool raw : {false, true}) {
        *pOutName = SerializedVersionInfo::GetFileName(typeCrc, versionCrc, raw);
        // An empty name means the type is not registered, and the raw form would fail in the same
        // way.
        if (pOutName->empty())
            return nullptr;
        if (Ptr<MetaStreamStorage> storage = opener(*pOutName))
            return storage;
    }
    return nullptr;
}

}  // namespace

SerializedVersionInfo* SerializedVersionInfo::Find(uint64_t typeCrc, uint32_t versionCrc) {
    // Held across the file read as well, so a second thread asking for the same schema waits and
    // then finds it in the map instead of loading it again.
    CriticalSectionGuard guard(GetDatabaseLock());
    VersionMap& versions = GetDatabase()[typeCrc];
    if (SerializedVersionInfo* known = versions.FindValue(versionCrc))
        return known;

    String fileName;
    Ptr<MetaStreamStorage> storage = OpenSchemaFile(typeCrc, versionCrc, &fileName);
    if (!storage)
        return nullptr;
    SerializedVersionInfo loaded;
    // Preset because a file may name its type by a text that no longer resolves. The version CRC
    // is overwritten by the one in the file.
    loaded.mTypeSymbolCrc = typeCrc;
    loaded.mVersionCrc = versionCrc;
    loaded.mFileName = fileName;
    MetaStream stream;
    if (!stream.OpenOnStorage(storage, eMetaStream_Read, MetaStreamOpenParams{}))
        return nullptr;
    const bool read = ReadSchemaFile(stream, loaded, fileName);
    stream.Close();
    // A file that cannot be read leaves no entry: an empty schema would drop every member.
    if (!read)
        return nullptr;
    // Stored under the version that was asked for, whatever version the file itself records, so
    // the next request for it hits the map.
    auto inserted = versions.emplace(versionCrc, loaded);
    return &inserted.first->second;
}

// ---- Type description --------------------------------------------------------------------------

namespace {

void DescribeSerializedVersionInfo(MetaClassDescription* desc) {
    // No member records are added here: the description gets just the means to create, copy and
    // destroy the object.
    desc->mpLifecycle = &MetaStandardLifecycle<SerializedVersionInfo>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SerializedVersionInfo>::Get() {
    return MetaBuildDescription<SerializedVersionInfo>(&DescribeSerializedVersionInfo);
}
