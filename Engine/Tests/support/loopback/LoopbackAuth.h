#pragma once
// The "auth" service fake of the loopback server: a sign-in POST gets a multi-document reply
// (item key "K_") with the "token" document and the credential documents the test set, or
// the failure the test asked for. Every request body is kept.
//
//     LoopbackAuth auth(server, "/1/auth/");
//     auth.SetToken("{\"account\":\"tok\",\"urltoken\":\"u\",\"customercohort\":\"c\"}");
//     auth.AddDocument("steam", "{\"type\":\"PC\"}");
//     auth.Fail(500);                            // or auth.Truncate(), auth.Delay(3000)
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback/LoopbackHttpServer.h"

class LoopbackAuth {
public:
    LoopbackAuth(LoopbackHttpServer& server, const std::string& path);

    void SetToken(const std::string& json);  // empty: no "token" document
    void AddDocument(const std::string& name, const std::string& json);
    void Fail(int status) { std::lock_guard<std::mutex> guard(mLock); mFailStatus = status; }
    void Truncate() { std::lock_guard<std::mutex> guard(mLock); mbTruncate = true; }
    void Delay(int milliseconds) { std::lock_guard<std::mutex> guard(mLock); mDelayMs = milliseconds; }
    std::vector<std::string> GetBodies() const;

private:
    LoopbackReply Answer(const LoopbackRequest& request);

    mutable std::mutex mLock;
    std::string mToken;
    std::map<std::string, std::string> mDocuments;
    std::vector<std::string> mBodies;
    int mFailStatus = 0;
    bool mbTruncate = false;
    int mDelayMs = 0;
};
