/*
 * Feeds hand-written JSON to SyncFs::Manifest and checks what is read, what is refused and how
 * manifests are looked up, copied and compared. ManifestElement builds one entry, a test joins
 * entries into a document, and ManifestFrom parses it. Parsing problems show up through IsValid,
 * so a refused text still yields a manifest object that can be queried and compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/syncfs/SyncFsManifest.h"

namespace {

const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";  // "a"
const std::string kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";  // "b"

// One element of "objects", written out by hand.
std::string ManifestElement(const std::string& name, const std::string& md5, const std::string& length,
                            const std::string& extra = std::string()) {
    // The length is pasted in without quotes, so a caller can pass "\"12\"" to produce a string
    // where a number belongs, or a number outside the accepted range.
    return "{\"name\":\"" + name + "\",\"url\":\"https://files.test/" + md5 + "\",\"md5\":\"" + md5 +
           "\",\"content-length\":" + length + extra + "}";
}

// The count and total are expected values for refused documents too, since entries read before the
// error can remain.
struct ManifestCase {
    const char* mLabel;
    std::string mText;
    bool mbValid;
    size_t mCount;
    int64_t mTotal;
};

// The result of parsing is not checked here; callers that care ask IsValid on the returned
// manifest.
SyncFs::Manifest ManifestFrom(const std::string& text) {
    SyncFs::Manifest manifest;
    manifest.ParseText(text.data(), text.size());
    return manifest;
}

}  // namespace

TEST(SyncFsManifest, DocumentsParseToTheirEntriesOrAreRefused) {
    const std::string a = ManifestElement("a.txt", kMd5A, "1");
    const std::string b = ManifestElement("b.txt", kMd5B, "1");
    // A document cut off or broken after a complete element is invalid but still counts that
    // element, giving 1 and 1, while a refused element leaves 0 and 0. A length of the wrong type
    // keeps the entry and adds 0 to the total. The accepted lengths end at 2147483647, the largest
    // signed 32-bit value; one more is refused.
    const ManifestCase cases[] = {
        {"empty stream", "", true, 0, 0},
        {"empty object", "{}", true, 0, 0},
        {"empty array", "[]", true, 0, 0},
        {"top-level string", "\"x\"", true, 0, 0},
        {"two entries", "{\"fsk\":\"k\",\"objects\":[" + a + "," + b + "]}", true, 2, 2},
        {"comments", "/* head */ {\"objects\": // list\n[" + a + "]}", true, 1, 1},
        {"truncated inside objects", "{\"objects\":[" + a + ",{\"name\":\"b\"", false, 1, 1},
        {"syntax error", "{\"objects\":[" + a + "]]", false, 1, 1},
        {"length as a string", "{\"objects\":[" + ManifestElement("a", kMd5A, "\"12\"") + "]}", true, 1, 0},
        {"largest length", "{\"objects\":[" + ManifestElement("a", kMd5A, "2147483647") + "]}", true, 1, 2147483647},
        {"length of 2^31", "{\"objects\":[" + ManifestElement("a", kMd5A, "2147483648") + "]}", false, 0, 0},
        {"negative length", "{\"objects\":[" + ManifestElement("a", kMd5A, "-1") + "]}", false, 0, 0},
        {"objects outside the root", "{\"x\":{\"objects\":[" + a + "]}}", true, 0, 0},
        {"an array of another key after it", "{\"objects\":[" + a + "],\"more\":[" + b + "]}", true, 1, 1},
        {"a second objects array", "{\"objects\":[" + a + "],\"x\":1,\"objects\":[" + b + "]}", true, 2, 2},
        {"an entry inside an inner array", "{\"objects\":[[" + a + "]," + b + "]}", true, 1, 1},
        {"invalid UTF-8", "{\"fsk\":\"\xff\xfe\",\"objects\":[]}", false, 0, 0},
        // Names, digests and addresses that must not become files or transfers.
        {"name with a folder", "{\"objects\":[" + ManifestElement("../up.txt", kMd5A, "1") + "]}", false, 0, 0},
        {"name with a slash", "{\"objects\":[" + ManifestElement("sub/a", kMd5A, "1") + "]}", false, 0, 0},
        {"missing name", "{\"objects\":[{\"md5\":\"" + kMd5A + "\",\"url\":\"http://h/a\"}]}", false, 0, 0},
        {"upper-case md5", "{\"objects\":[" + ManifestElement("a", "0CC175B9C0F1B6A831C399E269772661", "1") + "]}",
         false, 0, 0},
        {"short md5", "{\"objects\":[" + ManifestElement("a", "0cc175b9", "1") + "]}", false, 0, 0},
        {"file url", "{\"objects\":[{\"name\":\"a\",\"url\":\"file:///etc/passwd\",\"md5\":\"" + kMd5A + "\"}]}",
         false, 0, 0},
    };
    for (const ManifestCase& c : cases) {
        SyncFs::Manifest manifest = ManifestFrom(c.mText);
        EXPECT_EQ(manifest.IsValid(), c.mbValid) << c.mLabel;
        EXPECT_EQ(manifest.GetCount(), c.mCount) << c.mLabel;
        EXPECT_EQ(manifest.GetTotalSize(), c.mTotal) << c.mLabel;
    }
}

TEST(SyncFsManifest, OnlyTheElementsOwnKeysOfTheRightTypeAreRead) {
    // The misleading names follow the real one, so a reader that matched keys without regard to
    // case or nesting depth could overwrite "a.txt" with "upper", "nested" or "deep". The inner
    // "fsk" likewise follows the one at the top.
    const std::string text =
        "{\"fsk\":\"top\",\"objects\":[{\"name\":\"a.txt\",\"Name\":\"upper\",\"fsk\":\"inner\","
        "\"meta\":{\"name\":\"nested\",\"md5\":\"" + kMd5B + "\"},\"url\":\"https://files.test/a\",\"md5\":\"" + kMd5A +
        "\",\"content-length\":7,\"extra\":[1,2,{\"name\":\"deep\"}]}]}";
    SyncFs::Manifest manifest = ManifestFrom(text);
    ASSERT_TRUE(manifest.IsValid());
    ASSERT_EQ(manifest.GetCount(), 1u);
    const SyncFs::FileInfo& entry = *manifest.GetFiles()[0];
    EXPECT_EQ(entry.mName, "a.txt");
    EXPECT_EQ(entry.mMD5, kMd5A.c_str());
    EXPECT_EQ(entry.mUrl, "https://files.test/a");
    EXPECT_EQ(entry.mSize, 7);
    EXPECT_EQ(manifest.mFsk, "top");

    // A key of the wrong type is ignored rather than converted, so the number 12 leaves the text
    // empty.
    EXPECT_EQ(ManifestFrom("{\"fsk\":12,\"objects\":[]}").mFsk, "");
}

TEST(SyncFsManifest, EqualContentsAreChainedNewestFirst) {
    const std::string text = "{\"objects\":[" + ManifestElement("a", kMd5A, "1") + "," +
                             ManifestElement("other", kMd5B, "1") + "," + ManifestElement("b", kMd5A, "1") + "]}";
    SyncFs::Manifest manifest = ManifestFrom(text);
    ASSERT_TRUE(manifest.IsValid());
    // The first and third elements share a digest. The lookup gives the later one, "b", whose link
    // leads to "a", where the chain ends; "other" has a different digest and stays out of it.
    const SyncFs::FileInfo* newest = manifest.FindByHash(String(kMd5A.c_str()));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->mName, "b");
    ASSERT_NE(newest->mpSameContent, nullptr);
    EXPECT_EQ(newest->mpSameContent->mName, "a");
    EXPECT_EQ(newest->mpSameContent->mpSameContent, nullptr);
    EXPECT_TRUE(manifest.Contains(String(kMd5B.c_str())));
    EXPECT_FALSE(manifest.Contains(String("ffffffffffffffffffffffffffffffff")));

    // A copy has its own entries, the same order, links and total.
    SyncFs::Manifest copy = manifest;
    EXPECT_EQ(copy, manifest);
    EXPECT_EQ(copy.GetTotalSize(), manifest.GetTotalSize());
    // Getting the same pointer here would mean that the copy's lookup still led to an entry of the
    // manifest it was copied from.
    ASSERT_NE(copy.FindByHash(String(kMd5A.c_str())), newest);
    EXPECT_EQ(copy.FindByHash(String(kMd5A.c_str()))->mpSameContent->mName, "a");
}

TEST(SyncFsManifest, ComparisonLooksAtValidityThenEntries) {
    // Two different broken texts compare equal because neither is valid. The empty object is valid
    // with no entries, so it differs from both.
    const SyncFs::Manifest invalid1 = ManifestFrom("{");
    const SyncFs::Manifest invalid2 = ManifestFrom("[1,");
    const SyncFs::Manifest empty = ManifestFrom("{}");
    EXPECT_FALSE(invalid1.IsValid());
    EXPECT_EQ(invalid1, invalid2);
    EXPECT_NE(empty, invalid1);

    const std::string a = ManifestElement("a", kMd5A, "1");
    // These two differ in "fsk" alone, which the comparison leaves out. The next two change one
    // property of the entry each, the name and then the length, and either is enough to make them
    // unequal.
    const SyncFs::Manifest one = ManifestFrom("{\"fsk\":\"x\",\"objects\":[" + a + "]}");
    const SyncFs::Manifest sameOtherKey = ManifestFrom("{\"fsk\":\"y\",\"objects\":[" + a + "]}");
    const SyncFs::Manifest renamed = ManifestFrom("{\"objects\":[" + ManifestElement("z", kMd5A, "1") + "]}");
    const SyncFs::Manifest resized = ManifestFrom("{\"objects\":[" + ManifestElement("a", kMd5A, "2") + "]}");
    EXPECT_EQ(one, sameOtherKey);
    EXPECT_NE(one, renamed);
    EXPECT_NE(one, resized);
    EXPECT_NE(one, empty);
}
