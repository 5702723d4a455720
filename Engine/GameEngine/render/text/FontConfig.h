#pragma once
// The font-making settings the tools keep beside the game's fonts. The engine makes no fonts
// from them; it only loads, compares and saves them where property sets hold them
// (Map<FontTool::EnumLanguageSet,DCArray<FontConfig>>).
//
// Stored layouts, in member order:
//   Font::FontCreateParam     faceName (String), pointSize, weight, outlineThickness (int32),
//                             bUnfiltered, bSuperSampling (bool); the other fields are not
//                             stored and keep their defaults
//   FontTool::EnumLanguageSet one int32: "EFIGS" 1, "Russian" 2, "Chinese" 3,
//                             "Traditional_Chinese" 4, "Arabic" 5
//   FontConfig                mExportLocation, mExportName (Symbol), mCreateParams; the
//                             leading mbEnabled flag is not stored, compared or checksummed
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/text/Font.h"

namespace FontTool {

// The language groups fonts are made for; no value 0.
class EnumLanguageSet : public EnumBase {
public:
    enum : int32_t {
        eEFIGS = 1,
        eRussian = 2,
        eChinese = 3,
        eTraditional_Chinese = 4,
        eArabic = 5,
    };

    constexpr EnumLanguageSet() = default;
    constexpr explicit EnumLanguageSet(int32_t value) : mVal(value) {}
    constexpr bool operator<(const EnumLanguageSet& other) const { return mVal < other.mVal; }
    constexpr bool operator==(const EnumLanguageSet& other) const { return mVal == other.mVal; }

    int32_t mVal = eEFIGS;
};

}  // namespace FontTool

class FontConfig {
public:
    bool mbEnabled = true;
    Symbol mExportLocation;
    Symbol mExportName;
    Font::FontCreateParam mCreateParams;
};

KV_META_STRUCT_NAME(Font::FontCreateParam)
KV_META_CLASS_NAME(FontTool::EnumLanguageSet)
KV_META_CLASS_NAME(FontConfig)
KV_META_DECLARE_TYPE(Font::FontCreateParam)
KV_META_DECLARE_TYPE(FontTool::EnumLanguageSet)
KV_META_DECLARE_TYPE(FontConfig)
