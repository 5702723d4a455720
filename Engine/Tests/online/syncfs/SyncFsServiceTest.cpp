/*
 * Runs SyncFs refreshes end to end: a loopback server supplies manifests and contents, and the
 * tests inspect the installed, Temp and Meta folders, the server's request counters and the queued
 * script calls. A refresh first brings missing content into Temp and then switches the installed
 * folder to the new manifest; some tests call these two halves separately. The fixture names the
 * default file system after the running test. Queued requests advance through Manager().Update(),
 * which RunQueued keeps calling. One test hands its storage to a child process that is stopped in
 * the middle of a switch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/SymbolTable.h"
#include "meta/registration/MetaRegistration.h"
#include "online/syncfs/SyncFsTestWorld.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/KilledChildRun.h"

namespace {

using SyncFsPair = std::pair<std::string, std::string>;

// The manager, the handle object cache and the script call queue outlive a single test, so the
// fixture sets them up and clears them around each one.
class SyncFsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        // The result says whether this fixture made the cache. TearDown destroys it only in that
        // case, so a cache that something else created stays alive.
        mbOwnsCache = HandleObjectCache::Create();
        mWorld.Start();
        // Calls left over from earlier work would otherwise appear in QueuedCalls and break the
        // exact text comparisons.
        ScriptManager::DiscardQueuedCalls();
        mName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // The world stops before the cache is destroyed, the reverse of the order in SetUp.
        mWorld.Stop();
        ScriptManager::DiscardQueuedCalls();
        // The hook is static, so one left set would also run during the switches of later tests.
        SyncFs::FileSystem::SetSwitchStepHook(nullptr);
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    SyncFs::Manager& Manager() { return SyncFsTestWorld::Manager(); }
    // An empty name means the running test's own file system. The result is null for a name the
    // manager refuses, such as "a/b".
    SyncFs::FileSystem* System(const std::string& name = std::string()) {
        return Manager().GetFileSystem(String((name.empty() ? mName : name).c_str()));
    }
    // A test that serves a changed list under the same name also passes a new etag, because a
    // refresh sends the installed one and the server may answer that nothing changed.
    void Serve(const std::vector<SyncFsPair>& files, const std::string& etag = "e1",
               const std::string& name = std::string()) {
        mWorld.mSync.SetManifest(name.empty() ? mName : name, mWorld.mSync.ManifestOf(files), etag);
    }
    // The names are joined with commas, so an empty folder gives an empty string.
    std::string Folder(const std::string& name = std::string()) {
        return SyncFsTestWorld::Names(System(name)->GetLocation());
    }
    std::string File(const std::string& file) { return SyncFsTestWorld::Read(System()->GetLocation(), file); }
    std::string Temp() { return SyncFsTestWorld::Names(Manager().GetTempLocation()); }
    std::string Meta() { return SyncFsTestWorld::Names(Manager().GetMetaLocation()); }
    // A fresh manager over the same storage: new file-system objects read the folders again.
    void Restart() {
        // Pointers obtained from System() before this call belong to the old session; ask System()
        // again afterwards.
        Manager().Shutdown(5000);
        Manager().InitialiseAt(String(SyncFsTestWorld::Root().c_str()));
    }
    // The script calls queued so far, as "name(arg,...)" with bools and texts.
    static std::string QueuedCalls() {
        // The lock is held for the whole walk because the loop reads the calls through the queue's
        // own pointers.
        CriticalSectionGuard guard(GetQueuedCallsLock());
        std::string text;
        for (QueuedScriptCall* call : GetQueuedCalls()) {
            text += std::string(call->GetFunctionName().c_str()) + "(";
            const auto& arguments = call->GetArguments();
            for (int i = 0; i < arguments.GetSize(); ++i) {
                if (i != 0)
                    text += ",";
                // The type is compared before the cast, and a value of another type is printed as
                // "#" instead of being read wrongly. A success flag and an empty error text come
                // out as "OnFirst(true,)"; consecutive calls follow each other without a
                // separator.
                if (arguments[i].mpType == GetTypeDescription<bool>())
                    text += *static_cast<bool*>(arguments[i].mpValue) ? "true" : "false";
                else if (arguments[i].mpType == GetTypeDescription<String>())
                    text += static_cast<String*>(arguments[i].mpValue)->c_str();
                else
                    text += "#";
            }
            text += ")";
        }
        return text;
    }
    // Both conditions are needed: a request that still waits in the queue does not make the
    // manager busy. Update has to be called during the wait, because it is what starts the next
    // request.
    bool RunQueued() {
        return SyncFsTestWorld::WaitFor([this] { return !Manager().IsBusy() && Manager().GetQueuedCount() == 0; },
                                        [this] { Manager().Update(); });
    }

    SyncFsTestWorld mWorld;
    std::string mName;
    bool mbOwnsCache = false;
};

}  // namespace

TEST_F(SyncFsServiceTest, ARefreshInstallsTheManifestsFilesUnderTheirLocation) {
    // The names the console prints are recorded in the engine's symbol table.
    const bool ownTable = !SymbolTable::Exists() && SymbolTable::Create();
    Serve({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    SyncFs::FileSystem* fs = System();
    ASSERT_NE(fs, nullptr);
    // Nothing has been installed under this name yet, so there is no manifest to be valid against.
    EXPECT_FALSE(fs->IsValid());
    EXPECT_TRUE(fs->RefreshNow()) << fs->GetLastError().c_str();
    EXPECT_TRUE(fs->IsValid());
    EXPECT_EQ(Folder(), "a.txt,b.txt");
    EXPECT_EQ(File("a.txt"), "alpha");
    // The switch has moved the downloaded content out of Temp, and the manifest that was stored as
    // updated is now the installed one.
    EXPECT_EQ(Temp(), "");
    EXPECT_NE(Meta().find(mName + ".json"), std::string::npos);
    EXPECT_EQ(Meta().find(".updated.json"), std::string::npos);
    // The size is the sum of the listed files: 5 bytes of "alpha" and 4 of "beta".
    EXPECT_EQ(Manager().GetSize(String(mName.c_str())), 9u);
    // Games load the files by the location's name.
    Ptr<ResourceConcreteLocation> location =
        ResourceConcreteLocation::Find(Symbol(("<SyncFs>/" + mName + "/").c_str()));
    EXPECT_EQ(SyncFsTestWorld::Read(location, "b.txt"), "beta");
    // Console lines that say where a resource was found print the location's name as text.
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(SymbolTable::NameOf(location->GetName()).c_str(), ("<SyncFs>/" + mName + "/").c_str());
    EXPECT_EQ(Manager().GetETag(String(mName.c_str())), "e1");

    // A fresh object over the installed folder verifies it by sizes alone.
    Restart();
    EXPECT_TRUE(System()->IsValid());
    if (ownTable)
        SymbolTable::Destroy();
}

TEST_F(SyncFsServiceTest, ContentIsDownloadedOnceAndMovedRatherThanFetchedAgain) {
    const std::string shared = "same bytes";
    const std::string md5 = LoopbackSyncFs::MD5Of(shared);
    Serve({{"a.txt", shared}, {"b.txt", shared}});
    ASSERT_TRUE(System()->RefreshNow());
    // Both names have the same digest, so one transfer serves them and the second file is made
    // from local content.
    EXPECT_EQ(mWorld.mSync.GetContentRequests(md5), 1);
    EXPECT_EQ(File("a.txt"), shared);
    EXPECT_EQ(File("b.txt"), shared);
    EXPECT_EQ(Temp(), "");

    // Only renamed: nothing is downloaded, the content moves through Temp.
    Serve({{"renamed.txt", shared}}, "e2");
    ASSERT_TRUE(System()->RefreshNow());
    // The counter runs on through the whole test, so a value that is still 1 means this refresh
    // did not request the content again.
    EXPECT_EQ(mWorld.mSync.GetContentRequests(md5), 1);
    EXPECT_EQ(Folder(), "renamed.txt");
    EXPECT_EQ(File("renamed.txt"), shared);

    // A changed file: only the new content comes down.
    Serve({{"renamed.txt", shared}, {"new.txt", "fresh"}}, "e3");
    ASSERT_TRUE(System()->RefreshNow());
    EXPECT_EQ(mWorld.mSync.GetContentRequests(md5), 1);
    EXPECT_EQ(mWorld.mSync.GetContentRequests(LoopbackSyncFs::MD5Of("fresh")), 1);
    EXPECT_EQ(Folder(), "new.txt,renamed.txt");
}

TEST_F(SyncFsServiceTest, TempContentIsTakenWhenWholeAndReplacedWhenWrong) {
    const std::string good = "content one";
    const std::string other = "content two";
    Serve({{"good.txt", good}, {"other.txt", other}});
    const std::string goodMd5 = LoopbackSyncFs::MD5Of(good);
    const std::string otherMd5 = LoopbackSyncFs::MD5Of(other);
    // Files in Temp are named by the digest of the content they should hold, which is how a
    // refresh finds them.
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetTempLocation(), goodMd5, good));
    // The wrong file has the right length, 11 bytes, so its size cannot give it away; the digest
    // has to.
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetTempLocation(), otherMd5, std::string(other.size(), 'q')));
    ASSERT_TRUE(System()->RefreshNow());
    EXPECT_EQ(mWorld.mSync.GetContentRequests(goodMd5), 0);
    EXPECT_EQ(mWorld.mSync.GetContentRequests(otherMd5), 1);  // the full retry
    EXPECT_EQ(File("other.txt"), other);
}

TEST_F(SyncFsServiceTest, AnUnchangedManifestIsUpToDateWithoutTransfers) {
    Serve({{"a.txt", "alpha"}}, "v1");
    SyncFs::FileSystem* fs = System();
    ASSERT_TRUE(fs->RefreshNow());
    // Refresh reports through this pointer which manifest to switch to. It returns false when
    // there is nothing to apply, so IsUpToDate is checked as well to tell that from a failure.
    SyncFs::Manifest* chosen = nullptr;
    // 304: the conditional request names the installed ETag.
    EXPECT_FALSE(fs->Refresh(chosen, String()));
    // The tag is served and stored as bare v1, but the header carries it in quotes, as HTTP
    // requires.
    EXPECT_EQ(mWorld.mSync.GetLastIfNoneMatch(mName), "\"v1\"");
    EXPECT_TRUE(fs->IsUpToDate());
    EXPECT_TRUE(fs->IsValid());
    // The same text under a new ETag: nothing to apply, the updated copy is dropped.
    Serve({{"a.txt", "alpha"}}, "v2");
    EXPECT_FALSE(fs->Refresh(chosen, String()));
    EXPECT_TRUE(fs->IsUpToDate());
    EXPECT_EQ(Meta().find(".updated.json"), std::string::npos);
    EXPECT_EQ(mWorld.mSync.GetContentRequests(LoopbackSyncFs::MD5Of("alpha")), 1);
}

TEST_F(SyncFsServiceTest, FileSystemsKeepTheirOwnETags) {
    Serve({{"a.txt", "one"}}, "etag-a", mName + "A");
    Serve({{"b.txt", "two"}}, "etag-b", mName + "B");
    ASSERT_TRUE(System(mName + "A")->RefreshNow());
    ASSERT_TRUE(System(mName + "B")->RefreshNow());
    // The first system was refreshed just before, so a tag shared between the systems would show
    // up here as "etag-a".
    EXPECT_EQ(mWorld.mSync.GetLastIfNoneMatch(mName + "B"), "");
    SyncFs::Manifest* chosen = nullptr;
    EXPECT_FALSE(System(mName + "B")->Refresh(chosen, String()));
    EXPECT_EQ(mWorld.mSync.GetLastIfNoneMatch(mName + "B"), "\"etag-b\"");
    // A system without an installed manifest asks unconditionally.
    Serve({{"c.txt", "three"}}, "etag-c", mName + "C");
    ASSERT_TRUE(System(mName + "C")->RefreshNow());
    EXPECT_EQ(mWorld.mSync.GetLastIfNoneMatch(mName + "C"), "");
}

TEST_F(SyncFsServiceTest, FailedTransfersFailTheRefreshAndKeepWhatCameBefore) {
    struct FailureCase {
        const char* mLabel;
        LoopbackSyncFs::Failure mFailure;
        const char* mError;
    };
    // A dropped and a truncated transfer give the same text, because curl reports both as a
    // partial file, code 18.
    const FailureCase cases[] = {
        {"500", LoopbackSyncFs::eFail_Status500, "Http Status: 500"},
        {"dropped", LoopbackSyncFs::eFail_Drop, "Curl Error Code: 18"},
        {"truncated", LoopbackSyncFs::eFail_Truncate, "Curl Error Code: 18"},
        {"wrong digest", LoopbackSyncFs::eFail_WrongDigest, "SyncFS: MD5 mismatch"},
    };
    int index = 0;
    for (const FailureCase& c : cases) {
        const std::string name = mName + std::to_string(index++);
        // The name is part of both texts, so each case has its own digests and cannot be served by
        // content that an earlier case left in Temp.
        const std::string first = "first of " + name;
        const std::string broken = std::string(2000, 'b') + name;
        Serve({{"first.txt", first}, {"broken.txt", broken}}, "e", name);
        mWorld.mSync.FailContent(LoopbackSyncFs::MD5Of(broken), c.mFailure);
        SyncFs::FileSystem* fs = System(name);
        EXPECT_FALSE(fs->RefreshNow()) << c.mLabel;
        EXPECT_EQ(std::string(fs->GetLastError().c_str()), c.mError) << c.mLabel;
        // The first file did arrive, yet the installed folder stays empty: the switch does not
        // begin until the refresh has the content it needs.
        EXPECT_FALSE(fs->IsValid()) << c.mLabel;
        EXPECT_EQ(Folder(name), "") << c.mLabel;
        // The content that came down stays for the next refresh; a wrong one never does.
        EXPECT_NE(Temp().find(LoopbackSyncFs::MD5Of(first)), std::string::npos) << c.mLabel;
        EXPECT_EQ(Temp().find(LoopbackSyncFs::MD5Of(broken) + ","), std::string::npos) << c.mLabel;
        // With the failure lifted, the same object must recover without a restart, which shows
        // that a failed refresh leaves no blocking state behind.
        mWorld.mSync.FailContent(LoopbackSyncFs::MD5Of(broken), LoopbackSyncFs::eFail_None);
        EXPECT_TRUE(fs->RefreshNow()) << c.mLabel;
        EXPECT_EQ(SyncFsTestWorld::Read(fs->GetLocation(), "broken.txt"), broken) << c.mLabel;
    }
    // A manifest the server refuses: false, no error text, nothing changes.
    const std::string name = mName + "Manifest";
    Serve({{"x.txt", "x"}}, "e", name);
    mWorld.mSync.FailManifest(name, 500);
    EXPECT_FALSE(System(name)->RefreshNow());
    EXPECT_EQ(System(name)->GetLastError(), "");
    // This separates a refused manifest from an unchanged one, since Refresh returns false for
    // both.
    EXPECT_FALSE(System(name)->IsUpToDate());
}

TEST_F(SyncFsServiceTest, VerifyComparesCountsTotalsAndListedSizes) {
    const std::string empty;
    Serve({{"a.txt", "alpha"}});
    ASSERT_TRUE(System()->RefreshNow());
    // The empty file leaves the total at 5 bytes but raises the count from 1 to 2, so the count
    // alone makes Verify fail.
    ASSERT_TRUE(SyncFsTestWorld::Write(System()->GetLocation(), "extra.txt", empty));
    EXPECT_FALSE(System()->Verify());

    // {a of size 0, b} against the folder {b, an empty c}: counts and totals agree, a counts 0.
    const std::string name = mName + "Sizes";
    Serve({{"a", empty}, {"b", "bee"}}, "e", name);
    ASSERT_TRUE(System(name)->RefreshNow());
    Ptr<ResourceConcreteLocation> location = System(name)->GetLocation();
    ASSERT_TRUE(location->DeleteResource(Symbol("a")));
    ASSERT_TRUE(SyncFsTestWorld::Write(location, "c", empty));
    // Both sides have 2 files and 3 bytes, and the missing "a" counts as 0, which is its listed
    // size. A true result therefore does not prove that each listed file exists.
    EXPECT_TRUE(System(name)->Verify());
}

TEST_F(SyncFsServiceTest, AnEmptyManifestSwitchesButDoesNotCommitAsNew) {
    mWorld.mSync.SetManifest(mName, "{\"objects\":[]}", "e");
    SyncFs::FileSystem* fs = System();
    SyncFs::Manifest* chosen = nullptr;
    ASSERT_TRUE(fs->Refresh(chosen, String()));
    // False from Commit is not a failure here. The switch took place, as the valid state below
    // shows, but it brought in no entries to report as new.
    EXPECT_FALSE(fs->Commit(chosen));
    EXPECT_TRUE(fs->IsValid());
}

TEST_F(SyncFsServiceTest, CheckMovesAContentUnderAWrongNameToItsName) {
    Serve({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ASSERT_TRUE(System()->RefreshNow());
    Ptr<ResourceConcreteLocation> location = System()->GetLocation();
    // The bytes of "alpha" stay in the folder under a name the manifest does not list, so Check
    // can find them by digest and needs no transfer.
    ASSERT_TRUE(location->RenameResource(Symbol("a.txt"), String("wrong.txt")));
    ASSERT_TRUE(SyncFsTestWorld::Write(location, "stray.txt", "unlisted"));
    // The new session reads the changed folder again, which is why the system starts out invalid.
    Restart();
    SyncFs::FileSystem* fs = System();
    EXPECT_FALSE(fs->IsValid());
    EXPECT_TRUE(fs->Check());
    EXPECT_EQ(Folder(), "a.txt,b.txt");
    EXPECT_EQ(File("a.txt"), "alpha");
    // The index follows: a later switch carries the moved content, nothing is downloaded.
    Serve({{"c.txt", "alpha"}}, "e2");
    EXPECT_TRUE(fs->RefreshNow());
    EXPECT_EQ(Folder(), "c.txt");
    // The single request dates from the first refresh; neither the repair nor the later rename
    // caused another.
    EXPECT_EQ(mWorld.mSync.GetContentRequests(LoopbackSyncFs::MD5Of("alpha")), 1);
}

TEST_F(SyncFsServiceTest, RequestsRunNewestFirstAndReportToTheirFunctions) {
    Serve({{"a.txt", "alpha"}}, "e", mName + "1");
    Serve({{"b.txt", "beta"}}, "e", mName + "2");
    Manager().QueueRefresh(String((mName + "1").c_str()), String("OnFirst"), String());
    Manager().QueueRefresh(String((mName + "2").c_str()), String("OnSecond"), String());
    ASSERT_TRUE(RunQueued());
    // The request queued last reports first. The arguments are the success flag and the error
    // text, which is empty here.
    EXPECT_EQ(QueuedCalls(), "OnSecond(true,)OnFirst(true,)");
    ScriptManager::DiscardQueuedCalls();
    // Nothing new is a success; no callback means no call.
    Manager().QueueRefresh(String((mName + "1").c_str()), String("OnAgain"), String());
    Manager().QueueRefresh(String((mName + "2").c_str()), String(), String());
    ASSERT_TRUE(RunQueued());
    // The second request ran as well but had no function to report to. The first found nothing
    // new, which its callback sees as success although Refresh itself returns false in that case.
    EXPECT_EQ(QueuedCalls(), "OnAgain(true,)");
}

TEST_F(SyncFsServiceTest, CancelStopsTheRunningDownloadAndTheNextRequestClearsIt) {
    const std::string slow(64, 's');
    Serve({{"slow.txt", slow}});
    mWorld.mSync.FailContent(LoopbackSyncFs::MD5Of(slow), LoopbackSyncFs::eFail_Slow);
    Manager().QueueRefresh(String(mName.c_str()), String("OnDone"), String("OnProgress"));
    // This one update moves the request from the queue into work; the manager is busy from here
    // on.
    Manager().Update();
    ASSERT_TRUE(Manager().IsBusy());
    // Waiting for the content request makes sure that Cancel meets a running content transfer and
    // not the earlier manifest request.
    ASSERT_TRUE(SyncFsTestWorld::WaitFor([&] { return mWorld.mSync.GetContentRequests(LoopbackSyncFs::MD5Of(slow)) > 0; }));
    Manager().Cancel();
    ASSERT_TRUE(RunQueued());
    const std::string calls = QueuedCalls();
    // The text is searched rather than compared whole, because progress calls may be queued around
    // it. Code 42 is curl's report that a callback aborted the transfer.
    EXPECT_NE(calls.find("OnDone(false,Curl Error Code: 42)"), std::string::npos) << calls;
    ScriptManager::DiscardQueuedCalls();

    mWorld.mSync.FailContent(LoopbackSyncFs::MD5Of(slow), LoopbackSyncFs::eFail_None);
    Manager().QueueRefresh(String(mName.c_str()), String("OnDone"), String());
    // Queueing alone has cleared the cancel flag, before any update starts the request.
    EXPECT_FALSE(SyncFs::Manager::IsCancelled());
    ASSERT_TRUE(RunQueued());
    // A success does not reset the error text, so a callback has to go by the first argument.
    EXPECT_EQ(QueuedCalls(), "OnDone(true,Curl Error Code: 42)");  // the last error stays
}

TEST_F(SyncFsServiceTest, SizeEraseAndScanWorkOnNamesAndTheirContent) {
    // A name never used: its folder is made, size 0.
    EXPECT_EQ(Manager().GetSize(String((mName + "New").c_str())), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(SyncFsTestWorld::Root() + "Data/" + mName + "New"));
    // Names from scripts are one path component.
    EXPECT_EQ(System("../outside"), nullptr);
    EXPECT_EQ(System("a/b"), nullptr);

    // Erase of a name never used deletes only its two Meta files.
    const std::string ghost = mName + "Ghost";
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetMetaLocation(), ghost + ".json", "{}"));
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetMetaLocation(), ghost + ".updated.json", "{}"));
    Manager().Erase(String(ghost.c_str()));
    EXPECT_EQ(Meta().find(ghost), std::string::npos);

    Serve({{"a.txt", "alpha"}});
    ASSERT_TRUE(System()->RefreshNow());
    Manager().Erase(String(mName.c_str()));
    // Erase removes the contents and the installed state but leaves the folder itself in place.
    EXPECT_TRUE(std::filesystem::is_directory(SyncFsTestWorld::Root() + "Data/" + mName));
    EXPECT_TRUE(std::filesystem::is_empty(SyncFsTestWorld::Root() + "Data/" + mName));
    EXPECT_FALSE(System()->IsValid());

    // The scan makes a system per installed manifest and keeps only the Temp files one lists.
    const std::string listed = "kept content";
    const std::string second = mName + "Second";
    mWorld.mSync.SetManifest(second, mWorld.mSync.ManifestOf({{"k.txt", listed}}), "e");
    ASSERT_TRUE(System(second)->RefreshNow());
    Ptr<ResourceConcreteLocation> meta = Manager().GetMetaLocation();
    // This imitates a session that ended between download and switch: the installed manifest lists
    // one file, the updated one adds "n.txt", and Temp already holds that file's content beside
    // one that no manifest lists.
    ASSERT_TRUE(SyncFsTestWorld::Write(meta, second + ".updated.json",
                                       mWorld.mSync.ManifestOf({{"k.txt", listed}, {"n.txt", "next"}})));
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetTempLocation(), LoopbackSyncFs::MD5Of("next"), "next"));
    ASSERT_TRUE(SyncFsTestWorld::Write(Manager().GetTempLocation(), LoopbackSyncFs::MD5Of("orphan"), "orphan"));
    Restart();
    // The pending download survives because the updated manifest lists its digest; the orphan is
    // removed during the restart.
    EXPECT_EQ(Temp(), LoopbackSyncFs::MD5Of("next"));
    EXPECT_TRUE(System(second)->IsValid());
    // "<name>.updated.json" makes no file system of its own.
    EXPECT_FALSE(std::filesystem::exists(SyncFsTestWorld::Root() + "Data/" + second + ".updated"));
}

// The child of AKillDuringASwitchLeavesOneManifestWhole: switches to the updated manifest that
// its parent downloaded and is stopped by the file-size limit while copying the large file.
TEST(SyncFsKillChild, SwitchesToTheUpdatedManifest) {
    // Both variables come from the parent test. In an ordinary run they are absent and the test
    // skips itself.
    const char* root = std::getenv(SyncFsTestWorld::kChildRootVariable);
    const char* name = std::getenv("PLAYHOST_SYNCFS_CHILD_NAME");
    if (root == nullptr || name == nullptr)
        GTEST_SKIP() << "run by AKillDuringASwitchLeavesOneManifestWhole";
    Meta_RegisterAllTypes();
    SyncFs::Manager::Get().InitialiseAt(String(root));
    SyncFs::FileSystem* fs = SyncFs::Manager::Get().GetFileSystem(String(name));
    ASSERT_NE(fs, nullptr);
    // The parent must have completed its download, or there would be no switch to interrupt.
    ASSERT_TRUE(fs->GetUpdatedManifest().IsValid());
    // The limit is set last, so that opening the storage and reading the manifests above are not
    // affected by it.
    LimitChildFileSize(30);
    fs->SwitchTo(fs->GetUpdatedManifest());
    // Leaves at once, without the normal exit handlers, so a child that was not stopped ends
    // differently from one that was.
    _exit(0);  // not reached when the system stopped the copy
}

// At start-up what an earlier session installed is checked byte for byte before it joins the
// resource system: a set whose content changed under its listed size is not published (and
// loses the changed file), a whole one is.
TEST_F(SyncFsServiceTest, StartUpChecksTheInstalledSetsBeforePublishingThem) {
    Serve({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ASSERT_TRUE(System()->RefreshNow());
    Serve({{"c.txt", "gamma"}}, "e1", "other");
    ASSERT_TRUE(System("other")->RefreshNow());
    ASSERT_TRUE(SyncFsTestWorld::Write(System("other")->GetLocation(), "c.txt", "GAMMA"));  // same size
    // The capture has to exist before the restart, because the message is printed during start-up.
    ConsoleCapture console;
    Restart();
    EXPECT_TRUE(console.Contains("SyncFs: an installed file set does not match its manifest"));
    EXPECT_TRUE(System()->IsValid());
    EXPECT_FALSE(System("other")->IsValid());
    // Of the two sets the changed one loses its only file, while the other stays valid and is the
    // single directory published.
    EXPECT_EQ(Folder("other"), "");
    EXPECT_EQ(Manager().GetPublishedDirectories().size(), 1u);
    EXPECT_TRUE(Manager().GetPublishedDirectories().contains(System()->GetDirectory()));
    // Refreshed, the set is whole again and the next start publishes both.
    Serve({{"d.txt", "delta"}}, "e2", "other");
    ASSERT_TRUE(System("other")->RefreshNow());
    // The message from the first restart would otherwise still be found and fail the next check.
    console.Clear();
    Restart();
    EXPECT_FALSE(console.Contains("SyncFs: an installed file set does not match its manifest"));
    EXPECT_EQ(Manager().GetPublishedDirectories().size(), 2u);
}

TEST_F(SyncFsServiceTest, AKillDuringASwitchLeavesOneManifestWhole) {
    Serve({{"old.txt", "old bytes"}});
    ASSERT_TRUE(System()->RefreshNow());
    const std::string big = IncompressibleText(20000);
    Serve({{"small.txt", "small"}, {"big.bin", big}}, "e2");
    SyncFs::Manifest* chosen = nullptr;
    ASSERT_TRUE(System()->Refresh(chosen, String()));  // downloaded, not yet switched
    // The manager lets go of the storage before the child opens the same folders.
    Manager().Shutdown(5000);
    // The child inherits the environment, so the name has to be set before it is launched and is
    // removed again afterwards.
    setenv("PLAYHOST_SYNCFS_CHILD_NAME", mName.c_str(), 1);
    EXPECT_TRUE(RunChildTestStoppedByFileLimit("SyncFsKillChild.SwitchesToTheUpdatedManifest",
                                               SyncFsTestWorld::kChildRootVariable, SyncFsTestWorld::Root()));
    unsetenv("PLAYHOST_SYNCFS_CHILD_NAME");
    SyncFsTestWorld::Rescan(mName);
    Manager().InitialiseAt(String(SyncFsTestWorld::Root().c_str()));
    SyncFs::FileSystem* fs = System();
    // Start-up finishes the interrupted switch: both new files are whole, "old.txt" is gone and no
    // updated manifest is left waiting.
    EXPECT_TRUE(fs->IsValid());
    EXPECT_EQ(Folder(), "big.bin,small.txt");
    EXPECT_EQ(File("big.bin"), big);
    EXPECT_EQ(File("small.txt"), "small");
    EXPECT_EQ(Meta().find(mName + ".updated.json"), std::string::npos);
    // Another start shows that the recovered state was written to storage and does not live in
    // memory alone.
    Restart();
    EXPECT_TRUE(System()->IsValid());
}
