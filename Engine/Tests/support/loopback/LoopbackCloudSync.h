#pragma once
// The "cloudsync" service fake of the loopback server. It keeps, per location, the files the
// server holds (name, MD5, bytes) and answers the Sync, Resync and Commit requests of the cloud
// sync manager like the service: a multi-document reply (item key "K_") with one document per
// location, each file's action decided from the request's hashes and the server's copy, and
// upload and download addresses on the same server. Tests script failures per request.
//
//     LoopbackCloudSync cloud(server, "/1/cloudsync/");
//     cloud.PutFile("saves", "slot1", "bytes");        // the server already holds a copy
//     cloud.FailNext(LoopbackCloudSync::Failure::Code(1823), 2);
//     cloud.GetFile("saves", "slot1");                 // what an upload left
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback/LoopbackHttpServer.h"

class LoopbackCloudSync {
public:
    // One scripted answer to a session request, in place of the normal one.
    struct Failure {
        int32_t mStatus = 0;      // an HTTP status other than 200
        int32_t mCode = 0;        // a failed document carrying this "code"
        bool mbNoDocument = false;  // a reply without the location's document
        bool mbDrop = false;      // the connection closes half way through the reply
        bool mbGarbage = false;   // the location's document is not a sync reply
        int32_t mDelayMs = 0;     // the normal reply, this late

        static Failure Status(int32_t status) { Failure f; f.mStatus = status; return f; }
        static Failure Code(int32_t code) { Failure f; f.mCode = code; return f; }
        static Failure NoDocument() { Failure f; f.mbNoDocument = true; return f; }
        static Failure Drop() { Failure f; f.mbDrop = true; return f; }
        static Failure Garbage() { Failure f; f.mbGarbage = true; return f; }
        static Failure Delay(int32_t ms) { Failure f; f.mDelayMs = ms; return f; }
    };

    LoopbackCloudSync(LoopbackHttpServer& server, const std::string& path);

    void PutFile(const std::string& location, const std::string& name, const std::string& bytes);
    void RemoveFile(const std::string& location, const std::string& name);
    // The server's bytes of the file; "<none>" when it holds none.
    std::string GetFile(const std::string& location, const std::string& name) const;
    // The next `count` session requests get `failure`.
    void FailNext(const Failure& failure, int32_t count = 1);
    // The "action" of every session request received, in order ("Sync", "Commit", ...).
    std::vector<std::string> GetActions() const;
    // The bodies of the session requests, in order.
    std::vector<std::string> GetBodies() const;
    // Uploads whose bytes did not match the MD5 named for them (a "Content-MD5" header, else
    // the hash the session request gave the file), and those that did.
    int32_t GetBadUploads() const;
    int32_t GetCheckedUploads() const;

    static std::string Digest(const std::string& bytes);

private:
    struct ServerFile {
        std::string mHash;
        std::string mBytes;
    };
    using ServerFiles = std::map<std::string, ServerFile>;

    LoopbackReply AnswerSession(const LoopbackRequest& request);
    LoopbackReply AnswerUpload(const LoopbackRequest& request);
    LoopbackReply AnswerDownload(const LoopbackRequest& request);
    std::string FileUrl(const std::string& kind, const std::string& location, const std::string& name) const;
    std::string BuildReply(const std::string& location, const std::string& action, int32_t requestId,
                           const std::string& type, const std::string& requestDocument);

    LoopbackHttpServer& mServer;
    std::string mPath;
    mutable std::mutex mLock;
    std::map<std::string, ServerFiles> mLocations;
    std::deque<Failure> mFailures;
    std::vector<std::string> mActions;
    std::vector<std::string> mBodies;
    std::map<std::string, std::map<std::string, std::string>> mExpectedUploads;
    int32_t mBadUploads = 0;
    int32_t mCheckedUploads = 0;
};
