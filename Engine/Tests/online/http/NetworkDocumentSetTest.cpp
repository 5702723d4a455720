/*
 * Checks the class that joins named documents into one JSON body and splits a reply into one file
 * per document. In a reply each member name starts with an item key, XK here, and the manifest
 * member lists a status for each document. Received documents become IN_ files in the folder
 * behind the "<Temp>/" location; the set deletes them when it is destroyed, unless a file was
 * detached first. The fixture gives each test its own folder and location, while the plain tests
 * run without one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "online/http/NetworkDocumentSet.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/host/TempFolder.h"

namespace {

// With the key XK, the member XKdoc1 is the document doc1 and XKmanifest is the manifest, so this
// reply should leave the text {"x":1} in IN_doc1.
constexpr const char* kReference =
    "{\"XKdoc1\":{\"x\":1},\"XKmanifest\":{\"doclist\":[{\"doc\":\"doc1\",\"status\":\"success\"}]}}";

// A "<Temp>/" location over a fresh folder.
class NetworkDocumentSetTest : public ::testing::Test {
protected:
    // No set is handed this location: it only has to exist while a reply is parsed.
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        mpTemp = new ResourceConcreteLocation_Directory(Symbol("<Temp>/"), String(mFolder.GetPath().c_str()));
    }
    // Lets go of the location while the folder it points to still exists.
    void TearDown() override { mpTemp = nullptr; }
    // A file that does not exist reads as an empty text, so comparing with a non-empty text also
    // proves that the file is there.
    std::string ReadFile(const char* name) const {
        std::ifstream file(mFolder.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool FileExists(const std::string& name) const { return std::filesystem::exists(mFolder.File(name)); }
    // Counts everything in the folder whatever its name, so a leftover under an unexpected name
    // shows up too.
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(mFolder.GetPath()),
                                                 std::filesystem::directory_iterator()));
    }

    TempFolder mFolder{"netdocs"};
    Ptr<ResourceConcreteLocation> mpTemp;
};

}  // namespace

TEST(NetworkDocumentSet, BodyJoinsDocumentsInOrderAndRefusesBadNames) {
    NetworkDocumentSet set;
    EXPECT_TRUE(set.AddDocument(String("a"), String("{}")));
    EXPECT_TRUE(set.AddDocument(String("b"), String("[1]")));
    // A refused name leaves no trace: the body and the count below hold just the two documents
    // added before.
    for (const char* name : {"", "a/b", "x!", "<a>", "a*", "q?", "quo\"te", "back\\slash", "line\nfeed"})
        EXPECT_FALSE(set.AddDocument(String(name), String("{}"))) << name;
    EXPECT_STREQ(set.FinishBody().c_str(), "{\"a\":{},\"b\":[1]}");
    EXPECT_EQ(set.GetDocuments().size(), 2u);
    // A colon is accepted here, although a reply member named a:b is refused in a later test.
    EXPECT_TRUE(NetworkDocumentSet::IsValidName(String("scores:1")));
}

TEST_F(NetworkDocumentSetTest, ReferenceReplyWritesTheDocumentAndRemovesItWithTheSet) {
    {
        NetworkDocumentSet set;
        // Starts with a stale text to show that a successful parse clears it.
        String error("old");
        set.ParseReply(error, String(kReference), String("XK"));
        EXPECT_STREQ(error.c_str(), "");
        NetworkDocument* doc = set.FindDocument(String("doc1"));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->mFlags, NetworkDocument::eDocumentReceived);
        // The manifest's "success" is kept as an empty status; other texts, such as "quota", are
        // kept as they are.
        EXPECT_STREQ(doc->mStatus.c_str(), "");
        EXPECT_EQ(ReadFile("IN_doc1"), "{\"x\":1}");
        String text;
        // ReadDocument returns an error text, empty on success, and hands the content back through
        // its second argument.
        EXPECT_STREQ(set.ReadDocument(String("doc1"), text).c_str(), "");
        EXPECT_STREQ(text.c_str(), "{\"x\":1}");
        EXPECT_STREQ(set.ReadDocument(String("other"), text).c_str(), "Missing");
    }
    EXPECT_FALSE(FileExists("IN_doc1"));
}

TEST_F(NetworkDocumentSetTest, DetachedFilesOutliveTheSetAndEveryLiveReplyKeepsItsOwnFile) {
    ResourceAddressString detached;
    {
        NetworkDocumentSet set;
        String error;
        set.ParseReply(error, String(kReference), String("XK"));
        // The address has to be taken while the set exists, since it is what DeleteFile needs
        // later on.
        EXPECT_STREQ(set.GetDocumentAddress(String("doc1"), detached).c_str(), "");
        // Detaching moves the duty to delete the file from the set to the caller.
        set.DetachFile(String("doc1"));
    }
    EXPECT_TRUE(FileExists("IN_doc1"));

    // Replies of one document name held at once (two requests finishing together on two
    // workers, or a file another owner took) never share a file.
    auto reply = [](const char* value) {
        return String((std::string("{\"XKdoc1\":") + value +
                       ",\"XKmanifest\":{\"doclist\":[{\"doc\":\"doc1\",\"status\":\"success\"}]}}").c_str());
    };
    {
        NetworkDocumentSet first;
        NetworkDocumentSet second;
        String error;
        // The detached file still occupies IN_doc1, so both sets have to store their doc1 under
        // other names.
        first.ParseReply(error, reply("[2]"), String("XK"));
        second.ParseReply(error, reply("[3]"), String("XK"));
        second.ParseReply(error, reply("[4]"), String("XK"));  // its earlier file goes
        String text;
        EXPECT_STREQ(first.ReadDocument(String("doc1"), text).c_str(), "");
        EXPECT_STREQ(text.c_str(), "[2]");
        EXPECT_STREQ(second.ReadDocument(String("doc1"), text).c_str(), "");
        EXPECT_STREQ(text.c_str(), "[4]");
        EXPECT_EQ(ReadFile("IN_doc1"), "{\"x\":1}");
        // The three are the detached file, the [2] of the first set and the [4] of the second. The
        // [3] went when its set parsed again.
        EXPECT_EQ(FileCount(), 3u);
    }
    // Both sets have deleted their own files by now, which leaves the detached one.
    EXPECT_EQ(FileCount(), 1u);
    NetworkDocumentSet::DeleteFile(detached);
    EXPECT_FALSE(FileExists("IN_doc1"));
    {
        NetworkDocumentSet set;
        String error;
        set.ParseReply(error, String(kReference), String("XK"));
        EXPECT_EQ(ReadFile("IN_doc1"), "{\"x\":1}");  // the name is free again
    }
}

TEST_F(NetworkDocumentSetTest, ManifestStatusesAndReplyErrors) {
    struct Case {
        const char* mBody;
        const char* mError;
        int32_t mFlags;  // of "sent" afterwards
        const char* mStatus;
    };
    // Each case starts from a set that holds only "sent". That document is marked failed when its
    // manifest status is not "success", or when the reply has documents but no manifest. A missing
    // body or a parse error leaves its flags at 0. A manifest without a doclist counts as an empty
    // one, while a member named just XK, with nothing after the key, is a parse error.
    const Case cases[] = {
        {"{\"XKmanifest\":{\"doclist\":[{\"doc\":\"sent\",\"status\":\"quota\"}]}}", "",
         NetworkDocument::eDocumentFailed, "quota"},
        {"{\"XKmanifest\":{\"doclist\":[{\"doc\":\"sent\",\"status\":\"success\"}]}}", "", 0, ""},
        {"{\"XKmanifest\":{\"doclist\":[]}}", "", 0, ""},
        {"{\"XKmanifest\":{\"other\":1}}", "", 0, ""},
        // A manifest naming a document the set does not hold is only reported.
        {"{\"XKmanifest\":{\"doclist\":[{\"doc\":\"stranger\",\"status\":\"success\"}]}}", "", 0, ""},
        {"{\"XKdoc1\":{\"x\":1}}", "Missing Manifest", NetworkDocument::eDocumentFailed, ""},
        {"[1,2]", "Missing Body", 0, ""},
        {"", "Missing Body", 0, ""},
        {"{\"XK\":1}", "Parse Error", 0, ""},
        {"{\"XKdoc1\":}", "Parse Error", 0, ""},
        {"{\"XKmanifest\":{\"doclist\":[{\"doc\":\"\",\"status\":\"success\"}]}}", "Parse Error", 0, ""},
    };
    for (const Case& c : cases) {
        NetworkDocumentSet set;
        ASSERT_TRUE(set.AddDocument(String("sent"), String("{}")));
        String error;
        set.ParseReply(error, String(c.mBody), String("XK"));
        EXPECT_STREQ(error.c_str(), c.mError) << c.mBody;
        const NetworkDocument* sent = set.FindDocument(String("sent"));
        EXPECT_EQ(sent->mFlags, c.mFlags) << c.mBody;
        EXPECT_STREQ(sent->mStatus.c_str(), c.mStatus) << c.mBody;
        String text;
        // "sent" was only sent and no case brings it back as a document, so there is nothing to
        // read even after a success.
        EXPECT_STREQ(set.ReadDocument(String("sent"), text).c_str(), "Missing");
    }
}

TEST_F(NetworkDocumentSetTest, AReplyWithoutItemKeyDoesNotSplit) {
    NetworkDocumentSet set;
    String error;
    set.ParseReply(error, String("{\"doc1\":{\"x\":1},\"manifest\":{\"doclist\":[]}}"), String());
    EXPECT_STREQ(error.c_str(), "Parse Error");
    // A failed split leaves neither a document in the set nor a file in the folder.
    EXPECT_EQ(set.FindDocument(String("doc1")), nullptr);
    EXPECT_EQ(FileCount(), 0u);
}

TEST_F(NetworkDocumentSetTest, HostileMemberNamesNeverBecomePaths) {
    for (const char* name : {"../escape", "a/b", "..\\up", "a:b", "<Temp>", "x\x01y", "*"}) {
        NetworkDocumentSet set;
        String error;
        const std::string body = std::string("{\"XK") + name + "\":{\"x\":1},\"XKmanifest\":{\"doclist\":[]}}";
        set.ParseReply(error, String(body.c_str()), String("XK"));
        EXPECT_STREQ(error.c_str(), "Parse Error") << name;
        EXPECT_EQ(FileCount(), 0u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mFolder.GetPath()).parent_path() / "IN_../escape"));
}

TEST_F(NetworkDocumentSetTest, EveryTruncationOfAReplyFailsCleanly) {
    const std::string reference(kReference);
    // Length 0 is the empty body and the full text is left out, so each cut lacks at least the
    // closing brace.
    for (size_t length = 0; length < reference.size(); ++length) {
        NetworkDocumentSet set;
        String error;
        const std::string cut = reference.substr(0, length);
        set.ParseReply(error, String(cut.c_str(), cut.size()), String("XK"));
        // Only cuts inside the manifest's last entry may still succeed; none reads past the end.
        if (error.empty()) {
            // A cut that reports no error has to have delivered the document, so a loss cannot
            // pass unnoticed.
            EXPECT_NE(set.FindDocument(String("doc1")), nullptr) << cut;
        }
    }
}

// A plain TEST, so no fixture provides "<Temp>/". The same reply parses in the fixture's tests,
// which means the error here comes from having nowhere to store the document.
TEST(NetworkDocumentSet, NoTempLocationIsAParseError) {
    NetworkDocumentSet set;
    String error;
    set.ParseReply(error, String(kReference), String("XK"));
    EXPECT_STREQ(error.c_str(), "Parse Error");
}
