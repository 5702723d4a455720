#pragma once
// The engine-wide blend presets that sprite sheets, materials and emitters select; the value
// picks the render-state preset of the same number. Text forms (case-sensitive): -1 "Default",
// 0 "Normal", 1 "Alpha", 2 "Alpha Alpha Test", 3 "Alpha Test", 4 "Inverse Alpha Test", 5 "Add",
// 6 "Multiply", 7 "Inverse Multiply", 8 "Alpha Add", 9 "Alpha Subtract", 10 "Alpha Inverse
// Alpha Test", 11 "Add Alpha Test", 12 "Add Inverse Alpha Test", 13 "Multiply Alpha Test",
// 14 "Multiply Inverse Alpha Test". A text that is no name, or a value without one, fails.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class BlendMode : public EnumBase {
public:
    enum : int32_t {
        eBlendMode_Default = -1,
        eBlendMode_Normal = 0,
        eBlendMode_Alpha = 1,
        eBlendMode_AlphaAlphaTest = 2,
        eBlendMode_AlphaTest = 3,
        eBlendMode_InverseAlphaTest = 4,
        eBlendMode_Add = 5,
        eBlendMode_Multiply = 6,
        eBlendMode_InverseMultiply = 7,
        eBlendMode_AlphaAdd = 8,
        eBlendMode_AlphaSubtract = 9,
        eBlendMode_AlphaInverseAlphaTest = 10,
        eBlendMode_AddAlphaTest = 11,
        eBlendMode_AddInverseAlphaTest = 12,
        eBlendMode_MultiplyAlphaTest = 13,
        eBlendMode_MultiplyInverseAlphaTest = 14,
    };
    int32_t mVal = eBlendMode_Alpha;

    // "Normal" and "Alpha Test" only.
    static bool IsOpaque(int32_t mode) { return mode == eBlendMode_Normal || mode == eBlendMode_AlphaTest; }
    // The modes that discard by alpha: "Alpha Alpha Test" to "Inverse Alpha Test" and "Alpha
    // Inverse Alpha Test" to "Multiply Inverse Alpha Test"; never "Default" or an unknown value.
    static bool UsesAlphaTest(int32_t mode) {
        return (mode >= eBlendMode_AlphaAlphaTest && mode <= eBlendMode_InverseAlphaTest) ||
               (mode >= eBlendMode_AlphaInverseAlphaTest && mode <= eBlendMode_MultiplyInverseAlphaTest);
    }
    bool IsOpaque() const { return IsOpaque(mVal); }
    bool UsesAlphaTest() const { return UsesAlphaTest(mVal); }

    bool operator==(const BlendMode& other) const { return mVal == other.mVal; }
};

KV_META_CLASS_NAME(BlendMode)
KV_META_DECLARE_TYPE(BlendMode)
