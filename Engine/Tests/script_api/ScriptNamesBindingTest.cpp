#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scene/world/SaveLoadFunctions.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/names/ScriptNames.h"
#include "script_api/ScriptApiRegistration.h"

// Every binding built so far registers under the listed names: each library's functions all
// belong to one listed library, declared in the listed order, and the libraries stand in the
// registration order by number.
TEST(ScriptNamesBinding, BuiltLibrariesFollowTheNameTables) {
    ScriptApi_Register();
    ScriptLibraryOrder::Add(SaveLoadFunctions::kLibraryNumber, &gScriptLibrary_SaveLoad);
    int32_t previousNumber = 0;
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get()) {
        ASSERT_NE(library->mpFirst, nullptr);
        // The chain runs from the last declared node to the first: walk it backwards.
        std::vector<const char*> declared;
        for (const ScriptFunctionNode* node = library->mpFirst; node != nullptr; node = node->mpNext)
            declared.insert(declared.begin(), node->mpName);
        const ScriptLibraryNames* listed = ScriptNames::FindName(declared.front(), nullptr);
        ASSERT_NE(listed, nullptr) << declared.front() << " is no listed script name";
        EXPECT_GT(listed->mNumber, previousNumber) << "library of " << declared.front() << " out of order";
        previousNumber = listed->mNumber;
        int32_t previousIndex = -1;
        for (const char* name : declared) {
            int32_t index = -1;
            EXPECT_EQ(ScriptNames::FindName(name, &index), listed)
                << name << " is not in library " << listed->mNumber << " (" << listed->mpTopic << ")";
            EXPECT_GT(index, previousIndex) << name << " is declared out of order in library " << listed->mNumber;
            previousIndex = index;
        }
    }
}

// Every listed name reaches a function of its own: scripts can compare function values, and
// near-identical pairs such as FileSetExtension and FileSetExtention must stay two functions.
TEST(ScriptNamesBinding, EveryListedNameHasAFunctionOfItsOwn) {
    ScriptApi_Register();
    ScriptLibraryOrder::Add(SaveLoadFunctions::kLibraryNumber, &gScriptLibrary_SaveLoad);
    std::map<std::string, lua_CFunction> bound;
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get())
        for (const ScriptFunctionNode* node = library->mpFirst; node != nullptr; node = node->mpNext)
            bound[node->mpName] = node->mFunction;
    int32_t listed = 0;
    std::map<lua_CFunction, std::string> owner;
    for (auto group : {ScriptNames::GetWorldLibraries(), ScriptNames::GetSystemLibraries()}) {
        for (const ScriptLibraryNames& library : group) {
            for (const char* name : library.mNames) {
                ++listed;
                const auto found = bound.find(name);
                ASSERT_NE(found, bound.end()) << name << " is not registered";
                ASSERT_NE(found->second, nullptr) << name;
                const auto [place, added] = owner.emplace(found->second, name);
                EXPECT_TRUE(added) << name << " shares its function with " << place->second;
            }
        }
    }
    EXPECT_EQ(listed, ScriptNames::kWorldNameCount + ScriptNames::kSystemNameCount);
}
