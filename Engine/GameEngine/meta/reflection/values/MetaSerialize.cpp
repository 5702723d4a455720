/*
 * Moves objects to and from a MetaStream by walking a cached list of their type's serialised
 * members. Control enters through operation 74, where SerializeBody picks the walk for the current
 * layout or, for older data, the walk over the stored schema; a member of class type leads back
 * into the same operation, so nesting is plain recursion. One schedule per description, held in an
 * atomic pointer until Meta_ReleaseSerializeData, serves writing, reading and the finishing pass
 * of operation 75. Plain binary reads take values from the section's cache where they can.
 * Meta_RegisterIntrinsicSerialize must run before the first schedule is built, because a schedule
 * keeps the operations it finds at that moment.
 */
#include "meta/reflection/values/MetaSerialize.h"

#include <atomic>
#include <iterator>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "core/text/SymbolTable.h"

namespace {

// The type's own operation wins; the fallback covers types that list none. The result can be
// called without a null test as long as the fallback is not null, as with the callers here.
MetaOperation OperationOr(MetaClassDescription* desc, int32_t id, MetaOperation fallback) {
    MetaOperation op = desc->FindOperation(id);
    return op != nullptr ? op : fallback;
}

int RunSerialize(MetaClassDescription* desc, void* pObj, MetaMemberRecord* member, MetaStream* stream) {
    return OperationOr(desc, eMetaOperation_Serialize, &MetaOperation_Serialize)(pObj, desc, member, stream);
}

void* MemberAddress(void* pObj, const MetaMemberRecord* member) {
    return static_cast<char*>(pObj) + member->mOffset;
}

// Declared early because SerializeMember calls it and the schedule recognises String members by
// its address.
int SerializeStringValue(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData);
uint8_t ScheduleReadKindOf(const SerializeScheduleEntry& entry);

// One member through its type's operation, in its block unless it goes without one. `plain`:
// the stream's IsPlainBinary(); `shaped`: its ShapesObjects().
int SerializeMember(void* pObj, const SerializeScheduleEntry& entry, MetaStream* stream, bool plain, bool shaped) {
    MetaMemberRecord* member = entry.mpMember;
    MetaClassDescription* type = member->mpMemberDesc;
    const bool block = entry.mbBlock;
    // Taken only when all four conditions hold. A String written to a plain stream, or one without
    // a block, goes the general way below.
    if (block && plain && entry.mbString && stream->IsReading()) {
        // A string reads no block of its own: its block's end is kept here.
        const uint64_t end = stream->BeginValueBlock();
        const int result = SerializeStringValue(MemberAddress(pObj, member), type, member, stream);
        stream->EndValueBlock(end);
        return result;
    }
    if (block) {
        // The qualified call names MetaStream's own version and bypasses any override, which the
        // plain form does not need. The closing call below must make the same choice, so both test
        // the same `plain`.
        if (plain)
            stream->MetaStream::BeginBlock();
        else
            stream->BeginBlock();
    }
    if (shaped)
        stream->BeginObject(member->mpName, nullptr);
    // The result is kept, not acted on, until the object and the block are closed again: a failing
    // member still leaves Begin and End calls paired.
    const int result = entry.mpSerialize(MemberAddress(pObj, member), type, member, stream);
    if (shaped)
        stream->EndObject(member->mpName);
    if (block) {
        if (plain)
            stream->MetaStream::EndBlock();
        else
            stream->EndBlock();
    }
    return result;
}

// A plain binary read of a member's value straight from the section's cache, where its
// schedule entry allows it and the value lies there whole; false, nothing read, otherwise.
bool ReadFromCache(const SerializeScheduleEntry& entry, void* value, MetaStreamSectionState& section,
                   bool symbolsBare) {
    // Runs before any block is opened. That works because the number and Symbol kinds are given
    // only to members without a block, while the String kind covers the block as well as the text.
    switch (entry.mReadKind) {
    case eScheduleRead_Bytes1:
        return MetaStream::ReadCached<1>(section, value);
    case eScheduleRead_Bytes2:
        return MetaStream::ReadCached<2>(section, value);
    case eScheduleRead_Bytes4:
        return MetaStream::ReadCached<4>(section, value);
    case eScheduleRead_Bytes8:
        return MetaStream::ReadCached<8>(section, value);
    case eScheduleRead_Symbol:
        // When symbols are not stored bare the cache is not touched, and the false answer sends
        // the member to its full operation.
        return symbolsBare && MetaStream::ReadSymbolCached(section, static_cast<Symbol*>(value));
    case eScheduleRead_BlockedString:
        return MetaStream::ReadBlockedStringCached(section, static_cast<String*>(value));
    default:
        return false;
    }
}

// The member walk of a plain binary read: the section is looked up once, and again only after
// a member went through its operation (which may switch sections or contexts).
int SerializeCurrentPlainRead(void* pObj, const SerializeScheduleEntry* entry, MetaStream* stream) {
    // May be null; then every member up to the next lookup goes through its operation.
    MetaStreamSectionState* section = stream->PlainReadSection();
    bool symbolsBare = stream->PlainReadSymbolsBare();
    for (; entry->mpMember != nullptr; ++entry) {
        if (section != nullptr && ReadFromCache(*entry, MemberAddress(pObj, entry->mpMember), *section, symbolsBare))
            continue;
        // Reached with nothing consumed, so the operation starts at the member's first byte.
        // `shaped` is false because MetaOperation_Serialize never sets it for a plain binary
        // stream.
        const int result = SerializeMember(pObj, *entry, stream, true, false);
        if (result != eMetaOp_Succeed)
            return result;
        section = stream->PlainReadSection();
        symbolsBare = stream->PlainReadSymbolsBare();
    }
    return eMetaOp_Succeed;
}

// The member walk of the current layout; `shaped`: the stream's ShapesObjects().
int SerializeCurrent(void* pObj, MetaClassDescription* pClassDesc, MetaStream* stream, bool shaped) {
    const SerializeScheduleEntry* entry = pClassDesc->GetSerializeSchedule();
    // A null schedule means the type has no serialised members, which is a success that moves no
    // bytes.
    if (entry == nullptr)
        return eMetaOp_Succeed;
    const bool plain = stream->IsPlainBinary();
    if (plain && stream->IsReading())
        return SerializeCurrentPlainRead(pObj, entry, stream);
    for (; entry->mpMember != nullptr; ++entry) {
        const int result = SerializeMember(pObj, *entry, stream, plain, shaped);
        // The walk stops at the first answer other than 1, so later members stay as they were on a
        // read and are not written on a write.
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

// Reads a value of `type` into a temporary and drops it; false when that failed.
bool ReadAndDrop(MetaClassDescription* type, MetaStream* stream) {
    void* temporary = type->CreateObject();
    if (temporary == nullptr)
        return false;
    // No member record is passed, so only the type's own flag can refuse. A refusal (answer 2)
    // also counts as false here, which lets the caller skip by size instead.
    const int result = RunSerialize(type, temporary, nullptr, stream);
    // Deleted before the result is looked at, so a failed read does not leak the temporary.
    type->DeleteObject(temporary);
    return result == eMetaOp_Succeed;
}

// Reads an old member whose type changed into a temporary of the old type and converts it into
// the current member. False when reading or converting failed.
bool ReadConverted(void* pTarget, MetaClassDescription* currentType, MetaClassDescription* oldType,
                   MetaStream* stream) {
    void* temporary = oldType->CreateObject();
    if (temporary == nullptr)
        return false;
    const int read = RunSerialize(oldType, temporary, nullptr, stream);
    MetaConvertValueData conversion;
    conversion.mpFromObj = temporary;
    conversion.mpFromObjDesc = oldType;
    // The operation belongs to the current type, which pulls the value out of the old one.
    // Example: a member that was bool and is now int32 reads true into a temporary bool, and
    // int32's operation stores 1. A member that was int32 and is now float is refused with 0: the
    // target keeps its value and the answer here is false.
    const int converted = Meta_RunOperation(eMetaOperation_ConvertValue, pTarget, currentType, nullptr, &conversion);
    oldType->DeleteObject(temporary);
    return read == eMetaOp_Succeed && converted == eMetaOp_Succeed;
}

// An old member that has no place in the current layout: offered to the missing-member
// handler, else skipped.
void SkipMissingMember(const SerializedVersionInfo::MemberDesc& old, MetaStream* stream) {
    // The block is opened before the handler is asked, so the handler finds the stream at the
    // value itself and not at the size in front of it.
    if (old.mbBlocked)
        stream->BeginBlock();
    if (stream->CallMissingMemberHandler(old)) {
        if (old.mbBlocked)
            stream->EndBlock();
        return;
    }
    // A block knows its own end, so the old type need not be known to get past the value.
    if (old.mbBlocked) {
        stream->SkipToEndOfBlock();
        stream->EndBlock();
        return;
    }
    // Without a block nothing in the stream tells the value's length. Reading it as its old type
    // finds the end even where the length varies, as with text; the size from the schema is the
    // fallback when the type is unknown.
    MetaClassDescription* oldType =
        old.mTypeNameCrc != 0 ? MetaClassDescription::FindByTypeNameCrc(old.mTypeNameCrc) : nullptr;
    if (oldType == nullptr || !ReadAndDrop(oldType, stream))
        stream->Advance(old.mSize);
}

// Reads data written by an older version of the type, against its schema.
int SerializeConverted(void* pObj, MetaClassDescription* pClassDesc, const MetaVersionInfo& version,
                       MetaStream* stream) {
    const SerializedVersionInfo* schema = SerializedVersionInfo::Find(version.mTypeSymbolCrc, version.mVersionCrc);
    if (schema == nullptr) {
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr,
                                    "Meta stream '%s': no schema for version %08x of '%s'\n",
                                    SymbolTable::NameOf(stream->GetName()).c_str(), version.mVersionCrc,
                                    pClassDesc->GetCleanTypeName().c_str());
        return eMetaOp_Fail;
    }
    bool ok = true;
    // The order is that of the old schema, because that is the order of the bytes. Current members
    // that the schema does not name are not visited and keep the values the object already had.
    for (const SerializedVersionInfo::MemberDesc& old : schema->mMembers) {
        MetaMemberRecord* member = pClassDesc->FindMember(old.mName);
        MetaClassDescription* type = member != nullptr ? member->mpMemberDesc : nullptr;
        // A member that still exists but is no longer serialised is treated like a removed one:
        // its old data goes to SkipMissingMember and does not make the read fail.
        const bool serialised = type != nullptr && (member->mFlags & kMetaMember_NotSerialized) == 0 &&
                                !type->HasFlag(kMetaClass_NotSerialized);
        if (serialised && type->mHash.GetCRC() == old.mTypeNameCrc) {
            // The old schema's block flag decides, not the member's present one. If a member has
            // since been flagged NoBlock, its old data still has a size in front, which would
            // otherwise be read as the value.
            if (old.mbBlocked)
                stream->BeginBlock();
            // The call stands left of `&& ok` so that it runs even after an earlier failure.
            // Swapped, the first failure would leave all later members unread and the stream out
            // of step.
            ok = RunSerialize(type, MemberAddress(pObj, member), member, stream) == eMetaOp_Succeed && ok;
            if (old.mbBlocked)
                stream->EndBlock();
            continue;
        }
        if (serialised) {
            ConsoleBase::Get().PrintfAt(2, nullptr, "Meta stream '%s': member '%s' changed its type\n",
                                        SymbolTable::NameOf(stream->GetName()).c_str(), old.mName.c_str());
            MetaClassDescription* oldType =
                old.mTypeNameCrc != 0 ? MetaClassDescription::FindByTypeNameCrc(old.mTypeNameCrc) : nullptr;
            if (oldType != nullptr) {
                if (old.mbBlocked)
                    stream->BeginBlock();
                ok = ReadConverted(MemberAddress(pObj, member), type, oldType, stream) && ok;
                if (old.mbBlocked)
                    stream->EndBlock();
                stream->AddFlags(eMetaStreamFlag_Converted);
                continue;
            }
            // The old type is unknown, so the value cannot be converted. The read as a whole will
            // fail, but the data is still passed over below so that the following members are read
            // from their right places.
            ok = false;
        }
        SkipMissingMember(old, stream);
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SerializeBody(void* pObj, MetaClassDescription* pClassDesc, MetaStream* stream, bool shaped) {
    switch (stream->GetMode()) {
    case eMetaStream_Write:
        // Recorded before the members are walked. Member types using the default operation add
        // their own entry when the walk reaches them, and the read branch below looks for these
        // entries.
        stream->AddVersionInfo(*pClassDesc->GetSerializedVersionInfo());
        return SerializeCurrent(pObj, pClassDesc, stream, shaped);
    case eMetaStream_Read: {
        // With this flag the per-type version lookup is left out and the data is read in the
        // current layout.
        if ((stream->GetFlags() & eMetaStreamFlag_AllCurrent) != 0)
            return SerializeCurrent(pObj, pClassDesc, stream, shaped);
        const MetaVersionInfo* version = stream->FindVersionInfo(pClassDesc);
        if (version == nullptr) {
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "Meta stream '%s' has no version of '%s'\n",
                                        SymbolTable::NameOf(stream->GetName()).c_str(),
                                        pClassDesc->GetCleanTypeName().c_str());
            return eMetaOp_Fail;
        }
        // Equal version CRCs mean the stored layout is the present one, so the schedule can be
        // used; any difference goes through the old schema.
        if (version->mVersionCrc == pClassDesc->GetSerializedVersionInfo()->mVersionCrc)
            return SerializeCurrent(pObj, pClassDesc, stream, shaped);
        return SerializeConverted(pObj, pClassDesc, *version, stream);
    }
    default:
        return eMetaOp_Fail;
    }
}

}  // namespace

int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    if (pClassDesc->HasFlag(kMetaClass_NotSerialized) ||
        (pMember != nullptr && (pMember->mFlags & kMetaMember_NotSerialized) != 0))
        return eMetaOp_NotHandled;
    auto* stream = static_cast<MetaStream*>(pUserData);
    // The plain test comes first, so a plain stream is not asked about shaping at all. The walks
    // below rely on `shaped` being false whenever the stream is plain.
    const bool shaped = !stream->IsPlainBinary() && stream->ShapesObjects();
    const bool named = pMember != nullptr && pMember->mpName != nullptr;
    // Used only for an object without a member name: it carries the id from BeginAnonObject to the
    // matching EndAnonObject.
    int32_t id = 0;
    if (shaped) {
        if (named)
            stream->BeginObject(pMember->mpName, nullptr);
        else
            id = stream->BeginAnonObject(nullptr);
    }
    int result = SerializeBody(pObj, pClassDesc, stream, shaped);
    // An error recorded by the stream outweighs a walk in which each member answered 1. The object
    // is still closed below in either case.
    if (result == eMetaOp_Succeed && stream->HasReadError())
        result = eMetaOp_Fail;
    if (shaped) {
        if (named)
            stream->EndObject(pMember->mpName);
        else
            stream->EndAnonObject(id);
    }
    return result;
}

int MetaOperation_SerializeMembers(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData) {
    return MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed ? eMetaOp_Succeed
                                                                                             : eMetaOp_Fail;
}

// Recursion ends at types without serialised members: an int32 with no operation 75 of its own has
// a null schedule and answers 1 at once.
int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    const SerializeScheduleEntry* entry = pClassDesc->GetSerializeSchedule();
    if (entry == nullptr)
        return eMetaOp_Succeed;
    for (; entry->mpMember != nullptr; ++entry) {
        MetaMemberRecord* member = entry->mpMember;
        const int result =
            entry->mpSerializeFinish(MemberAddress(pObj, member), member->mpMemberDesc, member, pUserData);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

namespace {

// The schedule of `desc`, made at its first use (GetSerializeSchedule answers it afterwards).
[[gnu::noinline]] const SerializeScheduleEntry* BuildSerializeSchedule(MetaClassDescription* desc,
                                                                         MetaMemberRecord* first) {
    // Both passes below use this one test. If they differed, the second could write past the array
    // or leave unused entries before its end.
    auto scheduled = [](const MetaMemberRecord* member) {
        return (member->mFlags & kMetaMember_NotSerialized) == 0 && member->mpMemberDesc != nullptr &&
               !member->mpMemberDesc->HasFlag(kMetaClass_NotSerialized);
    };
    int32_t count = 0;
    for (MetaMemberRecord* member = first; member != nullptr; member = member->mpNextMember)
        count += scheduled(member) ? 1 : 0;
    if (count == 0)
        return nullptr;
    // The extra entry keeps its default null mpMember, which ends every walk. With three members
    // of which one is not serialised, count is 2, three entries are allocated, and the walk stops
    // at the third.
    auto* schedule = new SerializeScheduleEntry[static_cast<size_t>(count) + 1];
    KV_FAIL_COND_V_MSG(schedule == nullptr, nullptr, "No memory for the serialise schedule of '%s'",
                       desc->mpTypeInfoName);
    SerializeScheduleEntry* entry = schedule;
    for (MetaMemberRecord* member = first; member != nullptr; member = member->mpNextMember) {
        if (!scheduled(member))
            continue;
        entry->mpSerialize = OperationOr(member->mpMemberDesc, eMetaOperation_Serialize, &MetaOperation_Serialize);
        entry->mpSerializeFinish =
            OperationOr(member->mpMemberDesc, eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        entry->mpMember = member;
        entry->mbBlock = !member->mpMemberDesc->HasFlag(kMetaClass_NoBlock) && (member->mFlags & kMetaMember_NoBlock) == 0;
        // Compared by operation, not by type, so the short way for strings applies only where this
        // very function would have been called.
        entry->mbString = entry->mpSerialize == &SerializeStringValue;
        // Must come last: it reads mbBlock, mbString and mpSerialize of the same entry.
        entry->mReadKind = ScheduleReadKindOf(*entry);
        ++entry;
    }
    void* expected = nullptr;
    // Threads may build the same schedule at once, but only the first to swap it in publishes it.
    // The release half makes the filled entries visible to the acquiring load in
    // GetSerializeSchedule.
    if (desc->mpSerializeSchedule.compare_exchange_strong(expected, schedule, std::memory_order_acq_rel))
        return schedule;
    // Another thread was first: the failed exchange left its schedule in `expected`, so this copy
    // is dropped and everyone shares one.
    delete[] schedule;
    return static_cast<const SerializeScheduleEntry*>(expected);
}

}  // namespace

const SerializeScheduleEntry* MetaClassDescription::GetSerializeSchedule() {
    if (void* cached = mpSerializeSchedule.load(std::memory_order_acquire))
        return static_cast<const SerializeScheduleEntry*>(cached);
    // For a type with no serialised members the answer is null and nothing is stored, so its
    // members are counted again at the next call.
    return BuildSerializeSchedule(this, mpFirstMember);
}

int Meta_SerializeFull(MetaStream* stream, void* pObj, MetaClassDescription* pClassDesc) {
    int result = RunSerialize(pClassDesc, pObj, nullptr, stream);
    // Repeated here because a type's own operation 74 need not make the check that the default
    // makes.
    if (result == eMetaOp_Succeed && stream->HasReadError())
        result = eMetaOp_Fail;
    if (result != eMetaOp_Succeed)
        return result;
    return OperationOr(pClassDesc, eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish)(
        pObj, pClassDesc, nullptr, stream);
}

// Exchanging with null makes a second call harmless, and a later GetSerializeSchedule builds
// afresh. No walk may still be using the schedule, since walks hold a bare pointer into it.
void Meta_ReleaseSerializeData(MetaClassDescription* desc) {
    delete desc->mpVersionInfo.exchange(nullptr, std::memory_order_acq_rel);
    void* schedule = desc->mpSerializeSchedule.exchange(nullptr, std::memory_order_acq_rel);
    // The pointer is stored as void*, so it must be cast back to the entry type before the array
    // can be deleted.
    delete[] static_cast<SerializeScheduleEntry*>(schedule);
}

// ---- Stream operations of the intrinsic and core value types ----------------------------------

namespace {

// The slot is a template argument, which gives each typed stream operation a function with the
// plain MetaOperation signature; the stream's bool becomes 1 or 0.
template <class T, bool (MetaStream::*kSlot)(T*, MetaMemberRecord*)>
int ForwardToSlot(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    return (stream->*kSlot)(static_cast<T*>(pObj), pMember) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// A number: moved in place by the binary form itself (what its slot does there), else through
// the slot of the stream's form.
template <class T, bool (MetaStream::*kSlot)(T*, MetaMemberRecord*)>
int ForwardNumber(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    auto* value = static_cast<T*>(pObj);
    const bool ok = stream->IsPlainBinary() ? stream->MoveNumber(value) : (stream->*kSlot)(value, pMember);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SerializeStringValue(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    auto* value = static_cast<String*>(pObj);
    // The plain form calls MetaStream's own version directly; other forms go through the stream's
    // override.
    const bool ok = stream->IsPlainBinary() ? stream->MetaStream::SerializeString(value, pMember)
                                            : stream->SerializeString(value, pMember);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SerializeSymbolValue(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    auto* value = static_cast<Symbol*>(pObj);
    const bool ok = stream->IsPlainBinary() ? stream->MetaStream::SerializeSymbol(value, pMember)
                                            : stream->SerializeSymbol(value, pMember);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SerializeVector4(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    auto* value = static_cast<Vector4*>(pObj);
    // Four floats in the order x, y, z, w, with no member record passed on. The && chain stops at
    // the first failure, so a failed read can leave the leading components already replaced.
    const bool ok = stream->SerializeFloat(&value->x) && stream->SerializeFloat(&value->y) &&
                    stream->SerializeFloat(&value->z) && stream->SerializeFloat(&value->w);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

struct IntrinsicSerialize {
    // A getter instead of a description, so that the table can be a compile-time constant; it is
    // called at registration.
    MetaClassDescription* (*mpGetter)();
    MetaOperation mpOp;
    ScheduleReadKind mReadKind;  // what a plain read may take from the cache in its place
};

// Serves twice: registration installs each operation, and ScheduleReadKindOf looks an operation up
// to learn its read kind. A kind other than eScheduleRead_Operation must consume exactly the bytes
// its operation would on a plain stream.
constexpr IntrinsicSerialize kIntrinsicSerialize[] = {
    {&GetTypeDescription<float>, &ForwardNumber<float, &MetaStream::SerializeFloat>, eScheduleRead_Bytes4},
    {&GetTypeDescription<double>, &ForwardNumber<double, &MetaStream::SerializeDouble>, eScheduleRead_Bytes8},
    {&GetTypeDescription<bool>, &ForwardToSlot<bool, &MetaStream::SerializeBool>, eScheduleRead_Operation},
    {&GetTypeDescription<signed char>, &ForwardNumber<int8_t, &MetaStream::SerializeInt8>, eScheduleRead_Bytes1},
    {&GetTypeDescription<unsigned char>, &ForwardNumber<uint8_t, &MetaStream::SerializeUInt8>, eScheduleRead_Bytes1},
    {&GetTypeDescription<short>, &ForwardNumber<int16_t, &MetaStream::SerializeInt16>, eScheduleRead_Bytes2},
    {&GetTypeDescription<unsigned short>, &ForwardNumber<uint16_t, &MetaStream::SerializeUInt16>,
     eScheduleRead_Bytes2},
    {&GetTypeDescription<int>, &ForwardNumber<int32_t, &MetaStream::SerializeInt32>, eScheduleRead_Bytes4},
    {&GetTypeDescription<unsigned int>, &ForwardNumber<uint32_t, &MetaStream::SerializeUInt32>, eScheduleRead_Bytes4},
    {&GetTypeDescription<long>, &ForwardNumber<int64_t, &MetaStream::SerializeInt64>, eScheduleRead_Bytes8},
    {&GetTypeDescription<unsigned long>, &ForwardNumber<uint64_t, &MetaStream::SerializeUInt64>, eScheduleRead_Bytes8},
    {&GetTypeDescription<String>, &SerializeStringValue, eScheduleRead_Operation},
    {&GetTypeDescription<Symbol>, &SerializeSymbolValue, eScheduleRead_Symbol},
    {&GetTypeDescription<Vector4>, &SerializeVector4, eScheduleRead_Operation},
};

// A member's read kind: by the operation its schedule entry calls (another type's own
// operation is always called), and a String only in a block of its own.
uint8_t ScheduleReadKindOf(const SerializeScheduleEntry& entry) {
    // Blocks are ruled out first because the size stands before the value: an int32 in a block,
    // taken as Bytes4, would receive the block's size instead of its number.
    if (entry.mbBlock)
        return entry.mbString ? eScheduleRead_BlockedString : eScheduleRead_Operation;
    for (const IntrinsicSerialize& intrinsic : kIntrinsicSerialize) {
        if (entry.mpSerialize == intrinsic.mpOp)
            return intrinsic.mReadKind;
    }
    // An operation not in the table belongs to a class or another type, whose layout is known only
    // to that operation.
    return eScheduleRead_Operation;
}

}  // namespace

void Meta_RegisterIntrinsicSerialize() {
    // Safe to repeat: an operation already listed is kept.
    static MetaOperationEntry sEntries[std::size(kIntrinsicSerialize)];
    for (size_t i = 0; i < std::size(kIntrinsicSerialize); ++i)
        MetaAddOperation(kIntrinsicSerialize[i].mpGetter(), sEntries[i], eMetaOperation_Serialize,
                         kIntrinsicSerialize[i].mpOp);
    Meta_SetDefaultOperation(eMetaOperation_BuildVersionInfo, &MetaOperation_BuildVersionInfo);
    // The same functions that OperationOr names as fallbacks, so a type without its own operation
    // is treated alike by either route.
    Meta_SetDefaultOperation(eMetaOperation_Serialize, &MetaOperation_Serialize);
    Meta_SetDefaultOperation(eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
}
