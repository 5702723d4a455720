/*
 * Describes the task number to the meta system as one stored member, so that classes with a
 * TaskOwner base carry it through loading and saving.
 */
#include "dialog/ids/TaskOwner.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"

namespace {

void TaskOwnerDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &MetaStandardLifecycle<TaskOwner>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTaskID", KV_META_OFFSET_OF(TaskOwner, mTaskID), GetTypeDescription<unsigned int>(),
                kMetaMember_Marker20);
    // Support is answered with a plain success, and serialising is left to the standard operation
    // over the described members.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &MetaOperation_Serialize);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TaskOwner>::Get() {
    return MetaBuildDescription<TaskOwner>(&TaskOwnerDescribe);
}
