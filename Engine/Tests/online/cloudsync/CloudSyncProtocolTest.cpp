/*
 * Pins down the text a location sends to the sync server and the way it takes the reply, without
 * any network. The path is BeginSession, BuildSessionRequest, ParseSyncReply, then PrepareCommit
 * and AcceptServerHashes, with ResolveConflicts for files changed on both sides; the tests enter
 * it at different points by setting mKind, mType and the file records directly. A refused request
 * or reply has to leave the location as it was, so many tests plant a marker value first and look
 * for it afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using CloudFile = NetworkCloudSyncFileManager::CloudFileInfo;

// A record needs a scanned state before a request will include it; a bare mFiles[...] entry makes
// BuildSessionRequest fail. The previous and server hashes are left at their default, "unknown".
CloudFile& AddScanned(CloudLocation& location, const char* name, const char* hash, int64_t size, int32_t state) {
    CloudFile& file = location.mFiles[String(name)];
    file.mFileName = String(name);
    file.mHash = String(hash);
    file.mSize = size;
    file.mState = state;
    return file;
}

// The length is passed along so that a zero byte inside the text reaches the parser instead of
// cutting the String short here.
bool Parse(CloudLocation& location, const std::string& text, bool fromManifest = false) {
    return NetworkCloudSync::ParseSyncReply(location, String(text.c_str(), text.size()), fromManifest);
}

// The fixed members come first and the caller's last, so a member repeated by the caller is the
// second occurrence and loses. The caller must supply "numfiles".
std::string Reply(const std::string& members) {
    return "{\"type\":\"userdatasync\",\"location\":\"L\",\"status\":\"success\",\"errors\":0,\"conflicts\":0," + members +
           "}";
}

}  // namespace

TEST(CloudSyncProtocol, SyncRequestTextIsExact) {
    CloudLocation location(String("L"));
    location.mType = eCloudLocationType_UserDataSync;
    CloudFile& file = AddScanned(location, "a", "900150983cd24fb0d6963f7d28e17f72", 3, eCloudFileState_New);
    // Set to empty to show that an empty hash is written as "", while the untouched server hash is
    // written as "unknown".
    file.mPrevHash = String();
    location.BeginSession(false);
    location.mKind = eCloudSyncKind_Sync;
    // The old content must be gone afterwards: a successful build replaces the text and does not
    // append to it.
    String out("old");
    ASSERT_TRUE(location.BuildSessionRequest(out));
    EXPECT_STREQ(out.c_str(),
                 "{\"action\":\"Sync\",\"start_sync_session\":false,\"disable_sync_lock\":false,"
                 "\"disable_transactions\":false,\"requestid\":1,\"request\":{\"type\":\"userdatasync\","
                 "\"location\":\"L\",\"status\":\"success\",\"numfiles\":1,\"conflicts\":0,\"errors\":0,"
                 "\"files\":[{\"action\":\"noaction\",\"filename\":\"a\",\"hash\":"
                 "\"900150983cd24fb0d6963f7d28e17f72\",\"size\":3,\"filetime\":0,\"prevfiletime\":0,"
                 "\"prevhash\":\"\",\"serverhash\":\"unknown\",\"state\":\"new\"}]}}");
    EXPECT_EQ(location.mRequestID, 1);

    // A commit with a started session is refused without touching the text or the counter.
    location.mKind = eCloudSyncKind_Commit;
    // Together with the commit kind this is the only thing wrong with the request, so it alone
    // causes the refusal.
    location.mStartSyncSession = true;
    EXPECT_FALSE(location.BuildSessionRequest(out));
    EXPECT_EQ(location.mRequestID, 1);
    location.mStartSyncSession = false;
    // Negative sizes and times are written as signed decimals, neither clamped nor refused.
    file.mSize = -5;
    file.mFileTime = -1;
    file.mAction = eCloudFileAction_DeleteOnServer;
    ASSERT_TRUE(location.BuildSessionRequest(out));
    // The request id is 2, not 3: the first build used 1 and the refused one used none.
    EXPECT_STREQ(out.c_str(),
                 "{\"action\":\"Commit\",\"start_sync_session\":false,\"disable_sync_lock\":false,"
                 "\"disable_transactions\":false,\"requestid\":2,\"request\":{\"type\":\"userdatasync\","
                 "\"location\":\"L\",\"status\":\"success\",\"numfiles\":1,\"conflicts\":0,\"errors\":0,"
                 "\"files\":[{\"action\":\"delete_on_server\",\"filename\":\"a\",\"hash\":"
                 "\"900150983cd24fb0d6963f7d28e17f72\",\"size\":-5,\"filetime\":-1,\"prevfiletime\":0,"
                 "\"prevhash\":\"\",\"serverhash\":\"unknown\",\"state\":\"new\"}]}}");
}

// Three refusals in turn, each with the earlier cause put right: no type, a file that was not
// scanned, no kind. After them, the file list is written with a name that needs escaping.
TEST(CloudSyncProtocol, RequestsRefusedAndNamesEscaped) {
    CloudLocation location(String("L"));
    location.mKind = eCloudSyncKind_Sync;
    String out("kept");
    EXPECT_FALSE(location.BuildSessionRequest(out));  // type 0
    location.mType = eCloudLocationType_ToolSync;
    location.mFiles[String("x")];  // not scanned
    EXPECT_FALSE(location.BuildSessionRequest(out));
    location.mKind = eCloudSyncKind_None;
    // Without the unscanned file, the missing kind is the only reason left to refuse.
    location.mFiles.clear();
    EXPECT_FALSE(location.BuildSessionRequest(out));
    // Checked once after all three refusals: none of them wrote text or used up a request id.
    EXPECT_STREQ(out.c_str(), "kept");
    EXPECT_EQ(location.mRequestID, 0);

    const char name[] = "q\"\n\x01\\\xc3\xa9";
    CloudFile& file = AddScanned(location, name, "", 1, eCloudFileState_Deleted);
    file.mAction = 42;
    String list;
    // Works while the kind is still none: only the session request needs a kind.
    ASSERT_TRUE(location.WriteFileList(list));
    EXPECT_STREQ(list.c_str(),
                 "{\"type\":\"toolsync\",\"location\":\"L\",\"status\":\"success\",\"numfiles\":1,\"conflicts\":0,"
                 "\"errors\":0,\"files\":[{\"action\":\"???\",\"filename\":\"q\\\"\\n\\u0001\\\\\xc3\xa9\","
                 "\"hash\":\"\",\"size\":1,\"filetime\":0,\"prevfiletime\":0,\"prevhash\":\"unknown\","
                 "\"serverhash\":\"unknown\",\"state\":\"deleted\"}]}");
}

TEST(CloudSyncProtocol, ReplyChecks) {
    const std::string oneFile = "\"numfiles\":1,\"files\":[{\"filename\":\"a\",\"action\":\"upload\"}]";
    // "numfiles" must be an integer equal to the number of entries; a missing or null list counts
    // as 0. So 0 or 2 with one entry is refused. 4294967296 is refused as well: cut to 32 bits it
    // would become 0 and match the absent list. Other rows break one member of the envelope, the
    // end of the text or a file name.
    const struct {
        // The last id sent. At 0 the reply's "requestid" is not looked at; at 1 the reply must
        // carry exactly 1, and leaving it out is a refusal.
        int32_t requestID;
        // At 0 the location takes its type from the reply; otherwise the reply must name the same
        // type. Type names are case-sensitive: "Contentdlc" is refused even at 0.
        int32_t type;
        std::string text;
        bool accepted;
    } rows[] = {
        {0, 1, Reply("\"numfiles\":0"), true},
        {0, 1, Reply("\"numfiles\":0,\"files\":null"), true},
        {0, 1, Reply("\"numfiles\":0,\"files\":[]"), true},
        {0, 1, Reply("\"numfiles\":0,\"files\":[{\"filename\":\"a\"}]"), false},
        {0, 1, Reply("\"numfiles\":2,\"files\":[{\"filename\":\"a\"}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":3}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[7]"), false},
        {0, 1, Reply("\"numfiles\":1.0"), false},
        {0, 1, Reply("\"numfiles\":4294967296"), false},
        {0, 1, Reply("\"numfiles\":0") + " ", true},
        {0, 1, Reply("\"numfiles\":0") + "{}", false},
        {0, 1, Reply("\"numfiles\":0,\"location\":\"M\""), true},  // the first occurrence counts
        {0, 1, "{\"location\":\"M\"," + Reply("\"numfiles\":0").substr(1), false},
        {1, 1, Reply("\"numfiles\":0,\"requestid\":1"), true},
        {1, 1, Reply("\"numfiles\":0,\"requestid\":2"), false},
        {1, 1, Reply("\"numfiles\":0"), false},
        {0, 1, Reply("\"numfiles\":0,\"requestid\":\"x\""), true},  // a fresh counter does not look
        {0, 1, "{\"type\":\"userdatasync\",\"location\":\"L\",\"status\":\"failure\",\"errors\":0,\"conflicts\":0,"
               "\"numfiles\":0}", false},
        {0, 1, "{\"type\":\"userdatasync\",\"location\":\"L\",\"status\":\"success\",\"conflicts\":0,\"numfiles\":0}",
         false},
        {0, 1, "{\"type\":\"contentdlc\",\"location\":\"L\",\"status\":\"success\",\"errors\":0,\"conflicts\":0,"
               "\"numfiles\":0}", false},
        {0, 0, "{\"type\":\"contentdlc\",\"location\":\"L\",\"status\":\"success\",\"errors\":0,\"conflicts\":0,"
               "\"numfiles\":0}", true},
        {0, 0, "{\"type\":\"Contentdlc\",\"location\":\"L\",\"status\":\"success\",\"errors\":0,\"conflicts\":0,"
               "\"numfiles\":0}", false},
        {0, 1, "[]", false},
        {0, 1, std::string(100000, '['), false},  // deeper than any stack would hold, were it recursive
        {0, 1, Reply("\"numfiles\":0,\"extra\":" + std::string(100000, '[') + std::string(100000, ']')), true},
        {0, 1, Reply("\"numfiles\":0") + std::string(1, '\0') + "garbage", true},  // a zero byte ends the text
        {0, 1, "", false},
        {0, 1, Reply(oneFile), true},
        // Names that would leave the location or pose as a deletion marker.
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":\"../a\"}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":\"\"}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":\"..\"}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":\"a\\u0000b\"}]"), false},
        {0, 1, Reply("\"numfiles\":1,\"files\":[{\"filename\":\"CLOUDSYNC_DELETING_a\"}]"), false},
    };
    for (const auto& row : rows) {
        CloudLocation location(String("L"));
        location.mRequestID = row.requestID;
        location.mType = row.type;
        location.mKind = eCloudSyncKind_Sync;
        // A marker: the accepted replies carry 0 errors, so 0 afterwards shows the reply was
        // applied and 9 shows a refusal changed nothing.
        location.mErrors = 9;
        EXPECT_EQ(Parse(location, row.text), row.accepted) << row.text;
        if (row.accepted) {
            EXPECT_EQ(location.mErrors, 0) << row.text;
            // Matters for the row that starts at type 0, where the reply has to fill the type in.
            EXPECT_NE(location.mType, 0);
        } else {
            EXPECT_EQ(location.mErrors, 9) << row.text;
            EXPECT_EQ(location.mType, row.type);
            // Also holds when the envelope is fine and only a file name is bad, so the entries
            // must pass before any record is added.
            EXPECT_TRUE(location.mFiles.empty());
        }
    }
    CloudLocation unset(String("L"));
    // Non-zero error and conflict counts do not refuse a reply; they are stored, and "status" is
    // what has to be "success".
    ASSERT_TRUE(Parse(unset, "{\"type\":\"contentdlc\",\"location\":\"L\",\"status\":\"success\",\"errors\":1,"
                             "\"conflicts\":2,\"numfiles\":0}"));
    EXPECT_EQ(unset.mType, eCloudLocationType_ContentDlc);
    EXPECT_EQ(unset.mConflicts, 2);
}

// Strict JSON allows space, tab, carriage return and line feed between tokens; yajl's lexer
// would take a form feed or vertical tab there too. Inside a string both are unescaped control
// characters.
TEST(CloudSyncProtocol, RepliesTakeOnlyJsonWhitespace) {
    const std::string files = "\"numfiles\":1,\"files\":[{\"filename\":\"a\",\"action\":\"upload\"}]";
    const struct {
        std::string mText;
        // Only the leading form feed has its offset spelled out, 0, as it is the first byte of the
        // text; the other rows match up to the word "byte".
        const char* mRefusal;  // the console's word for the byte; null when accepted
    } rows[] = {
        {" \t\r\n" + Reply(" \t" + files + "\r\n") + "\n", nullptr},
        {"\f" + Reply(files), "a form feed at byte 0"},
        {Reply(files) + "\v", "a vertical tab at byte"},
        {Reply("\"numfiles\":\f1,\"files\":[{\"filename\":\"a\"}]"), "a form feed at byte"},
        {Reply("\"numfiles\":1,\"files\":[\v{\"filename\":\"a\"}]"), "a vertical tab at byte"},
        {Reply("\"numfiles\":1,\"files\":[{\"filename\":\"a\fb\"}]"), "a form feed at byte"},
        {Reply("\"numfiles\":1,\"files\":[{\"filename\":\"a\vb\"}]"), "a vertical tab at byte"},
    };
    for (const auto& row : rows) {
        // Manifests go through the same parser, so each text must get the same answer in both
        // modes.
        for (const bool fromManifest : {false, true}) {
            CloudLocation location(String("L"));
            location.mKind = eCloudSyncKind_Sync;
            ConsoleCapture console;
            EXPECT_EQ(Parse(location, row.mText, fromManifest), row.mRefusal == nullptr) << row.mText;
            // A bad byte refuses the whole text, so the record for "a" must not appear either.
            EXPECT_EQ(location.mFiles.size(), row.mRefusal == nullptr ? 1u : 0u) << row.mText;
            if (row.mRefusal != nullptr) {
                EXPECT_TRUE(console.Contains(row.mRefusal)) << row.mText;
            }
        }
    }
}

TEST(CloudSyncProtocol, ReplyFillsTheFileRecords) {
    CloudLocation location(String("L"));
    location.mType = eCloudLocationType_UserDataSync;
    location.mKind = eCloudSyncKind_Sync;
    // A deletion already decided locally: the reply lists this file as a conflict, and the status
    // must survive that.
    location.mFiles[String("gone")].mStatus = eCloudFileAction_DeleteOnServer;
    ASSERT_TRUE(Parse(location, Reply("\"numfiles\":3,\"files\":["
                                      "{\"filename\":\"a\",\"action\":\"download\",\"downloadurl\":\"http://d/a\","
                                      "\"serverhash\":\"h\",\"serversize\":5000000000,\"serverfiletime\":1.5,"
                                      "\"uploadurl\":7,\"handlerid\":\"id\"},"
                                      // A repeated member: the first counts.
                                      "{\"filename\":\"gone\",\"action\":\"conflict\",\"action\":\"upload\"},"
                                      "{\"filename\":\"b\",\"action\":\"Upload\"}]")));
    const CloudFile& a = location.mFiles[String("a")];
    EXPECT_STREQ(a.mFileName.c_str(), "a");
    EXPECT_EQ(a.mStatus, eCloudFileAction_Download);
    EXPECT_EQ(a.mAction, eCloudFileAction_Download);
    EXPECT_STREQ(a.mDownloadURL.c_str(), "http://d/a");
    // The reply gave a number here and a fraction for "serverfiletime". An optional member of the
    // wrong kind is read as empty or 0 and does not refuse the reply.
    EXPECT_STREQ(a.mUploadURL.c_str(), "");
    EXPECT_STREQ(a.mHandlerID.c_str(), "id");
    EXPECT_STREQ(a.mServerHash.c_str(), "h");
    // More than 32 bits can hold, so the size must stay 64 bits wide from the JSON number to the
    // record.
    EXPECT_EQ(a.mServerSize, 5000000000);
    EXPECT_EQ(a.mServerFileTime, 0);
    EXPECT_EQ(location.mFiles[String("gone")].mStatus, eCloudFileAction_DeleteOnServer);
    // Action names are case-sensitive too, but an unknown one only marks its own file as invalid,
    // whereas an unknown type refuses the whole reply.
    EXPECT_EQ(location.mFiles[String("b")].mStatus, eCloudFileAction_Invalid);
    // A "serverhash" left out of the reply becomes empty, not the default "unknown".
    EXPECT_STREQ(location.mFiles[String("b")].mServerHash.c_str(), "");
    EXPECT_NE(location.mFlags & eCloudLocation_WorkPending, 0u);

    // Commit keeps each record's first action and takes the server's status.
    location.mKind = eCloudSyncKind_Commit;
    // A record with no action of its own yet, unlike "a", which already has download from the
    // sync.
    location.mFiles[String("c")];
    // Cleared so that the check at the end shows the commit reply raising no flag, not even
    // pending work.
    location.mFlags = 0;
    // "numfiles" counts the entries of the reply, not the records held: 2 is right although the
    // location knows four files.
    ASSERT_TRUE(Parse(location, Reply("\"numfiles\":2,\"files\":[{\"filename\":\"a\",\"action\":\"noaction\"},"
                                      "{\"filename\":\"c\",\"action\":\"upload\"}]")));
    EXPECT_EQ(location.mFiles[String("a")].mAction, eCloudFileAction_Download);
    EXPECT_EQ(location.mFiles[String("a")].mStatus, eCloudFileAction_NoAction);
    EXPECT_EQ(location.mFiles[String("c")].mAction, eCloudFileAction_Upload);
    // The reply said "upload", yet only mAction takes it; a status of upload here would ask for
    // the transfer again.
    EXPECT_EQ(location.mFiles[String("c")].mStatus, eCloudFileAction_NoAction);
    EXPECT_EQ(location.mFlags, 0u);
}

// Walks one file of each status through the stages in order: begin, save the previous hashes,
// prepare the commit, clear the server hashes of deleted files, accept. Later steps use what
// earlier ones left, so the order of calls is part of what is tested.
TEST(CloudSyncProtocol, StageOperations) {
    CloudLocation location(String("L"));
    const struct {
        const char* name;
        int32_t status;
        // No action and download take the server's hash, delete leaves none, and deleted and
        // upload keep the local one.
        const char* hashAfterCommit;
        // Only a file with no action takes the server hash as agreed. Download and upload keep the
        // old value, and both kinds of deletion end with an empty one.
        const char* prevAfterAccept;
    } rows[] = {
        {"noaction", eCloudFileAction_NoAction, "server", "server"},
        {"download", eCloudFileAction_Download, "server", "prev"},
        {"delete", eCloudFileAction_Delete, "", ""},
        {"deleted", eCloudFileAction_Deleted, "local", ""},
        {"upload", eCloudFileAction_Upload, "local", "prev"},
    };
    for (const auto& row : rows) {
        CloudFile& file = location.mFiles[String(row.name)];
        file.mHash = String("local");
        file.mPrevHash = String("prev");
        file.mServerHash = String("server");
    }
    // The two failure flags belong to the last session and must go; the parsed-reply flag must
    // stay.
    location.mFlags = eCloudLocation_Error | eCloudLocation_TransferFailed | eCloudLocation_ReplyParsed;
    location.mErrorText = String("old");
    location.BeginSession(true);
    EXPECT_EQ(location.mFlags, uint32_t(eCloudLocation_ReplyParsed));
    EXPECT_TRUE(location.mErrorText.empty());
    EXPECT_TRUE(location.mSyncSessionRequested);
    EXPECT_NE(location.mSessionStart, 0u);
    // Has to run before the loop overwrites mPrevHash, or "changed" would be the value saved.
    location.SavePrevHashes();
    for (const auto& row : rows) {
        CloudFile& file = location.mFiles[String(row.name)];
        EXPECT_EQ(file.mSessionMark, 1);
        EXPECT_EQ(file.mAction, eCloudFileAction_NoAction);
        file.mStatus = row.status;
        // Stands for a change made during the session; the commit must put the saved "prev" back.
        file.mPrevHash = String("changed");
    }
    location.PrepareCommit();
    location.ClearDeletedServerHashes();
    for (const auto& row : rows) {
        const CloudFile& file = location.mFiles[String(row.name)];
        EXPECT_STREQ(file.mHash.c_str(), row.hashAfterCommit) << row.name;
        EXPECT_STREQ(file.mPrevHash.c_str(), "prev") << row.name;
        // Only the deleted file loses its server hash; the one still to be deleted keeps it.
        EXPECT_STREQ(file.mServerHash.c_str(), row.status == eCloudFileAction_Deleted ? "" : "server");
    }
    location.AcceptServerHashes();
    for (const auto& row : rows)
        EXPECT_STREQ(location.mFiles[String(row.name)].mPrevHash.c_str(), row.prevAfterAccept) << row.name;
}

TEST(CloudSyncProtocol, ConflictTable) {
    const struct {
        // An empty hash means that side has no file. With both hashes present, only the rows
        // offering both addresses are resolved, by keepLocal. With one side absent, the choice
        // either copies the file across or deletes it: keeping a missing local file means deleting
        // it on the server.
        bool upload, download, serverHash, localHash, keepLocal;
        int32_t status;
    } rows[] = {
        {true, true, true, true, true, eCloudFileAction_Upload},
        {true, true, true, true, false, eCloudFileAction_Download},
        {true, false, false, true, true, eCloudFileAction_Upload},
        {true, false, false, true, false, eCloudFileAction_Delete},
        {true, false, true, true, true, eCloudFileAction_Conflict},
        {false, true, true, false, true, eCloudFileAction_DeleteOnServer},
        {false, true, true, false, false, eCloudFileAction_Download},
        {false, true, true, true, true, eCloudFileAction_Conflict},
        {false, false, true, true, false, eCloudFileAction_Conflict},
    };
    for (const auto& row : rows) {
        CloudLocation location(String("L"));
        CloudFile& file = location.mFiles[String("f")];
        file.mUploadURL = String(row.upload ? "http://u" : "");
        file.mDownloadURL = String(row.download ? "http://d" : "");
        file.mServerHash = String(row.serverHash ? "s" : "");
        file.mHash = String(row.localHash ? "l" : "");
        file.mPrevHash = String("p");
        file.mSize = 7;
        file.mStatus = eCloudFileAction_Conflict;
        file.mAction = eCloudFileAction_NoAction;
        // Starts with the error flag alone, so the last check can tell a resolved conflict from
        // one left standing.
        location.mFlags = eCloudLocation_Error;
        const bool changed = row.status != eCloudFileAction_Conflict;
        EXPECT_EQ(location.ResolveConflicts(row.keepLocal), changed);
        EXPECT_EQ(file.mStatus, row.status);
        // The action starts as no action and must equal the status even in the rows where the
        // conflict stays.
        EXPECT_EQ(file.mAction, row.status);
        // A download drops the local size, 7 here, to 0; the other outcomes keep it.
        EXPECT_EQ(file.mSize, row.status == eCloudFileAction_Download ? 0 : 7);
        // Deleting on the server takes the server's hash, "s", as the previous one; elsewhere "p"
        // stays.
        EXPECT_STREQ(file.mPrevHash.c_str(), row.status == eCloudFileAction_DeleteOnServer ? "s" : "p");
        // Compared as a whole: resolving leaves pending work and removes the error, while an
        // unresolved conflict keeps the error and adds no work.
        EXPECT_EQ(location.mFlags, changed ? uint32_t(eCloudLocation_WorkPending) : uint32_t(eCloudLocation_Error));
    }
    NetworkCloudSyncFileManager::CloudFileInfo other;
    other.mStatus = eCloudFileAction_Upload;
    // Keeping the local side would suit an upload, yet the call returns false because the status
    // is not a conflict.
    EXPECT_FALSE(other.ResolveConflict(true));
    EXPECT_EQ(other.mAction, 0);  // only a file in conflict changes
}
