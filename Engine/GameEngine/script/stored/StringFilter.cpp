/*
 * Builds the reflection descriptions of the two filter types, each with its lifecycle table and a
 * single member.
 */
#include "script/stored/StringFilter.h"

#include "meta/containers/ContainerDescriptions.h"

namespace {

void StringFilterDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<StringFilter>::kTable;
    // The member's name is given as text, apart from the field used for the offset: renaming the
    // field alone leaves the described name as it was.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFilterStrings", KV_META_OFFSET_OF(StringFilter, mFilterStrings),
                GetTypeDescription<Set<String>>());
}

void StringFilterDescribeArea(MetaClassDescription* desc) {
    // A separate static record from the one above, so the two descriptions never share an entry.
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<FilterArea>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mText", KV_META_OFFSET_OF(FilterArea, mText), GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<StringFilter>::Get() {
    return MetaBuildDescription<StringFilter>(&StringFilterDescribe);
}

MetaClassDescription* MetaTypeDescriptor<FilterArea>::Get() {
    return MetaBuildDescription<FilterArea>(&StringFilterDescribeArea);
}
