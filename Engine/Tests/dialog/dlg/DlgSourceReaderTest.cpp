/*
 * These tests feed small text sources to DlgSourceReader and check the Dlg it fills. The tests for
 * accepted sources mostly write the built dialog to bytes and read those into a second Dlg, whose
 * contents they check, so a mistake in reading the text or in storing the result shows up. Two of
 * them also build the dialog again from the same text and compare bytes, which holds the reader to
 * repeatable output. Refused sources are checked by the line number and message the reader hands
 * back.
 */
#include <gtest/gtest.h>

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/DlgSourceReader.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"

using namespace layouttest;

// Adds nothing to the shared fixture; the separate name gives the source reader tests a suite of
// their own.
class DlgSourceTest : public DlgResourceTest {};

namespace {

// The demo's dialog source (Game/Data/demo_intro.dlog.txt), as the game-data tool reads it.
const char* const kDlgSourceDemo = R"(# a comment
project 1
database 3
folder Main
chain Opening
node Start begin
node Text greeting
choices menu
choice ask_harbour
condition input
node Text harbour_answer
jump back to begin
end
choice leave
condition time 4
node Text farewell
jump up to parent
end
wait pause
condition time 1.5
node Exit done
line 1 english = Welcome to the harbour.
line 1 french = Bienvenue au port.
text greeting 1
)";

}  // namespace

// Takes the demo source through text, Dlg, bytes and back to a Dlg. The checks from the folder
// count down look at the copy that was read back, not at the one the reader built.
TEST_F(DlgSourceTest, SourcesBuildDialogsThatStoreAndLoad) {
    Dlg built;
    built.mName = "demo_intro.dlog";
    DlgSourceReader reader(built);
    String error;
    int line = -1;
    ASSERT_TRUE(reader.ReadText(kDlgSourceDemo, &error, &line)) << error.c_str() << " at " << line;

    const StreamImage image = WriteImage(built);
    Dlg dlg;
    ASSERT_EQ(ReadBytes(dlg, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(dlg.mFolders.GetSize(), 1);
    EXPECT_EQ(dlg.GetDefaultFolder()->mName, Symbol("Main"));
    // Five nodes stand on the top-level chain (begin, greeting, menu, pause, done) and four inside
    // the choices (harbour_answer, back, farewell, up). Choices and conditions are not entries of
    // mNodes.
    EXPECT_EQ(dlg.mNodes.GetSize(), 9);

    DlgNode* begin = dlg.FindNodeByName(Symbol("begin"));
    ASSERT_NE(begin, nullptr);
    // The second "end" closes the choice "leave", so "wait pause" continues the chain after the
    // menu node instead of the choice's own chain. That is why the walk from begin ends at done
    // and not at a jump.
    EXPECT_EQ(dlg.FindChainLastNode(begin->mDlgObjID), dlg.FindNodeByName(Symbol("done"))->mDlgObjID);
    auto* menu = dynamic_cast<DlgNodeChoices*>(dlg.FindNodeByName(Symbol("menu")));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->mChoices.GetNumChildren(), 2);
    auto* leave = dynamic_cast<DlgChoice*>(dlg.FindChildByName(Symbol("leave")));
    ASSERT_NE(leave, nullptr);
    ASSERT_EQ(leave->GetNumConditions(), 1);
    // The count asserted above makes index 0 valid. The statement "condition time 4" belongs to
    // the choice open at that point and its number becomes a float.
    EXPECT_EQ(static_cast<DlgConditionTime*>(leave->mConditions[0].Get())->mSeconds, 4.0f);
    auto* pause = dynamic_cast<DlgNodeWait*>(dlg.FindNodeByName(Symbol("pause")));
    ASSERT_NE(pause, nullptr);
    // The second time condition follows "wait pause" with no choice open, so it lands on the wait
    // node.
    EXPECT_EQ(pause->GetNumConditions(), 1);

    // The sub-chains lead back to the top-level chain; jumps resolve by name and to the parent.
    EXPECT_EQ(dlg.FindChainFirstNode(dlg.FindNodeByName(Symbol("farewell"))->mDlgObjID), begin);
    auto* back = static_cast<DlgNodeJump*>(dlg.FindNodeByName(Symbol("back")));
    // The jump's own name is "back"; the word after "to" is the target, looked up by name in the
    // dialog given.
    EXPECT_EQ(back->ResolveTargetIn(dlg), begin->mDlgObjID);
    auto* up = static_cast<DlgNodeJump*>(dlg.FindNodeByName(Symbol("up")));
    // The jump sits in the chain under the choice "leave", and the parent of that chain is the
    // node holding the choice, so the target is menu and not the choice itself.
    EXPECT_EQ(up->ResolveTargetIn(dlg), menu->mDlgObjID);
    EXPECT_EQ(dlg.ClassifyChainFrom(begin->mDlgObjID), 2) << "the chain ends in action nodes";

    // The lines are in the embedded database.
    EXPECT_EQ(dlg.mLangDB.mLanguageResources.size(), 1u);
    EXPECT_EQ(dlg.mLangDB.mProjectID, 1u);
    // The greeting shows line 1 of project 1, database 3.
    auto* greeting = dynamic_cast<DlgNodeText*>(dlg.FindNodeByName(Symbol("greeting")));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->mLangResProxy.mID, LanguageResID::Compose(1, 3, 1));
    // No "text" statement names farewell, so its line reference stays at 0.
    EXPECT_EQ(static_cast<DlgNodeText*>(dlg.FindNodeByName(Symbol("farewell")))->mLangResProxy.mID, 0u);

    // The same source gives the same bytes.
    Dlg again;
    // The name is part of the stored bytes, so the second dialog needs the same one before they
    // can be compared. Identifiers are stored too, so the reader must arrive at the same ones for
    // the same text.
    again.mName = "demo_intro.dlog";
    DlgSourceReader second(again);
    ASSERT_TRUE(second.ReadText(kDlgSourceDemo, &error, &line));
    EXPECT_EQ(WriteImage(again).mMain, image.mMain);
}

// Runs one faulty source per row and expects a refusal, the right line and a message containing
// the given fragment. A new statement with its own error belongs here as another row.
TEST_F(DlgSourceTest, FaultySourcesNameTheirLine) {
    const struct {
        const char* mpSource;
        int mLine;
        const char* mpMessage;
    } kCases[] = {
        {"chain C\n", 1, "'folder <name>' must come before"},
        {"folder F\nnode Start s\n", 2, "must come before the nodes"},
        {"folder F\nchain C\nnode Nothing x\n", 3, "no node class named"},
        {"folder F\nchain C\nchoice x\n", 3, "needs a choices node"},
        {"folder F\nchain C\nend\n", 3, "closes nothing"},
        {"folder F\nchain C\nchoices m\nchoice a\n", 0, "not closed"},
        {"folder F\nchain C\nnode Start s\ncondition time 2\n", 4, "needs a choice or a wait node"},
        {"folder F\nchain C\nwait w\ncondition later\n", 4, "no condition kind"},
        {"line 1 english = x\n", 1, "must come before the lines"},
        {"project 1\ndatabase 1\nline 9999 english = x\n", 3, "is no number"},
        {"folder F\nchain C\njump j\n", 3, "to <node name"},
        {"folder F\nchain C\nlink a b\n", 3, "not there"},
        {"folder F\nfrobnicate\n", 2, "unknown statement"},
        {"project 1\ndatabase 1\nfolder F\nchain C\nsay 1\n", 5, "needs an exchange node"},
        {"folder F\nchain C\nexchange e\nsay 1\n", 4, "must come before the lines"},
        {"folder F\nchain C\nexchange e\nnote todo\n", 4, "<category> = <text>"},
        {"folder F\nchain C\nscript s fast = x()\n", 3, "is not 'blocking'"},
        {"folder F\nchain C\nchore c\n", 3, "<chore file>"},
        {"folder F\nchain C\nidle i rest.chore slot 0\n", 3, "is no number"},
        {"folder F\nchain C\nidle i rest.chore time -1\n", 3, "is no number of seconds"},
        {"folder F\nchain C\nidle i rest.chore slot 2 time\n", 3, "is no number of seconds"},
        {"folder F\nchain C\nidle i rest.chore style wobbly\n", 3, "is not 'slot <n>', 'time <seconds>'"},
        {"folder F\nchain C\nidle i rest.chore loop\n", 3, "is not 'slot <n>', 'time <seconds>'"},
        {"project 1\ndatabase 1\nfolder F\nchain C\nnode Start s\ntext s 1\n", 6, "names no text node"},
        {"folder F\nchain C\nnode Text t\ntext t 1\n", 4, "must come before the lines"},
        {"project 1\ndatabase 1\nfolder F\nchain C\nnode Text t\ntext t 0\n", 6, "is no number"},
        {"project 1\ndatabase 1\nspeaker 1 english = GUIDE\n", 3, "that no 'line' statement made"},
        {"project 1\ndatabase 1\nline 1 english = x\nspeaker 1 gullish = GUIDE\n", 4, "<language> = <name>"},
        {"project 1\ndatabase 1\nvoiced 2\n", 3, "that no 'line' statement made"},
        {"project 1\ndatabase 1\nlinevoice 2 = a.wav\n", 3, "that no 'line' statement made"},
        {"project 1\ndatabase 1\nline 2 english = x\nlinename 2\n", 4, "<index> = <name>"},
        {"folder F\nuserprop Mood = calm\n", 2, "needs a node before it"},
        {"folder F\nchain C\nnode Start s\nuserprop = calm\n", 4, "needs a node before it"},
    };
    // Each row gets a new Dlg and reader, so whatever a refused source left behind cannot affect
    // the next row.
    for (const auto& c : kCases) {
        Dlg dlg;
        DlgSourceReader reader(dlg);
        String error;
        // Starting from -1 means that a reader which never sets the line fails each row, including
        // the one that expects 0.
        int line = -1;
        EXPECT_FALSE(reader.ReadText(c.mpSource, &error, &line)) << c.mpSource;
        EXPECT_EQ(line, c.mLine) << c.mpSource;
        // Only a fragment is compared, so the wording around it may change without touching the
        // table. The source and the full message are printed on a mismatch.
        EXPECT_NE(error.find(c.mpMessage), String::npos) << c.mpSource << " gave " << error.c_str();
    }
}

// The "link b a" statement makes the chain s, a, b, a, b and so on. Walks over such a dialog have
// to stop by noticing where they have been, since no node without a successor exists.
TEST_F(DlgSourceTest, CyclicLinksFromASourceEndEveryWalk) {
    Dlg built;
    built.mName = "loop.dlog";
    DlgSourceReader reader(built);
    String error;
    // The line pointer may be null when the caller wants only the message.
    ASSERT_TRUE(reader.ReadText("folder F\nchain C\nnode Start s\nnode Text a\nnode Text b\nlink b a\n", &error,
                                nullptr))
        << error.c_str();
    const StreamImage image = WriteImage(built);
    Dlg dlg;
    ASSERT_EQ(ReadBytes(dlg, image.With(image.mMain)), eMetaOp_Succeed);
    const DlgObjID start = dlg.FindNodeByName(Symbol("s"))->mDlgObjID;
    int visits = 0;
    dlg.ForEachReachableNode(start, [&](const DlgObjID&) { ++visits; });
    // One visit each for s, a and b; the step from b back to a adds none.
    EXPECT_EQ(visits, 3);
    // The last node is the one whose successor was already passed, so b counts as the end although
    // its next link is set.
    EXPECT_EQ(dlg.FindChainLastNode(start), dlg.FindNodeByName(Symbol("b"))->mDlgObjID);
    // The classes along the walk are Start, Text, Text, and a chain whose deciding node is a Text
    // gives 3, as in the classification table of DlgTest.
    EXPECT_EQ(dlg.ClassifyChainFrom(start), 3);
    DCArray<DlgObjID> path;
    // A target that is nowhere forces the search through the whole cycle, so this checks that it
    // ends as well as that it fails.
    EXPECT_FALSE(dlg.FindPath(path, DlgObjID(Symbol("nowhere"))));
}

// Covers the statements that the demo source lacks, again on a dialog that was stored and read
// back. The say, note and userprop statements carry no node name: they apply to the exchange node
// "talk" before them.
TEST_F(DlgSourceTest, ExchangesScriptsIdlesAndChoresFromASource) {
    const char* const source = R"(project 1
database 3
folder Main
chain Talk
node Start begin
exchange talk talk.chore
say 1
note todo = Warmer take.
say 2
userprop Mood = calm
script go blocking = Game_Go()
script log = print("x")
idle rest guide_idle.chore slot 2
idle calm calm_idle.chore time 1.5 style linear slot 3
chore wave wave.chore loop
line 1 english = Hello.
speaker 1 english = GUIDE
voiced 1
line 2 english = Bye.
linename 2 = bye.lang
linevoice 2 = bye.wav
lineanim 2 = bye.anm
)";
    Dlg built;
    built.mName = "talk.dlog";
    DlgSourceReader reader(built);
    String error;
    int line = -1;
    ASSERT_TRUE(reader.ReadText(source, &error, &line)) << error.c_str() << " at " << line;
    const StreamImage image = WriteImage(built);
    Dlg dlg;
    ASSERT_EQ(ReadBytes(dlg, image.With(image.mMain)), eMetaOp_Succeed);

    auto* talk = dynamic_cast<DlgNodeExchange*>(dlg.FindNodeByName(Symbol("talk")));
    ASSERT_NE(talk, nullptr);
    DCArray<int32_t> lines, notes;
    // The note stands between the two "say" statements, yet lines and notes are collected
    // separately, so lines[1] is the second "say" and not the note.
    EXPECT_EQ(talk->GetEntryIDs(DlgNodeExchange::eLine, lines), 2);
    EXPECT_EQ(talk->GetEntryIDs(DlgNodeExchange::eNote, notes), 1);
    EXPECT_EQ(talk->mhChore.GetObjectName(), Symbol("talk.chore"));
    ASSERT_NE(talk->FindLine(lines[1]), nullptr);
    EXPECT_EQ(talk->FindLine(lines[1])->mLangResProxy.mID, LanguageResID::Compose(1, 3, 2));
    ASSERT_TRUE(talk->FindNote(notes[0]));
    ASSERT_EQ(talk->FindNote(notes[0])->mEntries.GetSize(), 1);
    // The word before "=" becomes the category and the rest of the line the text.
    EXPECT_EQ(talk->FindNote(notes[0])->mEntries[0]->mCategory, String("todo"));
    EXPECT_EQ(talk->FindNote(notes[0])->mEntries[0]->mText, String("Warmer take."));

    auto* go = dynamic_cast<DlgNodeScript*>(dlg.FindNodeByName(Symbol("go")));
    auto* log = dynamic_cast<DlgNodeScript*>(dlg.FindNodeByName(Symbol("log")));
    ASSERT_NE(go, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(go->mScriptText, String("Game_Go()"));
    EXPECT_TRUE(go->mbBlocking);
    EXPECT_FALSE(log->mbBlocking);
    auto* rest = dynamic_cast<DlgNodeIdle*>(dlg.FindNodeByName(Symbol("rest")));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->mIdleSlot, 2);
    EXPECT_EQ(rest->mhIdle.GetObjectName(), Symbol("guide_idle.chore"));
    // The statement for rest gives only a slot, so time and style stay on the defaults and are not
    // marked as overridden.
    EXPECT_EQ(rest->mOverrideOptionTime, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(rest->mOverrideOptionStyle, DlgNodeIdle::eUseDefaults);
    auto* calm = dynamic_cast<DlgNodeIdle*>(dlg.FindNodeByName(Symbol("calm")));
    ASSERT_NE(calm, nullptr);
    EXPECT_EQ(calm->mIdleSlot, 3);
    EXPECT_EQ(calm->mOverrideOptionTime, DlgNodeIdle::eOverride);
    EXPECT_FLOAT_EQ(calm->mTransitionTimeOverride, 1.5f);
    EXPECT_EQ(calm->mOverrideOptionStyle, DlgNodeIdle::eOverride);
    // The word "linear" is stored as 3. The slot in the same statement is also 3 but goes to
    // mIdleSlot; it is written last there, after time and style.
    EXPECT_EQ(calm->mTransitionStyleOverride, 3);
    auto* wave = dynamic_cast<DlgNodeChore*>(dlg.FindNodeByName(Symbol("wave")));
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->mLooping);
    EXPECT_EQ(wave->mChore.GetObjectName(), Symbol("wave.chore"));

    // Speakers, voiced lines and user properties.
    const auto found = dlg.mLangDB.mLanguageResources.find(LanguageResID::Compose(1, 3, 1));
    // The iterator is dereferenced just below, so a missing entry has to stop the test here.
    ASSERT_NE(found, dlg.mLangDB.mLanguageResources.end());
    const LanguageRes* hello = &found->second;
    EXPECT_TRUE(hello->mFlags.Test(eLanguageRes_IsVoiced));
    ASSERT_EQ(hello->mLocalData.GetSize(), 1);
    EXPECT_EQ(hello->mLocalData[0].mPrefix, String("GUIDE"));
    // The line a chore speaks: its resource name, voice (voiced from then on) and animation.
    const LanguageRes& bye = dlg.mLangDB.mLanguageResources[LanguageResID::Compose(1, 3, 2)];
    EXPECT_EQ(bye.mResName, Symbol("bye.lang"));
    EXPECT_EQ(bye.mhVoiceData.GetObjectName(), Symbol("bye.wav"));
    EXPECT_EQ(bye.mhAnimation.GetObjectName(), Symbol("bye.anm"));
    // The source has no "voiced 2" statement; the flag comes from "linevoice 2".
    EXPECT_TRUE(bye.mFlags.Test(eLanguageRes_IsVoiced));
    Ptr<PropertySet> user = talk->mDlgObjectProps.FindPropertySet(1);
    ASSERT_TRUE(user);
    ASSERT_NE(user->GetKeyValue<String>(Symbol("Mood"), false), nullptr);
    // The value is stored as a String under the property's name, so it has to be asked for with
    // that type.
    EXPECT_EQ(*user->GetKeyValue<String>(Symbol("Mood"), false), String("calm"));

    // The same source gives the same bytes.
    Dlg again;
    again.mName = "talk.dlog";
    DlgSourceReader second(again);
    ASSERT_TRUE(second.ReadText(source, &error, &line));
    EXPECT_EQ(WriteImage(again).mMain, image.mMain);
}

// Checks the dialog as the reader built it, without storing and loading it in between.
TEST_F(DlgSourceTest, ConditionalsParallelsAndReturningJumpsFromASource) {
    const char* const source = R"(folder Main
chain Flow
node Start begin
conditional tide
case high = DemoTide > 2
node Text high_line
end
case low
node Text low_line
end
parallel both
element left
node Text left_line
end
jump call call side_begin in side.dlog
jump back return
)";
    Dlg dlg;
    dlg.mName = "flow.dlog";
    DlgSourceReader reader(dlg);
    String error;
    int line = -1;
    ASSERT_TRUE(reader.ReadText(source, &error, &line)) << error.c_str() << " at " << line;
    auto* tide = dynamic_cast<DlgNodeConditional*>(dlg.FindNodeByName(Symbol("tide")));
    ASSERT_NE(tide, nullptr);
    ASSERT_EQ(tide->mCases.GetNumChildren(), 2);
    EXPECT_EQ(tide->mCases.GetChild(0)->mName, Symbol("high"));
    EXPECT_EQ(tide->mCases.GetChild(0)->mVisCond.mScriptVisCond, String("DemoTide > 2"));
    // The case "low" has no "=" part, which leaves its condition text empty.
    EXPECT_EQ(tide->mCases.GetChild(1)->mVisCond.mScriptVisCond, String(""));
    // A case's link leads to the first node written between "case" and its "end".
    EXPECT_EQ(dlg.FindNode(tide->mCases.GetChild(0)->mLink.GetID()), dlg.FindNodeByName(Symbol("high_line")));
    auto* both = dynamic_cast<DlgNodeParallel*>(dlg.FindNodeByName(Symbol("both")));
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->mPElements.GetNumChildren(), 1);
    EXPECT_NE(dynamic_cast<DlgNodeParallel::PElement*>(both->mPElements.GetChild(0).Get()), nullptr);
    auto* call = dynamic_cast<DlgNodeJump*>(dlg.FindNodeByName(Symbol("call")));
    ASSERT_NE(call, nullptr);
    // In "jump call call side_begin in side.dlog" the first "call" is the node's name and the
    // second selects the jump that comes back. The name after it and the dialog after "in" are the
    // target.
    EXPECT_EQ(call->mJumpBehavior, DlgNodeJump::eJumpExecuteAndReturn);
    EXPECT_EQ(call->mJumpToName, Symbol("side_begin"));
    EXPECT_EQ(call->mhJumpToDlg.GetObjectName(), Symbol("side.dlog"));
    auto* back = dynamic_cast<DlgNodeJump*>(dlg.FindNodeByName(Symbol("back")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mJumpBehavior, DlgNodeJump::eReturn);
    // The parallel node's elements have chains of their own, so its next link must skip left_line.
    EXPECT_EQ(dlg.FindNode(both->mNext.GetID()), call) << "the chain goes on after the parallel node";

    Dlg faulty;
    DlgSourceReader bad(faulty);
    // The "case" statement follows a chain with no conditional node in it, so there is nothing to
    // attach it to.
    EXPECT_FALSE(bad.ReadText("folder F\nchain C\ncase orphan\n", &error, &line));
    EXPECT_NE(error.find("needs a conditional node"), String::npos) << error.c_str();
}
