#pragma once
// The kind of a scene light. Stored as one int32 (member "mLightType") whose value names are
// the ones a light's "Light Type" key shows. Text given to the value-from-text operation (10)
// goes through its own, older table: it is matched without regard to letter case and spells
// values 3 to 6 as the lights' authoring tool did ("Directional casting shadows", "Gobo
// color", ...), so the names "Directional shadows" and "Point shadows" are not accepted.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class String;

class LightType {
public:
    enum : int32_t {
        eLightType_Directional = 0,
        eLightType_Point = 1,
        eLightType_LocalAmbient = 2,
        eLightType_DirectionalShadows = 3,
        eLightType_PointShadows = 4,
        eLightType_GoboShadows = 5,
        eLightType_GoboColor = 6,
        eLightType_PointSimple = 7,
        eLightType_LocalAmbientFalloff = 8,
        eLightType_DirectionalSceneShadows = 9,
        eLightType_LightmapSpecular = 10,
    };

    // Stores the value of the first text of the table that equals `text` ignoring case; false,
    // the value untouched, when none does.
    bool SetFromText(const String& text);

    int32_t mLightType = eLightType_Point;
    bool operator==(const LightType& other) const { return mLightType == other.mLightType; }
};

KV_META_CLASS_NAME(LightType)
KV_META_DECLARE_TYPE(LightType)
