/*
 * Builds two sets of default properties and saves them to a location the caller names. The
 * auto-acting defaults are held as a table of key, kind and number, and AutoActingAdd turns each
 * row into a value of the right type. Each writer fills a temporary PropertySet through its Create
 * function and passes it to SavePropertySetToLocation under a fixed file name, so the Create
 * functions can also be used without saving anything.
 */
#include "acting/AutoActingDefaults.h"

#include "app/prefs/PrefsSave.h"
#include "core/math/numbers/TRange.h"
#include "core/text/TextConstants.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Picks the type a row's value is stored with, which the float in the row cannot tell: 1 may be an
// int, a float, a flag or a range.
enum class AutoActingKind { eInt, eFloat, eBool, eString, eRange };

// One float serves every kind, which keeps the table constexpr; the whole numbers used here, such
// as 30, are exact in a float.
struct AutoActingRow {
    const char* mpKey;
    AutoActingKind mKind;
    float mValue;  // the number, the flag (0 or 1), or both ends of a range
};

constexpr AutoActingKind kInt = AutoActingKind::eInt;
constexpr AutoActingKind kFloat = AutoActingKind::eFloat;
constexpr AutoActingKind kBool = AutoActingKind::eBool;
constexpr AutoActingKind kText = AutoActingKind::eString;
constexpr AutoActingKind kRange = AutoActingKind::eRange;

// The array's size is kKeyCount, so a row too many does not compile, while a row too few would
// leave a last entry with a null key. Change the count together with the rows.
constexpr AutoActingRow kAutoActingRows[AutoActingDefaults::kKeyCount] = {
    {"Procedural Look At Base Priority", kInt, 0},
    {"Procedural Look Priority Increment", kInt, 10},
    {"Procedural Look At Fade Time", kFloat, 0.3f},
    {"Auto-acted Animation Fade Time Default", kFloat, 0.25f},
    {"Procedural Look At Strength", kFloat, 1.0f},
    {"Auto-acted Animation Pre-delay Default", kFloat, 0.0f},
    {"Auto-acted Animation Post-delay Default", kFloat, 0.0f},
    {"Auto-acted Animation Priority Default", kInt, 30},
    {"Auto-acted Animation Scale Range Default", kRange, 1.0f},
    {"Auto-acted Contribution Scale Range Default", kRange, 1.0f},
    {"Acting-Command Pause Default Length", kFloat, 2.0f},
    {"Default min delay for first talking gesture", kFloat, 0.0f},
    {"Default max delay for first talking gesture", kFloat, 1.0f},
    {"Default min delay for first listening gesture", kFloat, 0.0f},
    {"Default max delay for first listening gesture", kFloat, 1.0f},
    {"Default min delay for first always gesture", kFloat, 0.0f},
    {"Default max delay for first always gesture", kFloat, 1.0f},
    {"Validate embedded commands on entry", kBool, 1},
    {"Style Idle Transition Time", kFloat, 0.5f},
    {"Style Idle Transition In Time Override", kFloat, -1.0f},
    {"Style Idle Transition Out Time Override", kFloat, -1.0f},
    {"Style Base Idle Transition Time", kFloat, 0.5f},
    {"Talking Idle Transition Time", kFloat, 0.1f},
    {"Validate Voice before Auto-acting", kBool, 1},
    {"Style Guide Preview Agent", kText, 0},
    {"Style Guide Preview Lip Sync", kText, 0},
    {"Use New Auto Acting", kBool, 0},
    {"Display Debug Lookat Data", kBool, 0},
    {"Set Default Intensity", kBool, 0},
    {"Set Default Accent Tags", kBool, 0},
    {"Fix Pop In Additive Idle Transitions", kBool, 0},
    {"Legacy Chore Camera Layers", kBool, 1},
    {"Project Generates Procedural Look At Targets", kBool, 0},
    {"No Mover Data in Idles", kBool, 0},
    {"Animated Lookats Active", kBool, 0},
    {"Legacy- Enable Targeted Blocking on Attachments", kBool, 1},
    {"Use New Style Idles", kBool, 1},
    {"Style Idle Base Transition Time", kFloat, 0.5f},
};

// Each case hands SetKeyValue an argument of the exact type the key is to hold. The row with 30
// and kInt, for example, is stored as the int32 30 and not as 30.0f.
void AutoActingAdd(PropertySet& set, const AutoActingRow& row) {
    const Symbol key(row.mpKey);
    switch (row.mKind) {
    case AutoActingKind::eInt:
        set.SetKeyValue(key, static_cast<int32_t>(row.mValue));
        break;
    case AutoActingKind::eFloat:
        set.SetKeyValue(key, row.mValue);
        break;
    case AutoActingKind::eBool:
        set.SetKeyValue(key, row.mValue != 0.0f);
        break;
    // A text row starts out empty and its number is ignored.
    case AutoActingKind::eString:
        set.SetKeyValue(key, String());
        break;
    // Both ends get the same number, so a row of 1.0 becomes the range 1 to 1, which leaves no
    // spread until someone edits it.
    case AutoActingKind::eRange: {
        TRange<float> range;
        range.min = row.mValue;
        range.max = row.mValue;
        set.SetKeyValue(key, range);
        break;
    }
    }
}

}  // namespace

namespace AutoActingDefaults {

void Create(PropertySet& set) {
    for (const AutoActingRow& row : kAutoActingRows)
        AutoActingAdd(set, row);
}

// The cast fixes the stored type as a 32-bit integer.
void CreateLogicItemModule(PropertySet& set) { set.SetKeyValue(Symbol("Execution Count"), int32_t(0)); }

}  // namespace AutoActingDefaults

void WriteAutoActingDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    AutoActingDefaults::Create(defaults);
    SavePropertySetToLocation(location, String(AutoActingDefaults::kFile), &defaults);
}

void WriteLogicItemModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    AutoActingDefaults::CreateLogicItemModule(defaults);
    SavePropertySetToLocation(location, kModuleLogicGroupLogicItemDlgNodeProp, &defaults);
}
