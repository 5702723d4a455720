#include <gtest/gtest.h>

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
