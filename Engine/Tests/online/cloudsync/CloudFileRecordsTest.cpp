/*
 * Checks the plain data side of cloud sync, with no server and no transfers. New records, the
 * tables between texts and numbers, and the rules by which a location is copied, reports an error
 * or remembers a local change are tried on objects built by hand. The location's files decide its
 * state together with its flags, so the tests change one of the two at a time. Only the copy test
 * touches the disk, for a folder whose references it counts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "online/cloudsync/CloudFileRecords.h"
#include "support/host/TempFolder.h"

using CloudFile = NetworkCloudSyncFileManager::CloudFileInfo;

TEST(CloudFileRecords, NewRecordsAndNameTables) {
    const CloudFile file;
    for (const String* hash : {&file.mHash, &file.mPrevHash, &file.mSavedPrevHash, &file.mServerHash})
        EXPECT_STREQ(hash->c_str(), "unknown");
    EXPECT_EQ(file.mAction, 0);
    EXPECT_EQ(file.mStatus, 0);

    const struct {
        const char* text;
        int32_t action;
    } actions[] = {{"invalid", 0},  {"noaction", 1},         {"upload", 2},  {"download", 3}, {"delete", 4},
                   {"conflict", 5}, {"delete_on_server", 6}, {"deleted", 7}, {"error", 8},    {"Upload", 0},
                   {"", 0},         {"uploa", 0},            {"uploads", 0}};
    // The whole text must match, case included: "Upload", "uploa" and "uploads" all give 0, the
    // number that "invalid" has too. Since 0 also stands for unknown text, only the other numbers
    // are turned back into a name.
    for (const auto& row : actions) {
        EXPECT_EQ(ParseCloudFileAction(row.text, std::strlen(row.text)), row.action) << row.text;
        if (row.action != 0) {
            EXPECT_STREQ(CloudFileActionName(row.action), row.text);
        }
    }
    EXPECT_STREQ(CloudFileActionName(9), "???");
    EXPECT_STREQ(CloudFileActionName(-1), "???");
    EXPECT_STREQ(CloudSyncKindName(3), "Commit");
    EXPECT_STREQ(CloudSyncKindName(4), "???");
    EXPECT_EQ(ParseCloudLocationType("contentdlc", 10), 4);
    EXPECT_EQ(ParseCloudLocationType("", 0), 0);

    const struct {
        const char* name;
        bool saveSlot;
    } locations[] = {{"cloud_save_slot_location", true}, {"cloud_sync_test", true},
                     {"cloud_sync_test2", false},        {"cloud_save_slot", false}, {"", false}};
    // Only the exact names count; "cloud_sync_test2" shows that a matching beginning is not
    // enough.
    for (const auto& row : locations)
        EXPECT_EQ(CloudLocation(String(row.name)).mIsSaveSlotLocation, row.saveSlot) << row.name;
}

TEST(CloudFileRecords, CopiesShareTheFolderAndDeepCopyTheFiles) {
    TempFolder folder("cloudrec");
    ASSERT_TRUE(folder.IsValid());
    CloudLocation location(String("saves"));
    location.mDirectory = ResourceDirectory::CreateForPath(String((folder.GetPath() + "/a/").c_str()), true);
    ASSERT_NE(location.mDirectory, nullptr);
    location.mFiles[String("a")].mSize = 3;
    // Only the difference matters: the copy adds one reference to the folder and gives it back
    // when its block ends.
    const int32_t before = location.mDirectory->GetRefCount();
    {
        CloudLocation copy = location;
        EXPECT_EQ(copy.mDirectory, location.mDirectory);
        EXPECT_EQ(location.mDirectory->GetRefCount(), before + 1);
        copy.mFiles[String("a")].mSize = 5;
    }
    EXPECT_EQ(location.mDirectory->GetRefCount(), before);
    EXPECT_EQ(location.mFiles[String("a")].mSize, 3);
}

TEST(CloudFileRecords, ErrorsLocalChangesAndCallbacks) {
    CloudLocation location(String("l"));
    EXPECT_FALSE(location.HasError());
    location.mFiles[String("a")].mStatus = eCloudFileAction_Error;
    EXPECT_TRUE(location.HasError());
    // An upload is no error, so from here only the flag can make HasError true.
    location.mFiles[String("a")].mStatus = eCloudFileAction_Upload;
    location.mFlags = eCloudLocation_TransferFailed;
    EXPECT_TRUE(location.HasError());
    location.mFlags = 0;
    // The file waiting for upload does not count as a local change; the one to be deleted, added
    // next, does.
    EXPECT_FALSE(location.NoteLocalChanges());
    location.mFiles[String("b")].mStatus = eCloudFileAction_Delete;
    EXPECT_TRUE(location.NoteLocalChanges());
    location.mFiles[String("b")].mStatus = eCloudFileAction_NoAction;
    EXPECT_TRUE(location.NoteLocalChanges());  // sticky for the session

    CloudSyncCallbacks callbacks;
    // Without a progress function the answer is false, which lets a transfer go on.
    EXPECT_FALSE(callbacks.CallProgress(String("l"), false, 1, 2));
    callbacks.CallCompletion(String("l"), false, false, false, false, false, false, String());  // no function: nothing
    int calls = 0;
    callbacks.mpProgressUser = &calls;
    callbacks.mpProgress = [](const String&, bool, uint64_t done, uint64_t total, void* user) {
        ++*static_cast<int*>(user);
        // The function's own result must come back to the caller: 2 of 2 gives true, 1 of 2 gives
        // false.
        return done == total;
    };
    EXPECT_TRUE(callbacks.CallProgress(String("l"), true, 2, 2));
    EXPECT_FALSE(callbacks.CallProgress(String("l"), false, 1, 2));
    EXPECT_EQ(calls, 2);
}
