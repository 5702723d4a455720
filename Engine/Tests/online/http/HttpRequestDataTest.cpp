#include <gtest/gtest.h>

#include "online/http/HttpRequestData.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/host/TempFolder.h"

namespace {

// A "<Temp>/" location over a fresh folder, where the documents of a reply are kept.
class HttpRequestDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        mpTemp = new ResourceConcreteLocation_Directory(Symbol("<Temp>/"), String(mFolder.GetPath().c_str()));
    }
    void TearDown() override { mpTemp = nullptr; }

    TempFolder mFolder{"httprequestdata"};
    Ptr<ResourceConcreteLocation> mpTemp;
};

}  // namespace

// The headers are copied only for a request that has a URL.
TEST(HttpRequestData, CopiesHeadersOnlyWithAURL) {
    Map<String, String> headers;
    headers[String("Accept")] = String("text/plain");
    const HttpRequestData withURL(String("http://127.0.0.1/"), eHttpMethod_POST, String("b"), 10, &headers);
    EXPECT_EQ(withURL.mHeaders.size(), 1u);
    const HttpRequestData withoutURL(String(), eHttpMethod_POST, String("b"), 10, &headers);
    EXPECT_EQ(withoutURL.mHeaders.size(), 0u);
}

// A reply marked by an item key becomes the text of its first document in name order; one that
// lists no document, or does not split, keeps its body and gets an error; an unmarked reply
// passes through.
TEST_F(HttpRequestDataTest, AnItemReplyBecomesItsFirstDocument) {
    const struct {
        const char* mKey;
        const char* mBody;
        const char* mExpectedBody;
        const char* mExpectedError;
    } cases[] = {
        {nullptr, "{\"K_a\":{\"x\":1}}", "{\"K_a\":{\"x\":1}}", ""},
        {"K_", "{\"K_b\":{\"y\":2},\"K_a\":{\"x\":1},\"K_manifest\":{\"doclist\":[]}}", "{\"x\":1}", ""},
        {"K_", "{\"K_manifest\":{\"doclist\":[]}}", "{\"K_manifest\":{\"doclist\":[]}}", "Parse Error"},
        {"K_", "[1]", "[1]", "Missing Body"},
    };
    for (const auto& c : cases) {
        HttpRequestData request(String("http://127.0.0.1/"), eHttpMethod_GET, String(), 0, nullptr);
        request.mResponse.mBody = String(c.mBody);
        if (c.mKey != nullptr)
            request.mResponse.mHeaders[String("X-KVG-itemKey")] = String(c.mKey);
        request.ResolveItemResponse();
        EXPECT_STREQ(request.mResponse.mBody.c_str(), c.mExpectedBody) << c.mBody;
        EXPECT_STREQ(request.mResponse.mError.c_str(), c.mExpectedError) << c.mBody;
    }
}
