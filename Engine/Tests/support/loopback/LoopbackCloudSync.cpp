/*
 * Plays the server side of cloud file syncing: sessions compare hashes and tell the client what to
 * do, and two further routes move the file bytes. A session reply carries upload and download URLs
 * that lead back to this object with the location and file name in the query. Uploads are checked
 * against the hash that the latest session recorded, and stored files supply the server hashes for
 * the next session. All handlers run under mLock, so BuildReply, which they call with it held,
 * must not lock again. The object must outlive the requests routed to it.
 */
#include "support/loopback/LoopbackCloudSync.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using FakeCloudWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// A missing member and one that is not a string both give an empty string, which callers treat as
// "not given". `object` must be a JSON object.
std::string FakeCloudString(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString()
               ? std::string(found->value.GetString(), found->value.GetStringLength())
               : std::string();
}

// The value of `key` in the query of `target` ("/p?loc=a&file=b"); no unescaping is needed
// for the names the tests use.
std::string FakeCloudQuery(const std::string& target, const std::string& key) {
    const size_t query = target.find('?');
    if (query == std::string::npos)
        return std::string();
    size_t at = query + 1;
    while (at < target.size()) {
        // The last pair has no '&', so npos is cut down to the end of the text. For "file" in the
        // example, the first pair is "loc=a", and the second, "file=b", gives "b".
        const size_t end = std::min(target.find('&', at), target.size());
        const std::string pair = target.substr(at, end - at);
        // Comparing with the '=' included keeps "file" from matching a longer key such as
        // "filename".
        if (pair.compare(0, key.size() + 1, key + "=") == 0)
            return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return std::string();
}

// A client may send "unknown" as a hash; it counts the same as sending none.
bool IsKnownHash(const std::string& hash) { return !hash.empty() && hash != "unknown"; }

}  // namespace

LoopbackCloudSync::LoopbackCloudSync(LoopbackHttpServer& server, const std::string& path)
    : mServer(server), mPath(path) {
    server.Route(path, [this](const LoopbackRequest& request) { return AnswerSession(request); });
    server.Route(path + "upload", [this](const LoopbackRequest& request) { return AnswerUpload(request); });
    server.Route(path + "download", [this](const LoopbackRequest& request) { return AnswerDownload(request); });
}

std::string LoopbackCloudSync::Digest(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0x3f becomes "3f", so an MD5 digest gives 32 lowercase
        // characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

void LoopbackCloudSync::PutFile(const std::string& location, const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mLock);
    // The hash is computed together with the bytes, since sessions compare only the stored hash.
    mLocations[location][name] = ServerFile{Digest(bytes), bytes};
}

void LoopbackCloudSync::RemoveFile(const std::string& location, const std::string& name) {
    std::lock_guard<std::mutex> guard(mLock);
    mLocations[location].erase(name);
}

std::string LoopbackCloudSync::GetFile(const std::string& location, const std::string& name) const {
    std::lock_guard<std::mutex> guard(mLock);
    const auto found = mLocations.find(location);
    // A marker instead of an empty string, so a test can tell a missing file from an empty one.
    if (found == mLocations.end() || found->second.count(name) == 0)
        return "<none>";
    return found->second.at(name).mBytes;
}

// Queues `count` copies; each well-formed session request uses up one, while uploads and downloads
// use none.
void LoopbackCloudSync::FailNext(const Failure& failure, int32_t count) {
    std::lock_guard<std::mutex> guard(mLock);
    for (int32_t i = 0; i < count; ++i)
        mFailures.push_back(failure);
}

std::vector<std::string> LoopbackCloudSync::GetActions() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mActions;
}

std::vector<std::string> LoopbackCloudSync::GetBodies() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mBodies;
}

int32_t LoopbackCloudSync::GetBadUploads() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mBadUploads;
}

int32_t LoopbackCloudSync::GetCheckedUploads() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mCheckedUploads;
}

std::string LoopbackCloudSync::FileUrl(const std::string& kind, const std::string& location,
                                       const std::string& name) const {
    // The names go into the query unescaped, matching FakeCloudQuery, so they must not contain
    // '&'.
    return mServer.Url(mPath + kind + "?loc=" + location + "&file=" + name);
}

// Works in three steps: judge each file the client listed, add the files that only the server has,
// then write the reply. It also changes state, erasing files and recording expected upload hashes,
// so calling it is not a pure query. An empty or non-object request document counts as a client
// that listed no files.
std::string LoopbackCloudSync::BuildReply(const std::string& location, const std::string& action, int32_t requestId,
                                          const std::string& type, const std::string& requestDocument) {
    rapidjson::Document request;
    request.Parse(requestDocument.c_str(), requestDocument.size());
    ServerFiles& server = mLocations[location];
    struct Answer {
        std::string mName, mAction;
        bool mbLocalCopy = false;  // the request named a local copy: it may be uploaded
    };
    std::vector<Answer> answers;
    std::map<std::string, bool> listed;
    if (request.IsObject() && request.HasMember("files") && request["files"].IsArray()) {
        for (const rapidjson::Value& file : request["files"].GetArray()) {
            if (!file.IsObject())
                continue;
            const std::string name = FakeCloudString(file, "filename");
            const std::string local = FakeCloudString(file, "hash");
            const std::string previous = FakeCloudString(file, "prevhash");
            // Marks every name the client mentioned, so that the later pass over the server's
            // files does not answer it twice.
            listed[name] = true;
            if (FakeCloudString(file, "action") == "delete_on_server") {
                // The player kept the local deletion: the server's copy goes.
                server.erase(name);
                answers.push_back({name, "deleted", false});
                continue;
            }
            const auto held = server.find(name);
            // An empty hash stands for "no copy on the server", just as an empty `local` means no
            // copy on the client.
            const std::string theirs = held != server.end() ? held->second.mHash : std::string();
            std::string verdict = "noaction";
            // A Commit only reports the present state: listed files keep "noaction", and files
            // unknown to the client are not offered.
            if (action != "Commit") {
                // `previous` is the hash both sides last agreed on, and the side that moved away
                // from it wins. With previous B: local A and server B gives upload, local B and
                // server C gives download, local A and server C gives conflict. If the server has
                // no copy, local B means the file was deleted there, so the client is told
                // "delete". The order matters, because a later test relies on the earlier ones
                // having failed.
                if (local.empty() && !theirs.empty() && IsKnownHash(previous) && previous == theirs)
                    verdict = "delete_on_server";  // deleted here since the last session
                else if (theirs == local)
                    verdict = "noaction";
                else if (theirs.empty())
                    verdict = IsKnownHash(previous) && previous == local ? "delete" : "upload";
                else if (!IsKnownHash(previous) || previous == theirs)
                    verdict = "upload";
                else if (previous == local)
                    verdict = "download";
                else
                    verdict = "conflict";
            }
            // An upload (also one that settles a conflict) must match the hash named here.
            if (action != "Commit") {
                // Without a local copy, a hash left from an earlier session is dropped, so it
                // cannot reject a later upload.
                if (local.empty())
                    mExpectedUploads[location].erase(name);
                else
                    mExpectedUploads[location][name] = local;
            }
            answers.push_back({name, verdict, !local.empty()});
        }
    }
    // Files the client did not list are new to it and are offered for download.
    if (action != "Commit")
        for (const auto& [name, file] : server)
            if (!listed.count(name))
                answers.push_back({name, "download", false});

    rapidjson::StringBuffer buffer;
    FakeCloudWriter writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String(type.empty() ? "userdatasync" : type.c_str());
    writer.Key("location");
    writer.String(location.c_str());
    writer.Key("requestid");
    writer.Int(requestId);
    writer.Key("status");
    writer.String("success");
    int32_t conflicts = 0;
    for (const Answer& answer : answers)
        conflicts += answer.mAction == "conflict" ? 1 : 0;
    writer.Key("numfiles");
    writer.Int(static_cast<int>(answers.size()));
    writer.Key("conflicts");
    writer.Int(conflicts);
    writer.Key("errors");
    writer.Int(0);
    writer.Key("files");
    writer.StartArray();
    for (const Answer& answer : answers) {
        // Looked up again because a deletion above may have removed the file; it is then reported
        // with an empty hash, size 0 and no download address.
        const auto held = server.find(answer.mName);
        writer.StartObject();
        writer.Key("action");
        writer.String(answer.mAction.c_str());
        writer.Key("filename");
        writer.String(answer.mName.c_str());
        writer.Key("serverhash");
        writer.String(held != server.end() ? held->second.mHash.c_str() : "");
        writer.Key("serversize");
        writer.Int64(held != server.end() ? static_cast<int64_t>(held->second.mBytes.size()) : 0);
        writer.Key("serverfiletime");
        writer.Int64(0);
        // Addresses only for the copies that exist: a conflict over a file deleted on one
        // side can then only keep the other side or the deletion.
        writer.Key("uploadurl");
        writer.String(answer.mbLocalCopy ? FileUrl("upload", location, answer.mName).c_str() : "");
        writer.Key("downloadurl");
        writer.String(held != server.end() ? FileUrl("download", location, answer.mName).c_str() : "");
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

LoopbackReply LoopbackCloudSync::AnswerSession(const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    // Kept before any validation, so malformed requests can be inspected too; mActions gets only
    // those that pass the shape check.
    mBodies.push_back(request.mBody);
    rapidjson::Document body;
    body.Parse(request.mBody.c_str(), request.mBody.size());
    // The expected shape is {"<location>":{"action":...,"requestid":...,"request":{...}}}: one
    // member, whose name is the location.
    if (!body.IsObject() || body.MemberCount() != 1 || !body.MemberBegin()->value.IsObject())
        return LoopbackReply::Text(400, "not one session request");
    const std::string location(body.MemberBegin()->name.GetString(), body.MemberBegin()->name.GetStringLength());
    const rapidjson::Value& session = body.MemberBegin()->value;
    const std::string action = FakeCloudString(session, "action");
    mActions.push_back(action);
    const auto id = session.FindMember("requestid");
    const int32_t requestId = id != session.MemberEnd() && id->value.IsInt() ? id->value.GetInt() : 0;
    const auto inner = session.FindMember("request");
    std::string requestDocument;
    std::string type;
    if (inner != session.MemberEnd() && inner->value.IsObject()) {
        // The inner object is written out as text again because BuildReply parses a document of
        // its own.
        rapidjson::StringBuffer copy;
        FakeCloudWriter copyWriter(copy);
        inner->value.Accept(copyWriter);
        requestDocument.assign(copy.GetString(), copy.GetSize());
        type = FakeCloudString(inner->value, "type");
    }

    // A default Failure stands for a normal reply when nothing is queued.
    Failure failure;
    if (!mFailures.empty()) {
        failure = mFailures.front();
        mFailures.pop_front();
    }
    // A plain HTTP failure returns before BuildReply, so the stored files and expected hashes stay
    // as they were.
    if (failure.mStatus != 0)
        return LoopbackReply::Text(failure.mStatus, "cloud sync is down");
    // Runs even if a code or garbage document replaces its result below, so deletions and expected
    // hashes still take effect then.
    std::string document = BuildReply(location, action, requestId, type, requestDocument);
    std::string status = "success";
    // The refusal travels inside a 200 reply: the document holds the code and the manifest says
    // "failure".
    if (failure.mCode != 0) {
        document = "{\"code\":" + std::to_string(failure.mCode) + ",\"message\":\"refused\"}";
        status = "failure";
    } else if (failure.mbGarbage) {
        document = "{\"nothing\":true}";
    }
    std::string text = "{";
    std::string manifest;
    // With no document, the reply is still well formed but its doclist is empty.
    if (!failure.mbNoDocument) {
        text += "\"K_" + location + "\":" + document + ",";
        manifest = "{\"doc\":\"" + location + "\",\"status\":\"" + status + "\"}";
    }
    text += "\"K_manifest\":{\"doclist\":[" + manifest + "]}}";
    LoopbackReply reply = LoopbackReply::Text(200, text);
    reply.mHeaders.emplace_back("X-KVG-itemKey", "K_");
    reply.mDelayMs = failure.mDelayMs;
    if (failure.mbDrop)
        reply.mDropAfter = text.size() / 2;
    return reply;
}

LoopbackReply LoopbackCloudSync::AnswerUpload(const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    const std::string location = FakeCloudQuery(request.mTarget, "loc");
    const std::string name = FakeCloudQuery(request.mTarget, "file");
    std::string named = request.Header("content-md5");
    // The Content-MD5 header takes precedence; the hash from the session is used only when the
    // header is absent.
    const auto expected = mExpectedUploads[location].find(name);
    if (named.empty() && expected != mExpectedUploads[location].end())
        named = expected->second;
    const std::string digest = Digest(request.mBody);
    // A mismatch returns before the store, so the earlier server copy survives. With no hash from
    // either source, the upload is accepted but not counted as checked.
    if (!named.empty() && named != digest) {
        ++mBadUploads;
        return LoopbackReply::Text(400, "{\"code\":1,\"message\":\"digest mismatch\"}");
    }
    if (!named.empty())
        ++mCheckedUploads;
    // The digest becomes the server hash that the next session compares with.
    mLocations[location][name] = ServerFile{digest, request.mBody};
    return LoopbackReply::Text(200, "{}");
}

LoopbackReply LoopbackCloudSync::AnswerDownload(const LoopbackRequest& request) {
    std::lock_guard<std::mutex> guard(mLock);
    const auto found = mLocations.find(FakeCloudQuery(request.mTarget, "loc"));
    const std::string name = FakeCloudQuery(request.mTarget, "file");
    // An unknown location and an unknown file get the same 404, and find avoids creating an empty
    // location as operator[] would.
    if (found == mLocations.end() || found->second.count(name) == 0)
        return LoopbackReply::Text(404, "not found");
    return LoopbackReply::Serve(request, found->second.at(name).mBytes);
}
