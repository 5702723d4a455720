/*
 * Pins the stored byte layout of localized voice lines and the types around them by comparing what
 * the serializer writes with bytes put together by hand. A test fills an object, takes its stream
 * image with WriteImage, checks the main section against a ByteWriter sequence, then reads bytes
 * back through the same image into a second object. Damaged copies of the good bytes show that a
 * false count or a short stream ends in a failure and a console message. Sizes and offsets are
 * worked out by hand, so a stored member that is added, dropped or moved has to be followed here.
 */
#include <gtest/gtest.h>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/Language.h"
#include "voice/LanguageRes.h"

namespace language_res_layout_test {

using namespace layouttest;

namespace {

// Asks for the Animation and SoundData descriptions before a test body runs and drops the results,
// so only the effect of asking counts. The tests below expect bare handle names to gain .anm and
// .wav, the endings of these two types.
class LanguageLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<Animation>();
        GetTypeDescription<SoundData>();
    }
};

// Sets a handle through the reflected string operation, so the step from text to resource name is
// covered too. A failing ASSERT leaves only this helper; the calling test runs on with the handle
// as it is.
template <class T>
void SetFromText(Handle<T>& handle, const char* text) {
    String value(text);
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, GetTypeDescription<Handle<T>>(), nullptr, &value),
              eMetaOp_Succeed);
}

}  // namespace

TEST_F(LanguageLayout, LanguageResMatchesItsMemberList) {
    LanguageRes line;
    line.mResName = Symbol("line1");
    line.mID = 7;
    line.mIDAlias = 8;
    // The text has no ending, yet the names expected below are the CRCs of line1.anm and
    // line1.wav: the conversion adds the ending that goes with the handle's type.
    SetFromText(line.mhAnimation, "line1");
    SetFromText(line.mhVoiceData, "line1");
    LanguageResLocal* local = line.mLocalData.AddElement();
    local->mPrefix = "HERO";
    local->mText = "Hi";
    line.mLengthOverride = 1.5f;
    line.mRecordingStatus.mVal = RecordingUtils::EnumRecordingStatus::eRecorded;
    line.mFlags = Flags(eLanguageRes_IsVoiced);
    const StreamImage image = WriteImage(line);
    // A block size counts its own four bytes. "HERO" takes 4 for the size, 4 for the length and 4
    // letters, so 12; "Hi" takes 10 and the local info 8, which makes the entry 30. The array
    // block adds its size and count, hence 8 + 30.
    const Bytes expected = ByteWriter()
                               .U64(Symbol("line1").GetCRC())                      // mResName
                               .U32(7).U32(8)                                      // mID, mIDAlias
                               .I32(12).U64(Symbol("line1.anm").GetCRC())         // mhAnimation: the name alone
                               .I32(12).U64(Symbol("line1.wav").GetCRC())         // mhVoiceData
                               .I32(8 + 30).I32(1)                                 // mLocalData: block, count
                               .I32(12).Str("HERO").I32(10).Str("Hi")             //   mPrefix, mText
                               .I32(8).I32(0)                                      //   mLocalInfo: block, mFlags
                               .F32(1.5f)                                          // mLengthOverride
                               .I32(4 + 24).I32(8).Str("").I32(8).Str("").I32(8).I32(0)  // mResolvedLocalData
                               .I32(8).I32(2)                                      // mRecordingStatus: "Recorded"
                               .I32(8)                                             // mFlags: "Is Voiced"
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    LanguageRes read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mID, 7u);
    EXPECT_EQ(read.mhVoiceData.GetObjectName(), Symbol("line1.wav"));
    ASSERT_EQ(read.mLocalData.GetSize(), 1);
    EXPECT_EQ(read.mLocalData[0], *local);
    EXPECT_EQ(read.mRecordingStatus.mVal, 2);
    EXPECT_EQ(read.mFlags, Flags(eLanguageRes_IsVoiced));
    EXPECT_STREQ(GetTypeDescription<LanguageRes>()->mpExt, "lang");
    // Comparing with the whole mask demands both bits; a plain non-zero test would pass with just
    // one of them set.
    EXPECT_EQ(GetTypeDescription<LanguageRes>()->GetFlags() & 0x2000008u, 0x2000008u);
    { // A local-data count beyond its block.
        Bytes main = expected;
        // Offset 44 is the low byte of the array count: 8 for mResName, 8 for the two IDs, 12 for
        // each handle and 4 for the block size. Two bytes of 0xFF turn the count from 1 into 65535
        // while the block still holds 38 bytes.
        main[8 + 8 + 12 + 12 + 4] = 0xFF;
        main[8 + 8 + 12 + 12 + 5] = 0xFF;
        ConsoleCapture console;
        LanguageRes bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
    }
    { // Truncated in the handles.
        ConsoleCapture console;
        LanguageRes bad;
        // Twenty bytes cover mResName, the two IDs and the first handle's block size, so the
        // stream ends just before that handle's name.
        EXPECT_EQ(ReadBytes(bad, image.Truncated(20)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
}

TEST_F(LanguageLayout, LanguageResourceSkipsItsPointer) {
    LanguageResource resource;
    resource.mId = 3;
    resource.mText = "Yes";
    resource.mbNoAnim = true;
    resource.mAllowSharing = false;  // true by default
    const StreamImage image = WriteImage(resource);
    // Booleans are stored as the characters '0' and '1', one byte each and without a block. An
    // empty string still takes 8 bytes, its block size and a zero length.
    const Bytes expected = ByteWriter()
                               .I32(3)                          // mId
                               .I32(8).Str("")                  // mPrefix
                               .I32(11).Str("Yes")              // mText
                               .I32(12).U64(0)                  // mhAnimation: empty
                               .I32(12).U64(0)                  // mhVoiceData
                               .U8('0').U8('0').U8('1')         // mShared, mAllowSharing, mbNoAnim
                               .I32(0)                          // mFlags (mpLipsyncAnimation is never written)
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    LanguageResource read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mText, String("Yes"));
    EXPECT_TRUE(read.mbNoAnim);
    // A stored name of 0 reads back as a handle with no object info at all, not as an info with an
    // empty name.
    EXPECT_EQ(read.mhAnimation.GetHandleObjectInfo(), nullptr);
}

TEST_F(LanguageLayout, RecordingStatusNamesAndAnimationLayout) {
    MetaClassDescription* type = GetTypeDescription<RecordingUtils::EnumRecordingStatus>();
    RecordingUtils::EnumRecordingStatus status;
    String recorded("Recorded");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &status, type, nullptr, &recorded), eMetaOp_Succeed);
    EXPECT_EQ(status.mVal, 2);
    String lower("recorded");
    // Names are matched with their case, and the failed conversion leaves the earlier value of 2
    // in place.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &status, type, nullptr, &lower), eMetaOp_Fail);
    EXPECT_EQ(status.mVal, 2);

    Animation animation;
    // Set to something other than 5 so that the version found in the stream and in the object
    // afterwards can only come from the write.
    animation.mVersion = 1;
    animation.mName = Symbol("walk");
    animation.mLength = 2.0f;
    animation.mToolProps.mbHasProps = true;  // always written false
    const StreamImage image = WriteImage(animation);
    // The value block's 18 bytes are its own size, three more 32-bit words and two single bytes: 4
    // + 12 + 2.
    const Bytes expected = ByteWriter()
                               .I32(5)                        // mVersion: always written as 5
                               .I32(0)                        // mFlags
                               .U64(Symbol("walk").GetCRC())  // mName
                               .F32(2.0f).F32(0.0f)           // mLength, mAdditiveMask
                               .U8('0')                       // mToolProps (mValues is not a member pass)
                               .I32(18).I32(0).I32(0).I32(0)  // the value block: size, no values, no key
                               .U8(0).U8(0)                   //   data, no types; names not omitted
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    // Writing changes the object in memory as well as the stream, so a saved animation no longer
    // holds the version it came with.
    EXPECT_EQ(animation.mVersion, 5);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, Symbol("walk"));
    float length = 0.0f;
    // The operation hands its answer back through the last argument, which must point to a float.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, &read, GetTypeDescription<Animation>(), nullptr, &length),
              eMetaOp_Succeed);
    EXPECT_EQ(length, 2.0f);
    EXPECT_STREQ(GetTypeDescription<Animation>()->mpExt, "anm");
}

TEST_F(LanguageLayout, LanguagesNameTheirFlagBits) {
    // The flag names hang off the member as a linked list, and the order is part of the check:
    // value 8 comes first, then value 1.
    MetaMemberRecord* flags = GetTypeDescription<Localization::Language>()->FindMember("mFlags");
    ASSERT_NE(flags, nullptr);
    ASSERT_NE(flags->mpFirstValueName, nullptr);
    EXPECT_STREQ(flags->mpFirstValueName->mpName, "Bidirectional");
    EXPECT_EQ(flags->mpFirstValueName->mValue, 8);
    ASSERT_NE(flags->mpFirstValueName->mpNext, nullptr);
    EXPECT_STREQ(flags->mpFirstValueName->mpNext->mpName, "Right To Left");
    EXPECT_EQ(flags->mpFirstValueName->mpNext->mValue, 1);

    Map<unsigned int, Ptr<Localization::Language>> byIndex;  // described like any map
    EXPECT_EQ(GetTypeDescription<decltype(byIndex)>()->GetFlags() & kMetaClass_Container, uint32_t(kMetaClass_Container));
    Localization::Language language;
    language.mName = "french";
    language.mDisplayText = "Francais";
    language.mIndex = 2;
    language.mFlags = Flags(Localization::Language::kBidirectional);
    const StreamImage image = WriteImage(language);
    // Both strings are in blocks, 4 + 4 + 6 = 14 and 4 + 4 + 8 = 16, while the index and flags are
    // bare words. The closing 8 is the value of kBidirectional, not a block size.
    EXPECT_EQ(image.mMain, ByteWriter().I32(14).Str("french").I32(16).Str("Francais").U32(2).I32(8).Get());
    Localization::Language read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mDisplayText, String("Francais"));
}

}  // namespace language_res_layout_test
