/*
 * Keeps the issue records a dialog owns and stores their keys. Deletion is done by hand here, so
 * replacing, clearing, copying and destroying deal with the records explicitly; reading goes
 * through AddRecord and follows the same rule.
 */
#include "dialog/ids/JiraRecordManager.h"

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"

JiraRecordManager::JiraRecordManager(const JiraRecordManager& other) { *this = other; }

JiraRecordManager& JiraRecordManager::operator=(const JiraRecordManager& other) {
    // Without this test a self-assignment would delete the records it is about to copy. A null
    // record stays null in the copy.
    if (this != &other) {
        Clear();
        mAddress = other.mAddress;
        for (const auto& [key, record] : other.mRecords)
            mRecords[key] = Ptr<JiraRecord>(record ? new JiraRecord(*record) : nullptr);
    }
    return *this;
}

JiraRecordManager::~JiraRecordManager() { Clear(); }

void JiraRecordManager::AddRecord(const String& key, Ptr<JiraRecord> record) {
    Ptr<JiraRecord>& slot = mRecords[key];
    // Storing the record already held under the key must not delete it, as the slot would then
    // keep a dead pointer.
    if (slot.Get() != record.Get())
        delete slot.Get();
    slot = record;
}

void JiraRecordManager::Clear() {
    for (auto& entry : mRecords)
        delete entry.second.Get();
    mRecords.clear();
}

namespace {

// 74: the keys, in the annotation section only. The section is entered before anything
// is moved, so a stream without one answers 1 and leaves the records as they were.
int JiraRecordSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& manager = *static_cast<JiraRecordManager*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (!stream->BeginAnnotationSection())
        return eMetaOp_Succeed;
    int result = eMetaOp_Succeed;
    int32_t count = static_cast<int32_t>(manager.mRecords.size());
    if (!MetaSerializeCount(stream, count)) {
        result = eMetaOp_Fail;
    } else if (stream->IsWriting()) {
        for (const auto& entry : manager.mRecords) {
            String key = entry.first;
            stream->SerializeString(&key);
        }
    } else if (count < 0 || !MetaCountFits(stream, count, 4, "issue records")) {
        result = eMetaOp_Fail;
    } else {
        // Read keys are merged into the records present: a key already there gets an empty record
        // in place of its old one, and other keys stay. A failure partway keeps the keys read
        // before it.
        for (int32_t i = 0; i < count; ++i) {
            String key;
            if (!stream->SerializeString(&key)) {
                result = eMetaOp_Fail;
                break;
            }
            manager.AddRecord(key, Ptr<JiraRecord>(new JiraRecord()));
        }
    }
    // Reached after a failure too, which is why errors set `result` and do not return: the section
    // entered above has to be closed.
    stream->EndAnnotationSection();
    return result;
}

void JiraRecordDescribeManager(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<JiraRecordManager>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mRecords", KV_META_OFFSET_OF(JiraRecordManager, mRecords),
                GetTypeDescription<Map<String, Ptr<JiraRecord>>>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &JiraRecordSerialize);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<JiraRecordManager>::Get() {
    return MetaBuildDescription<JiraRecordManager>(&JiraRecordDescribeManager);
}
