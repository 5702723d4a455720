/*
 * Describes the one-member dialog instance id to the meta system, so that generic code can create,
 * copy and store it; the description is made through MetaBuildDescription when Get is called.
 */
#include "dialog/ids/DialogInstanceID.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void DialogInstanceIDDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<DialogInstanceID>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(DialogInstanceID, mID), GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DialogInstanceID>::Get() {
    return MetaBuildDescription<DialogInstanceID>(&DialogInstanceIDDescribe);
}
