#pragma once
// The type description of an archive index entry: the members "mNameCRC" (uint64), "mOffset"
// (uint64), "mSize" (uint32), "mNamePageIndex" and "mNamePageOffset" (uint16), in that order,
// so that an index can be kept or shown through the meta operations (arrays of entries use
// the DCArray description).
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/archive/KVArchive2.h"

using KVArchive2ResourceEntry = KVArchive2::ResourceEntry;

KV_META_STRUCT_NAME(KVArchive2::ResourceEntry)

template <>
struct MetaTypeDescriptor<KVArchive2::ResourceEntry> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[5];
        desc->mpLifecycle = &MetaStandardLifecycle<KVArchive2ResourceEntry>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mNameCRC", KV_META_OFFSET_OF(KVArchive2ResourceEntry, mNameCRC),
                    GetTypeDescription<uint64_t>());
        members.Add(sMembers[1], "mOffset", KV_META_OFFSET_OF(KVArchive2ResourceEntry, mOffset),
                    GetTypeDescription<uint64_t>());
        members.Add(sMembers[2], "mSize", KV_META_OFFSET_OF(KVArchive2ResourceEntry, mSize),
                    GetTypeDescription<uint32_t>());
        members.Add(sMembers[3], "mNamePageIndex", KV_META_OFFSET_OF(KVArchive2ResourceEntry, mNamePageIndex),
                    GetTypeDescription<uint16_t>());
        members.Add(sMembers[4], "mNamePageOffset", KV_META_OFFSET_OF(KVArchive2ResourceEntry, mNamePageOffset),
                    GetTypeDescription<uint16_t>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<KVArchive2ResourceEntry>(&Describe); }
};
