#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "animation/registration/AnimationStartupRows.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/ContainerDescriptions.h"
#include "meta/MetaOperation.h"
#include "meta/MetaRegistration.h"
#include "meta/StartupTypeRegistration.h"
#include "os/CriticalSection.h"
#include "resource/handles/Handle.h"
#include "scene/Scene.h"

namespace animation_startup_rows_test {

std::set<std::string> EmptyRows(MetaStartupTable table) {
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(table, &count);
    std::set<std::string> empty;
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].mpRegister == nullptr)
            empty.insert(rows[i].mpName);
    return empty;
}

std::vector<MetaClassDescription*> ListedTypes() {
    CriticalSectionGuard guard(GetMetaCriticalSection());
    std::vector<MetaClassDescription*> listed;
    for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr; desc = desc->mpNext)
        listed.push_back(desc);
    return listed;
}

int OperationsOf(const MetaClassDescription* desc, int32_t id) {
    int count = 0;
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        count += entry->mId == id ? 1 : 0;
    return count;
}

// In a fresh process: the provided getter rows run from two threads at once, then every
// description is listed once and the scene types are found by name.
void RunProvidedRowsFromTwoThreads() {
    Animation_ProvideStartupRows();
    std::latch start(2);
    auto runRows = [&start] {
        start.arrive_and_wait();
        Meta_RunStartupRows(MetaStartupTable::eGameTypes);
        Meta_RegisterContainerTypes();
    };
    std::thread first(runRows);
    std::thread second(runRows);
    first.join();
    second.join();
    const std::vector<MetaClassDescription*> listed = ListedTypes();
    if (std::set<MetaClassDescription*>(listed.begin(), listed.end()).size() != listed.size())
        std::exit(1);
    for (const char* name : {"Scene::AgentInfo", "BallJointKey", "PathSegment", "DCArray<Handle<Scene>>"})
        if (MetaClassDescription::FindBySymbol(Symbol(name)) == nullptr)
            std::exit(2);
    std::exit(0);
}

TEST(AnimationStartupRows, AnimationFillsItsSetUpsAndTheRowsOfTheAreasBelowIt) {
    Animation_ProvideStartupRows();
    EXPECT_TRUE(EmptyRows(MetaStartupTable::eSetUps).empty());
    EXPECT_TRUE(EmptyRows(MetaStartupTable::eLaterSetUps).empty());
    const std::set<std::string> empty = EmptyRows(MetaStartupTable::eGameTypes);
    for (const char* name : {"BallJointKey", "HingeJointKey", "ResourceGroups", "StringFilter", "FilterArea",
                             "Scene::AgentInfo", "EventStorage", "PreloadPackage::ResourceKey", "K3SamplerStateBlock",
                             "KeyframedValue<Handle<Chore>>", "DCArray<Guide>"})
        EXPECT_EQ(empty.count(name), 0u) << name;
    // Rows of the areas above animation wait for them.
    for (const char* name : {"DlgNodeExit", "TransitionMap", "SoundReverbPreset", "EnumEmitterColorType"})
        EXPECT_EQ(empty.count(name), 1u) << name;
    EXPECT_EQ(EmptyRows(MetaStartupTable::eContainers).count("DCArray<Handle<Scene>>"), 0u);
}

TEST(AnimationStartupRows, ProvidedGetterRowsRunFromTwoThreadsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunProvidedRowsFromTwoThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(AnimationStartupRows, TheEntryFindsHandlesKeyedValuesAndMapsByName) {
    Animation_ProvideStartupRows();
    Meta_RegisterAllTypes();
    for (const char* name : {"Handle<Scene>", "KeyframedValue<float>", "Map<String,String,less<String>>"})
        EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol(name)), nullptr) << name;
    for (MetaClassDescription* scalar : {GetTypeDescription<int>(), GetTypeDescription<float>(), GetTypeDescription<bool>()})
        EXPECT_EQ(OperationsOf(scalar, eMetaOperation_ScalarTag), 1);
    // The chore-keyed value types get their mixer and computed-value operations once.
    const std::vector<MetaClassDescription*> before = ListedTypes();
    Meta_RegisterAllTypes();
    EXPECT_EQ(ListedTypes().size(), before.size());
    for (MetaClassDescription* keyed : {GetTypeDescription<float>(), GetTypeDescription<Vector3>(),
                                        GetTypeDescription<Quaternion>(), GetTypeDescription<String>()}) {
        EXPECT_EQ(OperationsOf(keyed, eMetaOperation_MakeAnimatedValue), 1) << keyed->GetCleanTypeName().c_str();
        EXPECT_EQ(OperationsOf(keyed, eMetaOperation_MakeComputedValue), 1) << keyed->GetCleanTypeName().c_str();
    }
}

}  // namespace animation_startup_rows_test
