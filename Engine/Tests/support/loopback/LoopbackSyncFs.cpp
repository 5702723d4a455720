/*
 * Registers routes on a loopback HTTP server and answers them from maps of manifests and contents
 * that a test fills in. The Add and Set methods store data and add a route the first time a key
 * appears; the Answer methods then look up the current data, count the request and apply any
 * scripted failure. mLock guards all the maps, because a test may change or read them while
 * requests are being answered. The route handlers capture this object, so it must outlive every
 * request the server passes to them.
 */
#include "support/loopback/LoopbackSyncFs.h"

#include <openssl/evp.h>

#include <cstdio>

LoopbackSyncFs::LoopbackSyncFs(LoopbackHttpServer& server, const std::string& path) : mServer(server), mPath(path) {}

std::string LoopbackSyncFs::MD5Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string text;
    char hex[3];
    // Two hex digits per byte, zero-padded, so byte 0x0a becomes "0a" and the 16-byte digest
    // always gives 32 characters.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        text += hex;
    }
    return text;
}

std::string LoopbackSyncFs::AddContent(const std::string& content) {
    const std::string md5 = MD5Of(content);
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // emplace reports false for content already stored, so adding the same bytes twice keeps
        // one route and one request count.
        added = mContents.emplace(md5, content).second;
    }
    // Called once the guard is released, so mLock is not held while calling into the server, whose
    // handlers take the same lock.
    if (added)
        mServer.Route("/content/" + md5, [this, md5](const LoopbackRequest& request) {
            return AnswerContent(md5, request);
        });
    return md5;
}

std::string LoopbackSyncFs::ContentUrl(const std::string& md5) const {
    return mServer.Url("/content/" + md5);
}

std::string LoopbackSyncFs::ManifestOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text = "{\"fsk\":\"k\",\"objects\":[";
    for (size_t i = 0; i < files.size(); ++i) {
        // Adding the content here means every URL in the manifest is already served when the text
        // is returned; an entry for "hello" gets content-length 5. Names go into the JSON
        // unescaped, so they must not need escaping.
        const std::string md5 = AddContent(files[i].second);
        text += (i != 0 ? "," : "");
        text += "{\"name\":\"" + files[i].first + "\",\"url\":\"" + ContentUrl(md5) + "\",\"md5\":\"" + md5 +
                "\",\"content-length\":" + std::to_string(files[i].second.size()) + "}";
    }
    return text + "]}";
}

void LoopbackSyncFs::SetManifest(const std::string& name, const std::string& text, const std::string& etag) {
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        added = mManifests.find(name) == mManifests.end();
        // A later call replaces text and ETag in place; the existing route reads them at request
        // time, so no second route is needed.
        mManifests[name] = {text, etag};
    }
    if (added)
        mServer.Route(mPath + name + ".json", [this, name](const LoopbackRequest& request) {
            return AnswerManifest(name, request);
        });
}

void LoopbackSyncFs::FailManifest(const std::string& name, int status) {
    std::lock_guard<std::mutex> guard(mLock);
    // The status stays in force for every later request of this manifest until another call
    // changes it.
    mManifestFailures[name] = status;
}

void LoopbackSyncFs::FailContent(const std::string& md5, Failure failure) {
    std::lock_guard<std::mutex> guard(mLock);
    mContentFailures[md5] = failure;
}

int LoopbackSyncFs::GetContentRequests(const std::string& md5) const {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mContentRequests.find(md5);
    // Looked up with find, so asking about an MD5 never requested answers 0 without adding an
    // entry.
    return found != mContentRequests.end() ? found->second : 0;
}

int LoopbackSyncFs::GetManifestRequests(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mManifestRequests.find(name);
    return found != mManifestRequests.end() ? found->second : 0;
}

std::string LoopbackSyncFs::GetLastIfNoneMatch(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mLastIfNoneMatch.find(name);
    return found != mLastIfNoneMatch.end() ? found->second : std::string();
}

LoopbackReply LoopbackSyncFs::AnswerManifest(const std::string& name, const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    // Count and header are recorded before the failure check, so requests answered with a scripted
    // error show up in both.
    ++mManifestRequests[name];
    mLastIfNoneMatch[name] = request.Header("if-none-match");
    auto failure = mManifestFailures.find(name);
    if (failure != mManifestFailures.end() && failure->second != 0)
        return LoopbackReply::Text(failure->second, "failed");
    const auto& [text, etag] = mManifests[name];
    return LoopbackReply::Serve(request, text, etag);
}

LoopbackReply LoopbackSyncFs::AnswerContent(const std::string& md5, const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    ++mContentRequests[md5];
    const std::string& content = mContents[md5];
    auto found = mContentFailures.find(md5);
    const Failure failure = found != mContentFailures.end() ? found->second : eFail_None;
    LoopbackReply reply;
    switch (failure) {
    case eFail_None:
        // Serve gets the request and can honour its headers; the Text replies below are built
        // without it, so they ignore a Range.
        return LoopbackReply::Serve(request, content);
    case eFail_Status500:
        return LoopbackReply::Text(500, "failed");
    case eFail_Slow:
        reply = LoopbackReply::Serve(request, content);
        reply.mSlowChunkBytes = 1;
        reply.mSlowDelayMs = 400;
        return reply;
    case eFail_Drop:
        reply = LoopbackReply::Text(200, content);
        // Integer division: content of 5 bytes is dropped after 2.
        reply.mDropAfter = content.size() / 2;
        return reply;
    case eFail_Truncate:
        reply = LoopbackReply::Text(200, content.substr(0, content.size() / 2));
        // The reply's own length is switched off and the full size announced by hand: for 10 bytes
        // of content the client is promised 10 and receives 5 before the close.
        reply.mbContentLength = false;
        reply.mHeaders.emplace_back("Content-Length", std::to_string(content.size()));
        reply.mbClose = true;
        return reply;
    case eFail_WrongDigest:
        // The length still matches, so a client has to compare the MD5 to notice the damage.
        return LoopbackReply::Text(200, std::string(content.size(), 'x'));
    }
    return reply;
}
