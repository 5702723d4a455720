#pragma once
// A fake of the web service "bulkresource" on a LoopbackHttpServer: it keeps the documents
// uploaded to it and answers the way the service does, with multi-document replies cut by
// the item key ("X-KVG-itemKey") and a manifest of one status per document.
//
//     LoopbackHttpServer server;
//     LoopbackBulkResource bulk(server, "/1/bulkresource/");
//     bulk.Put("scores", "{\"top\":10}");
//     bulk.Fail("broken", "refused");       // uploads and downloads of "broken" fail
//
// POST: every member of the JSON body is stored, except the failing ones; the reply holds
// only the manifest. GET: the stored documents ("X-KVG-includeOnly: a,b" picks some), each
// followed in the manifest by "success"; a failing or unknown name asked for is reported with
// its failure and sent without a body.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/loopback/LoopbackHttpServer.h"

class LoopbackBulkResource {
public:
    static constexpr const char* kItemKey = "KVGITEM_";

    LoopbackBulkResource(LoopbackHttpServer& server, const std::string& path);

    void Put(const std::string& name, const std::string& text);
    // Documents of `name` fail with `reason` from now on.
    void Fail(const std::string& name, const std::string& reason);
    // Every request is answered with `status` and `body` (no item key) until cleared with 0.
    void FailRequests(int status, const std::string& body);
    std::map<std::string, std::string> GetDocuments() const;
    // The member names of every upload received, in order.
    std::vector<std::string> GetUploadedNames() const;

    // The top-level members of a JSON object text, raw; false when it is not one.
    static bool SplitMembers(const std::string& body, std::vector<std::pair<std::string, std::string>>& members);

private:
    LoopbackReply Answer(const LoopbackRequest& request);
    LoopbackReply Upload(const LoopbackRequest& request);
    LoopbackReply Download(const LoopbackRequest& request);
    static std::string Manifest(const std::vector<std::pair<std::string, std::string>>& statuses);

    mutable std::mutex mLock;
    std::map<std::string, std::string> mDocuments;
    std::map<std::string, std::string> mFailures;
    std::vector<std::string> mUploadedNames;
    int mFailStatus = 0;
    std::string mFailBody;
};
