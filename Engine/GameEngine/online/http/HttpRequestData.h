#pragma once
// One request as the request jobs and waiting script requests carry it: what to send, and
// the response the transfer fills. Perform runs it on the calling thread (a worker of the
// "HTTP" pool in practice) through the guarded HttpFetchString.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "online/http/Http_Curl.h"

class HttpRequestData {
public:
    // Copies the fields; the headers only when the URL is not empty and `headers` is given.
    HttpRequestData(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                    const Map<String, String>* headers);

    // The transfer; false when it failed or the client refused it (shutdown, no client).
    bool Perform();
    // A reply marked by "X-KVG-itemKey" is reduced to the text of its first document (in
    // name order); that document missing from the cache leaves the body as received. A reply
    // that does not split, or lists no document, keeps its body and sets mError.
    void ResolveItemResponse();

    String mURL;
    HttpMethod mMethod;
    String mBody;
    Map<String, String> mHeaders;
    int32_t mTimeout;
    HttpResponse mResponse;
};
