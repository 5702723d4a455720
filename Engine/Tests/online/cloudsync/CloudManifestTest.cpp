/*
 * Round-trips a location's file list through manifest text in the user folder, and checks that
 * empty, inconsistent, missing or cut texts restore nothing. Each test writes a resource named
 * after the location plus ".mft"; LoadFromManifest then finds it by the location's name, parses it
 * with the same ParseSyncReply that takes server replies, and accepts the server hashes only if
 * the parse succeeded. A CloudLocation therefore has to carry the same name as the resource
 * written for it.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "support/engine/ConsoleCapture.h"

namespace {

Ptr<ResourceConcreteLocation> CloudUserLocation() { return CloudTest::User(); }
bool WriteResource(const char* name, const std::string& bytes) { return CloudTest::Write(CloudTest::User(), name, bytes); }

// A location as start-up restores it from its manifest.
bool LoadFromManifest(CloudLocation& location) {
    String text;
    if (!NetworkCloudSync::ReadManifest(location.mName, text))
        return false;
    // The parse depends on the kind. Under a commit a new record takes the listed action as
    // mAction and keeps mStatus at no action; under a sync the listed action would land in mStatus
    // too and count as work to do.
    location.mKind = eCloudSyncKind_Commit;
    const bool parsed = NetworkCloudSync::ParseSyncReply(location, text, true);
    // Copies mServerHash to mPrevHash for records whose status is no action, so it relies on the
    // commit kind set above and has to follow the parse that fills the records.
    if (parsed)
        location.AcceptServerHashes();
    // Reset after a failed parse as well, so a refused manifest does not leave the location in a
    // commit.
    location.mKind = eCloudSyncKind_None;
    return parsed;
}

}  // namespace

TEST(CloudManifest, WrittenListReadsBackWithActionsAndServerHashes) {
    ASSERT_NE(CloudUserLocation(), nullptr);
    CloudLocation finished(String("saves"));
    finished.mType = eCloudLocationType_UserDataSync;
    finished.mLocationName = Symbol(NetworkCloudSync::kManifestLocation);
    // Both empty.sav and gone.sav have size 0 in their records, but only empty.sav gets a file on
    // disk.
    ASSERT_TRUE(WriteResource("empty.sav", ""));
    const struct {
        const char* name;
        int32_t action;
        // Needs 64 bits: b.sav's 5000000000 is past 4294967295.
        int64_t size;
    } files[] = {{"a.sav", eCloudFileAction_Upload, 3},
                 {"b.sav", eCloudFileAction_Conflict, 5000000000},
                 {"empty.sav", eCloudFileAction_NoAction, 0},    // an empty local file: not listed
                 {"gone.sav", eCloudFileAction_Download, 0},    // absent locally: listed
                 {"caf\xe9.sav", eCloudFileAction_Upload, 7}};  // a name that is not UTF-8
    for (const auto& row : files) {
        auto& file = finished.mFiles[String(row.name)];
        file.mFileName = String(row.name);
        file.mAction = row.action;
        file.mStatus = eCloudFileAction_NoAction;
        file.mSize = row.size;
        file.mState = eCloudFileState_Changed;
        file.mServerHash = String((std::string("server-") + row.name).c_str());
    }
    String text;
    ASSERT_TRUE(finished.WriteFileList(text));
    // Five records less empty.sav give 4; the comma in the pattern keeps a number such as 40 from
    // matching.
    EXPECT_NE(std::string(text.c_str()).find("\"numfiles\":4,"), std::string::npos) << text.c_str();
    EXPECT_EQ(std::string(text.c_str()).find("empty.sav"), std::string::npos);
    ASSERT_TRUE(WriteResource("saves.mft", text.c_str()));

    CloudLocation restored(String("saves"));
    ASSERT_TRUE(LoadFromManifest(restored));
    EXPECT_EQ(restored.mType, eCloudLocationType_UserDataSync);
    // Checked before the loop because mFiles[...] adds a record for a name it does not find.
    ASSERT_EQ(restored.mFiles.size(), 4u);
    for (const auto& row : files) {
        // Testing the size alone would also skip gone.sav, which has size 0 but a download action
        // and must be listed.
        if (row.size == 0 && row.action == eCloudFileAction_NoAction)
            continue;
        const auto& file = restored.mFiles[String(row.name)];
        EXPECT_EQ(file.mAction, row.action) << row.name;
        EXPECT_EQ(file.mStatus, eCloudFileAction_NoAction) << row.name;  // also for "conflict"
        EXPECT_EQ(file.mPrevHash, file.mServerHash) << row.name;
        EXPECT_STREQ(file.mHash.c_str(), "unknown");  // local values are not read back
    }
    // Clear even though a.sav came back with an upload action: restored actions are a record of
    // the past, not transfers to run.
    EXPECT_EQ(restored.mFlags & eCloudLocation_WorkPending, 0u);
}

TEST(CloudManifest, HandWrittenManifestsAndBadOnes) {
    ASSERT_NE(CloudUserLocation(), nullptr);
    // A zero byte ends the text: what follows it is not read.
    const std::string withZero =
        std::string("{\"type\":\"contentdlc\",\"location\":\"dlc\",\"status\":\"success\",\"numfiles\":1,"
                    "\"conflicts\":0,\"errors\":0,\"files\":[{\"action\":\"download\",\"filename\":\"p.ttarch\","
                    "\"serverhash\":\"0123456789abcdef0123456789abcdef\"}]}") +
        std::string(1, '\0') + "garbage";
    // Passed as std::string so that the zero byte and the tail reach the disk; a plain C string
    // would end before them.
    ASSERT_TRUE(WriteResource("dlc.mft", withZero));
    CloudLocation dlc(String("dlc"));
    ASSERT_TRUE(LoadFromManifest(dlc));
    EXPECT_EQ(dlc.mType, eCloudLocationType_ContentDlc);
    EXPECT_EQ(dlc.mFiles[String("p.ttarch")].mAction, eCloudFileAction_Download);
    // The manifest has no "prevhash" here: the value is its "serverhash", copied by
    // AcceptServerHashes.
    EXPECT_STREQ(dlc.mFiles[String("p.ttarch")].mPrevHash.c_str(), "0123456789abcdef0123456789abcdef");

    // Empty: deleted, so the next start does not try it again.
    ASSERT_TRUE(WriteResource("blank.mft", ""));
    CloudLocation blank(String("blank"));
    EXPECT_FALSE(LoadFromManifest(blank));
    EXPECT_FALSE(CloudUserLocation()->HasResource(Symbol("blank.mft")));

    // Failing the checks: kept on disk, the location not restored.
    ASSERT_TRUE(WriteResource("short.mft", "{\"type\":\"toolsync\",\"location\":\"short\",\"status\":\"success\","
                                           "\"numfiles\":2,\"conflicts\":0,\"errors\":0,\"files\":[{\"filename\":\"a\"}]}"));
    // "numfiles" says 2 but the list holds one entry, and that mismatch refuses the whole text,
    // including the entry that could be read.
    CloudLocation shortList(String("short"));
    EXPECT_FALSE(LoadFromManifest(shortList));
    EXPECT_TRUE(shortList.mFiles.empty());
    EXPECT_TRUE(CloudUserLocation()->HasResource(Symbol("short.mft")));

    CloudLocation missing(String("missing"));
    EXPECT_FALSE(LoadFromManifest(missing));

    // Damaged past reading: refused with a line, as deep as it is nested, and restored nothing.
    const struct {
        const char* name;
        std::string text;
        // Console text expected with a refusal; null marks a text that must load.
        const char* line;
    } damaged[] = {
        {"deep", std::string(100000, '['), "the manifest of 'deep' is not a JSON object (damaged)"},
        {"deepfiles", "{\"type\":\"toolsync\",\"location\":\"deepfiles\",\"status\":\"success\",\"numfiles\":1,"
                      "\"conflicts\":0,\"errors\":0,\"files\":[{\"filename\":\"a\",\"x\":" + std::string(100000, '[') +
                      std::string(100000, ']') + "}]}",
         nullptr},  // whole and deep: read, only its depth skipped
        {"cut", "{\"type\":\"toolsync\",\"location\":\"cut\",\"status\"", "the manifest of 'cut' is not a JSON object"},
    };
    for (const auto& row : damaged) {
        ASSERT_TRUE(WriteResource((std::string(row.name) + ".mft").c_str(), row.text));
        CloudLocation location{String(row.name)};
        // One capture for each row, set up before the load, so a line printed for an earlier row
        // cannot satisfy this one.
        ConsoleCapture console;
        EXPECT_EQ(LoadFromManifest(location), row.line == nullptr) << row.name;
        if (row.line != nullptr) {
            EXPECT_TRUE(console.Contains(row.line)) << row.name;
            EXPECT_TRUE(location.mFiles.empty()) << row.name;
        } else {
            EXPECT_EQ(location.mFiles.size(), 1u);
        }
        // Removed by hand, since a refused manifest stays on disk, as short.mft did.
        CloudUserLocation()->DeleteResource(Symbol((std::string(row.name) + ".mft").c_str()));
    }

    bool bad = false;
    String text("kept");
    // A null stream returns false and sets the flag, and the caller's text is left alone; the
    // starting values false and "kept" make both visible.
    EXPECT_FALSE(ReadWholeText(Ptr<DataStream>(), text, bad));
    EXPECT_TRUE(bad);
    EXPECT_STREQ(text.c_str(), "kept");
}
