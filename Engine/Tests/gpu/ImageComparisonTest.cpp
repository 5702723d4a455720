// The pixel tests' comparison: within 3 a channel passes, more than 0.5 % of the pixels beyond
// it fails and leaves the actual and difference images behind; PNG files read back as written.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/images/ImageComparison.h"
#include "support/host/TempFolder.h"

namespace {

RgbaImage Flat(uint32_t width, uint32_t height, uint8_t value) {
    return RgbaImage{width, height, std::vector<uint8_t>(size_t(width) * height * 4, value)};
}

}  // namespace

TEST(ImageComparison, AllowsThreeAChannelAndHalfAPercentOfPixelsBeyond) {
    TempFolder folder("image-comparison");
    ASSERT_TRUE(folder.IsValid());
    std::string why;
    ASSERT_TRUE(WritePngFile(folder.File("flat.png"), Flat(20, 20, 100), &why)) << why;
    RgbaImage read;
    ASSERT_TRUE(ReadPngFile(folder.File("flat.png"), &read, &why)) << why;
    EXPECT_EQ(read.mPixels, Flat(20, 20, 100).mPixels);

    { // Every channel 3 off: a match.
        const ImageComparisonResult result = CompareWithReferenceImage(Flat(20, 20, 103), folder.GetPath(), "flat", folder.File("out"));
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }
    { // Two of 400 pixels 4 off (0.5 %): still a match.
        RgbaImage image = Flat(20, 20, 100);
        image.mPixels[0] = image.mPixels[4 * 7 + 2] = 104;
        EXPECT_TRUE(CompareWithReferenceImage(image, folder.GetPath(), "flat", folder.File("out")).mbMatch);
    }
    { // Three pixels off: a mismatch that names the actual and difference images it wrote.
        RgbaImage image = Flat(20, 20, 100);
        image.mPixels[0] = image.mPixels[4 * 7] = image.mPixels[4 * 300 + 3] = 90;
        const ImageComparisonResult result = CompareWithReferenceImage(image, folder.GetPath(), "flat", folder.File("out"));
        EXPECT_FALSE(result.mbMatch);
        EXPECT_NE(result.mMessage.find("3 pixels differ"), std::string::npos) << result.mMessage;
        EXPECT_TRUE(std::filesystem::exists(folder.File("out/flat.actual.png")));
        RgbaImage diff;
        ASSERT_TRUE(ReadPngFile(folder.File("out/flat.diff.png"), &diff, &why)) << why;
        EXPECT_EQ(diff.Pixel(7, 0)[0], 255);  // red where it differs
        EXPECT_EQ(diff.Pixel(7, 0)[1], 0);
    }
    { // Another size, and no reference at all.
        EXPECT_FALSE(CompareWithReferenceImage(Flat(10, 20, 100), folder.GetPath(), "flat", folder.File("out")).mbMatch);
        const ImageComparisonResult missing =
            CompareWithReferenceImage(Flat(4, 4, 0), folder.GetPath(), "absent", folder.File("out"));
        EXPECT_FALSE(missing.mbMatch);
        EXPECT_NE(missing.mMessage.find("no reference image"), std::string::npos);
    }
    { // A damaged file is refused with its name.
        ASSERT_TRUE(WritePngFile(folder.File("cut.png"), Flat(20, 20, 7), &why));
        std::filesystem::resize_file(folder.File("cut.png"), 40);
        EXPECT_FALSE(ReadPngFile(folder.File("cut.png"), &read, &why));
        EXPECT_NE(why.find("cut.png"), std::string::npos) << why;
    }
}
