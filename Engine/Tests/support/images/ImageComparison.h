#pragma once
// Compares a rendered image with a reference PNG: each channel may differ by 3, and at most
// 0.5 % of the pixels may differ by more. On a mismatch the actual image and a difference
// image (pixels over the tolerance in red, over a dimmed copy of the reference) are written
// into the build folder, and the result names them.
//
// With PLAYHOST_UPDATE_REFERENCE_IMAGES=1 in the environment the actual image is written as
// the new reference instead (scripts/update-reference-images.sh); review it by eye.
#include <string>

#include "support/images/PngFile.h"

constexpr int kImageChannelTolerance = 3;
constexpr double kImageMaxDifferingShare = 0.005;

struct ImageComparisonResult {
    bool mbMatch = false;
    std::string mMessage;  // what differed, and where the actual and difference images are
};

// The reference is `<referenceDir>/<name>.png`; the actual and difference images go to
// `<outputDir>/<name>.actual.png` and `<name>.diff.png`.
ImageComparisonResult CompareWithReferenceImage(const RgbaImage& actual, const std::string& referenceDir,
                                                const std::string& name, const std::string& outputDir);
