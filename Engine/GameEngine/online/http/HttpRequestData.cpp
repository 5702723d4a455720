/*
 * Performs one transfer and, when the reply has an item key, swaps its body for a document's text.
 * ResolveItemResponse works on the mResponse that Perform filled, so it must follow it.
 */
#include "online/http/HttpRequestData.h"

#include "online/http/NetworkDocumentSet.h"
#include "online/webapi/NetworkAPI.h"

HttpRequestData::HttpRequestData(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                                 const Map<String, String>* headers)
    : mURL(url), mMethod(method), mBody(body), mTimeout(timeoutSeconds) {
    if (!url.empty() && headers != nullptr)
        mHeaders = *headers;
}

bool HttpRequestData::Perform() {
    // mHeaders goes by reference and gains JSON Content-Type and Accept entries where it lacks
    // them.
    return HttpFetchString(mURL, mMethod, mBody, mTimeout, mHeaders, mResponse);
}

void HttpRequestData::ResolveItemResponse() {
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
    const auto& listed = documents.GetDocuments();
    if (listed.empty()) {
        mResponse.mError = "Parse Error";
        return;
    }
    String text;
    // Only the first entry is tried, and a failed read sets no mError.
    if (documents.ReadDocument(listed.begin()->first, text).empty())
        mResponse.mBody = text;
}
