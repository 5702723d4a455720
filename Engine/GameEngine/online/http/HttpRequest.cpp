/*
 * Sends one request through HttpFetchString and can then swap the raw reply for a document's text.
 * Run fills mResponse, whose headers and body ApplyDocumentReply reads, so Run comes first.
 */
#include "online/http/HttpRequest.h"

#include "online/http/NetworkDocumentSet.h"
#include "online/webapi/NetworkAPI.h"

HttpRequest::HttpRequest(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                                 const Map<String, String>* headers)
    : mURL(url), mMethod(method), mBody(body), mTimeout(timeoutSeconds) {
    if (!url.empty() && headers != nullptr)
        mHeaders = *headers;
}

bool HttpRequest::Run() {
    return HttpFetchString(mURL, mMethod, mBody, mTimeout, mHeaders, mResponse);
}

void HttpRequest::ApplyDocumentReply() {
    const String key = NetworkAPI::GetItemKey(mResponse.mHeaders);
    if (key.empty())
        return;
    NetworkDocumentSet documents;
    String error;
    documents.ParseReply(error, mResponse.mBody, key);
    if (!error.empty()) {
        mResponse.mError = error;
        return;
    }
    for (const auto& entry : documents.GetDocuments()) {
        if ((entry.second->mFlags & NetworkDocument::eDocumentReceived) == 0)
            continue;
        String text;
        // An empty return means the read worked; otherwise the search goes on to the next received
        // entry.
        if (documents.ReadDocument(entry.first, text).empty()) {
            mResponse.mBody = text;
            return;
        }
    }
    // Reached when no entry was both received and readable; mBody keeps the raw reply.
    mResponse.mError = "Parse Error";
}
