/*
 * Decides whether a rendered image is close enough to its stored reference and leaves evidence on
 * disk when it is not. The comparison first handles update mode, then a missing reference, then a
 * size mismatch, and only then counts pixels. The difference image is built in memory during
 * counting but is written only on failure, so a match creates no image files and returns an empty
 * message.
 */
#include "support/images/ImageComparison.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool ImageComparisonUpdating() {
    const char* update = std::getenv("PLAYHOST_UPDATE_REFERENCE_IMAGES");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// Pixels over the tolerance in red over a dimmed grey copy of the reference.
RgbaImage ImageComparisonDifference(const RgbaImage& actual, const RgbaImage& reference, size_t* pDiffering) {
    RgbaImage diff{actual.mWidth, actual.mHeight, std::vector<uint8_t>(actual.mPixels.size())};
    *pDiffering = 0;
    // Both images are indexed with the same coordinates, so the caller must have checked that
    // their sizes agree.
    for (uint32_t y = 0; y < actual.mHeight; ++y)
        for (uint32_t x = 0; x < actual.mWidth; ++x) {
            const uint8_t* a = actual.Pixel(x, y);
            const uint8_t* r = reference.Pixel(x, y);
            // One channel over the tolerance is enough, alpha included: a difference of 3 passes,
            // 4 does not.
            bool over = false;
            for (int c = 0; c < 4; ++c)
                over = over || std::abs(int(a[c]) - int(r[c])) > kImageChannelTolerance;
            uint8_t* out = &diff.mPixels[(size_t(y) * actual.mWidth + x) * 4];
            // Dividing the sum of three channels by 12 gives a quarter of their average, so white
            // becomes 63 and red marks stand out.
            const uint8_t grey = uint8_t((r[0] + r[1] + r[2]) / 12);
            out[0] = over ? 255 : grey;
            out[1] = over ? 0 : grey;
            out[2] = over ? 0 : grey;
            out[3] = 255;
            *pDiffering += over ? 1 : 0;
        }
    return diff;
}

}  // namespace

ImageComparisonResult CompareWithReferenceImage(const RgbaImage& actual, const std::string& referenceDir,
                                                const std::string& name, const std::string& outputDir) {
    ImageComparisonResult result;
    const std::string referencePath = referenceDir + "/" + name + ".png";
    std::string why;
    // In update mode nothing is compared: the result is a match whenever the reference could be
    // written.
    if (ImageComparisonUpdating()) {
        result.mbMatch = WritePngFile(referencePath, actual, &why);
        result.mMessage = result.mbMatch ? "wrote the reference " + referencePath : why;
        return result;
    }
    std::filesystem::create_directories(outputDir);
    const std::string actualPath = outputDir + "/" + name + ".actual.png";
    const std::string diffPath = outputDir + "/" + name + ".diff.png";
    RgbaImage reference;
    if (!ReadPngFile(referencePath, &reference, &why)) {
        WritePngFile(actualPath, actual, &why);
        result.mMessage = "no reference image " + referencePath + " (the actual image is " + actualPath + ")";
        return result;
    }
    if (reference.mWidth != actual.mWidth || reference.mHeight != actual.mHeight) {
        WritePngFile(actualPath, actual, &why);
        result.mMessage = name + ": " + std::to_string(actual.mWidth) + "x" + std::to_string(actual.mHeight) +
                          " rendered, the reference is " + std::to_string(reference.mWidth) + "x" +
                          std::to_string(reference.mHeight) + " (actual: " + actualPath + ")";
        return result;
    }
    size_t differing = 0;
    const RgbaImage diff = ImageComparisonDifference(actual, reference, &differing);
    // The share is rounded down: a 10x10 image gives 0.5, so not one pixel may differ, while
    // 640x480 allows 1536.
    const size_t allowed = size_t(double(actual.mWidth) * actual.mHeight * kImageMaxDifferingShare);
    result.mbMatch = differing <= allowed;
    if (result.mbMatch)
        return result;
    WritePngFile(actualPath, actual, &why);
    WritePngFile(diffPath, diff, &why);
    result.mMessage = name + ": " + std::to_string(differing) + " pixels differ by more than " +
                      std::to_string(kImageChannelTolerance) + " (at most " + std::to_string(allowed) +
                      " may); actual: " + actualPath + ", difference: " + diffPath;
    return result;
}
