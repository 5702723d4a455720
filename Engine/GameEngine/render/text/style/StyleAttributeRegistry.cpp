#include "render/text/style/StyleAttributeRegistry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include "render/text/style/TextColorTable.h"

namespace {

// One object of each attribute class, made on first use and kept to the program's end.
const std::map<std::string_view, const IStyleAttribute*>& StyleAttributesByName() {
    static const StyleAttribute_Font sFont;
    static const StyleAttribute_Kerning sKerning;
    static const StyleAttribute_Skew sSkew;
    static const StyleAttribute_Color sColor;
    static const StyleAttribute_ImageColor sImageColor;
    static const StyleAttribute_ShadowColor sShadowColor;
    static const StyleAttribute_ShadowHeight sShadowHeight;
    static const StyleAttribute_GlyphScale sGlyphScale;
    static const StyleAttribute_ImageScale sImageScale;
    static const std::map<std::string_view, const IStyleAttribute*> sAttributes = {
        {"font", &sFont},
        {"kerning", &sKerning},
        {"skew", &sSkew},
        {"color", &sColor},
        {"imageColor", &sImageColor},
        {"shadowColor", &sShadowColor},
        {"shadowHeight", &sShadowHeight},
        {"glyphScale", &sGlyphScale},
        {"imageScale", &sImageScale},
    };
    return sAttributes;
}

}  // namespace

float ParseTextNumber(const char* text) {
    const double value = std::strtod(text, nullptr);
    if (value > double(FLT_MAX))
        return INFINITY;
    if (value < -double(FLT_MAX))
        return -INFINITY;
    return float(value);
}

const IStyleAttribute* StyleAttributeRegistry::Find(const String& name) {
    const auto& attributes = StyleAttributesByName();
    const auto found = attributes.find(std::string_view(name.data(), name.size()));
    return found != attributes.end() ? found->second : nullptr;
}

void StyleAttributeRegistry::Apply(const String& name, const String& value, TextStyle& style) {
    if (const IStyleAttribute* attribute = Find(name))
        attribute->Parse(value, style);
}

void StyleAttributeRegistry::Reset(const String& name, const TextStyle& defaultStyle, TextStyle& style) {
    if (const IStyleAttribute* attribute = Find(name))
        attribute->Reset(defaultStyle, style);
}

void StyleAttribute_Font::Parse(const String& value, TextStyle& destination) const {
    String name = value;
    if (!name.EndsWith(".font"))
        name += ".font";
    Handle<Font> font;
    font.SetObjectByName(name.c_str());
    if (!HandleBase::IsUnavailable(font))
        destination.mhFont = font;
}

void StyleAttribute_Float::Parse(const String& value, TextStyle& destination) const {
    destination.*mpField = ParseTextNumber(value.c_str());
}

void StyleAttribute_ColorField::Parse(const String& value, TextStyle& destination) const {
    destination.*mpField = ParseTextColor(value);
}
