/*
 * Compares the script library name lists with figures and spellings kept by hand here, so that an
 * accidental edit to a list shows up. The first test checks library sizes and grouping, the second
 * checks the position and spelling of sampled names, and the third checks that names are unique
 * across both groups. A library added, moved or resized has to be changed in the tables here as
 * well as in ScriptNames.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/names/ScriptNames.h"

namespace {

// Library number and name count of all 60 libraries, in registration order.
constexpr int32_t kCounts[][2] = {
    {1, 3},   {2, 9},   {3, 100}, {4, 9},   {5, 5},   {6, 18},  {7, 8},   {8, 3},   {9, 9},   {10, 16},
    {11, 29}, {12, 23}, {13, 58}, {14, 33}, {15, 22}, {16, 145}, {17, 36}, {18, 32}, {19, 38}, {20, 19},
    {21, 9},  {22, 7},  {23, 43}, {24, 25}, {25, 17}, {26, 30}, {27, 15}, {28, 8},  {29, 45}, {30, 17},
    {31, 7},  {32, 6},  {33, 5},  {34, 7},  {35, 18}, {36, 11}, {37, 6},  {38, 4},  {39, 40}, {40, 5},
    {41, 4},  {42, 9},  {43, 86}, {44, 6},  {45, 24}, {46, 4},  {47, 82}, {48, 5},  {49, 6},  {50, 18},
    {51, 2},  {52, 19}, {53, 2},  {54, 6},  {55, 2},  {56, 5},  {57, 6},  {58, 20}, {59, 11}, {60, 38},
};

// The world libraries, by number.
constexpr int32_t kWorldNumbers[] = {1, 2, 3, 10, 12, 13, 18, 22, 23, 28, 31, 32, 33, 34, 35, 36, 39, 42, 47, 48, 51};

// Sums the names actually listed, so the declared totals can be tested against the lists and not
// just against each other.
int32_t Total(std::span<const ScriptLibraryNames> libraries) {
    int32_t total = 0;
    for (const ScriptLibraryNames& library : libraries)
        total += static_cast<int32_t>(library.mNames.size());
    return total;
}

}  // namespace

TEST(ScriptNames, EveryLibraryHasItsNumberOfNames) {
    // The 21 world and 39 system libraries make up the 60 rows of kCounts.
    EXPECT_EQ(ScriptNames::GetWorldLibraries().size(), 21u);
    EXPECT_EQ(ScriptNames::GetSystemLibraries().size(), 39u);
    EXPECT_EQ(Total(ScriptNames::GetWorldLibraries()), ScriptNames::kWorldNameCount);
    EXPECT_EQ(Total(ScriptNames::GetSystemLibraries()), ScriptNames::kSystemNameCount);
    // The rows of kCounts add up to the same 1295: 491 names in the world libraries and 804 in the
    // system ones.
    EXPECT_EQ(ScriptNames::kWorldNameCount + ScriptNames::kSystemNameCount, 1295);

    const std::set<int32_t> world(std::begin(kWorldNumbers), std::end(kWorldNumbers));
    for (const auto& [number, count] : kCounts) {
        const ScriptLibraryNames* library = ScriptNames::FindLibrary(number);
        // Stops the test here, since the lines below read through the pointer.
        ASSERT_NE(library, nullptr) << number;
        EXPECT_EQ(library->mNumber, number);
        EXPECT_EQ(static_cast<int32_t>(library->mNames.size()), count) << "library " << number;
        // A number missing from kWorldNumbers counts as a system library.
        const auto group = world.count(number) != 0 ? ScriptNames::GetWorldLibraries() : ScriptNames::GetSystemLibraries();
        // The address must lie inside the group's own array, so a library found in the wrong group
        // fails, and so would a copy with equal contents.
        EXPECT_TRUE(library >= group.data() && library < group.data() + group.size()) << "library " << number;
    }
    // 0 and 61 are the numbers just outside the range 1 to 60.
    EXPECT_EQ(ScriptNames::FindLibrary(0), nullptr);
    EXPECT_EQ(ScriptNames::FindLibrary(61), nullptr);
    // Each group lists its libraries in number order.
    for (auto group : {ScriptNames::GetWorldLibraries(), ScriptNames::GetSystemLibraries()}) {
        // Starts at 1 because each entry is compared with the one before it. The strict comparison
        // also rules out a number listed twice within a group.
        for (size_t i = 1; i < group.size(); ++i)
            EXPECT_LT(group[i - 1].mNumber, group[i].mNumber);
    }
}

// Positions count from 0, so library 1 has "find" at 0 and "getn" at 2, its last. Some samples sit
// at the very end, such as index 99 of the 100 names in library 3, and a name dropped or inserted
// earlier in that list would shift them.
TEST(ScriptNames, NamesStandInDeclarationOrderAndAsSpelt) {
    const struct {
        int32_t mLibrary;
        int32_t mIndex;
        const char* mName;
    } samples[] = {
        {1, 0, "find"},
        {1, 1, "contains"},
        {1, 2, "getn"},
        {2, 8, "StyleGuideSetMoodGroupIdle"},
        {3, 0, "AgentCreate"},
        {3, 95, "AgentGetPriorityOfHighestPriorityContoller"},
        {3, 91, "AgentResetSkeletonHomogenousInfo"},
        {3, 99, "MovieGetDuration"},
        {10, 15, "CameraGetWorldPosFromLogicalScreenPos"},
        {16, 0, "MirelSendTracking"},
        {16, 14, "IsToolBuild"},
        {16, 68, "Print"},
        {17, 0, "ControllerPlay"},
        {17, 35, "ControllerGetParent"},
        {18, 12, "PropertySet"},
        {19, 6, "_LoadAsync"},
        {21, 2, "ResourceAchiveFind"},
        {23, 37, "SceneSetSkipRenderResroucesDuringPreload"},
        {23, 42, "SceneSetAsyncRemoveSpeed"},
        {27, 0, "ThreadStart"},
        {39, 5, "MathGetEulars"},
        {43, 1, "pgds"},
        {43, 12, "pgdg"},
        {43, 28, "PlatformOpenAchievementUI"},
        {43, 29, "PlatformOpenAchivementUI"},
        {45, 0, "SaveGame"},
        {50, 8, "FileSetExtention"},
        {50, 9, "FileSetExtension"},
        {50, 11, "FileStripExtention"},
        {50, 12, "FileStripExtension"},
        {51, 1, "ParticleEmitterGetAndResetSpawnCounter"},
        {60, 37, "ShowSystemMessageUI"},
    };
    // Each sample is looked up both ways: from library and index to the name, then from the name
    // back to the same library and index.
    for (const auto& sample : samples) {
        const ScriptLibraryNames* library = ScriptNames::FindLibrary(sample.mLibrary);
        ASSERT_NE(library, nullptr);
        // Guards the indexing on the next line, which would otherwise read past the end of a list
        // that had become too short.
        ASSERT_LT(sample.mIndex, static_cast<int32_t>(library->mNames.size())) << sample.mName;
        EXPECT_STREQ(library->mNames[sample.mIndex], sample.mName) << "library " << sample.mLibrary;
        // No name has index -1, so a lookup that fails to write the index is caught below.
        int32_t index = -1;
        EXPECT_EQ(ScriptNames::FindName(sample.mName, &index), library) << sample.mName;
        EXPECT_EQ(index, sample.mIndex) << sample.mName;
    }
    EXPECT_STREQ(ScriptNames::FindLibrary(1)->mpTable, "table");
    EXPECT_EQ(ScriptNames::FindLibrary(2)->mpTable, nullptr);
    // Misspelt names have no corrected twins, and case matters.
    for (const char* absent : {"ResourceArchiveFind", "AgentResetSkeletonHomogeneousInfo", "MathGetEulers",
                               "SceneSetSkipRenderResourcesDuringPreload", "print", "load", "loadasync", static_cast<const char*>(nullptr)})
        EXPECT_EQ(ScriptNames::FindName(absent, nullptr), nullptr) << (absent ? absent : "null");
}

// Uniqueness matters because FindName takes a name alone and can report just one library and index
// for it.
TEST(ScriptNames, NoNameIsListedTwiceOrShadowsTheBaseLibrary) {
    // Holds std::string and not const char*, so names are compared by their text and not by
    // address. It is shared by both groups, which also catches a name repeated between a world and
    // a system library.
    std::set<std::string> seen;
    for (auto group : {ScriptNames::GetWorldLibraries(), ScriptNames::GetSystemLibraries()}) {
        for (const ScriptLibraryNames& library : group) {
            // Library 1 must have a table name and no other library may have one.
            EXPECT_EQ(library.mpTable != nullptr, library.mNumber == 1);
            for (const char* name : library.mNames)
                EXPECT_TRUE(seen.insert(name).second) << name << " in library " << library.mNumber;
        }
    }
    EXPECT_EQ(seen.size(), 1295u);
    // The match is exact, so "Print" from library 16 may stand beside the base function "print".
    for (const char* base : {"assert", "collectgarbage", "dofile", "error", "getmetatable", "ipairs", "load",
                             "loadfile", "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawlen", "rawset",
                             "require", "select", "setmetatable", "tonumber", "tostring", "type", "xpcall"})
        EXPECT_EQ(seen.count(base), 0u) << base;
}
