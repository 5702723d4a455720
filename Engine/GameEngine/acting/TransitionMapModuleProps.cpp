/*
 * Builds the default properties of the transition-map module and the table of animation groups,
 * and saves them as two files. WriteTransitionMapModuleProps saves the module file to the caller's
 * location, then looks up a second location for the group table.
 */
#include "acting/TransitionMapModuleProps.h"

#include "acting/TransitionMap.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "app/prefs/PrefsSave.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

struct AnimGroupRow {
    const char* mpName;
    Color mColor;
    int32_t mPriority;
};

constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// A higher number wins where groups overlap, so finer parts outrank the larger ones around them:
// AG_BrowLeft has 6, AG_Brows 5, AG_Face 4 and AG_Head 3. The row count must match
// kAnimGroupCount, since missing rows would be left with a null name.
constexpr AnimGroupRow kAnimGroupRows[TransitionMapModuleProps::kAnimGroupCount] = {
    {"AG_ArmLeft", kWhite, 3},        {"AG_ArmRight", kWhite, 3},
    {"AG_BodyLower", kWhite, 1},      {"AG_BodyUpper", kWhite, 1},
    {"AG_BrowLeft", kWhite, 6},       {"AG_BrowRight", kWhite, 6},
    {"AG_Brows", kWhite, 5},          {"AG_Extra", kWhite, 4},
    {"AG_EyeLids", kWhite, 5},        {"AG_Eyes", kWhite, 5},
    {"AG_Face", {0.85f, 0.9f, 1.0f, 1.0f}, 4},
    {"AG_FingersLeft", kWhite, 5},    {"AG_FingersRight", kWhite, 5},
    {"AG_FootLeft", kWhite, 3},       {"AG_FootRight", kWhite, 3},
    {"AG_Hair", kWhite, 4},           {"AG_HandLeft", kWhite, 4},
    {"AG_HandRight", kWhite, 4},
    {"AG_Head", {0.6f, 0.8f, 1.0f, 1.0f}, 3},
    {"AG_IndexFLeft", kWhite, 6},     {"AG_IndexFRight", kWhite, 6},
    {"AG_LegLeft", kWhite, 2},        {"AG_LegRight", kWhite, 2},
    {"AG_Mouth", kWhite, 5},
    {"AG_Neck", {0.4f, 0.6f, 0.95f, 1.0f}, 2},
    {"AG_Root", kWhite, 0},
    {"AG_ShoulderLeft", kWhite, 2},   {"AG_ShoulderRight", kWhite, 2},
    {"AG_Skirt", kWhite, 2},          {"AG_Tail", kWhite, 3},
    {"AG_ThumbLeft", kWhite, 6},      {"AG_ThumbRight", kWhite, 6},
};

}  // namespace

// The empty handle gives the key its type, so that a map can be chosen for it later.
void TransitionMapModuleProps::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("Transition Map- Map"), Handle<TransitionMap>());
}

void TransitionMapModuleProps::CreateAnimGroupProps(PropertySet& set) {
    for (const AnimGroupRow& row : kAnimGroupRows) {
        ResourceGroupInfo info;
        info.mColor = row.mColor;
        info.mPriority = row.mPriority;
        set.SetKeyValue(Symbol(row.mpName), info);
    }
}

void WriteTransitionMapModuleProps(Ptr<ResourceConcreteLocation>& location) {
    PropertySet module;
    TransitionMapModuleProps::CreateModuleProps(module);
    SavePropertySetToLocation(location, String(TransitionMapModuleProps::kModuleFile), &module);
    Ptr<ResourceConcreteLocation> primitives =
        ResourceConcreteLocation::Find(Symbol(TransitionMapModuleProps::kPrimitivesLocation));
    // Without that location the group table is skipped silently; the module file has already been
    // saved by then.
    if (!primitives)
        return;
    PropertySet groups;
    TransitionMapModuleProps::CreateAnimGroupProps(groups);
    SavePropertySetToLocation(primitives, String(TransitionMapModuleProps::kAnimGroupFile), &groups);
}
