/*
 * Describes Range to the reflection system as two int members, "min" before "max"; DescribeRange
 * fills the description that MetaBuildDescription is asked for by the type's descriptor.
 */
#include "voice/language/Range.h"

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

void DescribeRange(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Range>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "min", KV_META_OFFSET_OF(Range, min), GetTypeDescription<int>());
    members.Add(sMembers[1], "max", KV_META_OFFSET_OF(Range, max), GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Range>::Get() { return MetaBuildDescription<Range>(&DescribeRange); }
