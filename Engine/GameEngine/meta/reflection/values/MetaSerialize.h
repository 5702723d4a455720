#pragma once
// Versioned member serialisation: the default meta operations 74 (serialise) and 75 (finish)
// that turn a type's member list into its stream layout, and the calls that run them.
//
// Writing walks the type's serialise schedule: each serialised member in declaration order,
// inside a block (an int32 size in front) unless the member or its type is flagged to go
// without one, through the member type's own operation 74 or this default; base classes are
// members named "Baseclass_<name>". Reading does the same when the type's version in the
// stream is current; otherwise it reads against the old layout from the schema database
// (SerializedVersionInfo::Find), converting members whose type changed through operation 6,
// handing members that no longer exist to the stream's missing-member handler, and skipping
// the rest.
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class MetaStream;

// One serialised member of a type with the operations 74 and 75 of its type.
struct SerializeScheduleEntry {
    MetaOperation mpSerialize = nullptr;
    MetaOperation mpSerializeFinish = nullptr;
    MetaMemberRecord* mpMember = nullptr;
    // The member is written in a block of its own (neither its type nor the member says NoBlock).
    bool mbBlock = false;
    // The member is a String read by the string operation (a plain read keeps its block's end
    // instead of reading a block).
    bool mbString = false;
    // What a plain binary read can do with the value in the section's cache (ScheduleReadKind).
    uint8_t mReadKind = 0;
};

// How a plain binary read may take a scheduled member's value straight from the section's
// cache: not at all (its operation is called), a number of 1, 2, 4 or 8 bytes moved in place,
// a Symbol's CRC, or a String in a block of its own.
enum ScheduleReadKind : uint8_t {
    eScheduleRead_Operation = 0,
    eScheduleRead_Bytes1,
    eScheduleRead_Bytes2,
    eScheduleRead_Bytes4,
    eScheduleRead_Bytes8,
    eScheduleRead_Symbol,
    eScheduleRead_BlockedString,
};

// Default of operation 74; the user data is the MetaStream. Answers 2 without touching the
// stream for a type or member flagged not serialised; 0 when a member failed, the stream has
// no version entry for the type, its old schema cannot be found or the stream failed to read.
int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData);
// Operation 74 of a class whose stored form is its members alone: the default pass, answering
// 1 exactly when that answered 1 (its 2 for a member flagged not serialised becomes 0).
int MetaOperation_SerializeMembers(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData);
// Default of operation 75: operation 75 on every scheduled member; the first answer other than
// 1 is returned, else 1. Writes nothing.
int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                  void* pUserData);

// Runs the type's operation 74 and, only when that answered 1, its operation 75. A stream that
// failed to read makes the answer 0.
int Meta_SerializeFull(MetaStream* stream, void* pObj, MetaClassDescription* pClassDesc);

// Operation 74 of T on `object`: T's own, else MetaOperation_Serialize; answers its result.
template <class T>
int Meta_Serialize(MetaStream* stream, T* object) {
    MetaClassDescription* desc = GetTypeDescription<T>();
    MetaOperation op = desc->FindOperation(eMetaOperation_Serialize);
    return (op != nullptr ? op : &MetaOperation_Serialize)(object, desc, nullptr, stream);
}

// Installs the stream operations of the intrinsic types (each forwards to one typed operation
// of the stream), of Symbol and Vector4, and the defaults 21, 74 and 75. Run once at start-up,
// before any type is serialised (schedules cache the member operations they find).
void Meta_RegisterIntrinsicSerialize();

// Meta_ReleaseSerializeData, which frees a description's schema and schedule, is declared with
// the description (MetaClassDescription.h) and defined here.
