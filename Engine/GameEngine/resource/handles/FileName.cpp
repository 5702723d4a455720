/*
 * Describes FileNameBase to reflection as a single Symbol member, and lets types built on it
 * register it as their base class.
 */
#include "resource/handles/FileName.h"

#include "meta/reflection/values/CoreValueTypes.h"

MetaClassDescription* MetaTypeDescriptor<FileNameBase>::Get() {
    return MetaBuildDescription<FileNameBase>([](MetaClassDescription* desc) {
        // Static, so the record outlives this call; MetaDescribeFileName takes its record from the
        // caller instead.
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<FileNameBase>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mFileName", KV_META_OFFSET_OF(FileNameBase, mFileName), GetTypeDescription<Symbol>());
    });
}

void MetaDescribeFileName(MetaClassDescription* desc, MetaMemberRecord& base, const MetaLifecycleTable* lifecycle) {
    desc->mpLifecycle = lifecycle;
    MetaMemberList members(desc);
    // Offset 0 requires FileNameBase to sit at the very start of the described type.
    members.Add(base, "Baseclass_FileNameBase", 0, GetTypeDescription<FileNameBase>(), kMetaMember_BaseClass);
}
