#pragma once
// Collects the header lines of an HTTP reply as libcurl hands them over, one line per call,
// into a name -> value map. Reply headers are outside data: every line is taken as bytes,
// nothing in it is trusted.
//
// - A status line ("HTTP/...") starts a new reply: it is kept as the status line and the map
//   is emptied, so after redirects the map holds the headers of the final reply only.
// - "Name: value" enters value under Name; a header received twice keeps both values
//   joined by ", ".
// - A line beginning with a blank or tab continues the previous header. As the first line
//   after a status line it continues nothing of its reply: the sink refuses it, and the
//   libcurl callback ends the transfer (libcurl would join it to a header of an earlier reply,
//   or, on a handle used before, read freed memory).
// - The empty line that ends the block changes nothing.
#include <cstddef>

#include "containers/Map.h"
#include "core/text/String.h"

class HttpHeaderSink {
public:
    explicit HttpHeaderSink(Map<String, String>& headers) : mHeaders(headers) {}

    // One header line as received (with or without its CR LF); false when it is refused.
    bool AddLine(const char* line, size_t size);
    const String& GetStatusLine() const { return mStatusLine; }

    // The libcurl header callback over a sink given as user data; consumes the line, or ends
    // the transfer (a write error) when the sink refuses it.
    static size_t CurlCallback(char* data, size_t size, size_t count, void* user);

private:
    Map<String, String>& mHeaders;
    String mStatusLine;
    String mCurrentName;
    bool mbAfterStatusLine = false;
};
