/*
 * Checks what cloud sync does to files on disk: the scan that gives digest, size and change state,
 * the end of a session that moves staged downloads into place and deletes marked files, and the
 * move itself. A record's mPrevHash holds the last agreed state, and the scan judges the disk
 * against it. The tests write through the same user and space locations, so each uses file names
 * of its own. The last one forks a child process and kills it during its moves.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "online/cloudsync/NetworkCloudSync.h"

namespace {

using CloudFile = NetworkCloudSyncFileManager::CloudFileInfo;

constexpr const char* kAbcDigest = "900150983cd24fb0d6963f7d28e17f72";
// An empty file has a digest like any other, while a missing one gets an empty hash; the scan must
// keep the two apart.
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";
// Only has the form of a digest, which is all that staging names ask for.
constexpr const char* kStagedHash = "0123456789abcdef0123456789abcdef";

CloudLocation UserLocation(const char* name, int32_t type) {
    CloudLocation location{String(name)};
    location.mType = type;
    location.mLocationName = Symbol(NetworkCloudSync::kManifestLocation);
    return location;
}

}  // namespace

TEST(CloudLocalFiles, ScanGivesDigestSizeAndChangeState) {
    ASSERT_NE(CloudTest::User(), nullptr);
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "scan_abc", "abc"));
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "scan_empty", ""));
    const std::string big(200000, 'x');  // more than one read
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "scan_big", big));
    // The state follows from the agreed hash and the disk. With an empty agreed hash a present
    // file is new and an absent one unchanged. With any other, an absent file is deleted and a
    // present one is changed unless the digests match. "unknown" counts as a hash here, so
    // scan_abc is changed and not new.
    const struct {
        const char* name;
        const char* prevHash;
        int32_t status;
        const char* hash;
        int64_t size;
        int32_t state;
    } rows[] = {
        {"scan_abc", "unknown", eCloudFileAction_NoAction, kAbcDigest, 3, eCloudFileState_Changed},
        {"scan_missing", "unknown", eCloudFileAction_NoAction, "", 0, eCloudFileState_Deleted},
        {"scan_abc", "", eCloudFileAction_NoAction, kAbcDigest, 3, eCloudFileState_New},
        {"scan_missing", "", eCloudFileAction_NoAction, "", 0, eCloudFileState_Unchanged},
        {"scan_abc", kAbcDigest, eCloudFileAction_NoAction, kAbcDigest, 3, eCloudFileState_Unchanged},
        {"scan_empty", "", eCloudFileAction_NoAction, kEmptyDigest, 0, eCloudFileState_New},
        {"scan_big", "", eCloudFileAction_NoAction, "4b98146705d4b0b98b758a78ff6fb73f", 200000, eCloudFileState_New},
        {"scan_abc", "p", eCloudFileAction_DeleteOnServer, "h", 9, eCloudFileState_NotScanned},  // left alone
    };
    for (const auto& row : rows) {
        CloudLocation location = UserLocation("scan", eCloudLocationType_UserDataSync);
        CloudFile& file = location.mFiles[String(row.name)];
        file.mFileName = String(row.name);
        file.mPrevHash = String(row.prevHash);
        file.mStatus = row.status;
        // Old values that a scan must replace. The row marked for deletion on the server expects
        // "h" and 9 back, since the scan passes it by.
        file.mHash = String("h");
        file.mSize = 9;
        file.mFileTime = 5;
        // Set so that the check below shows a successful scan clears it.
        location.mFlags = eCloudLocation_Error;
        ASSERT_TRUE(NetworkCloudSync::RefreshLocalFiles(location, false));
        EXPECT_STREQ(file.mHash.c_str(), row.hash) << row.name << " " << row.prevHash;
        EXPECT_EQ(file.mSize, row.size) << row.name;
        EXPECT_EQ(file.mState, row.state) << row.name << " " << row.prevHash;
        EXPECT_EQ(location.mFlags, 0u);
    }
    CloudLocation sizeOnly = UserLocation("scan", eCloudLocationType_UserDataSync);
    CloudFile& file = sizeOnly.mFiles[String("scan_abc")];
    file.mFileName = String("scan_abc");
    // With true only the size is read; the hash keeps the "unknown" of a new record.
    ASSERT_TRUE(NetworkCloudSync::RefreshLocalFiles(sizeOnly, true));
    EXPECT_EQ(file.mSize, 3);
    EXPECT_STREQ(file.mHash.c_str(), "unknown");

    CloudLocation nowhere{String("nowhere")};
    nowhere.mLocationName = Symbol("<NotRegistered>/");
    nowhere.mFlags = eCloudLocation_Error;
    EXPECT_FALSE(NetworkCloudSync::RefreshLocalFiles(nowhere, false));
    // A scan that cannot find its location leaves the flags as they were, unlike one that
    // succeeds.
    EXPECT_EQ(nowhere.mFlags, uint32_t(eCloudLocation_Error));
}

TEST(CloudLocalFiles, DeletedOnBothSidesComesBackAsNew) {
    CloudLocation location = UserLocation("both", eCloudLocationType_UserDataSync);
    CloudFile& file = location.mFiles[String("both_gone")];
    file.mFileName = String("both_gone");
    file.mPrevHash = String(kAbcDigest);
    location.BeginSession(false);
    ASSERT_TRUE(NetworkCloudSync::RefreshLocalFiles(location, false));
    EXPECT_EQ(file.mState, eCloudFileState_Deleted);
    file.mStatus = eCloudFileAction_Deleted;  // the server deleted it too
    location.AcceptServerHashes();
    // The agreed hash must go with the file. The file written next has the content "abc" again, so
    // against the old hash it would count as unchanged instead of new.
    EXPECT_TRUE(file.mPrevHash.empty());
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "both_gone", "abc"));
    ASSERT_TRUE(NetworkCloudSync::RefreshLocalFiles(location, false));
    EXPECT_EQ(file.mState, eCloudFileState_New);
}

TEST(CloudLocalFiles, FinishedSessionMovesDownloadsAndDeletesMarkedFiles) {
    ASSERT_NE(CloudTest::Space(), nullptr);
    const auto& user = CloudTest::User();
    const auto& space = CloudTest::Space();
    ASSERT_TRUE(CloudTest::Write(user, "apply_save", "old save"));
    ASSERT_TRUE(CloudTest::Write(space, std::string(kStagedHash) + "_apply_save", "new save"));
    ASSERT_TRUE(CloudTest::Write(user, "apply_marked", "x"));
    // The marker is an empty file whose name says what to delete. apply_unmarked gets none, so its
    // delete action alone must not remove it.
    ASSERT_TRUE(CloudTest::Write(space, "CLOUDSYNC_DELETING_apply_marked", ""));
    ASSERT_TRUE(CloudTest::Write(user, "apply_unmarked", "y"));

    CloudLocation location = UserLocation("apply", eCloudLocationType_UserDataSync);
    const struct {
        const char* name;
        int32_t action;
    } files[] = {{"apply_save", eCloudFileAction_Download},
                 {"apply_marked", eCloudFileAction_Delete},
                 {"apply_unmarked", eCloudFileAction_Delete}};
    for (const auto& row : files) {
        CloudFile& file = location.mFiles[String(row.name)];
        file.mFileName = String(row.name);
        file.mAction = row.action;
        file.mServerHash = String(kStagedHash);
    }
    location.BeginSession(false);
    // Set again after BeginSession, so the finish sees these actions whatever that call left in
    // the records.
    for (const auto& row : files)
        location.mFiles[String(row.name)].mAction = row.action;
    EXPECT_TRUE(location.ApplySyncLocally());
    EXPECT_EQ(CloudTest::Read(user, "apply_save"), "new save");
    EXPECT_FALSE(space->HasResource(Symbol((std::string(kStagedHash) + "_apply_save").c_str())));
    EXPECT_FALSE(user->HasResource(Symbol("apply_marked")));
    EXPECT_FALSE(space->HasResource(Symbol("CLOUDSYNC_DELETING_apply_marked")));
    EXPECT_EQ(CloudTest::Read(user, "apply_unmarked"), "y");  // its marker was gone
    // No helper file of the move may stay beside the save.
    EXPECT_FALSE(user->HasResource(Symbol("apply_save.cloudmove")));
    // Applying again (an interrupted finish completed at the next start) changes nothing.
    EXPECT_TRUE(location.ApplySyncLocally());
    // The staged copy is already gone, so the second pass finds nothing to move and must keep the
    // save and still report success.
    EXPECT_EQ(CloudTest::Read(user, "apply_save"), "new save");

    // A downloadable-content file is staged in place and stays there.
    CloudLocation dlc{String("dlc_apply")};
    dlc.mType = eCloudLocationType_ContentDlc;
    dlc.mLocationName = Symbol("<CloudUserSpace>/");
    ASSERT_TRUE(CloudTest::Write(space, "dlc_apply.ttarch", "pack"));
    CloudFile& pack = dlc.mFiles[String("dlc_apply.ttarch")];
    pack.mFileName = String("dlc_apply.ttarch");
    pack.mAction = eCloudFileAction_Download;
    pack.mServerHash = String(kStagedHash);
    // Source and target are the same file here, so finishing must not move or delete it.
    EXPECT_STREQ(dlc.StagingName(pack).c_str(), "dlc_apply.ttarch");
    EXPECT_TRUE(dlc.ApplySyncLocally());
    EXPECT_EQ(CloudTest::Read(space, "dlc_apply.ttarch"), "pack");

    // Staging names use the server hash only when it is a digest.
    const struct {
        const char* serverHash;
        const char* staged;
    } names[] = {{kStagedHash, "0123456789abcdef0123456789abcdef_f"}, {"../../x", ""}, {"", ""}, {"unknown", ""}};
    // An empty result means no staging name. Without this rule "../../x" would bring path parts
    // from the server into a file name.
    for (const auto& row : names) {
        CloudFile file;
        file.mFileName = String("f");
        file.mServerHash = String(row.serverHash);
        EXPECT_STREQ(location.StagingName(file).c_str(), row.staged) << row.serverHash;
    }
}

TEST(CloudLocalFiles, FailedMoveKeepsBothFiles) {
    const auto& user = CloudTest::User();
    const auto& space = CloudTest::Space();
    ASSERT_TRUE(CloudTest::Write(user, "move_target", "old"));
    // The source is looked for before the target is touched: with none there, the old file stays.
    EXPECT_FALSE(MoveCloudResource(space, Symbol("move_absent"), user, String("move_target"), true));
    EXPECT_EQ(CloudTest::Read(user, "move_target"), "old");
    ASSERT_TRUE(CloudTest::Write(space, "move_source", "new"));
    // A target name that leads out of its folder is refused, and the source stays even though its
    // deletion was asked for.
    EXPECT_FALSE(MoveCloudResource(space, Symbol("move_source"), user, String("../move_target"), true));
    EXPECT_EQ(CloudTest::Read(space, "move_source"), "new");
    EXPECT_TRUE(MoveCloudResource(space, Symbol("move_source"), user, String("move_target"), false));
    EXPECT_EQ(CloudTest::Read(user, "move_target"), "new");
    EXPECT_EQ(CloudTest::Read(space, "move_source"), "new");  // kept without deleteSource
}

// A move killed at any moment leaves the old save or the new one whole, never neither.
TEST(CloudLocalFiles, MoveKilledHalfWayLeavesOneWholeSave) {
    const auto& user = CloudTest::User();
    const auto& space = CloudTest::Space();
    // The two contents have the same length and differ in every byte, so a short or mixed save
    // equals neither. At 3 MiB a move takes long enough for a kill to land inside it.
    const std::string first(3 << 20, 'a');
    const std::string second(3 << 20, 'b');
    ASSERT_TRUE(CloudTest::Write(space, "kill_first", first));
    ASSERT_TRUE(CloudTest::Write(space, "kill_second", second));
    ASSERT_TRUE(CloudTest::Write(user, "kill_save", first));
    for (int round = 0; round < 16; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child swaps the two contents without end and never gets back into the test
        // framework; only the kill stops it.
        if (child == 0) {
            for (int i = 0;; ++i)
                MoveCloudResource(space, Symbol(i % 2 == 0 ? "kill_second" : "kill_first"), user, String("kill_save"),
                                  false);
        }
        // The wait grows from 15 to 90 ms over the 16 rounds, so the kills fall at different
        // points of a move.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 5 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, nothing writes to the folder any more and the save can be
        // read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child changed the folder from another process, so this process has to read its
        // listing anew.
        static_cast<ResourceConcreteLocation_Directory*>(user.Get())->Rescan();
        const std::string save = CloudTest::Read(user, "kill_save");
        EXPECT_TRUE(save == first || save == second) << "round " << round << ": " << save.size() << " bytes";
    }
}
