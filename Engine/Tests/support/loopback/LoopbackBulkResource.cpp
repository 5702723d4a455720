/*
 * Stores uploaded documents in memory and serves them back, with failures per name or for every
 * request. Answer checks the overall failure first, then passes POST to Upload and GET to
 * Download. Upload cuts the body into raw members with SplitMembers, and both build their status
 * list for Manifest while holding mLock. Documents stay unparsed text from upload to download. The
 * route captures this object, so it must outlive the requests the server handles.
 */
#include "support/loopback/LoopbackBulkResource.h"

#include <sstream>

LoopbackBulkResource::LoopbackBulkResource(LoopbackHttpServer& server, const std::string& path) {
    server.Route(path, [this](const LoopbackRequest& request) { return Answer(request); });
}

void LoopbackBulkResource::Put(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> guard(mLock);
    mDocuments[name] = text;
}

// Leaves a stored document in place: it still appears in GetDocuments, but downloads report the
// failure instead of its text.
void LoopbackBulkResource::Fail(const std::string& name, const std::string& reason) {
    std::lock_guard<std::mutex> guard(mLock);
    mFailures[name] = reason;
}

void LoopbackBulkResource::FailRequests(int status, const std::string& body) {
    std::lock_guard<std::mutex> guard(mLock);
    mFailStatus = status;
    mFailBody = body;
}

std::map<std::string, std::string> LoopbackBulkResource::GetDocuments() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mDocuments;
}

std::vector<std::string> LoopbackBulkResource::GetUploadedNames() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mUploadedNames;
}

// Walks the text once with a single index and copies each value exactly as written, so numbers and
// nested objects keep their formatting. For {"a":[1,2],"b":3} it yields a with [1,2] and b with 3.
// Members found before a syntax error stay in the vector, so callers must check the result before
// using them.
bool LoopbackBulkResource::SplitMembers(const std::string& body,
                                        std::vector<std::pair<std::string, std::string>>& members) {
    size_t i = 0;
    auto skipBlanks = [&]() {
        while (i < body.size() && (body[i] == ' ' || body[i] == '\n' || body[i] == '\r' || body[i] == '\t'))
            ++i;
    };
    skipBlanks();
    if (i >= body.size() || body[i++] != '{')
        return false;
    for (;;) {
        skipBlanks();
        // Ends an empty object as well as one whose last value stopped at this brace.
        if (i < body.size() && body[i] == '}')
            return true;
        if (i >= body.size() || body[i++] != '"')
            return false;
        const size_t nameEnd = body.find('"', i);
        if (nameEnd == std::string::npos)
            return false;
        std::string name = body.substr(i, nameEnd - i);
        i = nameEnd + 1;
        skipBlanks();
        if (i >= body.size() || body[i++] != ':')
            return false;
        skipBlanks();
        // The value runs to the ',' or '}' at depth 0 outside strings.
        const size_t start = i;
        // Counts braces and brackets together: in [1,2] the comma is seen at depth 1 and does not
        // end the value.
        int depth = 0;
        bool inString = false;
        for (; i < body.size(); ++i) {
            const char c = body[i];
            if (inString) {
                // Steps over the escaped character, so \" does not end the string.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // At depth 0 this brace closes the outer object; it is not consumed, and the next
                // round of the outer loop returns on it.
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        // Running out of text means that the value or the object was never closed.
        if (i >= body.size())
            return false;
        members.emplace_back(name, body.substr(start, i - start));
        if (body[i] == ',')
            ++i;
    }
}

std::string LoopbackBulkResource::Manifest(const std::vector<std::pair<std::string, std::string>>& statuses) {
    std::string text = "{\"doclist\":[";
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (i > 0)
            text += ",";
        text += "{\"doc\":\"" + statuses[i].first + "\",\"status\":\"" + statuses[i].second + "\"}";
    }
    return text + "]}";
}

LoopbackReply LoopbackBulkResource::Answer(const LoopbackRequest& request) {
    {
        // The lock ends with this block because Upload and Download take the same non-recursive
        // mutex themselves.
        std::lock_guard<std::mutex> guard(mLock);
        if (mFailStatus != 0)
            return LoopbackReply::Text(mFailStatus, mFailBody);
    }
    if (request.mMethod == "POST")
        return Upload(request);
    if (request.mMethod == "GET")
        return Download(request);
    return LoopbackReply::Text(405, "method not allowed");
}

LoopbackReply LoopbackBulkResource::Upload(const LoopbackRequest& request) {
    std::vector<std::pair<std::string, std::string>> members;
    if (!SplitMembers(request.mBody, members))
        return LoopbackReply::Text(400, "bad body");
    std::vector<std::pair<std::string, std::string>> statuses;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& [name, value] : members) {
            // Recorded before the failure lookup, so GetUploadedNames also holds refused names,
            // and a repeated name once per upload.
            mUploadedNames.push_back(name);
            auto failure = mFailures.find(name);
            if (failure != mFailures.end()) {
                // The reason itself becomes the manifest status; any earlier version of the
                // document stays stored.
                statuses.emplace_back(name, failure->second);
                continue;
            }
            mDocuments[name] = value;
            statuses.emplace_back(name, "success");
        }
    }
    LoopbackReply reply = LoopbackReply::Text(200, "{\"" + std::string(kItemKey) + "manifest\":" + Manifest(statuses) + "}");
    reply.mHeaders.emplace_back("X-KVG-itemKey", kItemKey);
    return reply;
}

LoopbackReply LoopbackBulkResource::Download(const LoopbackRequest& request) {
    std::set<std::string> wanted;
    std::stringstream list(request.Header("x-kvg-includeonly"));
    // Empty pieces are dropped and the set sorts and removes duplicates: "b,,a,b" asks for a and
    // b.
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            wanted.insert(name);
    std::string body = "{";
    std::vector<std::pair<std::string, std::string>> statuses;
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::set<std::string> names = wanted;
        // Without a filter only stored names are listed, so a failing name that was never stored
        // is not reported.
        if (names.empty())
            for (const auto& entry : mDocuments)
                names.insert(entry.first);
        for (const std::string& name : names) {
            auto failure = mFailures.find(name);
            auto document = mDocuments.find(name);
            // A set failure wins over a stored document; "not found" is used only when no failure
            // is set.
            if (failure != mFailures.end() || document == mDocuments.end()) {
                statuses.emplace_back(name, failure != mFailures.end() ? failure->second : "not found");
                continue;
            }
            // The trailing comma is always followed by the manifest member.
            body.append("\"").append(kItemKey).append(name).append("\":").append(document->second).append(",");
            statuses.emplace_back(name, "success");
        }
    }
    body.append("\"").append(kItemKey).append("manifest\":").append(Manifest(statuses)).append("}");
    LoopbackReply reply = LoopbackReply::Text(200, body);
    reply.mHeaders.emplace_back("X-KVG-itemKey", kItemKey);
    return reply;
}
