/*
 * Runs cloud sync sessions of NetworkCloudSync against a loopback HTTP server and checks what the
 * caller was told, which requests the server saw, and what is left on disk and in the location
 * record. A test puts a location in the static map, seeds the server's copy, starts a session, and
 * then pumps the update functions until the end callback has filled a SessionReport. What a
 * session decides rests on three versions of a file: the local bytes, the server's bytes, and the
 * hash agreed last time in mPrevHash. The locations, the reply queue, the token and the retry
 * delay are static state that outlives a test, so the fixture and some tests have to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/eventlog/EventLog.h"
#include "core/eventlog/EventLoggerEvent.h"
#include "meta/registration/MetaRegistration.h"
#include "online/OnlineTestWorld.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "online/shared/SharedContainers.h"
#include "online/webapi/CredentialContainers.h"
#include "online/webapi/NetworkCredentials.h"
#include "support/loopback/LoopbackAuth.h"
#include "support/loopback/LoopbackCloudSync.h"

namespace {

// What one session told its caller.
struct SessionReport {
    // A counter rather than a flag, so that a session that reports its end twice shows up as 2.
    int32_t mCompletions = 0;
    int32_t mFinishedProgress = 0;
    uint64_t mFinishedDone = 0;  // the figures of the last finished progress report
    uint64_t mFinishedTotal = 0;
    bool mLockedOut = false;
    bool mConflict = false;
    bool mError = false;
    std::string mMessage;
};

// The user pointer must be a live SessionReport whenever this runs, because it is written without
// a null check. The flags and the message are overwritten on a second call, while mCompletions
// keeps the evidence that there was one.
void NoteSessionEnd(const String&, bool, bool lockedOut, bool, bool, bool conflict, bool error, const String& message,
                    void* user) {
    auto* report = static_cast<SessionReport*>(user);
    ++report->mCompletions;
    report->mLockedOut = lockedOut;
    report->mConflict = conflict;
    report->mError = error;
    report->mMessage = message.c_str();
}

// Unfinished reports leave no trace here; a test that needs the running figures passes its own
// function. Returning false lets the transfers go on, whereas true on a running report asks for
// the batch to stop.
bool NoteSessionProgress(const String&, bool finished, uint64_t done, uint64_t total, void* user) {
    auto* report = static_cast<SessionReport*>(user);
    if (finished) {
        ++report->mFinishedProgress;
        report->mFinishedDone = done;
        report->mFinishedTotal = total;
    }
    return false;
}

// The items of every finished "cloud sync" event, by name.
class CloudEventRecorder : public EventLog {
public:
    using Items = std::vector<std::pair<Symbol, EventDataItem>>;
    // Items are stored under the name of their group, so a group with several items yields several
    // entries of one name. They are copied out while the event is at hand, since the event belongs
    // to the caller. An event without a category, or with another one, is dropped before the lock
    // is taken.
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        Items items;
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext)
                items.emplace_back(group->mName, *item);
        const EventDataItem* category = Find(items, "event category");
        if (category != nullptr && category->GetSymbol() == Symbol("cloud sync")) {
            std::lock_guard<std::mutex> guard(mLock);
            mEvents.push_back(items);
        }
        return 1;
    }
    // Returns the first entry of that name, or null when there is none. The pointer refers into
    // the vector passed in, so that vector must outlive it and stay unchanged.
    static const EventDataItem* Find(const Items& items, const char* name) {
        for (const auto& [itemName, item] : items)
            if (itemName == Symbol(name))
                return &item;
        return nullptr;
    }
    // Hands out a copy made under the lock, so a test can walk the events and keep pointers from
    // Find while further events are being recorded.
    std::vector<Items> Events() {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }

private:
    // Guards mEvents, which OnEventEnd appends to and Events copies.
    std::mutex mLock;
    std::vector<Items> mEvents;
};

class CloudSyncSession : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but googletest still calls TearDown, so TearDown
    // has to cope with a setup that stopped halfway.
    void SetUp() override {
        Meta_RegisterAllTypes();
        SharedContainers_Register();
        // Create's result tells whether this fixture made the cache. TearDown destroys it just in
        // that case, so a cache that was there before the test survives it.
        mbOwnsCache = HandleObjectCache::Create();
        ASSERT_NE(CloudTest::User(), nullptr);
        ASSERT_NE(CloudTest::Space(), nullptr);
        mWorld.Start();
        NetworkCloudSyncFileManager::Create();
        // With a token in place a session goes straight to its Sync. Tests about signing in remove
        // it again with ClearHeaders.
        NetworkAPI::SetToken(String("session-token"));
    }
    // Callbacks hold pointers to SessionReports on the test's stack, which is gone by now. Replies
    // still queued are therefore discarded, or the next test's Update could write through a
    // dangling pointer. The locations are erased by name because the map is static and would carry
    // them into later tests.
    void TearDown() override {
        NetworkCloudSyncFileManager::Destroy();
        mWorld.Stop();
        NetworkCloudSync::DiscardReplies();
        for (const std::string& name : mNames)
            NetworkCloudSync::GetLocations().erase(String(name.c_str()));
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    // A user-data location over "<CloudUser>/" with records for `files` (written locally).
    CloudLocation& AddLocation(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // Remembered before anything can fail, so TearDown removes the location even if writing a
        // file goes wrong.
        mNames.push_back(name);
        CloudLocation& location = NetworkCloudSync::GetLocations()[String(name.c_str())];
        // Assigning a new record clears flags, hashes and file entries that may be left under the
        // same name. The reference returned below points at this map entry, so it must not be used
        // once the entry is erased.
        location = CloudLocation(String(name.c_str()));
        location.mType = eCloudLocationType_UserDataSync;
        location.mLocationName = Symbol(NetworkCloudSync::kManifestLocation);
        for (const auto& [file, bytes] : files) {
            EXPECT_TRUE(CloudTest::Write(CloudTest::User(), file, bytes));
            // mPrevHash is not set, so the file counts as one that was never synced. Tests that
            // need an earlier session store the digest of the older contents there themselves.
            location.mFiles[String(file.c_str())].mFileName = String(file.c_str());
        }
        return location;
    }
    // The same report receives both the end and the progress, so it must stay alive until the
    // session has ended or its replies are discarded. False means the session was refused, and
    // waiting for it would then be pointless.
    bool Start(const std::string& name, SessionReport& report, bool startTransfers = true) {
        return NetworkCloudSync::StartSync(String(name.c_str()), false, startTransfers, &NoteSessionEnd, &report,
                                           &NoteSessionProgress, &report);
    }
    // Sessions advance by polling: the second function passed to WaitFor runs the updates that
    // move transfers, sign-ins and replies along, and callbacks write to the report from there.
    // The wait ends at the first completion, so a test that wants to rule out a second one keeps
    // calling Update afterwards.
    static bool WaitForReport(const SessionReport& report) {
        return OnlineTestWorld::WaitFor([&] { return report.mCompletions > 0; }, [] {
            NetworkCloudSyncFileManager::Update();
            // Most tests run without a credential store, and then there is nothing to pump.
            if (NetworkCredentials* credentials = NetworkCredentials::Get())
                credentials->Update();
            NetworkCloudSync::Update();
        });
    }

    bool mbOwnsCache = false;
    OnlineTestWorld mWorld;
    // Has to be declared after mWorld, because its initializer uses mWorld's server and members
    // are constructed in the order of their declaration. Destruction runs the other way, so the
    // server outlives this object.
    LoopbackCloudSync mCloud{mWorld.mServer, "/1/cloudsync/"};
    std::vector<std::string> mNames;
};

// Both sides hold the same bytes, so although no hash was ever agreed there is nothing to
// transfer, and the session consists of its two actions.
TEST_F(CloudSyncSession, SyncWithoutWorkCommitsAtOnceAndWritesTheManifest) {
    CloudLocation& location = AddLocation("sess_same", {{"sess_same_slot", "saved game"}});
    mCloud.PutFile("sess_same", "sess_same_slot", "saved game");
    SessionReport report;
    ASSERT_TRUE(Start("sess_same", report));
    ASSERT_TRUE(WaitForReport(report));
    // Nothing arrives later: the Commit's reply was the only one reported.
    for (int i = 0; i < 20; ++i)
        NetworkCloudSync::Update();
    EXPECT_EQ(report.mCompletions, 1);
    EXPECT_EQ(report.mFinishedProgress, 1);
    EXPECT_FALSE(report.mError) << report.mMessage;
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Commit"}));
    // Each request carried the signed token and its own request number.
    const std::vector<LoopbackRequest> requests = mWorld.mServer.GetRequests();
    // Fatal, because the next check indexes from the end of the list, where the Commit is.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 1].Header("x-kvg-token"), "session-token");
    const std::vector<std::string> bodies = mCloud.GetBodies();
    EXPECT_NE(bodies[0].find("\"action\":\"Sync\""), std::string::npos);
    EXPECT_NE(bodies[1].find("\"requestid\":2"), std::string::npos);
    // The kind marks a session in progress, and it must be back to none or the record would still
    // look busy.
    EXPECT_EQ(location.mKind, eCloudSyncKind_None);

    // The manifest reads back into a fresh location with the agreed hash.
    String text;
    ASSERT_TRUE(NetworkCloudSync::ReadManifest(String("sess_same"), text));
    CloudLocation restored(String("sess_same"));
    restored.mLocationName = location.mLocationName;
    ASSERT_TRUE(NetworkCloudSync::ParseSyncReply(restored, text, true));
    EXPECT_EQ(restored.mType, eCloudLocationType_UserDataSync);
    ASSERT_NE(restored.mFiles.FindValue(String("sess_same_slot")), nullptr);
    // The record now holds the digest of the contents both sides agreed on. Later sessions compare
    // against it to tell which side has changed.
    EXPECT_STREQ(location.mFiles[String("sess_same_slot")].mPrevHash.c_str(),
                 LoopbackCloudSync::Digest("saved game").c_str());
}

// One file exists just here and one just on the server, and neither has an agreed hash. Such files
// are copied to the side that lacks them and are not taken for deletions.
TEST_F(CloudSyncSession, TransfersRunBeforeTheCommitInBothDirections) {
    // A first sync of a save folder uploads it; a file only the server holds comes down.
    CloudLocation& location = AddLocation("sess_both", {{"sess_both_mine", "local save"}});
    mCloud.PutFile("sess_both", "sess_both_theirs", "server save");
    SessionReport report;
    ASSERT_TRUE(Start("sess_both", report));
    ASSERT_TRUE(WaitForReport(report));
    EXPECT_EQ(report.mCompletions, 1);
    EXPECT_FALSE(report.mError) << report.mMessage;
    // The session ended with the Commit's reply: a request's end carries no byte figures.
    EXPECT_EQ(report.mFinishedProgress, 1);
    EXPECT_EQ(report.mFinishedDone, 0u);
    EXPECT_EQ(report.mFinishedTotal, 0u);
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Commit"}));
    EXPECT_EQ(mCloud.GetFile("sess_both", "sess_both_mine"), "local save");
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_both_theirs"), "server save");
    EXPECT_EQ(location.mFlags & eCloudLocation_TransfersRunning, 0u);
    EXPECT_EQ(mCloud.GetBadUploads(), 0);
    EXPECT_EQ(mCloud.GetCheckedUploads(), 1);  // its bytes matched the hash the Sync named
    String text;
    ASSERT_TRUE(NetworkCloudSync::ReadManifest(String("sess_both"), text));
    // The file came from the server and was not in the record when the session started, so finding
    // it in the manifest shows that downloads are added before the manifest is written.
    EXPECT_NE(std::string(text.c_str()).find("sess_both_theirs"), std::string::npos);

    // A second sync with nothing changed moves no bytes.
    const size_t requests = mWorld.mServer.GetRequestCount();
    SessionReport again;
    ASSERT_TRUE(Start("sess_both", again));
    ASSERT_TRUE(WaitForReport(again));
    EXPECT_FALSE(again.mError) << again.mMessage;
    // The count covers transfers as well as actions. Two more requests are the Sync and the
    // Commit, so an upload or a download would raise it further.
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), requests + 2);
}

TEST_F(CloudSyncSession, ADownloadOverALocalCopyCountsTheBytesThatTravel) {
    // Unchanged here, newer on the server: the whole server copy comes down over the local one.
    CloudLocation& location = AddLocation("sess_over", {{"sess_over_slot", "old"}});
    // The agreed hash equals that of the local bytes, so just the server's copy has moved: local
    // \"old\", agreed \"old\", server 1000 times 'n'. That makes it a plain download. With a
    // different agreed hash both sides would have changed, which is a conflict.
    location.mFiles[String("sess_over_slot")].mPrevHash = String(LoopbackCloudSync::Digest("old").c_str());
    mCloud.PutFile("sess_over", "sess_over_slot", std::string(1000, 'n'));
    // Two user pointers are needed here: the end callback gets the inner report and the progress
    // function gets the whole struct.
    struct Figures {
        SessionReport mReport;
        uint64_t mMostDone = 0;
        uint64_t mTotal = 0;
    } figures;
    // Captures nothing, so that it converts to a plain function pointer; its state comes in
    // through the user pointer. The highest figure is kept because the last running report need
    // not be the one of interest.
    const auto note = [](const String&, bool finished, uint64_t done, uint64_t total, void* user) {
        auto* self = static_cast<Figures*>(user);
        if (!finished) {
            self->mMostDone = std::max(self->mMostDone, done);
            self->mTotal = total;
        }
        return false;
    };
    ASSERT_TRUE(NetworkCloudSync::StartSync(String("sess_over"), false, true, &NoteSessionEnd, &figures.mReport, note,
                                            &figures));
    ASSERT_TRUE(WaitForReport(figures.mReport));
    EXPECT_FALSE(figures.mReport.mError) << figures.mReport.mMessage;
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_over_slot"), std::string(1000, 'n'));
    // The total is the size of the server's copy. The 3 bytes of the local file being replaced do
    // not count, so it is 1000 and not 1003 or 997.
    EXPECT_EQ(figures.mTotal, 1000u);
    EXPECT_GT(figures.mMostDone, 0u);
    EXPECT_LE(figures.mMostDone, figures.mTotal);
}

TEST_F(CloudSyncSession, AChangeOnBothSidesWaitsForTheUserWithoutACommit) {
    CloudLocation& location = AddLocation("sess_both_sides", {{"sess_both_sides_slot", "mine v2"}});
    // The agreed contents were \"v1\", and neither \"mine v2\" nor \"theirs v2\" has that digest.
    // Both sides have therefore changed since the last session, and neither copy may be
    // overwritten without asking.
    location.mFiles[String("sess_both_sides_slot")].mPrevHash = String(LoopbackCloudSync::Digest("v1").c_str());
    mCloud.PutFile("sess_both_sides", "sess_both_sides_slot", "theirs v2");
    SessionReport report;
    ASSERT_TRUE(Start("sess_both_sides", report));
    ASSERT_TRUE(WaitForReport(report));
    EXPECT_EQ(report.mCompletions, 1);
    EXPECT_TRUE(report.mConflict);
    EXPECT_FALSE(report.mError) << report.mMessage;
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync"}));
    // A session that ends in a conflict notes when it paused. A conflict is reported as an outcome
    // of its own, with the error flag left clear.
    EXPECT_NE(location.mPausedAt, 0u);
    // Both copies are as they were, and a session waiting for the user may start again.
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_both_sides_slot"), "mine v2");
    EXPECT_EQ(mCloud.GetFile("sess_both_sides", "sess_both_sides_slot"), "theirs v2");
    SessionReport again;
    EXPECT_TRUE(Start("sess_both_sides", again));
    ASSERT_TRUE(WaitForReport(again));
    EXPECT_TRUE(again.mConflict);
}

// Resolving goes on with the paused session under a new callback: the losing copy is replaced by a
// transfer and a Commit follows, with no second Sync.
TEST_F(CloudSyncSession, AConflictIsResolvedEitherWayAndReportedOnce) {
    struct Case {
        const char* mName;
        bool mKeepLocal;
        const char* mWinner;
    };
    const Case cases[] = {{"sess_keep_mine", true, "mine v2"}, {"sess_keep_theirs", false, "theirs v2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::string slot = std::string(c.mName) + "_slot";
        CloudLocation& location = AddLocation(c.mName, {{slot, "mine v2"}});
        location.mFiles[String(slot.c_str())].mPrevHash = String(LoopbackCloudSync::Digest("v1").c_str());
        mCloud.PutFile(c.mName, slot, "theirs v2");
        // The server's list of actions grows over both cases, so counts are taken relative to this
        // point.
        const size_t before = mCloud.GetActions().size();
        SessionReport conflict;
        ASSERT_TRUE(Start(c.mName, conflict));
        ASSERT_TRUE(WaitForReport(conflict));
        ASSERT_TRUE(conflict.mConflict);
        // The time spent waiting for the player is not counted.
        const uint64_t startBefore = location.mSessionStart;
        // Makes sure the clock moves while the session is paused; without the sleep the start time
        // could stay the same and the strict comparison below would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SessionReport resolved;
        ASSERT_TRUE(NetworkCloudSync::ResolveLocationConflict(String(c.mName), c.mKeepLocal, &NoteSessionEnd,
                                                              &resolved));
        // Resolving moves the session's start forward, which keeps the pause out of the elapsed
        // time.
        EXPECT_GT(location.mSessionStart, startBefore);
        ASSERT_TRUE(WaitForReport(resolved));
        for (int i = 0; i < 20; ++i)
            NetworkCloudSync::Update();
        EXPECT_EQ(resolved.mCompletions, 1);
        EXPECT_FALSE(resolved.mError) << resolved.mMessage;
        EXPECT_FALSE(resolved.mConflict);
        // Two actions since the case began: the Sync that found the conflict and the Commit after
        // the choice. The first case goes from 0 to 2, the second from 2 to 4.
        EXPECT_EQ(mCloud.GetActions().size(), before + 2);
        EXPECT_EQ(mCloud.GetActions().back(), "Commit");
        EXPECT_EQ(CloudTest::Read(CloudTest::User(), slot), c.mWinner);
        EXPECT_EQ(mCloud.GetFile(c.mName, slot), c.mWinner);
        // Nothing is left to settle.
        EXPECT_FALSE(NetworkCloudSync::ResolveLocationConflict(String(c.mName), true, &NoteSessionEnd, &resolved));
    }
    // A null user pointer is fine here because the call is refused and NoteSessionEnd, which would
    // write through it, does not run.
    EXPECT_FALSE(NetworkCloudSync::ResolveLocationConflict(String("sess_never_added"), true, &NoteSessionEnd, nullptr));
}

TEST_F(CloudSyncSession, KeepingALocalDeletionRunsAResyncThatDeletesOnTheServer) {
    // Deleted here after the last session, changed on the server since: a conflict.
    CloudLocation& location = AddLocation("sess_gone", {});
    // The record is made by hand because AddLocation would also write the file. An entry with an
    // agreed hash but no file on disk is what a local deletion looks like.
    NetworkCloudSyncFileManager::CloudFileInfo& file = location.mFiles[String("sess_gone_slot")];
    file.mFileName = String("sess_gone_slot");
    file.mPrevHash = String(LoopbackCloudSync::Digest("v1").c_str());
    mCloud.PutFile("sess_gone", "sess_gone_slot", "theirs v2");
    SessionReport conflict;
    ASSERT_TRUE(Start("sess_gone", conflict));
    ASSERT_TRUE(WaitForReport(conflict));
    ASSERT_TRUE(conflict.mConflict);
    SessionReport resolved;
    ASSERT_TRUE(NetworkCloudSync::ResolveLocationConflict(String("sess_gone"), true, &NoteSessionEnd, &resolved));
    ASSERT_TRUE(WaitForReport(resolved));
    for (int i = 0; i < 20; ++i)
        NetworkCloudSync::Update();
    EXPECT_EQ(resolved.mCompletions, 1);
    EXPECT_FALSE(resolved.mError) << resolved.mMessage;
    // The user's choice is a deletion, which no upload can express, so it travels in a Resync of
    // its own between the Sync and the Commit.
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Resync", "Commit"}));
    EXPECT_EQ(mCloud.GetFile("sess_gone", "sess_gone_slot"), "<none>");
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_gone_slot"), "<none>");
    EXPECT_EQ(location.mKind, eCloudSyncKind_None);

    // The next session finds both sides agreeing.
    SessionReport again;
    ASSERT_TRUE(Start("sess_gone", again));
    ASSERT_TRUE(WaitForReport(again));
    EXPECT_FALSE(again.mError) << again.mMessage;
    EXPECT_FALSE(again.mConflict);
}

// Sets up the same deletion conflict as the test before, but the server fails while the choice is
// being carried out.
TEST_F(CloudSyncSession, AFailedResyncReachesTheCallerOnce) {
    CloudLocation& location = AddLocation("sess_gone_fail", {});
    NetworkCloudSyncFileManager::CloudFileInfo& file = location.mFiles[String("sess_gone_fail_slot")];
    file.mFileName = String("sess_gone_fail_slot");
    file.mPrevHash = String(LoopbackCloudSync::Digest("v1").c_str());
    mCloud.PutFile("sess_gone_fail", "sess_gone_fail_slot", "theirs v2");
    SessionReport conflict;
    ASSERT_TRUE(Start("sess_gone_fail", conflict));
    ASSERT_TRUE(WaitForReport(conflict));
    // Queued after the conflict has been reported, so that it hits the Resync; set any earlier it
    // would have been used up by the Sync.
    mCloud.FailNext(LoopbackCloudSync::Failure::Status(500));
    SessionReport resolved;
    ASSERT_TRUE(NetworkCloudSync::ResolveLocationConflict(String("sess_gone_fail"), true, &NoteSessionEnd, &resolved));
    ASSERT_TRUE(WaitForReport(resolved));
    for (int i = 0; i < 20; ++i)
        NetworkCloudSync::Update();
    EXPECT_EQ(resolved.mCompletions, 1);
    EXPECT_TRUE(resolved.mError);
    // The message joins the HTTP status with the text the server sent, and the caller who asked
    // for the resolution gets it.
    EXPECT_EQ(resolved.mMessage, "Http Status: 500; cloud sync is down");
    // The deletion did not go through, so the server still has its copy.
    EXPECT_EQ(mCloud.GetFile("sess_gone_fail", "sess_gone_fail_slot"), "theirs v2");
}

// The Sync succeeds and asks for a download, which then breaks off. Committing would tell the
// server that both sides agree on a file that never arrived here.
TEST_F(CloudSyncSession, ADroppedDownloadEndsTheSessionWithoutACommit) {
    AddLocation("sess_cut", {});
    mCloud.PutFile("sess_cut", "sess_cut_slot", std::string(200000, 's'));
    mWorld.mServer.Route("/1/cloudsync/download", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, std::string(200000, 's'));
        // The reply announces 200000 bytes, but the connection is cut after 1000, so the client
        // has to notice the short body itself.
        reply.mDropAfter = 1000;
        return reply;
    });
    SessionReport report;
    ASSERT_TRUE(Start("sess_cut", report));
    ASSERT_TRUE(WaitForReport(report));
    EXPECT_EQ(report.mCompletions, 1);
    EXPECT_TRUE(report.mError);
    EXPECT_FALSE(report.mMessage.empty());
    // The session ended with the transfer batch: its figures.
    EXPECT_EQ(report.mFinishedTotal, 200000u);
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync"}));
    // The 1000 bytes that did arrive must not appear under the save's name, where a game would
    // read them as a complete file.
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_cut_slot"), "<none>");
    String text;
    EXPECT_FALSE(NetworkCloudSync::ReadManifest(String("sess_cut"), text));
}

TEST_F(CloudSyncSession, ATransferRefusedWithALockOutCodeLocksTheSessionOut) {
    struct Case {
        const char* mName;
        const char* mReply;
        bool mLockedOut;
    };
    // Both replies come with HTTP status 403, so the lock-out has to be recognized by the code in
    // the body: 1832 locks the session out, while 7 is an ordinary error.
    const Case cases[] = {
        {"sess_up_locked", "{\"code\":1832,\"message\":\"locked\"}", true},
        {"sess_up_refused", "{\"code\":7,\"message\":\"no\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // The handler stays installed after this pass of the loop, so it captures its own copy of
        // the text by value.
        const std::string reply = c.mReply;
        mWorld.mServer.Route("/1/cloudsync/upload", [reply](const LoopbackRequest&) {
            return LoopbackReply::Text(403, reply);
        });
        AddLocation(c.mName, {{std::string(c.mName) + "_slot", "mine"}});
        const size_t before = mCloud.GetActions().size();
        SessionReport report;
        ASSERT_TRUE(Start(c.mName, report));
        ASSERT_TRUE(WaitForReport(report));
        EXPECT_EQ(report.mCompletions, 1);
        EXPECT_TRUE(report.mError);
        EXPECT_EQ(report.mLockedOut, c.mLockedOut);
        EXPECT_EQ(mCloud.GetActions().size(), before + 1);  // no Commit
    }
}

// Stopping from the progress function counts as a failed transfer: the caller gets one end with an
// error, no Commit is sent, and no part of the file stays behind.
TEST_F(CloudSyncSession, AProgressFunctionThatAsksToStopEndsTheBatchWithAnError) {
    AddLocation("sess_stop", {});
    mCloud.PutFile("sess_stop", "sess_stop_slot", std::string(1000, 's'));
    // A download that stalls after its first bytes: only the progress function ends it.
    mWorld.mServer.Route("/1/cloudsync/download", [](const LoopbackRequest&) {
        return LoopbackReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nsss", 20000);
    });
    struct Stopper {
        SessionReport mReport;
        // Atomic, so the count holds whichever thread calls the progress function.
        std::atomic<int> mAsked{0};
    } stopper;
    const auto stop = [](const String&, bool finished, uint64_t, uint64_t, void* user) {
        auto* self = static_cast<Stopper*>(user);
        if (finished)
            ++self->mReport.mFinishedProgress;
        else
            ++self->mAsked;
        // True on a running report asks for the stop. The finished report returns false, as there
        // is nothing left to stop by then.
        return !finished;
    };
    ASSERT_TRUE(NetworkCloudSync::StartSync(String("sess_stop"), false, true, &NoteSessionEnd, &stopper.mReport, stop,
                                            &stopper));
    ASSERT_TRUE(WaitForReport(stopper.mReport));
    EXPECT_GT(stopper.mAsked.load(), 0);
    EXPECT_EQ(stopper.mReport.mCompletions, 1);
    EXPECT_TRUE(stopper.mReport.mError);
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync"}));
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "sess_stop_slot"), "<none>");
}

TEST_F(CloudSyncSession, ABusyServerGetsTheCommitAgainUpToSixTimes) {
    // Shortens the pause between attempts so that six Commits fit into the test's waiting time.
    NetworkCloudSync::SetCommitRetryDelay(20);
    struct Case {
        const char* mName;
        int32_t mCode;
        int32_t mBusyReplies;
        size_t mCommits;
        bool mError;
    };
    // With 2 busy replies the third Commit is accepted, which makes 3 Commits and no error. With 6
    // busy replies the sixth Commit is the last one, so the session fails after 6.
    const Case cases[] = {
        {"sess_busy2", 1823, 2, 3, false},
        {"sess_busy6", 1824, 6, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        AddLocation(c.mName, {{std::string(c.mName) + "_slot", "same"}});
        mCloud.PutFile(c.mName, std::string(c.mName) + "_slot", "same");
        const size_t before = mCloud.GetActions().size();
        // Failures are used up in the order of the requests. This default one does no harm and
        // takes the Sync's place in the queue, so that the busy replies queued next meet the
        // Commits.
        mCloud.FailNext(LoopbackCloudSync::Failure());  // the Sync goes through
        mCloud.FailNext(LoopbackCloudSync::Failure::Code(c.mCode), c.mBusyReplies);
        SessionReport report;
        ASSERT_TRUE(Start(c.mName, report));
        ASSERT_TRUE(WaitForReport(report));
        // Runs for at least 50 ms, longer than the shortened retry delay of 20, so a retry still
        // scheduled would be sent and spoil the counts below.
        for (int i = 0; i < 50; ++i) {
            NetworkCloudSync::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(report.mCompletions, 1);
        EXPECT_EQ(report.mError, c.mError) << report.mMessage;
        const std::vector<std::string> actions = mCloud.GetActions();
        // The Sync is sent once and just the Commit is repeated: 1 + 3 actions in the first case,
        // 1 + 6 in the second.
        ASSERT_EQ(actions.size(), before + 1 + c.mCommits);
        for (size_t i = before + 1; i < actions.size(); ++i)
            EXPECT_EQ(actions[i], "Commit");
        String text;
        // The manifest records what both sides agreed on, so it may exist only where a Commit was
        // accepted at last.
        EXPECT_EQ(NetworkCloudSync::ReadManifest(String(c.mName), text), !c.mError);
    }
    // The delay is static and would otherwise apply to later tests too.
    NetworkCloudSync::SetCommitRetryDelay(NetworkCloudSync::kCommitRetryDelayMs);
}

TEST_F(CloudSyncSession, FailuresEndTheSessionOnceWithTheirMessage) {
    struct Case {
        const char* mName;
        LoopbackCloudSync::Failure mFailure;
        const char* mMessage;  // empty: any transport error text
        bool mLockedOut;
    };
    // The cases cover a bad status, a success status other than 200, replies without a usable
    // document, error codes from the server and a dropped connection. Of the codes, 1830 and 1832
    // lock the session out while 17 does not.
    const Case cases[] = {
        {"sess_f500", LoopbackCloudSync::Failure::Status(500), "Http Status: 500; cloud sync is down", false},
        {"sess_f201", LoopbackCloudSync::Failure::Status(201), "HTTP status 201", false},
        {"sess_fnodoc", LoopbackCloudSync::Failure::NoDocument(), "NoDocument", false},
        {"sess_fparse", LoopbackCloudSync::Failure::Garbage(), "ParseError", false},
        {"sess_flock", LoopbackCloudSync::Failure::Code(1830), "failure", true},
        {"sess_flock2", LoopbackCloudSync::Failure::Code(1832), "failure", true},
        {"sess_fcode", LoopbackCloudSync::Failure::Code(17), "failure", false},
        {"sess_fdrop", LoopbackCloudSync::Failure::Drop(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        AddLocation(c.mName, {{std::string(c.mName) + "_slot", "bytes"}});
        mCloud.PutFile(c.mName, std::string(c.mName) + "_slot", "bytes");
        // Set before the start, so it strikes the Sync, the session's first request.
        mCloud.FailNext(c.mFailure);
        const size_t before = mCloud.GetActions().size();
        SessionReport report;
        ASSERT_TRUE(Start(c.mName, report));
        ASSERT_TRUE(WaitForReport(report));
        for (int i = 0; i < 20; ++i)
            NetworkCloudSync::Update();
        EXPECT_EQ(report.mCompletions, 1);
        // A failed session still sends its one finished report, so a caller that shows progress
        // can rely on it to close its display.
        EXPECT_EQ(report.mFinishedProgress, 1);
        EXPECT_TRUE(report.mError);
        EXPECT_EQ(report.mLockedOut, c.mLockedOut);
        if (c.mMessage[0] != '\0')
            EXPECT_EQ(report.mMessage, c.mMessage);
        else
            EXPECT_FALSE(report.mMessage.empty());
        // No Commit followed and no manifest was written.
        EXPECT_EQ(mCloud.GetActions().size(), before + 1);
        String text;
        EXPECT_FALSE(NetworkCloudSync::ReadManifest(String(c.mName), text));
        // Looked up by name after the failure: the record stays in the map, marked with an error
        // but no longer busy, so another session can be started for it.
        CloudLocation* location = NetworkCloudSync::FindLocation(String(c.mName));
        ASSERT_NE(location, nullptr);
        EXPECT_TRUE(location->HasError());
        EXPECT_EQ(location->mKind, eCloudSyncKind_None);
    }
}

// The manifest written at the Commit has to be enough to rebuild the location, including its
// agreed hashes, in a later run of the program.
TEST_F(CloudSyncSession, LocationsComeBackFromTheirManifestsAfterARestart) {
    AddLocation("sess_restart", {{"sess_restart_slot", "kept across runs"}});
    SessionReport first;
    ASSERT_TRUE(Start("sess_restart", first));
    ASSERT_TRUE(WaitForReport(first));
    ASSERT_FALSE(first.mError) << first.mMessage;

    // The engine's shutdown and its next start: the location is restored from its manifest.
    NetworkCloudSync::Destroy();
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("sess_restart")), nullptr);
    // Takes the user's folder and its parent as paths. The locations are found again from the
    // manifests there, with no AddLocation in between.
    NetworkCloudSync::CreateAt(String((CloudTest::Folder().GetPath() + "/user/").c_str()),
                               String((CloudTest::Folder().GetPath() + "/").c_str()));
    CloudLocation* restored = NetworkCloudSync::FindLocation(String("sess_restart"));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->mType, eCloudLocationType_UserDataSync);
    // The agreed hash must survive the restart. If it were lost, a later change on one side could
    // not be told from a change on both.
    EXPECT_STREQ(restored->mFiles[String("sess_restart_slot")].mPrevHash.c_str(),
                 LoopbackCloudSync::Digest("kept across runs").c_str());
    Ptr<ResourceDirectory> directory = NetworkCloudSync::GetLocation(String("sess_restart"));
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(directory->HasResource(Symbol("sess_restart_slot"), nullptr));

    // Nothing changed on either side: the next session moves no bytes.
    const size_t requests = mWorld.mServer.GetRequestCount();
    SessionReport second;
    ASSERT_TRUE(Start("sess_restart", second));
    ASSERT_TRUE(WaitForReport(second));
    EXPECT_FALSE(second.mError) << second.mMessage;
    // Just the Sync and the Commit again, so the restored record matched the file on disk and the
    // server's copy.
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), requests + 2);
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Commit", "Sync", "Commit"}));
    NetworkCloudSync::Destroy();
}

// Shuts down while the server is holding a request. The wait must stay limited, and a caller who
// may already be gone must not be called back.
TEST_F(CloudSyncSession, ShutdownInTheMiddleOfASessionEndsWithinItsBound) {
    struct Case {
        const char* mName;
        const char* mHeldRoute;  // the route whose requests are never answered
    };
    const Case cases[] = {{"sess_quit_request", "/1/cloudsync/"}, {"sess_quit_download", "/1/cloudsync/download"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // The previous pass ended with the client and the sync system destroyed, so what a session
        // needs is created again here.
        if (HttpClient::Get() == nullptr)
            HttpClient::Create();
        NetworkCloudSyncFileManager::Create();
        AddLocation(c.mName, {});
        mCloud.PutFile(c.mName, std::string(c.mName) + "_slot", std::string(50000, 'q'));
        const std::string held = c.mHeldRoute;
        std::atomic<int> arrived{0};
        mWorld.mServer.Route(held, [&arrived](const LoopbackRequest&) {
            ++arrived;
            return LoopbackReply::Silence();
        });
        SessionReport report;
        ASSERT_TRUE(Start(c.mName, report));
        // Shutdown begins once a held request has reached the server; starting sooner could miss
        // the transfer in flight that this test is about.
        ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return arrived.load() > 0; }, [] {
            NetworkCloudSyncFileManager::Update();
            NetworkCloudSync::Update();
        }));
        // The engine's shutdown order: the HTTP client stops every transfer, then the manager.
        // Each waits within its own limit, so the player waits at most their sum; the margin is
        // for a loaded machine, where a thread may not run for seconds.
        const auto bound = std::chrono::milliseconds(HttpClient::GetSettings().mQuitWaitMs +
                                                     NetworkCloudSyncFileManager::kDestroyWaitMs) +
                           std::chrono::seconds(10);
        const auto start = std::chrono::steady_clock::now();
        HttpClient::Destroy();
        NetworkCloudSync::Destroy();
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        // Updates after the shutdown must find nothing left to apply, so the report stays
        // untouched.
        for (int i = 0; i < 5; ++i)
            NetworkCloudSync::Update();
        EXPECT_EQ(report.mCompletions, 0);
        // Nothing half-done is left where the save belongs, and no manifest was written.
        EXPECT_EQ(CloudTest::Read(CloudTest::User(), std::string(c.mName) + "_slot"), "<none>");
        String text;
        EXPECT_FALSE(NetworkCloudSync::ReadManifest(String(c.mName), text));
    }
}

TEST_F(CloudSyncSession, SessionsAreLoggedAsCloudSyncEvents) {
    EventLog_Initialize();
    {
        // Lives in an inner scope so that it is gone before EventLog_Shutdown runs.
        CloudEventRecorder recorder;
        AddLocation("sess_logged", {{"sess_logged_slot", "logged"}});
        SessionReport done;
        ASSERT_TRUE(Start("sess_logged", done));
        ASSERT_TRUE(WaitForReport(done));
        // Strikes the Sync of the second session, since the first one has already taken its
        // replies.
        mCloud.FailNext(LoopbackCloudSync::Failure::Status(500));
        SessionReport failed;
        ASSERT_TRUE(Start("sess_logged", failed));
        ASSERT_TRUE(WaitForReport(failed));
        // A busy server answering the Sync (not a Commit) is logged above a plain failure.
        mCloud.FailNext(LoopbackCloudSync::Failure::Code(1823));
        SessionReport busy;
        ASSERT_TRUE(Start("sess_logged", busy));
        ASSERT_TRUE(WaitForReport(busy));
        // Comes before the events are read, so that those logged by the three sessions have been
        // handed to the recorder.
        EventLog_Update();
        const std::vector<CloudEventRecorder::Items> events = recorder.Events();
        // started, success; started, failure; started, failure.
        ASSERT_EQ(events.size(), 6u);
        const char* const statuses[] = {"started", "success", "started", "failure", "started", "failure"};
        // Starts and successes are logged at 10, the plain failure at 20 and the busy server at
        // 30. Both failures have the same status text, so the severity is what sets them apart.
        const int severities[] = {10, 10, 10, 20, 10, 30};
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(statuses[i]);
            EXPECT_EQ(CloudEventRecorder::Find(events[i], "cloud location")->GetSymbol(), Symbol("sess_logged"));
            const EventDataItem* status = CloudEventRecorder::Find(events[i], "cloud sync status");
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->GetSymbol(), Symbol(statuses[i]));
            EXPECT_EQ(status->mSeverity, severities[i]);
            // The time since the session began, except at its start.
            EXPECT_EQ(CloudEventRecorder::Find(events[i], "ms total elapsed") != nullptr, i % 2 == 1);
        }
        // Index 3 is the end of the second session, the one answered with status 500. The success
        // at index 1 carries no failure detail.
        const EventDataItem* detail = CloudEventRecorder::Find(events[3], "cloud failure detail");
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->AsSymbol(), Symbol("Http Status: 500; cloud sync is down"));
        EXPECT_EQ(CloudEventRecorder::Find(events[1], "cloud failure detail"), nullptr);
    }
    EventLog_Shutdown();
}

TEST_F(CloudSyncSession, RepliesDroppedAtShutdownReportNothing) {
    AddLocation("sess_late", {{"sess_late_slot", "x"}});
    // Delays the reply, so that it comes in some time after Start has returned.
    mCloud.FailNext(LoopbackCloudSync::Failure::Delay(100));
    SessionReport report;
    ASSERT_TRUE(Start("sess_late", report));
    // The reply arrives on the worker but is never applied: shutdown drops it.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return NetworkCloudSync::GetWaitingReplyCount() == 1; }));
    // The wait above pumps nothing, so the reply has stayed in the queue. Discarding it removes
    // the last path to the callback, and the Update that follows has nothing to apply.
    NetworkCloudSync::DiscardReplies();
    NetworkCloudSync::Update();
    EXPECT_EQ(report.mCompletions, 0);
    EXPECT_EQ(NetworkCloudSync::GetWaitingReplyCount(), 0);
}

// A refused start must be visible through its return value alone: no callback, no request and no
// change to a record that is in use.
TEST_F(CloudSyncSession, RefusedStartsLeaveTheRecordAsItWas) {
    SessionReport report;
    EXPECT_FALSE(Start("sess_unknown", report));
    EXPECT_FALSE(Start("../sess_escape", report));
    EXPECT_FALSE(Start("sess<x>", report));
    CloudLocation& location = AddLocation("sess_busy", {{"sess_busy_slot", "x"}});
    // The record is put by hand into the state of a session whose transfers are running, so no
    // real transfer has to be kept going.
    location.mFlags |= eCloudLocation_TransfersRunning;
    location.mKind = eCloudSyncKind_Sync;
    location.mFiles[String("sess_busy_slot")].mStatus = eCloudFileAction_Upload;
    EXPECT_FALSE(Start("sess_busy", report));
    // The pending upload is still there, so the refusal comes before a new session would reset
    // what is planned for the files.
    EXPECT_EQ(location.mFiles[String("sess_busy_slot")].mStatus, eCloudFileAction_Upload);
    EXPECT_EQ(location.mKind, eCloudSyncKind_Sync);
    for (int i = 0; i < 5; ++i)
        NetworkCloudSync::Update();
    EXPECT_EQ(report.mCompletions, 0);
    EXPECT_TRUE(mCloud.GetActions().empty());
}

TEST_F(CloudSyncSession, TheUserFilesLocationIsTheCloudSpaceAndReplacesWhatTheCallerHeld) {
    // Starts out holding another location on purpose, to show that the call replaces what the
    // pointer held and does not just fill an empty one.
    Ptr<ResourceConcreteLocation> held = CloudTest::User();
    NetworkCloudSync::GetLocation(held);
    EXPECT_EQ(held.Get(), CloudTest::Space().Get());
}

TEST_F(CloudSyncSession, ASessionWithoutATokenSignsInOnce) {
    CredentialContainers_Register();
    TempFolder userFolder("cloud-signin-user");
    TempFolder secretsFolder("cloud-signin-secrets");
    // Held by this variable for the length of the test, as the credential store needs a user
    // location to work with. It is released at the end, before the temporary folders go away.
    Ptr<ResourceConcreteLocation> user =
        new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(userFolder.GetPath().c_str()));
    // Set before Create, so that the store works in the temporary folder from the beginning.
    NetworkCredentials::SetSecretsPath(secretsFolder.File("private/kvcd.secrets"));
    NetworkCredentials::Create();
    ASSERT_NE(NetworkCredentials::Get(), nullptr);
    Map<String, String> data;
    data[String("Type")] = String("PC");
    NetworkCredentials::Get()->AddCredential(String("steam"), data, EntitlementArray(), false, nullptr, nullptr);
    LoopbackAuth auth(mWorld.mServer, "/1/auth/");
    struct Case {
        const char* mName;
        const char* mToken;  // empty: the reply has no "token" document
        int mAuthStatus;
        const char* mMessage;  // empty: the session succeeds
    };
    // A sign-in can succeed, bring no token document, bring one with an empty account, or be
    // refused by the server. The second and third both end as NoToken, because there is nothing to
    // sign requests with.
    const Case cases[] = {
        {"sess_sign_ok", "{\"account\":\"tok-9\"}", 0, ""},
        {"sess_sign_notoken", "", 0, "NoToken"},
        {"sess_sign_noaccount", "{\"account\":\"\"}", 0, "NoToken"},
        {"sess_sign_refused", "{\"account\":\"tok-9\"}", 500, "Http Status: 500; refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Drops the token set by SetUp or won by the case before. With \"tok-9\" still in place
        // the next case would sync without signing in, and its failure would never show.
        NetworkAPI::ClearHeaders();
        auth.SetToken(c.mToken);
        auth.Fail(c.mAuthStatus);
        AddLocation(c.mName, {{std::string(c.mName) + "_slot", "same"}});
        mCloud.PutFile(c.mName, std::string(c.mName) + "_slot", "same");
        const size_t signIns = auth.GetBodies().size();
        const size_t actions = mCloud.GetActions().size();
        SessionReport report;
        ASSERT_TRUE(Start(c.mName, report));
        ASSERT_TRUE(WaitForReport(report));
        EXPECT_EQ(report.mCompletions, 1);
        EXPECT_EQ(report.mMessage, c.mMessage);
        EXPECT_EQ(report.mError, c.mMessage[0] != '\0');
        // One sign-in at most, whatever its reply held.
        EXPECT_EQ(auth.GetBodies().size(), signIns + 1);
        // A successful case adds the Sync and the Commit. The others add nothing, because the Sync
        // waits for a token and is not sent without one.
        EXPECT_EQ(mCloud.GetActions().size(), actions + (c.mMessage[0] == '\0' ? 2 : 0));
    }
    auth.Fail(0);
    // Removes the store, since other tests count on there being none.
    NetworkCredentials::Destroy();
    NetworkCredentials::SetSecretsPath(std::string());
    user = nullptr;
}

// Here the failure is known at once, so Start itself returns false and no end callback is needed.
TEST_F(CloudSyncSession, WithoutATokenOrASignInTheRequestIsNotSent) {
    NetworkAPI::ClearHeaders();
    AddLocation("sess_notoken", {});
    SessionReport report;
    // No credential store exists here, so there is no sign-in to start: nothing is sent.
    EXPECT_FALSE(Start("sess_notoken", report));
    EXPECT_TRUE(mCloud.GetActions().empty());
    // The record must not be left marked as syncing, or later starts would be refused as busy.
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("sess_notoken"))->mKind, eCloudSyncKind_None);
}

}  // namespace
