/*
 * Checks that the animation area fills its rows in the startup tables and that type registration
 * then builds on them. Rows are provided first, and registration or the row getters run
 * afterwards. The tests look at the tables by name, run getters from two threads in a separate
 * process, and register all types twice to see that nothing is added again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "animation/registration/AnimationStartupRows.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "resource/handles/Handle.h"
#include "scene/world/Scene.h"
#include "support/engine/StartupRowsTestSupport.h"

namespace animation_startup_rows_test {

// Walks the whole operation list and counts the matches instead of stopping at the first, so an
// operation added twice gives 2 and a missing one gives 0.
int OperationsOf(const MetaClassDescription* desc, int32_t id) {
    int count = 0;
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        count += entry->mId == id ? 1 : 0;
    return count;
}

// Names the rows of a table that nobody has filled yet. Passing false selects the empty ones.
std::set<std::string> EmptyRows(MetaStartupTable table) {
    return startuptest::RowNames(table, false);
}

TEST(AnimationStartupRows, AnimationFillsItsSetUpsAndTheRowsOfTheAreasBelowIt) {
    Animation_ProvideStartupRows();
    // Both set-up tables must be complete after this one call, while the game type table may keep
    // empty rows.
    EXPECT_TRUE(EmptyRows(MetaStartupTable::eSetUps).empty());
    EXPECT_TRUE(EmptyRows(MetaStartupTable::eLaterSetUps).empty());
    // The set is taken once, after the rows were provided. A count of 0 means that the named row
    // is no longer empty, and 1 means that it is still waiting.
    const std::set<std::string> empty = EmptyRows(MetaStartupTable::eGameTypes);
    for (const char* name : {"BallJointKey", "HingeJointKey", "ResourceGroups", "StringFilter", "FilterArea",
                             "Scene::AgentInfo", "EventStorage", "PreloadPackage::ResourceKey", "K3SamplerStateBlock",
                             "KeyframedValue<Handle<Chore>>", "DCArray<Guide>", "Font::FontCreateParam",
                             "FontTool::EnumLanguageSet", "InverseKinematics", "InverseKinematicsAttach",
                             "ParticleInverseKinematics", "CompressedVector3Keys2", "CompressedQuaternionKeys2",
                             "CompressedTransformKeys", "CompressedSkeletonPoseKeys", "CompressedSkeletonPoseKeys2",
                             "CompressedVertexPositionKeys", "CompressedVertexNormalKeys", "NavCam::EnumMode"})
        EXPECT_EQ(empty.count(name), 0u) << name;
    // Rows of the areas above animation wait for them.
    for (const char* name : {"DlgNodeExit", "TransitionMap", "SoundReverbPreset", "EnumEmitterColorType",
                             "CompressedPhonemeKeys", "SoundAmbience::AmbienceDefinition"})
        EXPECT_EQ(empty.count(name), 1u) << name;
    // Containers have a table of their own, so they need a second set. Map rows are named here by
    // key and value only, while the getter list in the next test also spells out the less<> part.
    const std::set<std::string> emptyContainers = EmptyRows(MetaStartupTable::eContainers);
    for (const char* name : {"DCArray<Handle<Scene>>", "Map<FontTool::EnumLanguageSet,DCArray<FontConfig>>",
                             "Map<unsigned long,Font::GlyphInfo>",
                             "Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes>"})
        EXPECT_EQ(emptyContainers.count(name), 0u) << name;
}

TEST(AnimationStartupRows, ProvidedGetterRowsRunFromTwoThreadsAtOnce) {
    // In this style the test binary is started again for the child process, so descriptions built
    // by earlier tests are not there. The child provides the rows first and then runs the getters;
    // the comma operator fixes that order, and the extra parentheses keep its comma from splitting
    // the macro argument. The child has to end with exit code 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, where nothing is built yet.
    EXPECT_EXIT((Animation_ProvideStartupRows(), startuptest::RunGetterRowsFromTwoThreadsAndExit(
                                                     {"Scene::AgentInfo", "BallJointKey", "PathSegment",
                                                      "DCArray<Handle<Scene>>", "FontTool::EnumLanguageSet",
                                                      "Map<FontTool::EnumLanguageSet,DCArray<FontConfig>,"
                                                      "less<FontTool::EnumLanguageSet>>",
                                                      "Map<unsignedlong,Font::GlyphInfo,less<unsignedlong>>",
                                                      "CompressedSkeletonPoseKeys", "CompressedTransformKeys",
                                                      "Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes,"
                                                      "less<PreloadPackage::ResourceKey>>"})),
                ::testing::ExitedWithCode(0), "");
}

TEST(AnimationStartupRows, TheEntryFindsHandlesKeyedValuesAndMapsByName) {
    // The rows have to be in place before registration, which works from the tables.
    Animation_ProvideStartupRows();
    Meta_RegisterAllTypes();
    // The lookup needs the full type name, including the less<String> part of the map.
    for (const char* name : {"Handle<Scene>", "KeyframedValue<float>", "Map<String,String,less<String>>"})
        EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol(name)), nullptr) << name;
    for (MetaClassDescription* scalar : {GetTypeDescription<int>(), GetTypeDescription<float>(), GetTypeDescription<bool>()})
        EXPECT_EQ(OperationsOf(scalar, eMetaOperation_ScalarTag), 1);
    // The chore-keyed value types get their mixer and computed-value operations once.
    const std::vector<MetaClassDescription*> before = startuptest::ListedDescriptions();
    // A second run must be harmless: the number of listed descriptions stays the same, and the
    // operation counts below are taken after both runs, so a repeated addition would show as 2.
    Meta_RegisterAllTypes();
    EXPECT_EQ(startuptest::ListedDescriptions().size(), before.size());
    // Four different kinds of value are sampled: a number, a vector, a rotation and a string. Each
    // must have both operations exactly once.
    for (MetaClassDescription* keyed : {GetTypeDescription<float>(), GetTypeDescription<Vector3>(),
                                        GetTypeDescription<Quaternion>(), GetTypeDescription<String>()}) {
        EXPECT_EQ(OperationsOf(keyed, eMetaOperation_MakeAnimatedValue), 1) << keyed->GetCleanTypeName().c_str();
        EXPECT_EQ(OperationsOf(keyed, eMetaOperation_MakeComputedValue), 1) << keyed->GetCleanTypeName().c_str();
    }
}

}  // namespace animation_startup_rows_test
