#include "online/http/HttpHeaderSink.h"

#include <cstring>

namespace {

bool HttpHeaderIsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line less its trailing CR and LF.
size_t HttpHeaderContentSize(const char* line, size_t size) {
    while (size > 0 && (line[size - 1] == '\n' || line[size - 1] == '\r'))
        --size;
    return size;
}

void HttpHeaderAppendValue(Map<String, String>& headers, const String& name, const char* value, size_t size) {
    String& entry = headers[name];
    if (!entry.empty() && size > 0)
        entry.append(", ");
    entry.append(value, size);
}

}  // namespace

bool HttpHeaderSink::AddLine(const char* line, size_t size) {
    size = HttpHeaderContentSize(line, size);
    if (size == 0)
        return true;
    const bool firstOfReply = mbAfterStatusLine;
    mbAfterStatusLine = false;
    if (size >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
        mStatusLine.assign(line, size);
        mHeaders.clear();
        mCurrentName.clear();
        mbAfterStatusLine = true;
        return true;
    }
    if (HttpHeaderIsBlank(line[0])) {
        if (firstOfReply)
            return false;
        if (mCurrentName.empty())
            return true;
        // A folded line adds its text to the value, after one blank.
        size_t start = 0;
        while (start < size && HttpHeaderIsBlank(line[start]))
            ++start;
        String& entry = mHeaders[mCurrentName];
        entry.append(" ");
        entry.append(line + start, size - start);
        return true;
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', size));
    if (colon == nullptr || colon == line) {
        mCurrentName.clear();  // not a header: ignored, and nothing continues it
        return true;
    }
    mCurrentName.assign(line, static_cast<size_t>(colon - line));
    size_t start = static_cast<size_t>(colon - line) + 1;
    while (start < size && HttpHeaderIsBlank(line[start]))
        ++start;
    size_t end = size;
    while (end > start && HttpHeaderIsBlank(line[end - 1]))
        --end;
    HttpHeaderAppendValue(mHeaders, mCurrentName, line + start, end - start);
    return true;
}

size_t HttpHeaderSink::CurlCallback(char* data, size_t size, size_t count, void* user) {
    return static_cast<HttpHeaderSink*>(user)->AddLine(data, size * count) ? size * count : 0;
}
