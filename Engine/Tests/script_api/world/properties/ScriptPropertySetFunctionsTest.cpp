/*
 * Runs short Lua chunks against the property functions and checks them from two sides: the text a
 * chunk returns, and the state of the C++ sets it worked on. A test starts from the fixture's
 * chain of cached sets, passes chunks to RunChunk and compares the returned string, the set's
 * keys, parents and flags, or the lines a ConsoleCapture holds. Rows of a case table run in order
 * on the same sets, so in the tests that write, a row can rest on what an earlier one left. Where
 * a console line has to name a set, the test first creates the symbol table and registers that
 * name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/callbacks/FunctionImpl.h"
#include "core/text/SymbolTable.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/LUAFunction.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

// Three cached sets in a chain: "child.prop" (Own = true) inherits "parent.prop" (Level = 2,
// Depth = 3), which inherits "grand.prop" (Level = 1, Name = "g"), and an unrelated
// "other.prop" (Extra = 5).
class ScriptPropertySetBindings : public SceneTestGame {
protected:
    // Types are registered before the sets are filled, and values are written before the links are
    // made, so the chain is complete when a test body starts. A link that fails ends SetUp through
    // ASSERT_TRUE, and GoogleTest then does not run the body.
    void SetUp() override {
        ScriptApi_Register();
        Meta_RegisterAllTypes();  // PropertyCreate finds types by name, as at start-up
        SceneTestGame::SetUp();
        // The address of the cached set is kept, so a test can look in C++ at the very set a chunk
        // reached by name.
        mpGrand = &CachedSet("grand.prop");
        mpParent = &CachedSet("parent.prop");
        mpChild = &CachedSet("child.prop");
        mpOther = &CachedSet("other.prop");
        // The C++ type of the value decides the type of the key. Level is a float and Depth an
        // int32, and later rows rest on this: the type of Depth is compared with 'int32', and 4.9
        // written to it reads back as 4.
        mpGrand->SetKeyValue(Symbol("Level"), 1.0f);
        mpGrand->SetKeyValue(Symbol("Name"), String("g"));
        mpParent->SetKeyValue(Symbol("Level"), 2.0f);
        mpParent->SetKeyValue(Symbol("Depth"), int32_t(3));
        mpChild->SetKeyValue(Symbol("Own"), true);
        mpOther->SetKeyValue(Symbol("Extra"), 5.0f);
        // AddParent is called on the inheriting set. child.prop gets grand.prop through
        // parent.prop and not as a direct parent, and the cases that tell direct parents from
        // ancestors need exactly this shape.
        ASSERT_TRUE(mpParent->AddParent(SetHandle("grand.prop"), false, false, false, false));
        ASSERT_TRUE(mpChild->AddParent(SetHandle("parent.prop"), false, false, false, false));
    }

    // Plain pointers filled by SetUp; the fixture does not delete what they point to.
    PropertySet* mpGrand = nullptr;
    PropertySet* mpParent = nullptr;
    PropertySet* mpChild = nullptr;
    PropertySet* mpOther = nullptr;
};

// These rows are queries and write nothing, so their order does not matter. Level shows the
// lookup: child.prop has none, parent.prop holds 2 and grand.prop holds 1, and the search stops at
// the nearer 2. Name is found two steps up.
TEST_F(ScriptPropertySetBindings, KeysAreReadTestedAndListed) {
    struct Case {
        const char* mpChunk;
        // The chunk's result as text: the float 2.0 reads "2", a boolean "true" or "false", and a
        // missing value "nil".
        const char* mpExpected;
    };
    // The two ways of counting differ on an overridden key. The chain has five entries: Own, Level
    // and Depth, then Level and Name again from grand.prop. PropertyGetKeys lists Level once and
    // gives 4, while PropertyNumKeys with true adds up the sets and gives 5. PropertyGetGlobals
    // gives 1, as grand.prop is an ancestor but no direct parent. A select('#', ...) row tells an
    // empty result list from a single nil, which a plain return would show alike.
    const Case kCases[] = {
        {"return PropertyGet('child.prop', 'Level')", "2"},  // nearest holder
        {"return PropertyGet('child.prop', 'Name')", "g"},
        {"return PropertyGet('child.prop', 'None')", "nil"},
        {"return PropertyGet('none.prop', 'Level')", "nil"},
        {"return PropertyGet('child.prop')", "nil"},
        {"return PropertyExists('child.prop', 'Name')", "true"},
        {"return PropertyExists('child.prop', 'Name', false)", "false"},  // own keys only
        {"return PropertyExists('child.prop', 'Own', false)", "true"},
        {"return PropertyExists(nil, 'Own')", "false"},
        {"return #PropertyGetKeys('child.prop')", "4"},  // Own, Level, Depth, Name: each once
        {"return #PropertyKeys('parent.prop')", "3"},
        {"return PropertyKeys(12)", "nil"},
        {"return PropertyNumKeys('child.prop')", "1"},
        {"return PropertyNumKeys('child.prop', true)", "5"},  // 1 + 2 + 2: each ancestor once
        {"return PropertyNumKeys({})", "nil"},
        {"return PropertyGetKeyType('child.prop', 'Depth') == StringToSymbol('int32')", "true"},
        {"return PropertyGetKeyType('child.prop', 'Name') == StringToSymbol('String')", "true"},
        {"return PropertyGetKeyType('child.prop', 'None')", "nil"},
        {"return PropertyIsContainer('child.prop', 'Level')", "false"},
        {"return PropertyIsLocal('child.prop', 'Own')", "true"},
        {"return PropertyIsLocal('child.prop', 'Level')", "false"},
        {"return PropertyGetValuePropertySet('child.prop', 'Level') == PropertyGetValuePropertySet('parent.prop', "
         "'Depth')", "true"},
        {"return PropertyGetValuePropertySet('child.prop', 'None')", "nil"},
        // The origin of a key the parent overrides is the grandparent that first defines it.
        {"return PropertyGetKeyPropertySet('child.prop', 'Level') == PropertyGetValuePropertySet('grand.prop', "
         "'Name')", "true"},
        {"return PropertyGetKeyPropertySet('child.prop', 'Own') == PropertyGetValuePropertySet('child.prop', "
         "'Own')", "true"},
        {"return PropertyHasGlobal('child.prop', 'grand.prop')", "true"},
        {"return PropertyHasGlobal('child.prop', 'grand.prop', false)", "false"},
        {"return PropertyHasGlobal('child.prop', 'other.prop')", "false"},
        {"return #PropertyGetGlobals('child.prop')", "1"},
        {"return select('#', PropertyGetGlobals('none.prop'))", "0"},
        {"return PropertySetIsRuntime('child.prop')", "nil"},
    };
    // The chunk is added to the failure text, since a failure in any row reports the same source
    // line.
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

// The rows form one sequence and must keep their order: the third finds Level local because the
// first wrote it, and the second PropertyMakeLocal of Name is refused because the one before it
// succeeded.
TEST_F(ScriptPropertySetBindings, KeysAreCreatedSetAndMadeLocal) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // Depth shows how a written value is fitted to the key's type. The text 'many' cannot become
    // an int32, so the inherited 3 still shows; 4.9 is cut to 4. A key created without a value
    // starts at its type's default, here a Vector3 whose z is 0. PropertyRemove takes away the
    // child's own entry alone, so Name reads "g" from grand.prop again afterwards.
    const Case kCases[] = {
        // An inherited key set through the child becomes the child's own; the parent keeps its value.
        {"PropertySet('child.prop', 'Level', 7) return PropertyGet('child.prop', 'Level')", "7"},
        {"return PropertyGet('parent.prop', 'Level')", "2"},
        {"return PropertyIsLocal('child.prop', 'Level')", "true"},
        {"PropertySet('child.prop', 'Depth', 'many') return PropertyGet('child.prop', 'Depth')", "3"},  // refused
        {"PropertySet('child.prop', 'Depth', 4.9) return PropertyGet('child.prop', 'Depth')", "4"},
        {"PropertyCreate('child.prop', 'Count', 'Int') return PropertyGetKeyType('child.prop', 'Count') == "
         "StringToSymbol('int32')", "true"},
        {"PropertyCreate('child.prop', 'Count2', 'int', 12) return PropertyGet('child.prop', 'Count2')", "12"},
        {"PropertyCreate('child.prop', 'Where', 'Vector3') return PropertyGet('child.prop', 'Where').z", "0"},
        // A type named by a Symbol, as by text.
        {"PropertyCreate('child.prop', 'Far', StringToSymbol('float'), 2.5) return PropertyGet('child.prop', 'Far')",
         "2.5"},
        {"PropertyCreate('child.prop', 'Bad', 'NoSuchType') return PropertyExists('child.prop', 'Bad')", "false"},
        {"return PropertyMakeLocal('child.prop', 'Name')", "true"},
        {"return PropertyMakeLocal('child.prop', 'Name')", "false"},  // already local
        {"return PropertyMakeLocal('child.prop', 'None')", "false"},
        {"PropertyRemove('child.prop', 'Name') return PropertyIsLocal('child.prop', 'Name')", "false"},
        {"return PropertyGet('child.prop', 'Name')", "g"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // Asks the parent directly, past the script functions: the 7 written through child.prop must
    // not have reached the set it inherits from.
    EXPECT_EQ(*mpParent->GetKeyValue<float>(Symbol("Level"), false), 2.0f);
}

// One set is changed step by step, and each check builds on the parents left by the steps before
// it. Counts and order are read from the C++ parent list, values through scripts.
TEST_F(ScriptPropertySetBindings, ParentsAreAddedMovedAndRemoved) {
    // The set itself and an ancestor are no new parents.
    RunChunk("PropertyAddGlobal('child.prop', 'child.prop') PropertyAddGlobal('child.prop', 'grand.prop')");
    // Still the one parent from SetUp. grand.prop is refused although it is no direct parent,
    // because the child already inherits from it through parent.prop.
    EXPECT_EQ(mpChild->GetNumParents(), 1);
    RunChunk("PropertyAddGlobal('child.prop', 'other.prop')");
    EXPECT_EQ(mpChild->GetNumParents(), 2);
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Extra')"), "5");
    EXPECT_EQ(mpChild->GetParentList().back().mhParent.GetObject(), mpOther) << "joins last";
    // The list was parent.prop, other.prop and becomes other.prop, parent.prop.
    RunChunk("PropertyMoveGlobalToFront('child.prop', 'other.prop')");
    EXPECT_EQ(mpChild->GetParentList().front().mhParent.GetObject(), mpOther);
    RunChunk("PropertyMoveGlobalToFront('child.prop', 'grand.prop')");  // not a direct parent
    // Asking to move an ancestor that is not in the child's own list leaves the order as it was,
    // with other.prop in front.
    EXPECT_EQ(mpChild->GetParentList().front().mhParent.GetObject(), mpOther);

    // Mode 1 keeps an own override of the removed parent's key; the default removes it.
    RunChunk("PropertySet('child.prop', 'Extra', 6) PropertyRemoveGlobal('child.prop', 'other.prop', 1)");
    // other.prop held 5 and the child's own entry 6. With the parent gone, the 6 can come from
    // nowhere but that own entry.
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Extra')"), "6");
    // The own 6 is still present when other.prop joins again. Removal without a mode drops the
    // parent and the override together, so Extra then has no holder left.
    RunChunk("PropertyAddGlobal('child.prop', 'other.prop') PropertyRemoveGlobal('child.prop', 'other.prop')");
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Extra')"), "nil");

    // Level reached the child through parent.prop alone, as this test writes no own Level, so it
    // is gone with the last parent.
    RunChunk("PropertyClearGlobals('child.prop')");
    EXPECT_EQ(mpChild->GetNumParents(), 0);
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Level')"), "nil");
}

// A nil value writes nothing but marks the set as a write does; a key that neither the set nor
// a parent has is reported with a nil value too, and marks nothing.
TEST_F(ScriptPropertySetBindings, ANilValueMarksTheSetAndWritesNothing) {
    PropertySet& child = *mpChild;
    // The fixture has already written to this set, so it may be marked by now. Clearing the bit
    // makes the checks below answer for the two script calls alone.
    child.mChangeState &= ~eChangeModified;
    ConsoleCapture console;
    // The unknown key has to come first: the nil write to Level below marks the set, and after it
    // the check for an unmarked set could not pass.
    RunChunk("PropertySet('child.prop', 'NoSuchKey', nil)");
    EXPECT_TRUE(console.Contains("PropertySet: no key NoSuchKey"));
    EXPECT_FALSE(child.IsModified());
    // Level is not the child's own but is inherited, and that is enough for the key to count as
    // known and for child.prop to be marked.
    RunChunk("PropertySet('child.prop', 'Level', nil)");
    EXPECT_TRUE(child.IsModified());
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Level')"), "2");
    // Looks at own keys only. The "2" read above comes from parent.prop and would not show whether
    // an own entry had been made.
    EXPECT_FALSE(child.HasKey(Symbol("Level"), false)) << "no own entry was made";
}

// A key a script made holds only its Symbol in the set: a stored value of it that cannot be read
// is named by the name the script gave, not by its number.
TEST_F(ScriptPropertySetBindings, AKeyMadeByAScriptIsNamedWhenItsStoredValueCannotBeRead) {
    // Ties the symbol table to the scope, so that it is destroyed even when an ASSERT below leaves
    // the test early. Being declared first, it outlives the streams and the sets declared after
    // it. The constructor uses EXPECT_TRUE because GoogleTest's fatal assertions cannot be used in
    // constructors.
    struct ScriptKeyNamesTable {
        ScriptKeyNamesTable() { EXPECT_TRUE(SymbolTable::Create()); }
        ~ScriptKeyNamesTable() { SymbolTable::Destroy(); }
    } names;
    // Has to run after the table exists, as the script's text 'Padding' is the source of the name
    // expected at the end. The value 'ahoy' serves as a marker to find in the written bytes.
    RunChunk("PropertyCreate('other.prop', 'Padding', 'String', 'ahoy')");
    // The raw pointer gives access to mBytes, while keep holds the storage outside the inner
    // block, so the bytes can still be read after the writing stream is gone.
    auto* written = new metatest::MemoryStorage();
    Ptr<MetaStreamStorage> keep(written);
    {
        MetaStream out;
        ASSERT_TRUE(out.OpenOnStorage(keep, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&out, mpOther, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        out.Close();
    }
    // The String's length, before its text, made longer than the stream.
    metatest::Bytes bytes = written->mBytes;
    // Built from a pair of iterators, so zero bytes in the binary data do not end the string, and
    // a position in it is the same position in bytes.
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("ahoy");
    ASSERT_NE(at, std::string::npos);
    // The four length bytes sit directly before the text. Without this check, the subtraction
    // below could point before the start of the buffer.
    ASSERT_GE(at, sizeof(int32_t));
    // Positive as an int32, 15 below the largest one, so it counts as a length and not as a
    // negative number, yet is far more than the stream holds.
    const int32_t huge = 0x7FFFFFF0;
    // With the text at position 100, bytes 96 to 99 would be replaced. memcpy is used because that
    // position need not be aligned for an int32.
    std::memcpy(bytes.data() + at - sizeof(huge), &huge, sizeof(huge));
    SymbolTable::RegisterName("memory.test");  // the test storage's name, which the lines print
    MetaStream in;
    ASSERT_TRUE(in.OpenOnStorage(metatest::MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams()));
    PropertySet read;
    ConsoleCapture console;
    // Any result but success will do; which one is left open. What the test pins down is the
    // console line that follows.
    EXPECT_NE(Meta_SerializeFull(&in, &read, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
    EXPECT_TRUE(console.Contains("Property set 'memory.test': the value of key Padding cannot be read"));
    EXPECT_EQ(console.FindBareNumber(), "");
}

// target.prop starts without keys or parents and gathers state through the whole test, so the
// imports, the save flag and the final clearing have to stay in this order.
TEST_F(ScriptPropertySetBindings, KeysAreImportedAndSaveFlagsSet) {
    PropertySet& target = CachedSet("target.prop");
    RunChunk("PropertyImportLocalKeyValues('target.prop', 'child.prop')");
    // child.prop also inherits Level, Depth and Name, but a local import takes neither those keys
    // nor the parent they come from.
    EXPECT_EQ(target.GetNumKeys(false), 1);  // Own only
    EXPECT_EQ(target.GetNumParents(), 0);
    RunChunk("PropertyImportKeyValues('target.prop', 'parent.prop')");
    EXPECT_EQ(RunChunk("return PropertyGet('target.prop', 'Depth')"), "3");
    EXPECT_TRUE(target.HasParent(SetHandle("grand.prop"), false)) << "the source's parents become parents";
    // The third argument names a set whose keys act as the filter. Extra is in other.prop but not
    // in grand.prop, so it is not copied; the check also searches the parents, so it cannot have
    // come in that way either.
    RunChunk("PropertyImportKeyValues('target.prop', 'other.prop', 'grand.prop')");  // filtered: no Extra
    EXPECT_FALSE(target.HasKey(Symbol("Extra"), true));

    // The trailing "return 1" shows that the chunk ran on past the call without a Lua error.
    EXPECT_EQ(RunChunk("PropertySet('target.prop', 'Own', false) return 1"), "1");
    EXPECT_TRUE(target.IsModified());
    RunChunk("PropertyDontSaveInSaveGames('target.prop')");
    // The call does two things: it takes away the mark the write above had left, and it sets the
    // flag that keeps later writes from marking the set again.
    EXPECT_FALSE(target.IsModified());
    EXPECT_TRUE(target.mPropertyFlags.Test(eNotSavedWithGame));
    RunChunk("PropertySet('target.prop', 'Own', true)");
    EXPECT_FALSE(target.IsModified()) << "a set left out of save games is not marked";

    target.mPropertyFlags.Set(eRuntime);
    // Compared with nil inside the chunk, so the test does not fix which value a runtime set
    // gives, only that there is one. For child.prop, without the flag, the first test expects nil.
    EXPECT_EQ(RunChunk("return PropertySetIsRuntime('target.prop') ~= nil"), "true");
    RunChunk("PropertyClearKeys('target.prop')");
    EXPECT_EQ(target.GetNumKeys(false), 0);
}

// A set that does not load: PropertyKeys and PropertyGetGlobals report it, every other function
// does nothing without a word. Keys and callbacks of the wrong kind are reported by name.
TEST_F(ScriptPropertySetBindings, OnlyTwoFunctionsReportASetThatDoesNotLoad) {
    // One row per call that is given a missing set, key or function. A null mLine asks for
    // complete silence, which is stricter than the absence of one message.
    const struct {
        const char* mChunk;
        const char* mLine;  // null: nothing printed
    } kCases[] = {
        {"PropertyKeys('no_such.prop')", "PropertyKeys: no property set for argument 1"},
        {"PropertyGetGlobals('no_such.prop')", "PropertyGetGlobals: no property set for argument 1"},
        {"PropertyCreate('child.prop', {}, 'int')", "PropertyCreate: key expected for argument 2, got table"},
        {"PropertyAddKeyCallback('child.prop', 'Own', 7)", "PropertyAddKeyCallback: function expected"},
        {"PropertySet(nil, 'Level', 1)", nullptr},
        {"PropertySet('no_such.prop', 'Level', 1)", nullptr},
        {"PropertyGet('no_such.prop', 'Level')", nullptr},
        {"PropertyGetKeys('no_such.prop')", nullptr},
        {"PropertyCreate('no_such.prop', 'Level', 'int', 1)", nullptr},
        {"PropertyAddGlobal('child.prop', 'no_such.prop')", nullptr},
        {"PropertyAddGlobal('no_such.prop', 'child.prop')", nullptr},
        {"PropertyImportKeyValues('child.prop')", nullptr},
        {"PropertyRemoveGlobal()", nullptr},
        {"PropertyNumKeys('no_such.prop')", nullptr},
        {"PropertySetModified('no_such.prop')", nullptr},
        {"PropertyClearKeyCallbacks()", nullptr},
        {"PropertyAddKeyCallback('no_such.prop', 'Own', function() end)", nullptr},
        {"PropertyRemoveMultiKeyCallback('no_such.prop', nil, function() end)", nullptr},
    };
    for (const auto& c : kCases) {
        // Made anew for each row, so the line count starts at zero and a message cannot be
        // credited to the wrong chunk.
        ConsoleCapture console;
        // " return 1" is appended so that a call which raised a Lua error would be caught: the
        // chunk would not get as far as its result.
        EXPECT_EQ(RunChunk((std::string(c.mChunk) + " return 1").c_str()), "1") << c.mChunk;
        if (c.mLine != nullptr)
            EXPECT_TRUE(console.Contains(c.mLine)) << c.mChunk;
        else
            EXPECT_EQ(console.GetLineCount(), 0u) << c.mChunk;
    }
    // The function that reports the missing set still gives back no values at all, not a nil.
    EXPECT_EQ(RunChunk("return select('#', PropertyGetGlobals('no_such.prop'))"), "0");
}

// Key callbacks: added once per function, tested, removed by the function they hold, and
// cleared; the function a name held at registration stays the one called.
TEST_F(ScriptPropertySetBindings, KeyCallbacksAreAddedTestedRemovedAndCleared) {
    // gNote logs key and value as text. The key arrives as a Symbol, so it is compared with
    // StringToSymbol('Own'); another key would show as '?'. gOther is a second function that logs
    // nothing, used to tell functions apart.
    RunChunk("gSeen = {} function gNote(key, value) gSeen[#gSeen + 1] = (key == StringToSymbol('Own') and 'Own' or '?') .. '=' .. tostring(value) end"
             " function gOther() end");
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The second row proves that a function is held once: it adds gNote a second time, by name,
    // then removes it once, and no callback is left. Had it been stored twice, one would remain.
    // Later rows go on from the callbacks left here, so the order counts.
    const Case kCases[] = {
        {"return select('#', PropertyAddKeyCallback('child.prop', 'Own', gNote))", "0"},
        {"PropertyAddKeyCallback('child.prop', 'Own', 'gNote')"  // the same function: still one
         " PropertyRemoveKeyCallback('child.prop', 'Own', gNote) return PropertyHasKeyCallback('child.prop', 'Own')",
         "false"},
        {"PropertyAddKeyCallback('child.prop', 'Own', gNote) return PropertyHasKeyCallback('child.prop', 'Own', gNote)",
         "true"},
        {"return PropertyHasKeyCallback('child.prop', 'Own', gOther)", "false"},
        {"return PropertyHasKeyCallback('child.prop', 'Own')", "true"},
        {"return PropertyHasKeyCallback('child.prop', 'Level')", "false"},
        // No function, no such global function: nothing is added.
        {"PropertyAddKeyCallback('child.prop', 'Level', 'gMissing') PropertyAddKeyCallback('child.prop', 'Level', 12)"
         " PropertyAddKeyCallback('child.prop', 'Level', '') return PropertyHasKeyCallback('child.prop', 'Level')",
         "false"},
        {"PropertyRemoveKeyCallback('child.prop', 'Own', gOther) return PropertyHasKeyCallback('child.prop', 'Own')",
         "true"},
        {"PropertyRemoveKeyCallback('child.prop', 'Own', gNote) return PropertyHasKeyCallback('child.prop', 'Own')",
         "false"},
        // Every key of the set and its ancestors; clearing leaves them all, removing takes them.
        {"PropertyAddMultiKeyCallback('child.prop', nil, gNote) return PropertyHasKeyCallback('child.prop', 'Name')",
         "true"},
        {"return select('#', PropertyClearKeyCallbacks('child.prop', 'Name'))", "0"},
        {"PropertyClearKeyCallbacks('child.prop') return PropertyHasKeyCallback('child.prop', 'Name', gNote)",
         "true"},
        {"PropertyRemoveMultiKeyCallback('child.prop', nil, gNote) return PropertyHasKeyCallback('child.prop', 'Name')",
         "false"},
        {"PropertyAddMultiKeyCallback('child.prop', 'other.prop', gNote, false)"
         " return PropertyHasKeyCallback('child.prop', 'Extra')", "true"},
        {"PropertyRemoveMultiKeyCallback('child.prop', 'other.prop', gNote, false)"
         " return PropertyHasKeyCallback('child.prop', 'Extra')", "false"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;

    // Registered by name, then the global changes: the first function is still called.
    RunChunk("gFirst = gNote PropertyAddKeyCallback('child.prop', 'Own', 'gNote') gNote = gOther");
    // Own is true from SetUp, so writing false is a real change of value.
    RunChunk("PropertySet('child.prop', 'Own', false)");
    // The log is read after a frame has run, so the test does not demand that the callback be
    // called inside PropertySet itself.
    Frame();
    // A single entry shows that the function first held under the name was called, and once.
    // gOther, which the name holds by now, would have left the log empty.
    EXPECT_EQ(RunChunk("return table.concat(gSeen, ',')"), "Own=false");
    // Here the name is looked up when the question is asked. It gives gOther, which is not
    // registered, although the callback added under that name is still in place.
    EXPECT_EQ(RunChunk("return PropertyHasKeyCallback('child.prop', 'Own', 'gNote')"), "false")
        << "the name now holds another function";
    // Without a function, any callback counts: the engine's own too.
    RunChunk("PropertyRemoveKeyCallback('child.prop', 'Own', gFirst)");
    // gFirst kept hold of the original function. After the global changed, its name could no
    // longer be used to remove it.
    EXPECT_EQ(RunChunk("return PropertyHasKeyCallback('child.prop', 'Own')"), "false");
    // The unary plus turns the lambda without captures into a plain function pointer, the type
    // FunctionImpl is given here.
    mpChild->AddKeyCallback(Symbol("Own"), new FunctionImpl<void (*)(bool)>(+[](bool) {}));
    EXPECT_EQ(RunChunk("return PropertyHasKeyCallback('child.prop', 'Own')"), "true");
}

TEST_F(ScriptPropertySetBindings, AKeyWithoutAValueIsToldWithItsSet) {
    ASSERT_TRUE(SymbolTable::Create());  // the set's name text, as a set read from disk has
    SymbolTable::RegisterName("child.prop");
    // Makes an entry for the key without giving it a value, a state different from a key that is
    // absent.
    ASSERT_NE(mpChild->GetOrCreateKeyInfo(Symbol("Empty")), nullptr);
    ConsoleCapture console;
    // The script sees the same nil as for an unknown key; the console line is what tells the two
    // apart.
    EXPECT_EQ(RunChunk("return PropertyGet('child.prop', 'Empty')"), "nil");
    EXPECT_TRUE(console.Contains("PropertyGet: the key Empty of child.prop has no value"));
    SymbolTable::Destroy();
}

TEST_F(ScriptPropertySetBindings, ResourceArgumentsOfEveryForm) {
    // The chunk comes first in a pair, its expected text second. 'child' and 'child.' both lead to
    // child.prop, and a set's object taken from one call can be passed on to another.
    const char* kCases[][2] = {
        {"return PropertyGet('child', 'Own')", "true"},  // the extension is added
        {"return PropertyGet('child.', 'Own')", "true"},
        {"return PropertyGet(StringToSymbol('child.prop'), 'Own')", "true"},
        {"return PropertyGet(PropertyGetValuePropertySet('child.prop', 'Own'), 'Own')", "true"},  // a set's object
    };
    for (const auto& c : kCases)
        EXPECT_EQ(RunChunk(c[0]), c[1]) << c[0];
    // Capturing starts after the accepted forms, and Clear runs between the refused ones, so a
    // message is matched against its own call.
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return PropertyGet(true, 'Own')"), "nil");
    EXPECT_TRUE(console.Contains("script object expected, got boolean"));
    console.Clear();
    EXPECT_EQ(RunChunk("return PropertyGet({}, 'Own')"), "nil");
    EXPECT_TRUE(console.Contains("table is no script object"));
    console.Clear();
    // nil differs from the other refused values: it gives nil back without printing a line, as a
    // script passing on a failed lookup would do.
    EXPECT_EQ(RunChunk("return PropertyGet(nil, 'Own')"), "nil");
    EXPECT_EQ(console.GetLineCount(), 0u);
}

TEST_F(ScriptPropertySetBindings, CallbackMissesAreToldOnTheConsoleAndDuplicatesNameTheSet) {
    ASSERT_TRUE(SymbolTable::Create());
    SymbolTable::RegisterName("other.prop");
    RunChunk("function gNote() end PropertyAddMultiKeyCallback('other.prop', nil, gNote)");
    // Starts after the first registration, so the line found below must come from the repeated
    // one.
    ConsoleCapture console;
    RunChunk("PropertyAddMultiKeyCallback('other.prop', nil, gNote)");
    EXPECT_TRUE(console.Contains("PropertyAddMultiKeyCallback: other.prop already calls this function for"));
    RunChunk("function gOther() end PropertyRemoveKeyCallback('other.prop', 'Extra', gOther)");
    // The lines are walked one by one because two conditions have to hold for the same line: its
    // text, and that it carries no channel.
    bool told = false;
    for (const ConsoleCapture::Line& line : console.GetLines())
        told |= line.mText.find("PropertyRemoveKeyCallback: no such callback on Extra") != std::string::npos &&
                !line.mbHasChannel;
    EXPECT_TRUE(told) << "a miss is a console line without a channel";
    SymbolTable::Destroy();
}
