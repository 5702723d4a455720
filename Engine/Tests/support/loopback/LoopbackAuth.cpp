/*
 * Answers sign-in requests on one route from state that the test sets beforehand or changes
 * between requests. The setters and the handler share that state under mLock. The registered
 * handler captures this object, so the object must outlive any request the server passes to it.
 */
#include "support/loopback/LoopbackAuth.h"

LoopbackAuth::LoopbackAuth(LoopbackHttpServer& server, const std::string& path) {
    server.Route(path, [this](const LoopbackRequest& request) { return Answer(request); });
}

void LoopbackAuth::SetToken(const std::string& json) {
    std::lock_guard<std::mutex> guard(mLock);
    mToken = json;
}

void LoopbackAuth::AddDocument(const std::string& name, const std::string& json) {
    std::lock_guard<std::mutex> guard(mLock);
    mDocuments[name] = json;
}

std::vector<std::string> LoopbackAuth::GetBodies() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mBodies;
}

LoopbackReply LoopbackAuth::Answer(const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    // Stored before the failure check, so refused sign-ins are also visible in GetBodies.
    mBodies.push_back(request.mBody);
    if (mFailStatus != 0)
        return LoopbackReply::Text(mFailStatus, "refused");
    std::string body = "{";
    std::string manifest;
    auto add = [&](const std::string& name, const std::string& json) {
        // Each member ends in a comma, which is valid because K_manifest is always appended last.
        body += "\"K_" + name + "\":" + json + ",";
        manifest += std::string(manifest.empty() ? "" : ",") + "{\"doc\":\"" + name + "\",\"status\":\"success\"}";
    };
    if (!mToken.empty())
        add("token", mToken);
    for (const auto& [name, json] : mDocuments)
        add(name, json);
    body += "\"K_manifest\":{\"doclist\":[" + manifest + "]}}";
    LoopbackReply reply = LoopbackReply::Text(200, body);
    reply.mHeaders.emplace_back("X-KVG-itemKey", "K_");
    reply.mDelayMs = mDelayMs;
    // Half the body cuts the reply in the middle of the JSON.
    if (mbTruncate)
        reply.mDropAfter = body.size() / 2;
    return reply;
}
