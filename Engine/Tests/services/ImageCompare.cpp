// playhost_image_compare <reference folder> <output folder> <name> <actual.png>: compares a
// PNG written by the program (a frame capture) with the reference <name>.png as the render
// tests do (support/ImageComparison.h); exit code 0 when they match, 1 with the reason.
#include <cstdio>
#include <string>

#include "support/images/ImageComparison.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <reference folder> <output folder> <name> <actual.png>\n", argv[0]);
        return 2;
    }
    RgbaImage actual;
    std::string why;
    if (!ReadPngFile(argv[4], &actual, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const ImageComparisonResult result = CompareWithReferenceImage(actual, argv[1], argv[3], argv[2]);
    std::printf("%s: %s\n", argv[3], result.mbMatch ? "matches its reference" : result.mMessage.c_str());
    return result.mbMatch ? 0 : 1;
}
