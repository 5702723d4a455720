#pragma once
// PNG files of 8-bit RGBA images for the pixel tests, through libpng.
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGBA image, rows top to bottom, four bytes a pixel.
struct RgbaImage {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::vector<uint8_t> mPixels;

    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return &mPixels[(size_t(y) * mWidth + x) * 4]; }
};

// Reads a PNG of any colour type and bit depth into 8-bit RGBA. False, with the reason in
// `pWhy`, for a missing or damaged file.
bool ReadPngFile(const std::string& path, RgbaImage* pOut, std::string* pWhy);

// Writes the image as an RGBA PNG, through a temporary file renamed over `path`. False, with
// the reason, when the file cannot be written.
bool WritePngFile(const std::string& path, const RgbaImage& image, std::string* pWhy);
