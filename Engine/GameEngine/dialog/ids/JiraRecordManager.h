#pragma once
// The issue-tracker records attached to a dialog, by issue key. Only the keys are stored, and
// only in the meta stream's annotation section: a stream without that section carries none,
// and reading one leaves the records as they were.
//
// Stored form (annotation section): int32 count, then count x String key, in key order.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/locations/ResourceAddress.h"

// One issue record. Nothing in the runtime fills or reads its fields beyond construction.
class JiraRecord {
public:
    JiraRecord() = default;
    // A record of issue `issueKey` in project `projectKey`.
    JiraRecord(const String& issueKey, const String& projectKey) : mIssueKey(issueKey), mProjectKey(projectKey) {}

    String mIssueKey;
    String mSummary;
    String mStatus;
    String mProjectKey;
    String mAssignee;
    String mReporter;
    int32_t mPriority = 0;
    Symbol mIssueType;
    Set<Symbol> mLabels;
};

class JiraRecordManager {
public:
    JiraRecordManager() = default;
    // Records are owned: a copy holds copies of them.
    JiraRecordManager(const JiraRecordManager& other);
    JiraRecordManager& operator=(const JiraRecordManager& other);
    virtual ~JiraRecordManager();

    // Stores `record` under `key`, deleting the record stored there before.
    void AddRecord(const String& key, Ptr<JiraRecord> record);
    // Deletes every record.
    void Clear();

    ResourceAddress mAddress;
    Map<String, Ptr<JiraRecord>> mRecords;
};

KV_META_CLASS_NAME(JiraRecord)
KV_META_CLASS_NAME(JiraRecordManager)
KV_META_DECLARE_TYPE(JiraRecordManager)
