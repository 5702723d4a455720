#pragma once
// The "synchfs" fake of the loopback server: manifests by file-system name under `path`
// (conditional on their ETag: "If-None-Match" equal to it gives 304) and contents by MD5
// under "/content/", with Range for resumed downloads and scripted failures.
//
//     LoopbackSyncFs sync(server, "/1/syncfs/");
//     std::string md5 = sync.AddContent("hello");
//     sync.SetManifest("intro", sync.ManifestOf({{"a.txt", "hello"}}), "v1");
//     sync.FailContent(md5, LoopbackSyncFs::eFail_Status500);
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback/LoopbackHttpServer.h"

class LoopbackSyncFs {
public:
    enum Failure {
        eFail_None,
        eFail_Status500,    // "500 Internal Server Error"
        eFail_Slow,         // the body trickles out a byte every 400 ms
        eFail_Drop,         // the connection closes after half the body
        eFail_Truncate,     // "Content-Length" of the whole, half the body, then silence closed
        eFail_WrongDigest,  // other bytes of the same length
    };

    LoopbackSyncFs(LoopbackHttpServer& server, const std::string& path);

    // Serves `content` under its MD5 (lower-case hex); returns the MD5.
    std::string AddContent(const std::string& content);
    std::string ContentUrl(const std::string& md5) const;
    // A manifest text listing (name, content) pairs, each content added first.
    std::string ManifestOf(const std::vector<std::pair<std::string, std::string>>& files);
    void SetManifest(const std::string& name, const std::string& text, const std::string& etag);
    void FailManifest(const std::string& name, int status);  // 0 clears
    void FailContent(const std::string& md5, Failure failure);
    // How many requests reached the content, and the manifest (304s included).
    int GetContentRequests(const std::string& md5) const;
    int GetManifestRequests(const std::string& name) const;
    // "If-None-Match" of the last request for the manifest.
    std::string GetLastIfNoneMatch(const std::string& name) const;

    static std::string MD5Of(const std::string& bytes);

private:
    LoopbackReply AnswerManifest(const std::string& name, const LoopbackRequest& request);
    LoopbackReply AnswerContent(const std::string& md5, const LoopbackRequest& request);

    LoopbackHttpServer& mServer;
    std::string mPath;
    mutable std::mutex mLock;
    std::map<std::string, std::pair<std::string, std::string>> mManifests;  // name -> text, etag
    std::map<std::string, int> mManifestFailures;
    std::map<std::string, std::string> mContents;
    std::map<std::string, Failure> mContentFailures;
    std::map<std::string, int> mContentRequests;
    std::map<std::string, int> mManifestRequests;
    std::map<std::string, std::string> mLastIfNoneMatch;
};
