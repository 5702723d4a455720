/*
 * Runs short Lua chunks against native containers and compares each chunk's text result with what
 * the C++ side holds afterwards. The fixture pushes its own array and map as script globals, so a
 * change made by a script shows directly in its members. A counting callback on the array records
 * change notifications, and a cached property set stands by as the owner that a script can name
 * when it changes a container. Expected results are strings, since RunChunk hands back text, and a
 * failing chunk gives text starting with "error:".
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/callbacks/FunctionBase.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Counts a container's change notifications.
class ContainerChangeCount : public FunctionBase {
public:
    // The counter is borrowed: it points at the fixture's mChanges, which tests read and reset
    // directly.
    explicit ContainerChangeCount(int* count) : mpCount(count) {}
    // Equality is identity, so two counters over the same int still count as different callbacks.
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void*, MetaClassDescription*) override { ++*mpCount; }

private:
    int* mpCount;
};

// A script state with the bindings, the array `numbers` (10, 20, 30), the map `scores`
// (amy 1, bob 2) and the cached property set "owner.prop".
class ScriptContainerFunctions : public ::testing::Test {
protected:
    // Order matters: the handle cache must exist before the owner set is put into it, and the
    // script state before L is fetched, because Push works through L.
    void SetUp() override {
        ScriptApi_Register();
        Meta_RegisterAllTypes();  // map keys give their text through the meta operations
        ASSERT_TRUE(HandleObjectCache::Create());
        mState = std::make_unique<ScopedScriptState>();
        L = ScriptManager::GetState();
        for (int value : {10, 20, 30})
            mNumbers.AddElement(value);
        // Added after the three elements are in, so filling the array cannot move mChanges.
        mNumbers.GetModifiedCallbacks().AddCallback(new ContainerChangeCount(&mChanges));
        mScores[String("amy")] = 1;
        mScores[String("bob")] = 2;
        Push("numbers", &mNumbers, GetTypeDescription<DCArray<int>>());
        Push("scores", &mScores, GetTypeDescription<Map<String, int>>());
        mpOwner = new PropertySet();
        HandleBase owner = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("owner.prop")), mpOwner,
                                                                     GetTypeDescription<PropertySet>());
        // Tests dereference the raw mpOwner after running chunks, so the cached set must not be
        // purged in between.
        owner.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    // Undoes SetUp in reverse: the script state goes while the handle cache still exists.
    void TearDown() override {
        mState.reset();
        HandleObjectCache::Destroy();
    }
    void Push(const char* name, void* value, MetaClassDescription* type) {
        ScriptManager::PushValue(L, value, type);
        lua_setglobal(L, name);
    }
    // Joins the elements with commas and no trailing one, as in "10,20,30"; an empty array gives
    // an empty string.
    std::string Numbers() const {
        std::string text;
        for (int i = 0; i < mNumbers.GetSize(); ++i)
            text += std::to_string(mNumbers[i]) + (i + 1 < mNumbers.GetSize() ? "," : "");
        return text;
    }

    std::unique_ptr<ScopedScriptState> mState;
    lua_State* L = nullptr;
    DCArray<int> mNumbers;
    Map<String, int> mScores;
    PropertySet* mpOwner = nullptr;
    int mChanges = 0;
};

struct ContainerCase {
    const char* mChunk;
    const char* mResult;
    // The whole array after the chunk has run, so a refused change shows as the same text as in
    // the row before.
    const char* mNumbersAfter;
    bool mbReported;
};

}  // namespace

// The rows share one fixture and build on each other: each expects the array and map as the
// previous row left them. Adding, removing or moving a changing row means updating the rows after
// it.
TEST_F(ScriptContainerFunctions, ReadsAndChangesElementsByPositionAndKey) {
    // Positions count from zero and lose their fraction, so 1.9 reads element 1, which is 20.
    // Reading out of range quietly gives nil, while a refused write is reported. A position equal
    // to the size appends: inserting 6 at 4 into four elements makes it the fifth, and setting
    // position 5 of five adds 12. Removing at the size is refused. For maps, ContainerSetElement
    // takes key then value, but ContainerInsertElement takes value then key; removing an unknown
    // key is silent.
    const ContainerCase cases[] = {
        {"return ContainerGetNumElements(numbers)", "3", "10,20,30", false},
        {"return ContainerGetElement(numbers, 0)", "10", "10,20,30", false},
        {"return ContainerGetElement(numbers, 1.9)", "20", "10,20,30", false},
        {"return tostring(ContainerGetElement(numbers, 3))", "nil", "10,20,30", false},
        {"return tostring(ContainerGetElement(numbers, -2))", "nil", "10,20,30", false},
        {"return ContainerGetElement(scores, 'bob')", "2", "10,20,30", false},
        {"return tostring(ContainerGetElement(scores, 'BOB'))", "nil", "10,20,30", false},
        {"return ContainerGetElementName(numbers, 7)", "7", "10,20,30", false},
        {"return ContainerGetElementName(scores, 1) .. '|' .. ContainerGetElementName(scores, 9) .. '|'", "bob||",
         "10,20,30", false},
        {"ContainerInsertElement(numbers, 40) return 'x'", "x", "10,20,30,40", false},
        {"ContainerInsertElement(numbers, 5, 1) return 'x'", "x", "10,5,30,40", false},
        {"ContainerInsertElement(numbers, 6, 4) return 'x'", "x", "10,5,30,40,6", false},
        {"ContainerInsertElement(numbers, 7, 9) return 'x'", "x", "10,5,30,40,6", true},
        {"ContainerInsertElement(numbers, 7, -1) return 'x'", "x", "10,5,30,40,6", true},
        {"ContainerSetElement(numbers, 0, 11) return 'x'", "x", "11,5,30,40,6", false},
        {"ContainerSetElement(numbers, 5, 12) return 'x'", "x", "11,5,30,40,6,12", false},
        {"ContainerSetElement(numbers, -1, 13) return 'x'", "x", "11,5,30,40,6,12", true},
        {"ContainerSetElement(numbers, 0, {}) return 'x'", "x", "11,5,30,40,6,12", true},
        {"ContainerRemoveElement(numbers, 1) return 'x'", "x", "11,30,40,6,12", false},
        {"ContainerRemoveElement(numbers, 5) return 'x'", "x", "11,30,40,6,12", true},
        {"ContainerSetElement(scores, 'cat', 3) return ContainerGetElement(scores, 'cat')", "3", "11,30,40,6,12",
         false},
        {"ContainerRemoveElement(scores, 'amy') return ContainerGetNumElements(scores)", "2", "11,30,40,6,12", false},
        {"ContainerRemoveElement(scores, 'nobody') return ContainerGetNumElements(scores)", "2", "11,30,40,6,12",
         false},
        {"ContainerInsertElement(scores, 9, 'dan') return ContainerGetElement(scores, 'dan')", "9", "11,30,40,6,12",
         false},
        // Missing and wrong containers: the row's default, reported unless nil is given.
        {"return ContainerGetNumElements(nil)", "0", "11,30,40,6,12", false},
        {"return ContainerGetNumElements(42)", "0", "11,30,40,6,12", true},
        {"return tostring(ContainerGetElement({}, 0))", "nil", "11,30,40,6,12", true},
        {"return '[' .. ContainerGetElementName() .. ']'", "[]", "11,30,40,6,12", true},
        {"ContainerClear('numbers') return 'x'", "x", "11,30,40,6,12", true},
    };
    for (const ContainerCase& c : cases) {
        // A fresh capture for each row, so lines printed by an earlier row cannot count for this
        // one.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(c.mChunk), c.mResult) << c.mChunk;
        EXPECT_EQ(Numbers(), c.mNumbersAfter) << c.mChunk;
        // Only whether something was printed is compared, not how many lines; the count is added
        // to the failure text.
        EXPECT_EQ(console.GetLineCount() > 0, c.mbReported) << c.mChunk << " " << console.GetLineCount();
    }
}

TEST_F(ScriptContainerFunctions, ClearRemovesFromTheFrontWithOneNotificationEach) {
    mChanges = 0;
    RunChunk("ContainerClear(numbers)");
    EXPECT_EQ(mNumbers.GetSize(), 0);
    // Three elements, three notifications: clearing is announced per element, not once for the
    // whole array.
    EXPECT_EQ(mChanges, 3);
    // Clearing an empty array removes nothing and so notifies nobody; the count stays at 3.
    RunChunk("ContainerClear(numbers)");
    EXPECT_EQ(mChanges, 3);
}

TEST_F(ScriptContainerFunctions, AnOwningPropertySetIsMarkedModifiedUnlessSaveGamesLeaveItOut) {
    // The mark the save game asks for (IsModified).
    RunChunk("ContainerSetElement(numbers, 0, 1)");
    EXPECT_FALSE(mpOwner->IsModified());
    // Element 0 is already 1 from the chunk above, so the owner is marked even though the write
    // leaves the value as it was.
    RunChunk("ContainerSetElement(numbers, 0, 1, 'owner.prop')");
    EXPECT_TRUE(mpOwner->IsModified());
    // Without this reset the mark from the previous chunk would still be set, and the last
    // IsModified check could not tell whether the removal had set it.
    mpOwner->ClearModified();
    mpOwner->mPropertyFlags.Set(eNotSavedWithGame);
    // The owner follows the position here, as the third argument; ContainerSetElement takes it
    // fourth, after the value. The flag holds back only the mark: the removal still happens,
    // turning 1,20,30 into 20,30.
    RunChunk("ContainerRemoveElement(numbers, 0, 'owner.prop')");
    EXPECT_FALSE(mpOwner->IsModified());
    EXPECT_EQ(Numbers(), "20,30");
}

TEST_F(ScriptContainerFunctions, TableAdditionsFindContainAndCount) {
    // With 10 at both 1 and 3, either key is accepted, so no search order is relied on. table.getn
    // ignores a __len metamethod, giving 0 for the empty table rather than 9. Unlike the container
    // functions, wrong arguments raise a script error here.
    const ContainerCase cases[] = {
        {"local k = table.find({10, 20, 10}, 10) return tostring(k == 1 or k == 3)", "true", "", false},
        {"return tostring(table.find({10, 20}, 30))", "nil", "", false},
        {"return table.find({a = 'x', b = 'y'}, 'y')", "b", "", false},
        {"return tostring(table.contains({}, 1))", "false", "", false},
        {"return tostring(table.contains({1, 2, 3}, 2))", "true", "", false},
        {"return table.getn({1, 2, 3})", "3", "", false},
        {"return table.getn(setmetatable({}, {__len = function() return 9 end}))", "0", "", false},
        {"return table.getn(5)", "error:", "", false},
        {"return table.find(nil, 1)", "error:", "", false},
    };
    // Compares only as many characters as the expected text has, so "error:" matches whatever
    // message follows it.
    for (const ContainerCase& c : cases)
        EXPECT_EQ(RunChunk(c.mChunk).substr(0, std::string(c.mResult).size()), c.mResult) << c.mChunk;
}
