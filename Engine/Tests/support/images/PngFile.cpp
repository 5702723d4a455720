/*
 * Converts between PNG files and RgbaImage with libpng's simplified API, which does the colour
 * conversion once RGBA is requested. Both directions report failure through the return value and
 * pWhy.
 */
#include "support/images/PngFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

bool ReadPngFile(const std::string& path, RgbaImage* pOut, std::string* pWhy) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *pWhy = "cannot read " + path + ": " + image.message;
        return false;
    }
    // Set before PNG_IMAGE_SIZE is used, because the buffer size follows from the requested
    // format.
    image.format = PNG_FORMAT_RGBA;
    pOut->mWidth = image.width;
    pOut->mHeight = image.height;
    pOut->mPixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pOut->mPixels.data(), 0, nullptr)) {
        *pWhy = "cannot decode " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePngFile(const std::string& path, const RgbaImage& source, std::string* pWhy) {
    // libpng takes the buffer's extent from width and height alone, so a shorter vector would be
    // read past its end.
    if (source.mPixels.size() != size_t(source.mWidth) * source.mHeight * 4) {
        *pWhy = "the image's pixels do not match its size";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = source.mWidth;
    image.height = source.mHeight;
    image.format = PNG_FORMAT_RGBA;
    const std::string temporary = path + ".tmp";
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, source.mPixels.data(), 0, nullptr)) {
        *pWhy = "cannot write " + temporary + ": " + image.message;
        std::remove(temporary.c_str());
        return false;
    }
    // Readers of `path` see the old file or the complete new one, and a failed write leaves the
    // old one in place.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *pWhy = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
