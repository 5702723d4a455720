#pragma once
// The settings of idle slots: how an idle starts, changes and stops (IdleTransitionSettings)
// and each slot's defaults (IdleSlotDefaults): its three transitions, base priority and
// display name. A project gives each slot defaults in "project_idle.prop" (merged into the
// preferences): slot 1 "Idle Defaults: Background Slot", slots 2 to 11 "Idle Defaults: Idle
// Slot 1" ... "10". Settings left unset (time -1, style 1, priority -99999) fall back to the
// slot's default, then to 0.25 s, the eased fade and priority 100.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class PropertySet;
class ResourceConcreteLocation;

class IdleTransitionSettings {
public:
    // 1 the default, 2 immediate, 3 linear fade, 4 eased fade.
    enum Style : int32_t { eStyleDefault = 1, eStyleImmediate = 2, eStyleLinear = 3, eStyleEased = 4 };

    IdleTransitionSettings() = default;
    IdleTransitionSettings(float time, int32_t style) : mTransitionTime(time), mTransitionStyle(style) {}
    bool operator==(const IdleTransitionSettings& other) const {
        return mTransitionTime == other.mTransitionTime && mTransitionStyle == other.mTransitionStyle;
    }

    float mTransitionTime = 0.25f;  // -1: unset
    int32_t mTransitionStyle = eStyleEased;
    int32_t mTransitionStyleDummy = eStyleEased;  // the style's stored form, the same as a new style
};

class IdleSlotDefaults {
public:
    static constexpr int32_t kUnsetPriority = -99999;
    static constexpr int32_t kSlotCount = 11;  // the background slot and idle slots 1 to 10

    // Every setting marked unset.
    void MarkUnset();

    // A copy of slot `slot`'s defaults (1 to 11) from the preferences, parents searched depth
    // first; false (nothing written) for other slots or when the key is absent. A copy,
    // because a preference value may change or go at any time.
    static bool GetForSlot(int32_t slot, IdleSlotDefaults* pOut);
    // The preference key of slot `slot` (1 to 11); empty for others.
    static Symbol GetSlotKey(int32_t slot);

    IdleTransitionSettings mTransitionInDefault;   // starting an idle when nothing plays
    IdleTransitionSettings mTransitionDefault;     // from one idle to the next
    IdleTransitionSettings mTransitionOutDefault;  // stopping
    int32_t mBasePriority = 100;
    Symbol mSlotFriendlyName;
};

namespace IdleSlotDefaultsFile {

inline constexpr const char* kFileName = "project_idle.prop";
// The project's defaults: the 11 slot keys, each with base priority -998, transitions
// (0.25, eased) and the slot's name.
void CreateProjectDefaultProps(PropertySet& set);

}  // namespace IdleSlotDefaultsFile

KV_META_CLASS_NAME(IdleTransitionSettings)
KV_META_CLASS_NAME(IdleSlotDefaults)
KV_META_DECLARE_TYPE(IdleTransitionSettings)
KV_META_DECLARE_TYPE(IdleSlotDefaults)
