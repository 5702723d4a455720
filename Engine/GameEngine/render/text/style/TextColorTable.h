#pragma once
// The colours that style markup may name: fifteen names ("red", "dark-blue", "gray"...) and
// hexadecimal "#RRGGBB" values.
#include "core/math/colour/Color.h"
#include "core/text/String.h"

class TextColorTable {
public:
    // The colour named `name` (case-sensitive); false when the table has no such name.
    static bool Find(const String& name, Color* pOut);
};

// The colour a markup value gives: white for an empty value, a "#" value that does not hold
// three hexadecimal numbers, or an unknown name; "#RRGGBB" is opaque.
Color ParseTextColor(const String& value);
