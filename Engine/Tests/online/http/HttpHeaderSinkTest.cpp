#include <gtest/gtest.h>

#include <cstring>

#include "online/http/HttpHeaderSink.h"

namespace {

Map<String, String> HeaderSinkParse(std::initializer_list<const char*> lines, String* statusLine = nullptr) {
    Map<String, String> headers;
    HttpHeaderSink sink(headers);
    for (const char* line : lines)
        sink.AddLine(line, std::strlen(line));
    if (statusLine != nullptr)
        *statusLine = sink.GetStatusLine();
    return headers;
}

}  // namespace

TEST(HttpHeaderSink, ReadsTheHeaderBlock) {
    String status;
    Map<String, String> headers = HeaderSinkParse(
        {"HTTP/1.1 200 OK\r\n", "ETag:   \"abc\"\r\n", "X-Long: first\r\n", "  second\r\n", "Set: a\r\n", "Set: b\r\n",
         "no colon here\r\n", "\r\n"},
        &status);
    EXPECT_STREQ(status.c_str(), "HTTP/1.1 200 OK");
    EXPECT_STREQ(headers["ETag"].c_str(), "\"abc\"");
    EXPECT_STREQ(headers["X-Long"].c_str(), "first second");  // folded line
    EXPECT_STREQ(headers["Set"].c_str(), "a, b");            // received twice: both kept
    EXPECT_EQ(headers.size(), 3u);
}

TEST(HttpHeaderSink, AReplyAfterARedirectStartsAfresh) {
    Map<String, String> headers = HeaderSinkParse(
        {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "Server: one\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Server: two\r\n",
         "\r\n"});
    EXPECT_EQ(headers.size(), 1u);
    EXPECT_STREQ(headers["Server"].c_str(), "two");
}

TEST(HttpHeaderSink, OddLinesAreHarmless) {
    // A continuation before any header, a lone colon, bare CR and LF, bytes of every value.
    Map<String, String> headers = HeaderSinkParse({" stray\r\n", ":\r\n", "\r", "\n", "A:\r\n", "B: \x01\xff\r\n"});
    EXPECT_STREQ(headers["A"].c_str(), "");
    EXPECT_STREQ(headers["B"].c_str(), "\x01\xff");
}

TEST(HttpHeaderSink, AContinuationRightAfterTheStatusLineIsRefused) {
    Map<String, String> headers;
    HttpHeaderSink sink(headers);
    auto add = [&](const char* line) { return sink.AddLine(line, std::strlen(line)); };
    EXPECT_TRUE(add("HTTP/1.1 302 Found\r\n"));
    EXPECT_TRUE(add("Location: /b\r\n"));
    EXPECT_TRUE(add(" more\r\n"));  // folds a header of its own reply
    EXPECT_TRUE(add("HTTP/1.1 200 X\r\n"));
    EXPECT_FALSE(add(" :\r\n"));
    EXPECT_TRUE(add("HTTP/1.1 200 X\r\n"));
    char fold[] = "\tx\r\n";
    EXPECT_EQ(HttpHeaderSink::CurlCallback(fold, 1, std::strlen(fold), &sink), 0u);  // ends the transfer
}
