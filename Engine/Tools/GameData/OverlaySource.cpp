/*
 * Builds sprite sheets and overlays from line-based text, and textures from PNG pictures. For
 * text, EachStatement splits the source into words and hands each statement to a lambda that
 * writes straight into the target object; Expect, Number, Integer and Vector check the values and
 * phrase the fault. The first fault stops the reading, and what earlier statements stored stays in
 * the object, so a result is usable only when the builder returned true. PNG files are read into
 * memory and share the decoder for in-memory bytes.
 */
#include "OverlaySource.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"
#include "render/texture/SurfaceFormatInfo.h"
#include "resource/locations/ResourceAddress.h"

namespace {

// A statement's words; the first is its keyword.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The text after the first `count` words of `line`.
std::string Rest(const std::string& line, size_t count) {
    // Each round skips blanks and then one word, so the spacing inside the remainder survives:
    // with count 5, "text t a.font 0 0 Press  any key" gives "Press  any key" with both spaces. A
    // line with no more than count words gives an empty string.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = at == std::string::npos ? at : line.find_first_of(" \t", at);
        if (at == std::string::npos)
            return std::string();
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// The whole word must be consumed: "1.5" reaches the end of the stream, "1.5x" does not and is
// refused. pOut is untouched on failure.
bool Number(const std::string& word, float* pOut) {
    std::istringstream in(word);
    float value = 0.0f;
    if (!(in >> value) || !in.eof())
        return false;
    *pOut = value;
    return true;
}

// Reads through long and checks the range before narrowing. "3.5" fails because reading stops at
// the point, before the end of the word.
bool Integer(const std::string& word, int32_t* pOut) {
    std::istringstream in(word);
    long value = 0;
    if (!(in >> value) || !in.eof() || value < -2147483647L || value > 2147483647L)
        return false;
    *pOut = int32_t(value);
    return true;
}

// Runs `apply` on each statement; a fault names its line.
template <class Apply>
bool EachStatement(const std::string& text, std::string* pError, Apply apply) {
    std::istringstream in(text);
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        // getline leaves the '\r' of a Windows line ending in place. Words would drop it as white
        // space, but Rest would carry it into a displayed text or a blend mode name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = Words(line);
        // Only a '#' that starts the first word marks a comment, so a text object can show "Room
        // #5". Past this test words has at least one entry, which lets the callbacks read w[0]
        // freely.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string why;
        if (!apply(line, words, &why)) {
            *pError = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

// The count includes the keyword: "cells 4 2" is checked with 3, and the message subtracts one to
// say that it takes 2 values.
bool Expect(const std::vector<std::string>& words, size_t count, std::string* pWhy) {
    if (words.size() == count)
        return true;
    *pWhy = "'" + words[0] + "' takes " + std::to_string(count - 1) + " values";
    return false;
}

// x may already be stored when y turns out to be bad; the caller then fails the whole build.
bool Vector(const std::string& x, const std::string& y, Vector2* pOut, std::string* pWhy) {
    if (Number(x, &pOut->x) && Number(y, &pOut->y))
        return true;
    *pWhy = "not a number pair: " + x + " " + y;
    return false;
}

}  // namespace

bool BuildSpriteSheetFromText(const std::string& text, ParticleSprite& sheet, std::string* pError) {
    const bool read = EachStatement(text, pError, [&](const std::string& line, const std::vector<std::string>& w,
                                                      std::string* pWhy) {
        const std::string& key = w[0];
        if (key == "texture") {
            if (!Expect(w, 2, pWhy))
                return false;
            sheet.mhTexture[0].SetObject(Symbol(w[1].c_str()));
            return true;
        }
        if (key == "cells") {
            if (!Expect(w, 3, pWhy))
                return false;
            if (!Integer(w[1], &sheet.mTextureX) || !Integer(w[2], &sheet.mTextureY) || sheet.mTextureX < 1 ||
                sheet.mTextureY < 1) {
                *pWhy = "cells need two whole numbers of at least 1";
                return false;
            }
            return true;
        }
        if (key == "size")
            return Expect(w, 3, pWhy) && Vector(w[1], w[2], &sheet.mSpriteSize, pWhy);
        if (key == "blend") {
            // The name is the rest of the line rather than w[1], because blend mode names such as
            // "Alpha Test" contain a space.
            String name(Rest(line, 1).c_str());
            if (Meta_RunOperation(eMetaOperation_FromString, &sheet.mBlendMode, GetTypeDescription<BlendMode>(),
                                  nullptr, &name) != eMetaOp_Succeed) {
                *pWhy = "no blend mode named '" + Rest(line, 1) + "'";
                return false;
            }
            return true;
        }
        if (key == "animation") {
            ParticleSprite::Animation animation;
            // The name is taken before Expect has checked the word count, so the size test keeps a
            // bare "animation" from reading past the words.
            animation.mName = Symbol(w.size() > 1 ? w[1].c_str() : "");
            if (!Expect(w, 4, pWhy))
                return false;
            if (!Integer(w[2], &animation.mStartFrame) || !Integer(w[3], &animation.mFrameCount) ||
                animation.mStartFrame < 0 || animation.mFrameCount < 1) {
                *pWhy = "an animation needs a first cell of 0 or more and a count of at least 1";
                return false;
            }
            *sheet.mAnimations.AddElement() = animation;
            return true;
        }
        *pWhy = "unknown statement '" + key + "'";
        return false;
    });
    if (!read)
        return false;
    // Checked after the last statement so that "animation" may stand before "cells". A 4 x 4 sheet
    // has 16 cells: first 12 with count 4 ends at 16 and fits, count 5 gives 17 and fails. The
    // 64-bit arithmetic keeps large values from overflowing. The message numbers the animation
    // from 1, as its line is no longer known here.
    for (int32_t i = 0; i < sheet.mAnimations.GetSize(); ++i) {
        const ParticleSprite::Animation& a = sheet.mAnimations[i];
        if (int64_t(a.mStartFrame) + a.mFrameCount > int64_t(sheet.mTextureX) * sheet.mTextureY) {
            *pError = "animation " + std::to_string(i + 1) + " runs past the sheet's cells";
            return false;
        }
    }
    return true;
}

bool BuildOverlayFromText(const std::string& text, K3OverlayData& overlay, std::string* pError) {
    // Set by each "sprite" statement and left alone by the others, so a "size" that follows a
    // "text" still changes the sprite before it. It is null until the first sprite, which the
    // modifiers test for.
    K3OverlaySpriteParams* sprite = nullptr;  // the sprite the modifiers change
    return EachStatement(text, pError, [&](const std::string& line, const std::vector<std::string>& w,
                                           std::string* pWhy) {
        const std::string& key = w[0];
        K3OverlayParams& params = overlay.mParams;
        if (key == "background") {
            if (!Expect(w, 2, pWhy))
                return false;
            params.mhBackgroundTexture.SetObject(Symbol(w[1].c_str()));
            return true;
        }
        if (key == "chore") {
            if (!Expect(w, 2, pWhy))
                return false;
            // The chore class is looked up by name at run time, so this statement works only in a
            // program that has registered it; otherwise it is reported as a fault.
            MetaClassDescription* chore = MetaClassDescription::FindBySymbol(Symbol("Chore"));
            if (chore == nullptr) {
                *pWhy = "chores are not known to this tool";
                return false;
            }
            params.mhChore.SetObject(ResourceAddress(Symbol(w[1].c_str())), chore);
            return true;
        }
        if (key == "min_display_time" || key == "fade_time") {
            float seconds = 0.0f;
            if (!Expect(w, 2, pWhy))
                return false;
            if (!Number(w[1], &seconds) || seconds < 0.0f) {
                *pWhy = "'" + key + "' takes seconds, 0 or more";
                return false;
            }
            (key == "fade_time" ? params.mFadeTime : params.mMinDisplayTime) = seconds;
            return true;
        }
        if (key == "sprite") {
            if (!Expect(w, 5, pWhy))
                return false;
            // The entry joins the overlay before its position is parsed, so a bad position leaves
            // it there while the build returns false.
            K3OverlayObjectData_Sprite& entry = *overlay.mSpriteObjects.AddElement();
            entry.mName = Symbol(w[1].c_str());
            entry.mParams.mhSprite.SetObject(Symbol(w[2].c_str()));
            sprite = &entry.mParams;
            return Vector(w[3], w[4], &entry.mParams.mInitialPosition, pWhy);
        }
        if (key == "size" || key == "animation" || key == "speed" || key == "loop") {
            if (sprite == nullptr) {
                *pWhy = "'" + key + "' before any sprite";
                return false;
            }
            if (key == "loop") {
                sprite->mFlags.Set(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop);
                return Expect(w, 1, pWhy);
            }
            // "size" has two values after the keyword, "animation" and "speed" have one; "loop"
            // has none and was handled above.
            if (!Expect(w, key == "size" ? 3 : 2, pWhy))
                return false;
            if (key == "size")
                return Vector(w[1], w[2], &sprite->mSize, pWhy);
            if (key == "animation") {
                sprite->mAnimation = Symbol(w[1].c_str());
                return true;
            }
            if (!Number(w[1], &sprite->mAnimationSpeed) || sprite->mAnimationSpeed < 0.0f) {
                *pWhy = "'speed' takes frames per second, 0 or more";
                return false;
            }
            return true;
        }
        if (key == "text") {
            // Six words are the keyword, name, font, x, y and at least one word to show, so an
            // empty text is refused.
            if (w.size() < 6) {
                *pWhy = "'text' takes a name, a font, a position and the text";
                return false;
            }
            K3OverlayObjectData_Text& entry = *overlay.mTextObjects.AddElement();
            entry.mName = Symbol(w[1].c_str());
            entry.mParams.mhFont.SetObject(Symbol(w[2].c_str()));
            entry.mParams.mText = String(Rest(line, 5).c_str());
            return Vector(w[3], w[4], &entry.mParams.mInitialPosition, pWhy);
        }
        *pWhy = "unknown statement '" + key + "'";
        return false;
    });
}

bool BuildTextureFromPng(const std::string& path, const std::string& name, K3Texture& texture, std::string* pError) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *pError = "cannot open the picture";
        return false;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return BuildTextureFromPngBytes(bytes.data(), bytes.size(), name, texture, pError);
}

bool BuildTextureFromPngBytes(const uint8_t* data, size_t byteCount, const std::string& name, K3Texture& texture,
                              std::string* pError) {
    constexpr int32_t kSurfaceRGBA8 = 10;
    constexpr uint32_t kLargestSide = 8192;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the PNG header, so the size can be judged before memory is set aside for pixels.
    if (!png_image_begin_read_from_memory(&image, data, byteCount)) {
        *pError = std::string("not a readable PNG picture: ") + image.message;
        return false;
    }
    // The upper limit also keeps the int32_t sizes below in range: 8192 * 4 * 8192 is 268435456
    // bytes.
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide) {
        // libpng frees its state itself in png_image_finish_read, which this path never reaches.
        // The width and height stay readable for the message.
        png_image_free(&image);
        *pError = "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " pixels (1 to 8192 a side)";
        return false;
    }
    // Asking for RGBA makes libpng convert grey, palette and 16-bit pictures to four 8-bit
    // channels, with full alpha where the picture has none.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        *pError = std::string("cannot decode the picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // Rows are tightly packed, matching the row stride of 0 passed to libpng: a 256 x 128 picture
    // has a pitch of 1024 and a size of 131072 bytes.
    const int32_t pitch = int32_t(image.width) * 4;
    const int32_t size = pitch * int32_t(image.height);
    texture.mName = String(name.c_str());
    texture.mWidth = image.width;
    texture.mHeight = image.height;
    texture.mNumMipLevels = 1;
    texture.mSurfaceFormat = kSurfaceRGBA8;
    texture.mSurfaceGamma = eSurfaceGamma_Linear;
    texture.mAlphaMode = 2;  // blended
    // One region for the single mip level, its sizes equal to the byte count of pixels. It is
    // appended, so the texture should come in without regions.
    texture.mRegionHeaders.AddElement({0, 0, 1, size, pitch, size});
    texture.mPendingPixelData = std::move(pixels);
    return true;
}
