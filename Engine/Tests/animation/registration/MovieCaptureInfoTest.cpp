/*
 * Checks the defaults, member names, enum value names and stored bytes of the movie capture
 * settings by writing one value and reading another back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/registration/MovieCaptureInfo.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "support/engine/LayoutTestSupport.h"

namespace movie_capture_info_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class MovieCaptureInfoLayout : public layouttest::StoredLayoutTest {};

TEST_F(MovieCaptureInfoLayout, DefaultsNamesAndStoredForm) {
    const MovieCaptureInfo info;
    EXPECT_EQ(info.mFPS, 30);
    EXPECT_EQ(info.mCType.mVal, 1);
    MetaClassDescription* type = GetTypeDescription<MovieCaptureInfo>();
    EXPECT_EQ(layouttest::MemberNames(type), (std::vector<String>{"mFPS", "mCType"}));
    MetaClassDescription* compressor = GetTypeDescription<MovieCaptureInfo::EnumCompressorType>();
    // The value names hang off the enum's first member, so that member must exist before the loop
    // can follow the list.
    const MetaMemberRecord* value = compressor->mpFirstMember;
    ASSERT_NE(value, nullptr);
    std::vector<std::string> names;
    std::vector<int32_t> numbers;
    for (const MetaValueName* name = value->mpFirstValueName; name != nullptr; name = name->mpNext) {
        names.push_back(name->mpName);
        numbers.push_back(name->mValue);
    }
    // The value names are listed last added first.
    EXPECT_EQ(names, (std::vector<std::string>{"IV50", "MSVC", "IV32", "CVID", "Uncompressed"}));
    // The numbers run parallel to the names, so "Uncompressed" is 1, which is also the default
    // checked above.
    EXPECT_EQ(numbers, (std::vector<int32_t>{5, 4, 3, 2, 1}));

    MovieCaptureInfo capture;
    capture.mFPS = 24;
    capture.mCType.mVal = MovieCaptureInfo::eCompressor_MSVC;
    // For 24 frames and MSVC the main bytes are 24, 8, 4. The 8 is four bytes for the size word
    // plus four for the value.
    const layouttest::StreamImage image = layouttest::WriteImage(capture);
    // The frame rate, then the compressor in a block of its own (its size word counted).
    const Bytes main = ByteWriter().I32(24).I32(8).I32(4).Get();
    EXPECT_EQ(image.mMain, main);
    MovieCaptureInfo read;
    // Both fields start with values other than the expected 30 and 1, so a read that skipped one
    // would be noticed.
    read.mFPS = 0;
    read.mCType.mVal = 3;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(ByteWriter().I32(30).I32(8).I32(1).Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mFPS, 30);
    EXPECT_EQ(read.mCType.mVal, 1);
    // Operation 4 is there and answers success.
    ASSERT_NE(type->FindOperation(4), nullptr);
    EXPECT_EQ(type->FindOperation(4)(&read, type, nullptr, nullptr), eMetaOp_Succeed);
}

}  // namespace movie_capture_info_test
