#pragma once
// The named style attributes that style markup (^name:value^) sets: "font", "kerning",
// "skew", "color", "imageColor", "shadowColor", "shadowHeight", "glyphScale" and
// "imageScale" (case-sensitive). Each attribute copies its one field between styles and
// parses a markup value into it; decimal values read as strtod reads them (no number: 0).
#include "core/text/String.h"
#include "render/text/style/TextStyle.h"

// A decimal number as strtod reads it (leading blanks skipped, trailing text ignored, no
// number gives 0), as a float; values beyond the float range become infinities.
float ParseTextNumber(const char* text);

class IStyleAttribute {
public:
    virtual ~IStyleAttribute() = default;
    // Copies this attribute's field from `source` into `destination`.
    virtual void Reset(const TextStyle& source, TextStyle& destination) const = 0;
    // Parses `value` into this attribute's field of `destination`.
    virtual void Parse(const String& value, TextStyle& destination) const = 0;
};

class StyleAttributeRegistry {
public:
    // Parses `value` into attribute `name` of `style`; an unknown name changes nothing.
    static void Apply(const String& name, const String& value, TextStyle& style);
    // Copies attribute `name` from `defaultStyle` into `style`; an unknown name changes nothing.
    static void Reset(const String& name, const TextStyle& defaultStyle, TextStyle& style);
    // The attribute registered under `name`; null when there is none.
    static const IStyleAttribute* Find(const String& name);
};

// A font value names a font resource, ".font" added when missing; the style keeps its font
// unless that resource loads.
class StyleAttribute_Font final : public IStyleAttribute {
public:
    void Reset(const TextStyle& source, TextStyle& destination) const override { destination.mhFont = source.mhFont; }
    void Parse(const String& value, TextStyle& destination) const override;
};

// The attributes of one float field each.
class StyleAttribute_Float : public IStyleAttribute {
public:
    explicit StyleAttribute_Float(float TextStyle::* field) : mpField(field) {}
    void Reset(const TextStyle& source, TextStyle& destination) const override {
        destination.*mpField = source.*mpField;
    }
    void Parse(const String& value, TextStyle& destination) const override;

private:
    float TextStyle::* mpField;
};

class StyleAttribute_Kerning final : public StyleAttribute_Float {
public:
    StyleAttribute_Kerning() : StyleAttribute_Float(&TextStyle::mKerning) {}
};
class StyleAttribute_Skew final : public StyleAttribute_Float {
public:
    StyleAttribute_Skew() : StyleAttribute_Float(&TextStyle::mSkew) {}
};
class StyleAttribute_ShadowHeight final : public StyleAttribute_Float {
public:
    StyleAttribute_ShadowHeight() : StyleAttribute_Float(&TextStyle::mShadowHeight) {}
};
class StyleAttribute_GlyphScale final : public StyleAttribute_Float {
public:
    StyleAttribute_GlyphScale() : StyleAttribute_Float(&TextStyle::mGlyphScale) {}
};
class StyleAttribute_ImageScale final : public StyleAttribute_Float {
public:
    StyleAttribute_ImageScale() : StyleAttribute_Float(&TextStyle::mImageScale) {}
};

// The attributes of one colour field each (values as ParseTextColor reads them).
class StyleAttribute_ColorField : public IStyleAttribute {
public:
    explicit StyleAttribute_ColorField(Color TextStyle::* field) : mpField(field) {}
    void Reset(const TextStyle& source, TextStyle& destination) const override {
        destination.*mpField = source.*mpField;
    }
    void Parse(const String& value, TextStyle& destination) const override;

private:
    Color TextStyle::* mpField;
};

class StyleAttribute_Color final : public StyleAttribute_ColorField {
public:
    StyleAttribute_Color() : StyleAttribute_ColorField(&TextStyle::mColor) {}
};
class StyleAttribute_ImageColor final : public StyleAttribute_ColorField {
public:
    StyleAttribute_ImageColor() : StyleAttribute_ColorField(&TextStyle::mImageColor) {}
};
class StyleAttribute_ShadowColor final : public StyleAttribute_ColorField {
public:
    StyleAttribute_ShadowColor() : StyleAttribute_ColorField(&TextStyle::mShadowColor) {}
};
