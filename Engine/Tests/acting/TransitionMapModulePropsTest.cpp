// The transition-map module's default files, written into temporary locations as the project
// tools write them: the module file always, the group table only where the primitives
// location is registered.
#include <gtest/gtest.h>

#include "acting/TransitionMap.h"
#include "acting/TransitionMapModuleProps.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"

namespace transition_map_module_test {

// One expected entry of the group table. Red stands in for the colour, because the rows below
// differ in that channel and the test checks just red and alpha.
struct GroupRow {
    const char* mpName;
    float mRed;
    int32_t mPriority;
};

TEST(TransitionMapModuleProps, TheModuleFileAlwaysAndTheGroupTableOnlyIntoThePrimitives) {
    // The inner block makes the locations, property sets and temporary folders go away before the
    // engine they were created under is shut down.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        // A precondition for the first half: with the primitives location already registered, the
        // first write would also produce a group table.
        ASSERT_FALSE(ResourceConcreteLocation::Find(Symbol(TransitionMapModuleProps::kPrimitivesLocation)));
        TempFolder tools("acting-module-tools");
        Ptr<ResourceConcreteLocation> target = ResourceConcreteLocation_Directory::Create(
            Symbol("<ActingModules>/"), String((tools.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(target);

        // Without the primitives location only the module file is written.
        WriteTransitionMapModuleProps(target);
        PropertySet module;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*target, Symbol("module_transition_map.prop"), &module));
        EXPECT_EQ(module.GetNumKeys(false), 1);
        // The key has to be present with the right type while its handle refers to nothing, so the
        // value pointer is non-null and the object info inside it is null.
        const auto* map = module.GetKeyValue<Handle<TransitionMap>>(Symbol("Transition Map- Map"), false);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetHandleObjectInfo(), nullptr);
        PropertySet none;
        EXPECT_FALSE(GameEngine::ReadPropertySetFile(*target, Symbol("anim_group_properties.prop"), &none));

        TempFolder primitivesFolder("acting-module-primitives");
        Ptr<ResourceConcreteLocation> primitives = ResourceConcreteLocation_Directory::Create(
            Symbol(TransitionMapModuleProps::kPrimitivesLocation), String((primitivesFolder.GetPath() + "/").c_str()),
            false);
        ASSERT_TRUE(primitives);
        // The argument is the same as in the first call. What changed is the registered primitives
        // location, which the function finds by name for itself.
        WriteTransitionMapModuleProps(target);
        PropertySet groups;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*primitives, Symbol("anim_group_properties.prop"), &groups));
        // The rows below are a sample of ten out of these 32 keys, so the count is what catches a
        // group being added or dropped.
        EXPECT_EQ(groups.GetNumKeys(false), 32);
        const GroupRow rows[] = {
            {"AG_Root", 1.0f, 0},  {"AG_ArmLeft", 1.0f, 3}, {"AG_BodyUpper", 1.0f, 1}, {"AG_Face", 0.85f, 4},
            {"AG_Head", 0.6f, 3},  {"AG_Neck", 0.4f, 2},    {"AG_ThumbRight", 1.0f, 6}, {"AG_LegLeft", 1.0f, 2},
            {"AG_Brows", 1.0f, 5}, {"AG_Extra", 1.0f, 4},
        };
        for (const GroupRow& row : rows) {
            const auto* info = groups.GetKeyValue<ResourceGroupInfo>(Symbol(row.mpName), false);
            // A null here means that the group is absent or stored as another type; the assertion
            // stops before the pointer is used.
            ASSERT_NE(info, nullptr) << row.mpName;
            EXPECT_FLOAT_EQ(info->mColor.r, row.mRed) << row.mpName;
            EXPECT_FLOAT_EQ(info->mColor.a, 1.0f) << row.mpName;
            EXPECT_EQ(info->mPriority, row.mPriority) << row.mpName;
        }
        PropertySet elsewhere;
        // The table goes to the primitives location instead of the target, so the target still has
        // none after the second write.
        EXPECT_FALSE(GameEngine::ReadPropertySetFile(*target, Symbol("anim_group_properties.prop"), &elsewhere));
    }
    GameEngine::Shutdown();
}

}  // namespace transition_map_module_test
