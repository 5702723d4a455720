#include <gtest/gtest.h>

#include <cstring>

#include "dialog/ids/JiraRecordManager.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace jira_record_manager_test {

using namespace layouttest;

namespace {

// The stream `image` with `annotation` as its annotation section (nothing in main).
Bytes JiraStreamWithAnnotation(const StreamImage& image, const Bytes& annotation) {
    Bytes bytes = image.mHead;
    const uint32_t mainSize = 0;
    const uint32_t annotationSize = static_cast<uint32_t>(annotation.size());
    std::memcpy(bytes.data() + 4, &mainSize, 4);
    std::memcpy(bytes.data() + 8, &annotationSize, 4);
    bytes.insert(bytes.end(), annotation.begin(), annotation.end());
    return bytes;
}

// Reads `nested` (a whole stream) as a stream nested in another, where the annotation
// section is read (the top level of a stream never reads it); the answer.
int JiraReadNested(JiraRecordManager& manager, const Bytes& nested) {
    const Bytes outer = ByteWriter()
                            .Text("6VSM")
                            .U32(static_cast<uint32_t>(nested.size()))
                            .U32(0)
                            .U32(0)
                            .I32(0)
                            .Append(nested)
                            .Get();
    MetaStream stream;
    if (!stream.OpenOnStorage(metatest::MakeStorage(outer), eMetaStream_Read, MetaStreamOpenParams{}))
        return -1;
    if (!stream.PushContext())
        return -2;
    const int answer = Meta_SerializeFull(&stream, &manager, GetTypeDescription<JiraRecordManager>());
    stream.PopContext();
    stream.Close();
    return answer;
}

}  // namespace

TEST(JiraRecordManagerLayout, KeysLiveOnlyInTheAnnotationSection) {
    Meta_RegisterIntrinsicSerialize();
    JiraRecordManager manager;
    manager.AddRecord(String("DLG-7"), Ptr<JiraRecord>(new JiraRecord(String("DLG-7"), String("DLG"))));
    manager.AddRecord(String("ART-2"), Ptr<JiraRecord>(new JiraRecord()));
    const StreamImage image = WriteImage(manager);
    EXPECT_TRUE(image.mMain.empty()) << "nothing in the main section";
    const Bytes annotation = ByteWriter().I32(2).Str("ART-2").Str("DLG-7").Get();  // in key order
    EXPECT_EQ(image.mRest, annotation);

    { // Read back: the same keys, each with a new empty record; a key stored twice keeps one.
        JiraRecordManager read;
        const Bytes twice = ByteWriter().I32(3).Str("ART-2").Str("DLG-7").Str("ART-2").Get();
        ASSERT_EQ(JiraReadNested(read, JiraStreamWithAnnotation(image, twice)), eMetaOp_Succeed);
        ASSERT_EQ(read.mRecords.size(), 2u);
        ASSERT_TRUE(read.mRecords[String("DLG-7")]);
        EXPECT_TRUE(read.mRecords[String("DLG-7")]->mIssueKey.empty()) << "records are not stored";
    }
    { // A stream without the section leaves the records as they were, nested or not (the top
      // level of a stream has no annotation section to read).
        JiraRecordManager read;
        read.AddRecord(String("OLD-1"), Ptr<JiraRecord>(new JiraRecord()));
        ASSERT_EQ(JiraReadNested(read, JiraStreamWithAnnotation(image, Bytes())), eMetaOp_Succeed);
        ASSERT_EQ(ReadBytes(read, JiraStreamWithAnnotation(image, ByteWriter().I32(1).Str("NEW-1").Get())),
                  eMetaOp_Succeed);
        ASSERT_EQ(read.mRecords.size(), 1u);
        EXPECT_TRUE(read.mRecords.find(String("OLD-1")) != read.mRecords.end());
    }
    { // A count beyond the bytes left is refused before anything is made.
        JiraRecordManager read;
        const Bytes damaged = ByteWriter().I32(100000).Str("ART-2").Get();
        ConsoleCapture console;
        EXPECT_NE(JiraReadNested(read, JiraStreamWithAnnotation(image, damaged)), eMetaOp_Succeed);
        EXPECT_TRUE(read.mRecords.empty());
    }
    const JiraRecordManager copy(manager);
    ASSERT_EQ(copy.mRecords.size(), 2u);
    EXPECT_NE(copy.mRecords.find(String("DLG-7"))->second.Get(), manager.mRecords[String("DLG-7")].Get());
}

}  // namespace jira_record_manager_test
