/*
 * Runs NetworkResourceManager against a loopback server: JSON staged for upload, deferred batches
 * and immediate requests, downloads kept as records with temp files, and shutdown. The fixture
 * starts an OnlineTestWorld, takes the manager from it and stages text through Stage. Replies are
 * handled on HTTP workers, so a test passes a NetResTestLog to the callbacks as the user pointer,
 * polls with WaitFor until a batch has ended or a record is gone, and then compares the log, the
 * server's documents and the temp folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "meta/registration/MetaRegistration.h"
#include "online/OnlineTestWorld.h"
#include "online/shared/SharedContainers.h"
#include "resource/streams/kinds/DataStreamMemory.h"

namespace {

// What the callbacks saw, written on an HTTP worker.
struct NetResTestLog {
    // Guards the strings and vectors below; the batch counter is atomic so that a test can poll it
    // without taking the lock.
    std::mutex mLock;
    std::vector<std::string> mStatuses;  // "name=status" per document
    // Raised as the last step of a batch callback, so a test that has seen the new count also sees
    // the error and names of that batch.
    std::atomic<int> mBatches{0};
    // Overwritten by each batch, whereas mBatchNames keeps growing over all batches that share the
    // log.
    std::string mBatchError;
    std::vector<std::string> mBatchNames;
};

// An accepted document has an empty status and is logged as "good="; a refused one carries the
// server's text, as in "bad=refused".
void NetResTestDocument(NetworkResourceInfo* info, const String& status, void* user) {
    auto* log = static_cast<NetResTestLog*>(user);
    std::lock_guard<std::mutex> guard(log->mLock);
    log->mStatuses.push_back(std::string(info->mName.c_str()) + "=" + status.c_str());
}

// Serves uploads and downloads alike, since both report a set of records and one error for the
// whole request.
void NetResTestBatch(const Set<Ptr<NetworkResourceInfo>>& infos, const String& error, void* user) {
    auto* log = static_cast<NetResTestLog*>(user);
    {
        std::lock_guard<std::mutex> guard(log->mLock);
        log->mBatchError = error.c_str();
        for (const Ptr<NetworkResourceInfo>& info : infos)
            log->mBatchNames.push_back(info->mName.c_str());
    }
    // Counted only after the lock is released and the fields are filled; counting first would let
    // a polling test read a half-written log.
    ++log->mBatches;
}

class NetworkResourceManagerTest : public ::testing::Test {
protected:
    // The order matters: types and containers are registered before the world starts, and the
    // manager is fetched last because Get returns null until one has been initialized.
    void SetUp() override {
        Meta_RegisterAllTypes();
        SharedContainers_Register();
        // Create's result is kept so that TearDown destroys the cache only if this fixture made
        // it.
        mbOwnsCache = HandleObjectCache::Create();
        mWorld.Start();
        mpManager = NetworkResourceManager::Get();
        ASSERT_NE(mpManager, nullptr);
    }
    void TearDown() override {
        // The world stops before the cache goes, the reverse of SetUp.
        mWorld.Stop();
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    // Copies the text into a memory stream and hands it to UploadJSON. A deferred document waits
    // for UploadPendingObjectsToServer; otherwise its request goes out at once. The document
    // callback is passed only together with a log, because it dereferences the user pointer
    // unconditionally.
    bool Stage(const char* name, const std::string& text, bool deferred = true, NetResTestLog* log = nullptr) {
        Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress());
        DataStreamOp op;
        op.mpBuffer = const_cast<char*>(text.data());
        op.mSize = text.size();
        // Empty text skips the write, so UploadJSON receives an empty stream and its own refusal
        // is what the caller sees.
        if (!text.empty() && !stream->Write(op))
            return false;
        return mpManager->UploadJSON(stream, String(name), deferred, log != nullptr ? &NetResTestDocument : nullptr,
                                     log);
    }
    size_t UploadCount() const { return mWorld.mBulk.GetUploadedNames().size(); }

    OnlineTestWorld mWorld;
    NetworkResourceManager* mpManager = nullptr;
    bool mbOwnsCache = false;
};

}  // namespace

// Uses no fixture, because a started world would already hold a manager. A second Initialize keeps
// the existing instance, and a single Shutdown ends it, so the calls are not reference counted.
TEST(NetworkResourceManagerLifetime, GetIsNullOutsideTheManagersLifetime) {
    EXPECT_EQ(NetworkResourceManager::Get(), nullptr);
    EXPECT_FALSE(NetworkResourceManager::IsInitialized());
    NetworkResourceManager::Initialize();
    NetworkResourceManager* first = NetworkResourceManager::Get();
    NetworkResourceManager::Initialize();
    EXPECT_EQ(NetworkResourceManager::Get(), first);
    EXPECT_TRUE(NetworkResourceManager::IsInitialized());
    NetworkResourceManager::Shutdown();
    EXPECT_EQ(NetworkResourceManager::Get(), nullptr);
}

TEST_F(NetworkResourceManagerTest, NothingPendingSendsNothing) {
    EXPECT_FALSE(mpManager->UploadPendingObjectsToServer(nullptr, nullptr));
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), 0u);
}

TEST_F(NetworkResourceManagerTest, DeferredUploadsGoInOneBatchNumberedWhileTwoShareAName) {
    NetResTestLog log;
    ASSERT_TRUE(Stage("score", "{\"n\":1}", true, &log));
    ASSERT_TRUE(Stage("score", "{\"n\":2}", true, &log));
    ASSERT_TRUE(Stage("solo", "[3]", true, &log));
    // Staging writes the document to a temp file with the prefix OUT_ before any request exists.
    EXPECT_TRUE(mWorld.TempFileExists("OUT_score"));
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), 0u);  // deferred: nothing sent yet
    ASSERT_TRUE(mpManager->UploadPendingObjectsToServer(&NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 1; }));
    std::vector<std::string> names = mWorld.mBulk.GetUploadedNames();
    // Sorted so that the check does not depend on the order of documents within the batch.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"score:0", "score:1", "solo"}));
    EXPECT_EQ(mWorld.mBulk.GetDocuments()["solo"], "[3]");
    EXPECT_EQ(log.mStatuses.size(), 3u);
    // With an empty status nothing follows the equals sign, so a last character of '=' means
    // success.
    for (const std::string& status : log.mStatuses)
        EXPECT_EQ(status.back(), '=') << status;
    // Records end right after the batch callback returned.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mpManager->GetRecordCount(true) == 0; }));
    EXPECT_FALSE(mWorld.TempFileExists("OUT_solo"));
    // The lock is free and nothing is left.
    EXPECT_FALSE(mpManager->UploadPendingObjectsToServer(nullptr, nullptr));
}

// Drives the records directly, without any request. A new record takes a number no live record of
// that name holds: a gets 0, b gets 1, and once a is removed c gets 0. Numbering by the count of
// live records would give c the 1 that b still has.
TEST_F(NetworkResourceManagerTest, SequenceNumbersOfOneNameNeverCollide) {
    NetworkResourceInfo* a = mpManager->CreateInfo(String("n"), true, nullptr, nullptr);
    mpManager->AddInfo(a);
    NetworkResourceInfo* b = mpManager->CreateInfo(String("n"), true, nullptr, nullptr);
    mpManager->AddInfo(b);
    EXPECT_EQ(a->mSequence, 0);
    EXPECT_EQ(b->mSequence, 1);
    // The suffix appears because b shares the name at this moment; the document name is worked out
    // from the live records, not fixed at creation.
    EXPECT_STREQ(mpManager->GetDocumentName(a).c_str(), "n:0");
    EXPECT_FALSE(a->mAddress == b->mAddress);  // each stages its own file
    mpManager->RemoveInfo(a, false);
    NetworkResourceInfo* c = mpManager->CreateInfo(String("n"), true, nullptr, nullptr);
    mpManager->AddInfo(c);
    EXPECT_EQ(c->mSequence, 0);  // not 1, which b still carries
    EXPECT_EQ(mpManager->FindInfo(String("n"), 1, true), b);
    EXPECT_EQ(mpManager->FindInfo(String("n"), 0, true), c);
    mpManager->RemoveInfo(b, false);
    mpManager->RemoveInfo(c, false);
    // With all earlier records gone the numbering starts again at 0, and a record alone under its
    // name is sent without a suffix.
    NetworkResourceInfo* d = mpManager->CreateInfo(String("n"), true, nullptr, nullptr);
    mpManager->AddInfo(d);
    EXPECT_EQ(d->mSequence, 0);
    EXPECT_STREQ(mpManager->GetDocumentName(d).c_str(), "n");
    // Names that could not be file names or that would break the numbering are refused.
    for (const char* bad : {"", "a:1", "../x", "a/b"})
        EXPECT_EQ(mpManager->CreateInfo(String(bad), true, nullptr, nullptr), nullptr) << bad;
}

// Separates two failures: a document refused within a good reply is finished and loses its record
// and file, while a failed request leaves both in place for a retry.
TEST_F(NetworkResourceManagerTest, ARefusedDocumentEndsAndAFailedRequestStaysPending) {
    NetResTestLog log;
    // Fail marks a single document inside an otherwise successful reply; FailRequests further down
    // makes the whole request fail.
    mWorld.mBulk.Fail("bad", "refused");
    ASSERT_TRUE(Stage("good", "{}", true, &log));
    ASSERT_TRUE(Stage("bad", "{}", true, &log));
    ASSERT_TRUE(mpManager->UploadPendingObjectsToServer(&NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 1; }));
    std::sort(log.mStatuses.begin(), log.mStatuses.end());
    EXPECT_EQ(log.mStatuses, (std::vector<std::string>{"bad=refused", "good="}));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mpManager->GetRecordCount(true) == 0; }));
    EXPECT_FALSE(mWorld.TempFileExists("OUT_bad"));

    // The whole request fails: each document hears the error, and its record and file stay
    // for the next batch, which succeeds.
    log.mStatuses.clear();
    mWorld.mBulk.FailRequests(500, "down");
    ASSERT_TRUE(Stage("later", "{\"v\":1}", true, &log));
    ASSERT_TRUE(mpManager->UploadPendingObjectsToServer(&NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 2; }));
    // The documents hear the reply's error (the failed request brought no body), the batch
    // the request's own.
    EXPECT_EQ(log.mStatuses, (std::vector<std::string>{"later=Missing Body"}));
    // Let the reply handling end before the next batch collects the pending records.
    HttpClient::Destroy();
    // Destroying the client waits for its jobs, which makes the log and records stable here; a new
    // client is needed before the next batch can be sent.
    HttpClient::Create();
    // The batch error joins the HTTP status and the reply text: 500 and "down" become this string.
    EXPECT_EQ(log.mBatchError, "Http Status: 500; down");
    EXPECT_EQ(mpManager->GetRecordCount(true), 1);
    EXPECT_TRUE(mWorld.TempFileExists("OUT_later"));
    // Puts the server back to normal replies, so the record left over from the failure can go out
    // without being staged again.
    mWorld.mBulk.FailRequests(0, "");
    ASSERT_TRUE(mpManager->UploadPendingObjectsToServer(&NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 3; }));
    EXPECT_EQ(mWorld.mBulk.GetDocuments()["later"], "{\"v\":1}");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mpManager->GetRecordCount(true) == 0; }));
    // Its callback had its one call with the failure.
    EXPECT_EQ(log.mStatuses.size(), 1u);
}

TEST_F(NetworkResourceManagerTest, ImmediateUploadOfAnExistingResourceDeletesItAfterTheReply) {
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is scanned.
        std::ofstream(mWorld.mFolder.File("events.epage")) << "{\"e\":[1,2]}";
    }
    // The file was written behind the resource system's back, so the temp location is scanned
    // again before the upload looks it up.
    mWorld.RescanTemp();
    NetResTestLog log;
    const ResourceAddressString address =
        mWorld.mpTemp->GetAddress().GetChildAddressString(String("events.epage"));
    // The stored name is independent of the file's: events.epage arrives at the server as
    // elog_session.
    ASSERT_TRUE(mpManager->UploadResource(address, String("elog_session"), false, &NetResTestDocument, &log));
    // An immediate upload has no batch callback to count, so the poll watches the status list
    // itself and must lock it against the worker.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] {
        std::lock_guard<std::mutex> guard(log.mLock);
        return !log.mStatuses.empty();
    }));
    // Needs its own wait, since the status can be logged before the file is deleted.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return !mWorld.TempFileExists("events.epage"); }));
    EXPECT_EQ(mWorld.mBulk.GetDocuments()["elog_session"], "{\"e\":[1,2]}");
}

TEST_F(NetworkResourceManagerTest, DownloadsLandAsRecordsAndAreConsumedOnce) {
    mWorld.mBulk.Put("a", "{\"x\":1}");
    mWorld.mBulk.Put("b", "\"text\r\n\r\n\"");
    mWorld.mBulk.Put("c", "{\"unwanted\":true}");
    mWorld.mBulk.Fail("broken", "gone");
    NetResTestLog log;
    Set<String> names;
    // Inserted out of order on purpose: the include header is expected as "a,b,broken", sorted
    // whatever the order of insertion.
    for (const char* name : {"b", "a", "broken"})
        names.insert(String(name));
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(names, &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 1; }));
    EXPECT_EQ(mWorld.mServer.GetRequests().back().Header("x-kvg-includeonly"), "a,b,broken");
    std::sort(log.mBatchNames.begin(), log.mBatchNames.end());
    // The failed document is absent from the batch's set, although the batch itself completes.
    EXPECT_EQ(log.mBatchNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(mpManager->HasDocument(String("a"), false));
    EXPECT_FALSE(mpManager->HasDocument(String("broken"), false));
    EXPECT_FALSE(mpManager->HasDocument(String("c"), false));

    String text;
    // Passing true consumes the document: its record and its IN_ file go, so the same call fails
    // the second time.
    ASSERT_TRUE(mpManager->RetrieveDocument(text, String("b"), true));
    EXPECT_STREQ(text.c_str(), "\"text\r\n\r\n\"");  // only line ends after the document go
    EXPECT_FALSE(mWorld.TempFileExists("IN_b"));
    EXPECT_FALSE(mpManager->RetrieveDocument(text, String("b"), true));

    PropertySet set;
    ASSERT_TRUE(mpManager->LoadDocumentIntoPropertySet(&set, String("a"), true));
    ASSERT_NE(set.GetKeyValue<int32_t>(Symbol("x"), false), nullptr);
    EXPECT_FALSE(mWorld.TempFileExists("IN_a"));

    // With no names every stored document comes, and no include list is sent.
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 2; }));
    EXPECT_FALSE(mWorld.mServer.GetRequests().back().HasHeader("x-kvg-includeonly"));
    EXPECT_TRUE(mpManager->HasDocument(String("c"), false));
    // A second download of a registered name replaces its record (number 0 again).
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 3; }));
    Set<Ptr<NetworkResourceInfo>> records;
    // The previous download already registered c; adding instead of replacing would give two
    // records here, numbered 0 and 1.
    mpManager->FindInfosByName(String("c"), false, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ((*records.begin())->mSequence, 0);
}

TEST_F(NetworkResourceManagerTest, EveryDocumentThatArrivedIsRegistered) {
    // One document the manifest calls failed, one it does not name, and then a reply with no
    // manifest at all: each document that came is a record.
    std::mutex lock;
    // Each key carries the prefix named in the X-KVG-itemKey header, so "K:refused" is registered
    // as "refused". The manifest mentions only that document and says nothing of plain.
    std::string body = "{\"K:refused\":{\"r\":1},\"K:plain\":[2],\"K:manifest\":"
                       "{\"doclist\":[{\"doc\":\"refused\",\"status\":\"no\"}]}}";
    // The handler captures body by reference, so changing the text under the lock changes the next
    // reply without a new route.
    mWorld.mServer.Route("/1/bulkresource/", [&](const LoopbackRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        LoopbackReply reply = LoopbackReply::Text(200, body);
        reply.mHeaders.emplace_back("X-KVG-itemKey", "K:");
        return reply;
    });
    NetResTestLog log;
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 1; }));
    String text;
    ASSERT_TRUE(mpManager->RetrieveDocument(text, String("refused"), true));
    EXPECT_STREQ(text.c_str(), "{\"r\":1}");
    EXPECT_TRUE(mpManager->HasDocument(String("plain"), false));

    {
        std::lock_guard<std::mutex> guard(lock);
        body = "{\"K:bare\":{\"b\":2}}";
    }
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 2; }));
    EXPECT_TRUE(mpManager->HasDocument(String("bare"), false));

    // A document downloaded again replaces its record and file: none is left behind.
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 3; }));
    ASSERT_TRUE(mpManager->RetrieveDocument(text, String("bare"), true));
    EXPECT_STREQ(text.c_str(), "{\"b\":2}");
    // Still held from the first reply, which the later ones did not touch; once it is consumed
    // too, no temp file may remain.
    ASSERT_TRUE(mpManager->RetrieveDocument(text, String("plain"), true));
    EXPECT_EQ(mWorld.TempFileCount(), 0u);
}

TEST_F(NetworkResourceManagerTest, ShutdownRemovesEveryStagedAndDownloadedFile) {
    // Leaves an unsent OUT_ file, so that shutdown has both a staged and a downloaded file to
    // remove.
    ASSERT_TRUE(Stage("pending", "{}"));
    mWorld.mBulk.Put("d", "[1]");
    NetResTestLog log;
    ASSERT_TRUE(mpManager->DownloadDocumentsFromServer(Set<String>(), &NetResTestBatch, &log));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mBatches.load() == 1; }));
    EXPECT_TRUE(mWorld.TempFileExists("IN_d"));
    EXPECT_FALSE(Stage("empty", ""));
    NetworkResourceManager::Shutdown();
    EXPECT_EQ(mWorld.TempFileCount(), 0u);
    // Puts a manager back before TearDown stops the world.
    NetworkResourceManager::Initialize();
}

TEST_F(NetworkResourceManagerTest, ShutdownWaitsForQueuedRequests) {
    mWorld.mServer.Route("/slow", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "late");
        reply.mDelayMs = 100;
        return reply;
    });
    NetResTestLog log;
    // Not deferred, so each call queues a request of its own instead of waiting for a batch.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Stage(("doc" + std::to_string(i)).c_str(), "{}", false, &log));
    // Four requests on two workers: the client's shutdown waits until every job has ended,
    // so no reply reaches the manager after it is gone.
    HttpClient::Destroy();
    // Needs no polling: Destroy has returned, so all four callbacks have already run.
    EXPECT_EQ(log.mStatuses.size(), 4u);
}
