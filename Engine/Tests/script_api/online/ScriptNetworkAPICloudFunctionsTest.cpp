/*
 * Drives the cloud and JSON upload functions from Lua against loopback services, then checks the
 * script callbacks, the files on disk and what the service received. The fixture places a user
 * folder and a content folder in a temporary directory, starts the online world and creates the
 * cloud sync manager over them. Transfers complete while Pump runs, and the Lua function OnSync
 * appends one record per completion to the global gSync, which the tests wait on and compare. The
 * record count grows through a test unless the test clears gSync, so each wait names a running
 * total.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <lua.hpp>

#include "online/OnlineTestWorld.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "online/cloudsync/CloudSyncTypes.h"
#include "online/shared/SharedContainers.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "script/base/ScriptFileFormat.h"
#include "script/framer/ResourceFramer.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/sleep/ScriptSleepHandler.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "support/loopback/LoopbackCloudSync.h"

namespace {

// The script world with the cloud functions over the cloud sync manager, its folders those of
// the cloud test locations and the "cloudsync" fake at the configured API address.
class ScriptNetworkAPICloudFunctionsTest : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        SharedContainers_Register();
        CloudSyncTypes_Register();
        // Locations of this test's own (other tests of the runner destroy every location).
        std::filesystem::create_directories(mFolder.GetPath() + "/user");
        std::filesystem::create_directories(mFolder.GetPath() + "/space");
        mpUser = new ResourceConcreteLocation_Directory(Symbol(NetworkCloudSync::kManifestLocation),
                                                        String((mFolder.GetPath() + "/user/").c_str()));
        mpSpace = new ResourceConcreteLocation_Directory(Symbol("<CloudUserSpace>/"),
                                                         String((mFolder.GetPath() + "/space/").c_str()));
        mWorld.Start();
        NetworkAPI::SetToken(String("script-token"));
        // The first path is the folder behind mpUser, so saves that a test writes through User()
        // are the ones a sync sees. The second is the temporary folder above both locations.
        NetworkCloudSync::CreateAt(String((mFolder.GetPath() + "/user/").c_str()),
                                   String((mFolder.GetPath() + "/").c_str()));
        // OnSync and OnProgress are globals because the cloud functions take callbacks by name.
        // select('#') counts nil arguments too, so a trailing nil would show up as "nil" and not
        // shorten the record. Seven arguments false, '', false, false, true, false, false become
        // "false,,false,false,true,false,false;", and progress values 1, 3000, 3000 become
        // "1:3000/3000;".
        RunChunk("gSync = '' gProgress = '' "
                 "function OnSync(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end "
                 "gSync = gSync .. table.concat(t, ',') .. ';' end "
                 "function OnProgress(f, d, t) gProgress = gProgress .. f .. ':' .. d .. '/' .. t .. ';' end");
    }
    // The manager goes before the world whose services it talks to, and the location references
    // are released before the base class takes its own world down.
    void TearDown() override {
        NetworkCloudSync::Destroy();
        mWorld.Stop();
        ScriptSleepHandler::PollOrphans();
        mpUser = nullptr;
        mpSpace = nullptr;
        SceneTestGame::TearDown();
    }
    // One pass of the work that a running game would do. File transfers and the manager come
    // before the script threads and queued calls, so that what an update finishes can reach Lua in
    // the same pass.
    static void Pump() {
        lua_State* L = ScriptManager::GetState();
        NetworkCloudSyncFileManager::Update();
        NetworkCloudSync::Update();
        ScriptManager::UpdateThreads(L);
        ScriptManager::RunQueuedCalls(L);
        ScriptSleepHandler::PollOrphans();
    }
    // Until the completion function has run `count` times in all.
    static bool WaitForSyncs(size_t count) {
        return OnlineTestWorld::WaitFor(
            [count] {
                // Counts every ';' in gSync, including one inside an error text: the record
                // "false,Http Status: 503; cloud sync is down,..." adds two. The comparison is >=,
                // so such a surplus still ends the wait, but a later wait in the same test would
                // have to allow for it.
                const std::string calls = RunChunk("return gSync");
                return static_cast<size_t>(std::count(calls.begin(), calls.end(), ';')) >= count;
            },
            &Pump);
    }

    Ptr<ResourceConcreteLocation> User() const { return mpUser; }
    Ptr<ResourceConcreteLocation> Space() const { return mpSpace; }

    // Members are destroyed in reverse order, so the temporary folder outlives the locations and
    // the world that use it.
    TempFolder mFolder{"script-cloud"};
    Ptr<ResourceConcreteLocation> mpUser;
    Ptr<ResourceConcreteLocation> mpSpace;
    OnlineTestWorld mWorld;
    // Has to stay below mWorld: members are initialised in the order of declaration, and this one
    // takes mWorld.mServer.
    LoopbackCloudSync mCloud{mWorld.mServer, "/1/cloudsync/"};
};

}  // namespace

// Follows one location through upload, restore, conflict and service failure. Each step builds on
// the files and the gSync records that the earlier ones left.
TEST_F(ScriptNetworkAPICloudFunctionsTest, UserDataSynchronisesMeasuresAndComesBackAfterAnErase) {
    ASSERT_TRUE(CloudTest::Write(User(), "scr_save_1.save", "saved game"));
    // Does not match the pattern scr_save_*.save, so it must not reach the service.
    ASSERT_TRUE(CloudTest::Write(User(), "scr_save_other.txt", "not synchronised"));
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('scr_saves', {'scr_save_*.save'}, 'OnSync', true, true)"),
              "true");
    ASSERT_TRUE(WaitForSyncs(1));
    // (local change, error text, error, conflict, session requested, locked out, false)
    EXPECT_EQ(RunChunk("return gSync"), "false,,false,false,true,false,false;");
    EXPECT_EQ(mCloud.GetFile("scr_saves", "scr_save_1.save"), "saved game");
    EXPECT_EQ(mCloud.GetFile("scr_saves", "scr_save_other.txt"), "<none>");
    // "saved game" is 10 characters long. Neither the manifest nor the unmatched text file counts
    // towards the size.
    EXPECT_EQ(RunChunk("return NetworkAPICloudCheckLocalSize('scr_saves')"), "10");
    EXPECT_TRUE(User()->HasResource(Symbol("scr_saves.mft")));

    // Erased here (as on a new machine) and the save deleted: the next sync brings it back.
    RunChunk("NetworkCloudErase('scr_saves')");
    EXPECT_FALSE(User()->HasResource(Symbol("scr_saves.mft")));
    // Removes the save itself as well as the manifest, so the copy on the service is the one
    // source left.
    ASSERT_TRUE(User()->DeleteResource(Symbol("scr_save_1.save")));
    // The pattern table is empty, so the save's name has to come from the service and not from a
    // match in the local folder.
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('scr_saves', {}, 'OnSync', true)"), "true");
    ASSERT_TRUE(WaitForSyncs(2));
    // The second record starts with true because this sync changed a local file, while the first
    // one only uploaded.
    EXPECT_EQ(RunChunk("return gSync"), "false,,false,false,true,false,false;true,,false,false,false,false,false;");
    EXPECT_EQ(CloudTest::Read(User(), "scr_save_1.save"), "saved game");
    // Both syncs close with a commit, the downloading one as well.
    EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Commit", "Sync", "Commit"}));

    // A change on both sides waits for the player; keeping the local copy uploads it.
    ASSERT_TRUE(CloudTest::Write(User(), "scr_save_1.save", "mine"));
    // The service's copy changes after the local write, so both differ from the "saved game" that
    // the last sync agreed on.
    mCloud.PutFile("scr_saves", "scr_save_1.save", "theirs");
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('scr_saves', {'scr_save_*.save'}, 'OnSync', true)"),
              "true");
    // A conflict also completes the sync and calls OnSync, so the script learns of it from a
    // record and not from silence.
    ASSERT_TRUE(WaitForSyncs(3));
    // The fourth value is the conflict flag. The leading ';' closes the previous record, so the
    // match must begin at the start of a record.
    EXPECT_NE(RunChunk("return gSync").find(";false,,false,true,false,false,false;"), std::string::npos);
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncResolveLocationConflict('scr_saves', true, 'OnSync')"), "true");
    ASSERT_TRUE(WaitForSyncs(4));
    EXPECT_EQ(mCloud.GetFile("scr_saves", "scr_save_1.save"), "mine");
    // The conflict is settled by now, so a second attempt has nothing to resolve. The next call
    // names a location that was never synchronised.
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncResolveLocationConflict('scr_saves', true, 'OnSync')"), "false");
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncResolveLocationConflict('scr_never', true)"), "false");

    // A failing service reaches the function with its message.
    mCloud.FailNext(LoopbackCloudSync::Failure::Status(503));
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('scr_saves', {'scr_save_*.save'}, 'OnSync')"), "true");
    ASSERT_TRUE(WaitForSyncs(5));
    const std::string calls = RunChunk("return gSync");
    // The first ';' belongs to the fourth record, so the comparison also proves that the fifth
    // begins right after it. The size check before substr matters because the subtraction is
    // unsigned and would wrap on a shorter text.
    const std::string last = ";false,Http Status: 503; cloud sync is down,true,false,false,false,false;";
    ASSERT_GE(calls.size(), last.size());
    EXPECT_EQ(calls.substr(calls.size() - last.size()), last);
}

// Covers content as opposed to user data: the files land in the content folder, progress is
// reported, and mounting is a separate step.
TEST_F(ScriptNetworkAPICloudFunctionsTest, ContentReportsProgressAndMounts) {
    mCloud.PutFile("scr_dlc", "scr_dlc_pack", std::string(3000, 'p'));
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('scr_dlc', false, 'OnSync', 'OnProgress')"), "true");
    ASSERT_TRUE(WaitForSyncs(1));
    // The completion record can arrive before the progress thread has taken its last step, so a
    // few more passes let it finish.
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_EQ(RunChunk("return gSync"), "true,,false,false,false,false,false;");
    EXPECT_EQ(CloudTest::Read(Space(), "scr_dlc_pack"), std::string(3000, 'p'));
    // The progress thread's last step saw the whole download, then ended.
    const std::string progress = RunChunk("return gProgress");
    EXPECT_GE(progress.size(), 3u);
    // Searches within the text, because the number of earlier progress steps depends on timing.
    // The final one has 1, then 3000 of 3000, the length of the file put on the service.
    EXPECT_NE(progress.find("1:3000/3000;"), std::string::npos) << progress;

    // Downloading alone does not mount. FindLocation is dereferenced directly here, which relies
    // on the sync above having created the location.
    EXPECT_FALSE(NetworkCloudSync::FindLocation(String("scr_dlc"))->mDirectoryMounted);
    RunChunk("NetworkAPICloudMountContent('scr_dlc')");
    EXPECT_TRUE(NetworkCloudSync::FindLocation(String("scr_dlc"))->mDirectoryMounted);
    // The location is already mounted at this point, so this call also covers mounting again.
    RunChunk("NetworkAPICloudMountAllContent()");
    EXPECT_EQ(RunChunk("return NetworkAPICloudGetPatchPath()"), mFolder.GetPath() + "/space/");

    // Cancelling stops nothing that starts later: a new sync clears it.
    RunChunk("NetworkAPICloudCancelAll()");
    mCloud.PutFile("scr_dlc", "scr_dlc_more", "more");
    // The progress name is left out, and the completion function is called all the same.
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('scr_dlc', false, 'OnSync')"), "true");
    ASSERT_TRUE(WaitForSyncs(2));
    EXPECT_EQ(CloudTest::Read(Space(), "scr_dlc_more"), "more");

    // Erasing content deletes its files.
    RunChunk("NetworkCloudErase('scr_dlc')");
    EXPECT_EQ(CloudTest::Read(Space(), "scr_dlc_pack"), "<none>");
    EXPECT_EQ(RunChunk("return NetworkAPICloudCheckLocalSize('scr_dlc')"), "0");
}

// Downloaded content joins the resource system when it is mounted, not before: the
// description among its files runs (with the content's folder as its own) and the content's
// files load by name; a file of the same folder that the location does not list stays unknown.
TEST_F(ScriptNetworkAPICloudFunctionsTest, MountedContentDescribesItselfAndLoadsByName) {
    // The script stores _currentFile in a global, so the test can tell both whether it ran and
    // under which file name.
    const std::string description = "gCloudDescribed = _currentFile\n"
                                    "local config = CreateResourceLocationConfiguration('ScrCloudContent')\n"
                                    "config.enableMode = 'constant'\n"
                                    "config.logicalDestination = '<>'\n"
                                    "RegisterResourceLocationConfiguration(config)\n";
    // The description is enciphered in the script file format before it goes to the service. The
    // result may hold zero bytes, so the string below is built from iterators and not from a C
    // string.
    const std::vector<uint8_t> script = ScriptFileFormat::Encipher(
        reinterpret_cast<const uint8_t*>(description.data()), description.size(), *BlowfishCipher::GetDefault());
    mCloud.PutFile("scr_content", "_resources_ScrCloudContent.lua", std::string(script.begin(), script.end()));
    mCloud.PutFile("scr_content", "scr_content_note.txt", "a note from the cloud");
    // Written straight into the folder and never put on the service, so the location has no entry
    // for it.
    ASSERT_TRUE(CloudTest::Write(Space(), "scr_content_stranger.txt", "not listed"));
    ResourceFramer::Create();
    // Looks the name up through the resource finder and not through Space(). A file that is on
    // disk but not yet part of the resource system therefore gives "<not found>".
    auto loadByName = [](const char* name) -> std::string {
        Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(Symbol(name));
        return location ? CloudTest::Read(location, name) : "<not found>";
    };

    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('scr_content', false, 'OnSync')"), "true");
    ASSERT_TRUE(WaitForSyncs(1));
    EXPECT_EQ(RunChunk("return gSync"), "true,,false,false,false,false,false;");
    // The file is already on disk here, so the failed lookups that follow are due to the missing
    // mount and not to a missing download.
    EXPECT_EQ(CloudTest::Read(Space(), "scr_content_note.txt"), "a note from the cloud");
    EXPECT_EQ(loadByName("scr_content_note.txt"), "<not found>");
    EXPECT_EQ(RunChunk("return ResourceExists('scr_content_note.txt')"), "false");
    // The global is still unset, which shows that syncing did not run the description.
    EXPECT_EQ(RunChunk("return gCloudDescribed"), "nil");

    ConsoleCapture console;
    RunChunk("NetworkAPICloudMountContent('scr_content')");
    // No Pump comes between the mount and this check, so the description has to run inside the
    // mount call itself.
    EXPECT_EQ(RunChunk("return gCloudDescribed"), "_resources_ScrCloudContent.lua");
    EXPECT_NE(ResourceFramer::Get()->FindConfiguration(String("ScrCloudContent")), nullptr);
    EXPECT_EQ(RunChunk("return ResourceSetEnabled('ScrCloudContent')"), "true");
    EXPECT_EQ(RunChunk("return ResourceExists('scr_content_note.txt')"), "true");
    EXPECT_EQ(loadByName("scr_content_note.txt"), "a note from the cloud");
    EXPECT_EQ(loadByName("scr_content_stranger.txt"), "<not found>");
    EXPECT_FALSE(console.Contains("ScriptError"));
    ResourceFramer::Destroy();
    ResourcePatchSet::DestroyAll();  // the content's sets go with the test
}

// Each sync makes the location's folder object again. The framer mounts the folder registered
// under the location's path: that must be the one in use, not a detached earlier one.
TEST_F(ScriptNetworkAPICloudFunctionsTest, ContentSyncedTwiceMountsItsFiles) {
    // The content is a bare Lua comment: this test looks for the file's name and not for any
    // effect of running it.
    mCloud.PutFile("scr_twice", "_resources_ScrCloudTwice.lua", "-- a description");
    ResourceFramer::Create();
    // The loop counter doubles as the running total of records, since gSync is not cleared between
    // the two syncs.
    for (size_t sync = 1; sync <= 2; ++sync) {
        EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('scr_twice', false, 'OnSync')"), "true");
        ASSERT_TRUE(WaitForSyncs(sync));
    }
    // Read after the second sync, so it belongs to the location as that sync left it.
    const String path = NetworkCloudSync::GetLocation(String("scr_twice"))->GetPath();
    EXPECT_FALSE(ResourceFramer::Get()->IsDirectoryWaiting(path));
    RunChunk("NetworkAPICloudMountContent('scr_twice')");
    // Finds the folder by its path, as the framer does. If the registered object were an earlier
    // one, the name check below would be looking at the wrong folder.
    Ptr<ResourceDirectory> mounted = ResourceDirectory::FindRegistered(ResourceAddress(path, ResourceAddress::eScheme_File));
    ASSERT_NE(mounted, nullptr);
    Set<String> names;
    EXPECT_TRUE(mounted->GetResourceNames(&names, nullptr));
    EXPECT_TRUE(names.contains(String("_resources_ScrCloudTwice.lua")));
    ResourceFramer::Destroy();
}

// Without the third argument an upload is recorded and the call returns; with true the calling
// script thread waits for the outcome.
TEST_F(ScriptNetworkAPICloudFunctionsTest, JsonDocumentsGoWithTheNextBatchOrAreAwaited) {
    RunChunk("NetworkResourceUploadJSON('scr_doc', '{\"a\":1}')");
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 1);
    RunChunk("NetworkResourceUploadJSON('scr_empty', '')");  // nothing to send
    // The count stays at 1, so the empty text added no record.
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 1);

    // A waiting call has to run in a script thread, which Pump then resumes. gResult is cleared
    // first and set after the upload returns, so any value other than "nil" means that the wait is
    // over.
    RunChunk("gResult = nil ThreadStart(function() local ok, err = NetworkResourceUploadJSON('scr_wait', "
             "'{\"b\":2}', true) gResult = tostring(ok) .. ':' .. tostring(err) end)");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gResult") != "nil"; }, &Pump));
    EXPECT_EQ(RunChunk("return gResult"), "true:nil");
    EXPECT_EQ(mWorld.mBulk.GetDocuments()["scr_wait"], "{\"b\":2}");

    // The refusal is arranged before the upload starts, so the thread's one attempt meets it.
    mWorld.mBulk.Fail("scr_refused", "no room");
    RunChunk("gResult = nil ThreadStart(function() local ok, err = NetworkResourceUploadJSON('scr_refused', "
             "'{\"c\":3}', true) gResult = tostring(ok) .. ':' .. tostring(err) end)");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gResult") != "nil"; }, &Pump));
    // rfind with position 0 is a test for a prefix: the result must start with "false:", while the
    // wording of the error stays open.
    EXPECT_EQ(RunChunk("return gResult").rfind("false:", 0), 0u) << RunChunk("return gResult");
}

TEST_F(ScriptNetworkAPICloudFunctionsTest, MissingOrWrongArgumentsAndNoManager) {
    // Pairs a faulty call with the console text that must name the function, the argument's
    // position and the expected kind.
    struct Case {
        const char* mpChunk;
        const char* mpReport;
    };
    const Case kCases[] = {
        {"return NetworkAPICloudSyncUserData()", "NetworkAPICloudSyncUserData: argument 1 must be a location name"},
        {"return NetworkAPICloudSyncUserData('x', 'y')", "NetworkAPICloudSyncUserData: argument 2 must be a table"},
        {"return NetworkAPICloudSyncContent({})", "NetworkAPICloudSyncContent: argument 1 must be a location name"},
        {"return NetworkAPICloudSyncResolveLocationConflict()",
         "NetworkAPICloudSyncResolveLocationConflict: argument 1 must be a location name"},
        {"return NetworkAPICloudCheckLocalSize()", "NetworkAPICloudCheckLocalSize: argument 1 must be a location name"},
        {"NetworkCloudErase(nil)", "NetworkCloudErase: argument 1 must be a location name"},
        {"NetworkAPICloudMountContent()", "NetworkAPICloudMountContent: argument 1 must be a location name"},
        {"NetworkResourceUploadJSON('x')", "NetworkResourceUploadJSON: argument 2 must be a JSON text"},
    };
    for (const Case& c : kCases) {
        // A new capture for each case keeps a report from one call from satisfying the check of
        // the next.
        ConsoleCapture console;
        const std::string result = RunChunk(c.mpChunk);
        EXPECT_TRUE(console.Contains(c.mpReport)) << c.mpChunk;
        // The fallback depends on the function: false for a request, 0 for a size, and nil or
        // nothing for calls without a result.
        EXPECT_TRUE(result == "false" || result == "nil" || result == "0" || result.empty()) << c.mpChunk << result;
    }
    // A function name that is no text is reported and counts as none: the sync still runs.
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('scr_nocall', {}, {})"), "true");
        EXPECT_TRUE(console.Contains("NetworkAPICloudSyncUserData: argument 3 must be the name of a global function"));
        // No completion function was accepted, so gSync never grows for this sync. The wait
        // watches the actions that reach the service instead.
        ASSERT_TRUE(OnlineTestWorld::WaitFor([this] { return mCloud.GetActions().size() >= 2; }, &Pump));
        EXPECT_EQ(mCloud.GetActions(), (std::vector<std::string>{"Sync", "Commit"}));
        console.Clear();
        EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('scr_nocall_dlc', true, 'OnSync', {})"), "true");
        EXPECT_TRUE(console.Contains("NetworkAPICloudSyncContent: argument 4 must be the name of a global function"));
        // The sync before left no record, so this is the first. Its leading false means that no
        // local file changed, as nothing was put on the service for this location.
        ASSERT_TRUE(WaitForSyncs(1));
        EXPECT_EQ(RunChunk("return gSync"), "false,,false,false,false,false,false;");
        // Cleared so that the final check can expect empty text.
        RunChunk("gSync = ''");
    }
    // Unsafe names never become locations.
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('../up', {}, 'OnSync')"), "false");

    // Without the manager the functions answer false, 0 or nil and mounting still runs.
    NetworkCloudSync::Destroy();
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncUserData('x', {}, 'OnSync')"), "false");
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncContent('x', true, 'OnSync', 'OnProgress')"), "false");
    EXPECT_EQ(RunChunk("return NetworkAPICloudSyncResolveLocationConflict('x', true, 'OnSync')"), "false");
    EXPECT_EQ(RunChunk("return NetworkAPICloudCheckLocalSize('x')"), "0");
    EXPECT_EQ(RunChunk("return NetworkAPICloudGetPatchPath()"), "nil");
    // These calls give no answer to compare; they just have to run through without the manager.
    RunChunk("NetworkCloudErase('x') NetworkAPICloudMountContent('x') NetworkAPICloudMountAllContent()");
    // A few passes give any queued callback the chance to run, so an empty gSync afterwards shows
    // that the refused syncs did not call OnSync.
    for (int i = 0; i < 3; ++i)
        Pump();
    EXPECT_EQ(RunChunk("return gSync"), "");
}
