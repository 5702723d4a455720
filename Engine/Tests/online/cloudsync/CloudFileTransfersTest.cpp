/*
 * Runs cloud file transfers against a loopback HTTP server and checks the file record, the staged
 * copy and the error text of the completion callback. A test fills a record, queues it with its
 * location and calls Update in a loop until the callback has noted the end in a log the loop
 * watches. Setup starts the thread pool, the HTTP client and the transfer manager in that order,
 * and teardown undoes it in reverse. Records, locations and logs are queued as raw pointers, so
 * they must outlive their transfers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/ThreadPool.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "online/http/Http_Curl.h"
#include "support/loopback/LoopbackHttpServer.h"

namespace {

using CloudFile = NetworkCloudSyncFileManager::CloudFileInfo;

// What a record must name as its server hash for the body "hello" to be accepted.
constexpr const char* kTransferHelloDigest = "5d41402abc4b2a76b9719d911017c592";
constexpr const char* kTransferEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

// The two lists run in parallel: entry i of both belongs to the same transfer.
struct TransferLog {
    std::vector<std::string> mFiles;   // in completion order
    std::vector<std::string> mErrors;
};

void NoteTransfer(CloudFile* file, const String& error, CloudTransfer&, void* user) {
    auto* log = static_cast<TransferLog*>(user);
    log->mFiles.push_back(file != nullptr ? file->mFileName.c_str() : "<none>");
    log->mErrors.push_back(error.c_str());
}

// Gives a test a server, a transfer manager and one user-data location. The records live in that
// location's map, and tests keep references and queued pointers to them while adding more, so the
// map must not move its entries.
class CloudFileTransfers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        ASSERT_NE(CloudTest::User(), nullptr);
        ASSERT_NE(CloudTest::Space(), nullptr);
        ASSERT_TRUE(ThreadPool::Initialize());
        HttpClient::Create();
        NetworkCloudSyncFileManager::Create();
        mLocation.mType = eCloudLocationType_UserDataSync;
        mLocation.mLocationName = Symbol(NetworkCloudSync::kManifestLocation);
    }
    void TearDown() override {
        // The manager goes first because its Destroy waits for a running transfer, which still
        // needs the client and the pool.
        NetworkCloudSyncFileManager::Destroy();
        HttpClient::Destroy();
        ThreadPool::Shutdown();
    }
    // Points a record at a path of the loopback server. A known name gets its existing record
    // back, and fields not set here, such as mPrevHash and mSize, keep their values.
    CloudFile& Download(const std::string& name, const std::string& path, const char* serverHash, int64_t size) {
        CloudFile& file = mLocation.mFiles[String(name.c_str())];
        file.mFileName = String(name.c_str());
        file.mStatus = eCloudFileAction_Download;
        file.mDownloadURL = String(mServer.Url(path).c_str());
        file.mServerHash = String(serverHash);
        file.mServerSize = size;
        return file;
    }
    void Queue(CloudFile& file) {
        NetworkCloudSyncFileManager::QueueTransfer(&file, &mLocation, mLocation.mLocationName, NoteTransfer, nullptr, &mLog);
    }
    // Frames until `count` transfers completed; a minute at most.
    bool RunUntil(size_t count) {
        // Queued requests are taken up in Update, so a loop that only slept would never see them
        // end. The deadline turns a lost completion into a failed test instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (mLog.mFiles.size() < count && std::chrono::steady_clock::now() < deadline) {
            NetworkCloudSyncFileManager::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return mLog.mFiles.size() >= count;
    }

    LoopbackHttpServer mServer;
    CloudLocation mLocation{String("transfers")};
    TransferLog mLog;
};

}  // namespace

TEST_F(CloudFileTransfers, DownloadsAreStagedAndChecked) {
    std::atomic<int> retried{0};
    mServer.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
    mServer.Route("/fail", [](const LoopbackRequest&) { return LoopbackReply::Text(500, "broken"); });
    mServer.Route("/empty", [](const LoopbackRequest&) { return LoopbackReply::Text(200, ""); });
    mServer.Route("/second", [&retried](const LoopbackRequest&) {
        // The first body has the right length but the wrong digest, so the download is only
        // accepted if the client side asks again and gets "hello".
        return LoopbackReply::Text(200, retried++ == 0 ? "hellX" : "hello");
    });
    mServer.Route("/dropped", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "hello world");
        // The connection ends after 3 of the 11 bytes.
        reply.mDropAfter = 3;
        return reply;
    });
    mServer.Route("/short", [](const LoopbackRequest&) {
        // The header promises 11 bytes and only 5 follow.
        return LoopbackReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello");
    });
    // Size and digest must both fit. t_size claims 6 bytes for a 5-byte body and fails although
    // the digest is right; t_wrong has the right size and fails on its digest. The rows for cut
    // bodies claim the full 11 bytes, so the early end is what they meet first.
    const struct {
        const char* name;
        const char* path;
        const char* serverHash;
        int64_t size;
        bool success;
        const char* error;  // expected text; "*" any non-empty one
    } rows[] = {
        {"t_ok", "/hello", kTransferHelloDigest, 5, true, ""},
        {"t_fail", "/fail", kTransferHelloDigest, 5, false, "*"},
        {"t_wrong", "/hello", "0123456789abcdef0123456789abcdef", 5, false, "DownloadError"},
        {"t_size", "/hello", kTransferHelloDigest, 6, false, "*"},
        // A download must bring bytes: the empty file is never listed, so a server never offers one.
        {"t_empty", "/empty", kTransferEmptyDigest, 0, false, "Http Status: 200"},
        {"t_second", "/second", kTransferHelloDigest, 5, true, ""},
        {"t_dropped", "/dropped", kTransferHelloDigest, 11, false, "*"},
        {"t_short", "/short", kTransferHelloDigest, 11, false, "*"},
        {"t_scheme", "/hello", kTransferHelloDigest, 5, false, ""},
    };
    for (const auto& row : rows) {
        CloudFile& file = Download(row.name, row.path, row.serverHash, row.size);
        file.mPrevHash = String("before");
        // This row swaps the server address for a file link. It fails with an empty error text, so
        // an empty text alone does not prove success; the check of mPrevHash below tells the two
        // apart.
        if (std::string(row.name) == "t_scheme")
            file.mDownloadURL = String(("file://" + CloudTest::Folder().GetPath() + "/user/x").c_str());
        // Emptied for each row, since RunUntil(1) would otherwise return at once on the entry of
        // the row before.
        mLog = TransferLog();
        Queue(file);
        ASSERT_TRUE(RunUntil(1)) << row.name;
        const std::string& error = mLog.mErrors[0];
        if (std::string(row.error) == "*")
            EXPECT_FALSE(error.empty()) << row.name;
        else
            EXPECT_EQ(error, row.error) << row.name;
        // Only a good download makes the server's hash the agreed one. After a failure "before"
        // must remain, or the next sync would take the file as already agreed.
        EXPECT_STREQ(file.mPrevHash.c_str(), row.success ? kTransferHelloDigest : "before") << row.name;
        if (row.success) {
            EXPECT_STREQ(file.mHash.c_str(), kTransferHelloDigest);
            // The staged copy of a user file carries its digest in front of its name, here the
            // digest, "_" and for example "t_ok".
            EXPECT_EQ(CloudTest::Read(CloudTest::Space(), std::string(kTransferHelloDigest) + "_" + row.name), "hello");
        }
    }
    // Only t_second uses this counter: one wrong body and one right body make 2 requests.
    EXPECT_EQ(retried.load(), 2);
}

TEST_F(CloudFileTransfers, NewestFirstFailedLocationsAndUploads) {
    mServer.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
    std::string uploaded;
    mServer.Route("/up", [&uploaded](const LoopbackRequest& request) {
        uploaded = request.mBody;
        return LoopbackReply::Text(200, "");
    });
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "t_up", "hello"));
    CloudFile& first = Download("t_first", "/hello", kTransferHelloDigest, 5);
    CloudFile& second = Download("t_second_q", "/hello", kTransferHelloDigest, 5);
    CloudFile& up = mLocation.mFiles[String("t_up")];
    up.mFileName = String("t_up");
    up.mStatus = eCloudFileAction_Upload;
    up.mUploadURL = String(mServer.Url("/up").c_str());
    // An upload is described by the local hash and size, while the downloads above use the
    // server's.
    up.mHash = String(kTransferHelloDigest);
    up.mSize = 5;
    Queue(first);
    Queue(second);
    Queue(up);
    NetworkCloudSyncFileManager::Create();  // a second Create keeps the queue
    // No Update has run yet, so all three requests are still waiting.
    EXPECT_EQ(NetworkCloudSyncFileManager::GetQueuedCount(), 3);
    ASSERT_TRUE(RunUntil(3));
    // Queued as t_first, t_second_q, t_up and finished the other way round: the newest request is
    // taken first.
    EXPECT_EQ(mLog.mFiles, (std::vector<std::string>{"t_up", "t_second_q", "t_first"}));
    EXPECT_EQ(mLog.mErrors, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(uploaded, "hello");
    // The record had no server hash of its own, so a finished upload must have copied mHash into
    // it.
    EXPECT_STREQ(up.mServerHash.c_str(), kTransferHelloDigest);

    // A location whose transfer failed in this batch completes the request in the frame it is
    // taken, with no error text, and the next one starts in the same frame.
    CloudLocation failed{String("failed")};
    failed.mType = eCloudLocationType_UserDataSync;
    failed.mFlags = eCloudLocation_TransferFailed;
    // Gets no download address, because a request of a failed location ends before one is needed.
    CloudFile& skipped = failed.mFiles[String("t_skipped")];
    skipped.mFileName = String("t_skipped");
    skipped.mStatus = eCloudFileAction_Download;
    mLog = TransferLog();
    // Queued before t_skipped so that the newer, failing request is taken first and this one has
    // to follow it in the same Update.
    Queue(first);
    NetworkCloudSyncFileManager::QueueTransfer(&skipped, &failed, mLocation.mLocationName, NoteTransfer, nullptr, &mLog);
    NetworkCloudSyncFileManager::Update();
    ASSERT_EQ(mLog.mFiles.size(), 1u);
    EXPECT_EQ(mLog.mFiles[0], "t_skipped");
    EXPECT_EQ(mLog.mErrors[0], "");
    EXPECT_EQ(NetworkCloudSyncFileManager::GetQueuedCount(), 0);  // the other one started
    // The second entry is t_first, whose download needs further frames.
    ASSERT_TRUE(RunUntil(2));

    // A vanished source fails its upload.
    ASSERT_TRUE(CloudTest::User()->DeleteResource(Symbol("t_up")));
    mLog = TransferLog();
    // The record still has its hash, size and address; only the file behind it is gone, so the
    // error must come from reading the source.
    Queue(up);
    ASSERT_TRUE(RunUntil(1));
    EXPECT_FALSE(mLog.mErrors[0].empty());
}

TEST_F(CloudFileTransfers, ContentIsStagedInPlaceAndSilentServersTimeOut) {
    mServer.Route("/pack", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
    mServer.Route("/silent", [](const LoopbackRequest&) { return LoopbackReply::Silence(); });
    CloudLocation content{String("content")};
    content.mType = eCloudLocationType_ContentDlc;
    // The location is the staging space itself, so the pack arrives under its plain name with no
    // digest in front, ready to use where it lies.
    content.mLocationName = Symbol("<CloudUserSpace>/");
    CloudFile& pack = content.mFiles[String("t_pack.ttarch")];
    pack.mFileName = String("t_pack.ttarch");
    pack.mStatus = eCloudFileAction_Download;
    pack.mDownloadURL = String(mServer.Url("/pack").c_str());
    pack.mServerHash = String(kTransferHelloDigest);
    pack.mServerSize = 5;
    NetworkCloudSyncFileManager::QueueTransfer(&pack, &content, content.mLocationName, NoteTransfer, nullptr, &mLog);
    ASSERT_TRUE(RunUntil(1));
    EXPECT_EQ(mLog.mErrors[0], "");
    EXPECT_EQ(CloudTest::Read(CloudTest::Space(), "t_pack.ttarch"), "hello");

    // The settings belong to the whole client, so a copy is kept and put back at the end. A
    // low-speed time of 1 makes the client give up on the silent server well within the minute
    // RunUntil allows.
    HttpClientSettings settings = HttpClient::GetSettings();
    const HttpClientSettings saved = settings;
    settings.mLowSpeedTime = 1;
    HttpClient::SetSettings(settings);
    CloudFile& silent = Download("t_silent", "/silent", kTransferHelloDigest, 5);
    mLog = TransferLog();
    Queue(silent);
    ASSERT_TRUE(RunUntil(1));
    EXPECT_FALSE(mLog.mErrors[0].empty());
    HttpClient::SetSettings(saved);
}

// A staged copy found empty when its download is checked (emptied after its bytes arrived) is
// "FileMissing"; the record keeps its agreed hash and size. The progress function empties the
// partial file the client writes into before it renames it into place.
TEST_F(CloudFileTransfers, AStagedCopyFoundEmptyIsMissing) {
    mServer.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
    CloudFile& file = Download("t_missing", "/hello", kTransferHelloDigest, 5);
    // Neither "before" nor the 9 below is what a good download would store (the digest and 5), so
    // finding them unchanged shows that the record was left alone.
    file.mPrevHash = String("before");
    file.mSize = 9;
    // Shared by both callbacks and the waiting loop through the user pointer. It lives on the
    // test's stack, so the transfer must have ended before the test returns.
    struct EmptiedOnArrival {
        std::string mPath;
        std::atomic<bool> mEmptied{false};
        std::atomic<bool> mDone{false};
        std::string mError;
    } state{CloudTest::Folder().GetPath() + "/space/" + kTransferHelloDigest + "_t_missing.part", false, false, ""};
    NetworkCloudSyncFileManager::QueueTransfer(
        &file, &mLocation, mLocation.mLocationName,
        [](CloudFile*, const String& error, CloudTransfer&, void* user) {
            auto* arrival = static_cast<EmptiedOnArrival*>(user);
            // Written before mDone is set: the loop reads the text only after it has seen mDone.
            arrival->mError = error.c_str();
            arrival->mDone = true;
        },
        [](CloudFile*, uint64_t done, uint64_t total, void* user) {
            auto* arrival = static_cast<EmptiedOnArrival*>(user);
            std::error_code failed;
            // Acts once, on the report that has all bytes. The check on total skips reports made
            // while the length is still 0, where done and total would be equal too.
            if (total > 0 && done == total && !arrival->mEmptied) {
                std::filesystem::resize_file(arrival->mPath, 0, failed);
                // Set only when the resize worked, so a failed try can be repeated at the next
                // report and the test can tell it from a wrong error text.
                arrival->mEmptied = !failed;
            }
            // False lets the transfer go on to its check.
            return false;
        },
        &state);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!state.mDone && std::chrono::steady_clock::now() < deadline) {
        NetworkCloudSyncFileManager::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(state.mDone);
    ASSERT_TRUE(state.mEmptied);
    EXPECT_EQ(state.mError, "FileMissing");
    EXPECT_STREQ(file.mPrevHash.c_str(), "before");
    EXPECT_EQ(file.mSize, 9);
}

TEST_F(CloudFileTransfers, ProgressStopsATransferAndDestroyWaitsForTheRunningOne) {
    mServer.Route("/trickle", [](const LoopbackRequest&) {
        // 4000 bytes in pieces of 400 make 10 pieces, and with 30 ms between them a full reply
        // takes about 300 ms. That leaves time to stop one transfer and to catch another still
        // running.
        LoopbackReply reply = LoopbackReply::Text(200, std::string(4000, 'z'));
        reply.mSlowChunkBytes = 400;
        reply.mSlowDelayMs = 30;
        return reply;
    });
    // The digest does not belong to this body, which does not matter: neither transfer here is
    // expected to succeed.
    CloudFile& stopped = Download("t_stopped", "/trickle", kTransferHelloDigest, 4000);
    struct StopLog {
        std::atomic<int> mReports{0};
        std::atomic<bool> mDone{false};
        std::string mError;
    } stop;
    NetworkCloudSyncFileManager::QueueTransfer(
        &stopped, &mLocation, mLocation.mLocationName,
        [](CloudFile*, const String& error, CloudTransfer&, void* user) {
            auto* log = static_cast<StopLog*>(user);
            log->mError = error.c_str();
            log->mDone = true;
        },
        [](CloudFile*, uint64_t, uint64_t, void* user) {
            ++static_cast<StopLog*>(user)->mReports;
            // The very first report asks to stop, so one report is enough for the count checked
            // below.
            return true;  // stop
        },
        &stop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop.mDone && std::chrono::steady_clock::now() < deadline) {
        NetworkCloudSyncFileManager::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stop.mDone);
    EXPECT_GT(stop.mReports.load(), 0);
    // A stopped transfer still completes through its callback, with an error text.
    EXPECT_FALSE(stop.mError.empty());

    // A transfer still running when the worker goes is waited for, not freed under it.
    NetworkCloudSyncFileManager::Destroy();
    NetworkCloudSyncFileManager::Create();
    CloudFile& running = Download("t_running", "/trickle", kTransferHelloDigest, 4000);
    Queue(running);
    NetworkCloudSyncFileManager::Update();  // starts it
    // Taken after Update has started the transfer, so the time measured is that of Destroy alone.
    // With about 300 ms of reply to come, a Destroy that did not wait would return far below the
    // 50 ms limit.
    const auto started = std::chrono::steady_clock::now();
    NetworkCloudSyncFileManager::Destroy();
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    EXPECT_FALSE(NetworkCloudSyncFileManager::Exists());
    // Leaves a manager for TearDown to destroy, as in the other tests.
    NetworkCloudSyncFileManager::Create();
}
