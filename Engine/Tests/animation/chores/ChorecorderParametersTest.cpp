/*
 * Pins the default values, the reflected metadata and the stored byte layout of
 * ChorecorderParameters. The two helpers spell out expected bytes by hand, and the layout tests
 * compare them with what WriteImage produces before reading them into a fresh object. The later
 * tests carry the type as a map element and as a property value, where the surrounding container
 * must keep its members intact. Reordering members, changing a default string or changing how a
 * member is blocked therefore shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "animation/chores/ChorecorderParameters.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace chorecorder_parameters_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class ChorecorderParametersLayout : public layouttest::StoredLayoutTest {};

// A blocked member: its size (the size word included), then its bytes.
Bytes ChorecorderBlock(const Bytes& body) {
    // The size word counts itself, hence the 4: a body of 8 bytes is stored as the number 12
    // followed by those 8 bytes.
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

Bytes ChorecorderText(const char* text) {
    return ChorecorderBlock(ByteWriter().Str(text).Get());
}

TEST(ChorecorderParameters, DefaultsAndFlagNames) {
    const ChorecorderParameters p;
    // 6 is 0x2 | 0x4, so two of the named flags are on by default.
    EXPECT_EQ(p.mFlags.mFlags, 6);
    EXPECT_EQ(p.mNewCutName, "Chorecording");
    EXPECT_EQ(p.mCameraAgentToUse, "cam_cutscene");
    EXPECT_TRUE(p.mAgentsToChorecord.empty() && p.mChorecordingName.empty());
    MetaClassDescription* type = GetTypeDescription<ChorecorderParameters>();
    EXPECT_EQ(type->GetFlags(), uint32_t(kMetaClass_Registered));
    // The order matters as much as the names: the stored bytes in the next test follow this same
    // sequence.
    EXPECT_EQ(layouttest::MemberNames(type),
              (std::vector<String>{"mFlags", "mhDialogChore", "mhCutChore", "mNewCutName", "mCameraAgentToUse",
                                   "mAgentsToChorecord", "mChorecordingName"}));
    const MetaMemberRecord* flags = type->mpFirstMember;
    EXPECT_EQ(flags->mFlags, uint32_t(kMetaMember_FlagBitNames));
    std::vector<int32_t> bits;
    for (const MetaValueName* name = flags->mpFirstValueName; name != nullptr; name = name->mpNext)
        bits.push_back(name->mValue);
    // Asserted rather than expected, because front() and back() on an empty vector are undefined.
    // The values 0x1 to 0x400 span eleven single bits, and the list runs from the highest to the
    // lowest.
    ASSERT_EQ(bits.size(), 11u);
    EXPECT_EQ(bits.front(), 0x400);
    EXPECT_EQ(bits.back(), 0x1);
    EXPECT_STREQ(flags->mpFirstValueName->mpName, "Extend time keys to the start and end of each block");
}

TEST_F(ChorecorderParametersLayout, StoredMemberByMemberAndReadBack) {
    ChorecorderParameters p;
    // The highest and lowest named bits together; the value differs from the default 6, so a read
    // that left the flags alone would be noticed.
    p.mFlags.mFlags = 0x401;
    p.mAgentsToChorecord.insert("Ada");
    p.mChorecordingName = "take";
    // An unset chore handle is a zero 64-bit name in a block: the size 12, then eight zero bytes.
    // Both handles are unset here.
    const Bytes noChore = ChorecorderBlock(ByteWriter().U64(0).Get());
    // The flags are written bare, while the six members after them each carry a size word. The
    // agent set's block holds a count and then its strings, here 1 and "Ada".
    const Bytes main = ByteWriter()
                           .I32(0x401)
                           .Append(noChore)
                           .Append(noChore)
                           .Append(ChorecorderText("Chorecording"))
                           .Append(ChorecorderText("cam_cutscene"))
                           .Append(ChorecorderBlock(ByteWriter().I32(1).Str("Ada").Get()))
                           .Append(ChorecorderText("take"))
                           .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(p);
    EXPECT_EQ(image.mMain, main);

    ChorecorderParameters read;
    // Emptied so that the check below can't be met by the constructor's default; the text has to
    // come from the stream.
    read.mNewCutName = "";
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_EQ(read.mFlags.mFlags, 0x401);
    EXPECT_EQ(read.mNewCutName, "Chorecording");
    EXPECT_EQ(read.mAgentsToChorecord.count("ADA"), 1u);  // compared without regard to case
    EXPECT_EQ(read.mChorecordingName, "take");
    // Covers the members not checked one by one, such as the two handles and the camera agent.
    EXPECT_TRUE(layouttest::MetaEqual(read, p));
}

TEST_F(ChorecorderParametersLayout, AMapOfParametersRoundTrips) {
    Map<String, ChorecorderParameters> setups;
    setups["intro"].mCameraAgentToUse = "cam_intro";
    // Indexing alone creates the entry, so "outro" is stored with default values.
    setups["outro"];
    const layouttest::StreamImage image = layouttest::WriteImage(setups);
    Map<String, ChorecorderParameters> read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    // The size has to be settled before indexing: a missing "outro" would be created by the lookup
    // itself, and its default camera would then satisfy the last check.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read["intro"].mCameraAgentToUse, "cam_intro");
    EXPECT_EQ(read["outro"].mCameraAgentToUse, "cam_cutscene");
}

TEST_F(ChorecorderParametersLayout, TravelsInAPropertyFile) {
    // A ".prop" set (version 2, no flags) with one group of this type holding the key "take1".
    ChorecorderParameters p;
    p.mFlags.mFlags = 0x2;
    p.mChorecordingName = "t1";
    const Bytes noChore = ChorecorderBlock(ByteWriter().U64(0).Get());
    // Laid out as in the member test, except that the empty agent set is just a count of 0, which
    // makes its block size 8.
    const Bytes value = ByteWriter()
                            .I32(0x2)
                            .Append(noChore)
                            .Append(noChore)
                            .Append(ChorecorderText("Chorecording"))
                            .Append(ChorecorderText("cam_cutscene"))
                            .Append(ChorecorderBlock(ByteWriter().I32(0).Get()))
                            .Append(ChorecorderText("t1"))
                            .Get();
    const Bytes main = layouttest::OneKeyPropertyFile(GetTypeDescription<ChorecorderParameters>(), "take1", value);
    PropertySet set;
    set.SetKeyValue(Symbol("take1"), p);
    const layouttest::StreamImage image = layouttest::WriteImage(set);
    EXPECT_EQ(image.mMain, main);

    PropertySet read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    const ChorecorderParameters* back = read.GetKeyValue<ChorecorderParameters>(Symbol("take1"));
    // The pointer is null when the key is absent or can't be had as this type, and the checks
    // below dereference it.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mFlags.mFlags, 0x2);
    EXPECT_EQ(back->mChorecordingName, "t1");
    EXPECT_EQ(back->mCameraAgentToUse, "cam_cutscene");
}

}  // namespace chorecorder_parameters_test
