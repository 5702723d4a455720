// HTTP reply header blocks as a server sends them: status lines, headers, folded lines and
// repeats, split into lines the way libcurl hands them over; then the ETag and item-key reads.
#include <cstring>

#include "FuzzSupport.h"
#include "online/http/HttpHeaderSink.h"
#include "online/http/Http_Curl.h"
#include "online/webapi/NetworkAPI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    HttpResponse response;
    HttpHeaderSink sink(response.mHeaders);
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start < size) {
        const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = newline != nullptr ? static_cast<size_t>(newline - text) + 1 : size;
        sink.AddLine(text + start, end - start);
        start = end;
    }
    (void)sink.GetStatusLine();
    (void)HttpGetETag(response);
    (void)NetworkAPI::GetItemKey(response.mHeaders);
    return 0;
}
