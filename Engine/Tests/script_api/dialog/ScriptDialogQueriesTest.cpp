// The graph-dialog script functions that pause and inspect runs, walk and evaluate a dialog's
// graph, read its nodes' contents and properties, and the editing interface's fixed answers,
// each called from Lua with running, unknown and wrong-kind arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dlg/DlgSourceReader.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace script_dialog_queries_test {

using namespace dlgtest;

// Installed by SetUp as the settings reader. It always answers null, so no settings set picks the
// dialog system, and the fixture switches the graph system on itself through DlgEnable20System.
const PropertySet* ScriptDlgQueriesNoFile() { return nullptr; }

// Record numbers of the lines of "quay.dlog": two of the guide, one hidden of the crab.
constexpr uint32_t kWelcome = 0x00100101u;
constexpr uint32_t kMutter = 0x00100102u;
// BuildLines makes this record an alias of kWelcome, so listings give its text as "Welcome", while
// its own stored text is "Bye" and its number stays its own.
constexpr uint32_t kBye = 0x00100103u;

// "quay.dlog", the graph system on and its manager made:
//   folder "main":  quay -> begin (Start) -> talk (Exchange: Welcome, mutter, Bye) -> ask (Choices)
//   ask's choices:  c1 -> one (Text), c2 (invisible) -> two (Text), c3 -> three (Text);
//                   pre -> prenode, post -> postnode
//   folder "Cut":   cutscene -> cutnode (Text);  folder "jumps": jumper -> hop (Jump to "three")
class ScriptDialogQueries : public SceneTestGame {
protected:
    // The order matters: the null reader goes in before the version is reset, node classes are
    // registered before BuildQuay makes nodes, and the graph system is on before
    // InitializeDialogSystem is asked for a manager.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        SetDialogSystemInfoReader(&ScriptDlgQueriesNoFile);
        ResetDialogSystemVersion();
        DlgRegisterNodeAndChildClasses();
        BuildQuay();
        RunChunk("DlgEnable20System()");
        DlgManager::InitializeDialogSystem();
        // Borrowed pointer: the manager belongs to the dialog system, and TearDown ends it through
        // ShutdownDialogSystem.
        mpManager = DlgManager::GetManager();
        // A fatal failure here makes gtest skip the test body, so tests may use mpManager without
        // checking it. TearDown still runs.
        ASSERT_NE(mpManager, nullptr);
    }
    // Runs come down first, while the dialog, its lines and the node classes still exist. The
    // handles are released before the base fixture takes the scene and its resources away.
    void TearDown() override {
        DlgManager::ShutdownDialogSystem();
        // Node callbacks are held for the class, not for one manager, so those set by one test
        // would otherwise fire in the next.
        DlgNodeInstance::ClearNodeCallbacks();
        DlgUnregisterNodeAndChildClasses();
        // The remap is static as well. Without this, entries left by the remap test would be seen
        // by later tests in the same process.
        DlgNodeExchange::ClearChoreAgentRemap();
        mDialog = Handle<Dlg>();
        mParentProps = Handle<PropertySet>();
        mpLines.reset();
        // Puts back the state without a reader, then resets the version, so the graph system
        // switched on here is not carried into other fixtures.
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        SceneTestGame::TearDown();
    }

    // Fills a language database with three records, one for each line of "talk", giving each a
    // single local entry with its text and its speaker as prefix. The silent flag on kMutter is
    // what makes "mutter" the hidden line: DlgGetExchangeNodeText lists it just when its third
    // argument is true.
    void BuildLines() {
        mpLines = std::make_unique<LanguageDB>();
        mpLines->mProjectID = 1;
        mpLines->miUniqueID = 1;
        const struct {
            uint32_t mNumber;
            const char* mpSpeaker;
            const char* mpText;
            int32_t mFlags;
        } lines[] = {
            {kWelcome, "GUIDE", "Welcome", eLanguageRes_IsVoiced},
            {kMutter, "CRAB", "mutter", eLanguageRes_IsVoiced | eLanguageRes_IsSilent},
            {kBye, "GUIDE", "Bye", eLanguageRes_IsVoiced},
        };
        for (const auto& line : lines) {
            // Indexing creates the record when the number is new, so the reference is to the
            // stored record and the assignments below fill it in place.
            LanguageRes& record = mpLines->mLanguageResources[line.mNumber];
            record.mID = line.mNumber;
            record.mFlags = Flags(line.mFlags);
            LanguageResLocal* entry = record.mLocalData.AddElement();
            entry->mText = line.mpText;
            entry->mPrefix = line.mpSpeaker;
        }
        // The alias is set after the loop, when both records exist. It makes the third line read
        // "Welcome" in the exchange tests, which is how they show that aliases are followed.
        mpLines->mLanguageResources[kBye].mIDAlias = kWelcome;
        // Linking comes last, once all records and the alias are in place.
        mpLines->Link();
    }

    // Builds the graph drawn above the class. Each chain takes two steps: AddChild makes a child
    // object that points to the first node, and Chain ties the nodes to one another and to that
    // child by id. The ids given to both calls must match, or walking back from the first node
    // would not reach its child.
    void BuildQuay() {
        BuildLines();
        auto* dlg = new Dlg();
        dlg->mName = "quay.dlog";
        DlgFolder* main = dlg->AddFolder(Symbol("main"), ID("main"), false);
        DlgNode* begin = AddNode<DlgNodeStart>(*dlg, "begin", "begin");
        auto* talk = AddNode<DlgNodeExchange>(*dlg, "talk", "talk");
        // An exchange keeps its lines in a collection and its running order in mEntries. Each pass
        // adds a line, points it at a language record by number, then adds an entry that refers to
        // the line by its unique id. The array order Welcome, mutter, Bye is therefore the order
        // the text listings give.
        for (uint32_t number : {kWelcome, kMutter, kBye}) {
            DlgLine* line = talk->GetLineCollection()->AddLine();
            line->mLangResProxy.mID = number;
            DlgNodeExchange::Entry entry;
            // The entry holds the id of the line inside the collection, not the language record
            // number; the two numberings are separate.
            entry.mID = line->miUniqueID;
            entry.mType = DlgNodeExchange::eLine;
            talk->mEntries.AddElement(entry);
        }
        auto* ask = AddNode<DlgNodeChoices>(*dlg, "ask", "ask");
        AddChild<DlgFolderChild>(*main, "quay", begin, "quay");
        Chain({begin, talk, ask}, ID("quay"));
        for (const char* id : {"c1", "c2", "c3"}) {
            // The second character of the choice id picks the node name: "c1" leads to "one", "c2"
            // to "two", "c3" to "three".
            const std::string node = id[1] == '1' ? "one" : id[1] == '2' ? "two" : "three";
            DlgNode* first = AddNode<DlgNodeText>(*dlg, node.c_str(), node.c_str());
            // A chain of one node: its previous link is the choice itself, which is why
            // DlgNodeGetPrevNode on "one" answers with an object of type Choice.
            Chain({first}, ID(id));
            DlgChoice* choice = AddChild<DlgChoice>(ask->mChoices, id, first, id);
            // Names "ask" as the owner of the choice. The walk test relies on it when it expects
            // DlgNodeGetParentNode on "c2" to give "ask".
            choice->mParent.SetID(ask->mDlgObjID);
            // Only "c2" gets a visibility script that is false, so it drops out of visible-only
            // listings and "c3" moves up from place 3 to place 2.
            if (id[1] == '2')
                choice->mVisCond.mScriptVisCond = "false";
        }
        // The pre and post children are kept in collections of their own, apart from mChoices.
        // That is why DlgNodeGetChildNodes counts three numbered children and gives these two
        // under the names PreChoice and PostChoice.
        DlgNode* prenode = AddNode<DlgNodeText>(*dlg, "prenode", "prenode");
        Chain({prenode}, ID("pre"));
        AddChild<DlgChoicesChildPre>(ask->mPreChoice, "pre", prenode, "pre");
        DlgNode* postnode = AddNode<DlgNodeText>(*dlg, "postnode", "postnode");
        Chain({postnode}, ID("post"));
        AddChild<DlgChoicesChildPost>(ask->mPostChoice, "post", postnode, "post");

        // A folder of its own for one chain, so the chain head test can tell a listing that leaves
        // this folder out from one that asks for it by name.
        DlgFolder* cut = dlg->AddFolder(Symbol("Cut"), ID("cut"), false);
        DlgNode* cutnode = AddNode<DlgNodeText>(*dlg, "cutnode", "cutnode");
        AddChild<DlgFolderChild>(*cut, "cutscene", cutnode, "cutscene");
        Chain({cutnode}, ID("cutscene"));
        DlgFolder* jumps = dlg->AddFolder(Symbol("jumps"), ID("jumps"), false);
        // The jump finds its target by name in the same dialog. Nothing in "main" leads to it, so
        // evaluations that begin at "begin" never meet a Jump node.
        auto* hop = AddNode<DlgNodeJump>(*dlg, "hop", "hop");
        hop->mJumpTargetClass = DlgNodeJump::eToName;
        hop->mJumpToName = Symbol("three");
        // DlgGetJumpBehavior reports this value to scripts as "JumpAndReturn".
        hop->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
        AddChild<DlgFolderChild>(*jumps, "jumper", hop, "jumper");
        Chain({hop}, ID("jumper"));

        // User properties of "talk": "Volume" its own, "Mood" only its parent's.
        auto* parent = new PropertySet();
        // "Mood" is set only in this parent set, so a lookup on "talk" has to go through
        // inheritance to find "calm", and DlgUserPropIsLocal has to answer false for it.
        parent->SetKeyValue<String>(Symbol("Mood"), String("calm"));
        mParentProps = Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            parent, GetTypeDescription<PropertySet>(), Symbol("quay_moods.prop"), false));
        // Set 1 of the object's properties is the one the user property functions read. The tool
        // and production sets of "talk" are never made, and the property test expects nil for
        // both.
        Ptr<PropertySet> user = talk->mDlgObjectProps.GetPropertySet(1);
        user->SetKeyValue<int32_t>(Symbol("Volume"), 3);
        user->AddParent(mParentProps, false, false, false, false);

        // The index is built from the finished graph, so this must follow the last AddNode and
        // AddChild.
        dlg->RebuildParentIndex();
        // The cache entry is what lets scripts reach the dialog: 'quay' in a chunk resolves to the
        // resource "quay.dlog". The member handle keeps hold of it until TearDown.
        mDialog = Handle<Dlg>(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                          Symbol("quay.dlog"), false));
    }

    // Runs `chunk` with "id" set to a fresh run from "begin".
    std::string StartRun() {
        // "id" is assigned without "local", so it stays a Lua global and later chunks of the same
        // test can refer to it.
        const std::string id = RunChunk("id = DlgRun('quay', 'begin') return id");
        // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a string. After a failure the test goes on with id "-1".
        EXPECT_NE(id, "-1");
        return id;
    }

    DlgManager* mpManager = nullptr;
    Handle<Dlg> mDialog;
    Handle<PropertySet> mParentProps;
    std::unique_ptr<LanguageDB> mpLines;
};

// Both pointers are borrowed. Text built on the fly, such as (welcome + "," + bye).c_str(), is
// good only until the end of the full expression that calls RunCases, which is long enough because
// the cases are run inside that call.
struct ChunkCase {
    const char* mpChunk;
    const char* mpExpected;
};

// Runs the cases in order against one Lua state, so a global set by one case, such as "t" or
// "choices", can be read by the next, and reordering can break them. A mismatch does not stop the
// rest, and the chunk is printed because the reported line is the one in this helper.
void RunCases(std::initializer_list<ChunkCase> cases) {
    for (const ChunkCase& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

TEST_F(ScriptDialogQueries, PausedRunsStayRegisteredAndDoNotAdvanceUntilResumed) {
    StartRun();
    RunChunk("DlgPause(id)");
    // Three updates, where one is enough to move an unpaused run from "begin" on to "talk", as the
    // single update after DlgResume shows.
    for (int frame = 0; frame < 3; ++frame)
        mpManager->Update();
    // RunChunk gives back text, so the global id is turned into a number to look up the same run
    // on the C++ side.
    Ptr<DlgInstance> instance = mpManager->FindInstance(std::stoi(RunChunk("return id")));
    ASSERT_TRUE(instance);
    // The pause is kept as a property of the run's execution state, so it can be read here without
    // going through a script function. The null check comes first because a key that was never set
    // would give no pointer to read.
    const bool* paused = instance->GetExecStateProps()->GetKeyValue<bool>(Symbol("is_paused"), true);
    ASSERT_NE(paused, nullptr);
    EXPECT_TRUE(*paused);
    RunCases({
        {"return DlgIsRunning(id)", "true"},
        {"return DlgGetCurrentNode(id) == DlgFindNode('quay', 'begin')['Node ID']", "true"},  // not advanced
        {"return type(DlgGetUserTable(id))", "table"},
        {"DlgGetUserTable(id).mark = 7 return DlgGetUserTable(id).mark", "7"},
    });
    RunChunk("DlgResume(id)");
    // The key is fetched again and read straight away: resuming is expected to set it to false,
    // not to remove it.
    EXPECT_FALSE(*instance->GetExecStateProps()->GetKeyValue<bool>(Symbol("is_paused"), true));
    mpManager->Update();
    // The run now plays its exchange, the innermost active node, through a chore.
    RunCases({
        {"return DlgIsRunning(id)", "true"},
        {"return DlgGetCurrentNode(id) == DlgFindNode('quay', 'talk')['Node ID']", "true"},
        {"return type(DlgGetCurrentDialog(id))", "table"},
        {"return DlgGetCurrentDialog(id) == DlgFindNode('quay', 'talk').Dlog", "true"},
        {"return DlgGetCurPlaybackController(id) ~= nil", "true"},
        {"return DlgChoiceLeadsToUnplayedNode('Text', id, 0)", "false"},  // no choice is offered
    });
    // The first call only asks for a stop once the current node is done; DlgStop ends the run at
    // once all the same. No update comes between it and the check below.
    RunChunk("DlgStopAfterNodeCompletes(id, true) DlgStop(id)");
    EXPECT_EQ(RunChunk("return DlgIsRunning(id)"), "false");
}

// A child starts through its own instance; a folder's chain head, found by id, has no node to
// start through and starts nothing; the dialog may be named by its handle's script object.
TEST_F(ScriptDialogQueries, RunsStartAtNodesChildrenAndHandleObjects) {
    RunCases({
        {"local id = DlgRun('quay', 'c1') DlgStop(id) return id ~= -1", "true"},
        {"local id = DlgRun(DlgFindNode('quay', 'talk').Dlog, 'talk') DlgStop(id) return id ~= -1", "true"},
        {"return DlgRun('quay', 'quay')", "-1"},  // folder children are not found by name
        {"return DlgRun('quay', {})", "-1"},
        {"return DlgRun(42, 'talk')", "-1"},
    });
    // An object can also be named by the text "dlg_id: " followed by its id's CRC in decimal. This
    // reaches the folder child that the plain name 'quay' did not find above, so the -1 here comes
    // from having nothing to start through, not from a failed search.
    const std::string byID = "local id = DlgRun('quay', 'dlg_id: " +
                             std::to_string(ID("quay").mID.GetCRC()) + "') DlgStop(id) return id";
    EXPECT_EQ(RunChunk(byID.c_str()), "-1");
}

TEST_F(ScriptDialogQueries, UnknownRunsGiveNilFalseAndNothing) {
    ConsoleCapture console;
    // tostring turns a nil into text that can be compared, while select('#', ...) counts returned
    // values. That tells a function that returns nothing (0) from one that returns a single nil
    // (1).
    RunCases({
        {"return tostring(DlgGetUserTable(4242))", "nil"},
        {"return tostring(DlgGetCurPlaybackController(4242))", "nil"},
        {"return tostring(DlgGetCurrentDialog(4242))", "nil"},
        {"return tostring(DlgGetCurrentNode(4242))", "nil"},
        {"return tostring(DlgGetCurrentNode('not a number'))", "nil"},
        {"return DlgChoiceLeadsToUnplayedNode('Exchange', 4242, 1)", "false"},
        {"DlgPause(4242) DlgResume(4242) DlgStopAfterNodeCompletes(4242) return 'quiet'", "quiet"},
        {"return select('#', DlgClearRuntimeState(1, 2))", "2"},
        {"return select('#', DlgSetBehaviorAllowEndlessLangAliasChain('a'))", "1"},
        {"return select('#', DlgSetTrace(true))", "0"},
    });
    // Of all the calls above, just the one asking about choices of the unknown run names itself on
    // the console, and it does so once.
    EXPECT_EQ(console.CountContaining("DlgChoiceLeadsToUnplayedNode"), 1);
    // The call above passed the string 'a', not a boolean. In Lua each value but nil and false
    // counts as true, and the setting is indeed on afterwards.
    EXPECT_TRUE(LanguageDB::GetAllowEndlessAliasChain());
    // The setting is static, so it is switched off again for the tests that follow in this
    // process.
    LanguageDB::SetAllowEndlessAliasChain(false);
}

TEST_F(ScriptDialogQueries, ObjectsAreFoundAndTheGraphWalked) {
    // Lua compares tables by identity, so two lookups of one object are compared through their
    // 'Node ID' fields. For a choice, "next" means the first node of its own chain: 'c3' gives
    // 'three', while 'ask', the end of the main chain, gives nil.
    RunCases({
        // Found by name or id, nodes before children; the dialog also by its handle's object.
        {"return SymbolStringCompare(DlgFindNode('quay', 'c1').Type, 'Choice')", "true"},
        {"return SymbolStringCompare(DlgFindNode('quay', 'talk').Type, 'Exchange')", "true"},
        {"return DlgFindNode('quay', DlgFindNode('quay', 'talk').NodeID)['Node ID']"
         " == DlgFindNode('quay', 'talk')['Node ID']",
         "true"},
        {"return DlgFindNode(DlgFindNode('quay', 'talk').Dlog, 'ask') ~= nil", "true"},
        {"return tostring(DlgFindNode('quay', 'nowhere'))", "nil"},
        {"return tostring(DlgFindNode('quay'))", "nil"},
        {"return tostring(DlgFindNode('missing', 'talk'))", "nil"},
        {"return tostring(DlgFindNode({}, 'talk'))", "nil"},
        // Next, previous and parent.
        {"return DlgNodeGetNextNode('quay', 'talk')['Node ID'] == DlgFindNode('quay', 'ask')['Node ID']", "true"},
        {"return DlgNodeGetNextNode('quay', 'c3')['Node ID'] == DlgFindNode('quay', 'three')['Node ID']", "true"},
        {"return tostring(DlgNodeGetNextNode('quay', 'ask'))", "nil"},  // the last of its chain
        {"return SymbolStringCompare(DlgNodeGetPrevNode('quay', 'one').Type, 'Choice')", "true"},
        {"return DlgNodeGetPrevNode('quay', 'ask')['Node ID'] == DlgFindNode('quay', 'talk')['Node ID']", "true"},
        // The first node of a folder's chain: the folder's child that heads it.
        {"return SymbolStringCompare(DlgNodeGetPrevNode('quay', 'begin').Type, 'Folder Child')", "true"},
        {"return tostring(DlgNodeGetPrevNode('quay', 'c1'))", "nil"},     // a child is no node
        {"return DlgNodeGetParentNode('quay', 'c2')['Node ID'] == DlgFindNode('quay', 'ask')['Node ID']", "true"},
        {"return tostring(DlgNodeGetParentNode('quay', 'ask'))", "nil"},
        // Jump targets.
        {"return DlgNodeGetJumpTarget('quay', 'hop')['Node ID'] == DlgFindNode('quay', 'three')['Node ID']", "true"},
        {"return tostring(DlgNodeGetJumpTarget('quay', 'talk'))", "nil"},
        // Names and visibility.
        {"return DlgGetNodeName('quay', 'talk') .. DlgGetNodeName('missing')", "?anonymous??anonymous?"},
        {"return tostring(DlgIsObjVisible('quay', 'c1'))", "true"},
        {"return tostring(DlgIsObjVisible('quay', 'c2'))", "false"},
        {"return tostring(DlgIsObjVisible('quay', 'talk'))", "true"},
        {"return tostring(DlgIsObjVisible('quay', 'nowhere'))", "false"},
        {"return tostring(DlgCollectAllNodesInChain('quay', 'talk'))", "nil"},
    });
}

TEST_F(ScriptDialogQueries, ChildNodesAreNumberedAndPreAndPostChoicesNamed) {
    // The # operator counts only the numbered part of a table, so the named PreChoice and
    // PostChoice do not add to the 3. With the visible-only flag the list is c1, c3: two entries,
    // with c3 at index 2 and no gap where c2 was.
    RunCases({
        {"local t = DlgNodeGetChildNodes('quay', 'ask') return #t", "3"},
        {"local t = DlgNodeGetChildNodes('quay', 'ask') return tostring(SymbolStringCompare(t.PreChoice.Type,"
         " 'Pre-Choice')) .. tostring(SymbolStringCompare(t.PostChoice.Type, 'Post-Choice'))",
         "truetrue"},
        {"local t = DlgNodeGetChildNodes('quay', 'ask')"
         " return t[2]['Node ID'] == DlgFindNode('quay', 'c2')['Node ID']",
         "true"},
        // Visible only closes the numbering up; a fourth argument lists everything again.
        {"local t = DlgNodeGetChildNodes('quay', 'ask', true)"
         " return #t .. tostring(t[2]['Node ID'] == DlgFindNode('quay', 'c3')['Node ID'])",
         "2true"},
        {"return #DlgNodeGetChildNodes('quay', 'ask', true, 'more')", "3"},
        {"return tostring(DlgNodeGetChildNodes('quay', 'talk'))", "nil"},
        {"return tostring(DlgNodeGetChildNodes('quay', 'c1'))", "nil"},
    });
}

TEST_F(ScriptDialogQueries, EvaluationsFindCollectAndLookForUnplayedNodes) {
    // A search from 'begin' passes begin, talk and ask in turn. A nil has several causes here: the
    // start is missing or is no node, the class name is unknown ('Nonsense'), or the class is
    // known but not met on the way, as with 'Jump', whose one node hangs in the folder "jumps".
    RunCases({
        {"return DlgEvaluateToNode('quay', 'begin', 'Choices')['Node ID'] == DlgFindNode('quay', 'ask')['Node ID']",
         "true"},
        {"return tostring(DlgEvaluateToNode('quay', 'quay', 'Exchange'))", "nil"},  // a folder's child: no node
        {"return tostring(DlgEvaluateToNode('quay', 'begin', 'Wait'))", "nil"},
        {"return tostring(DlgEvaluateToNode('quay', 'nowhere', 'Exchange'))", "nil"},
        // An unknown class among known ones changes nothing.
        {"return DlgEvaluateToNodeMultiType('quay', 'begin', 'Nonsense', 'Exchange')['Node ID']"
         " == DlgFindNode('quay', 'talk')['Node ID']",
         "true"},
        {"return tostring(DlgEvaluateToNodeMultiType('quay', 'begin', 'Nonsense'))", "nil"},
        {"local t = DlgCollectNodesOfType('quay', 'begin', 'Exchange')"
         " return #t .. tostring(t[1].Dlog == DlgFindNode('quay', 'talk').Dlog)",
         "1true"},
        {"return tostring(DlgCollectNodesOfType('quay', 'begin', 'Nonsense'))", "nil"},
        {"return tostring(DlgCollectNodesOfType('quay', 'begin', 'Jump'))", "nil"},
        {"return DlgObjectLeadsToUnplayedNode('Exchange', 'quay', 'begin')", "true"},
        {"return DlgObjectLeadsToUnplayedNode('Exchange', 'quay', 'begin', -1)", "false"},
        {"return DlgObjectLeadsToUnplayedNode('Nonsense', 'quay', 'begin')", "false"},
        {"return DlgObjectLeadsToUnplayedNode('Exchange', 'quay', 'nowhere')", "false"},
        {"return DlgObjectLeadsToUnplayedNode('Text', 'quay', 'c3')", "true"},
    });
}

TEST_F(ScriptDialogQueries, ChainHeadsSkipTheCutFolderUnlessItIsNamed) {
    // Three folders hold one headed chain each: begin, cutnode and hop. Without a folder name
    // cutnode is left out, giving 2; the chains under the choices are not counted as heads. An
    // unknown folder still gives an empty table, whereas an unknown dialog gives no value at all.
    RunCases({
        {"return #DlgGetChainHeadNodes('quay')", "2"},
        {"return DlgGetChainHeadNodes('quay')[1] == DlgFindNode('quay', 'begin')['Node ID']", "true"},
        {"local t = DlgGetChainHeadNodes('quay', 'cut') return #t .. tostring(t[1] =="
         " DlgFindNode('quay', 'cutnode')['Node ID'])",
         "1true"},
        {"return #DlgGetChainHeadNodes('quay', 'nothing')", "0"},
        {"return select('#', DlgGetChainHeadNodes('missing'))", "0"},
    });
}

TEST_F(ScriptDialogQueries, ExchangesListTheirLinesIdsAndSpeakers) {
    // Text ids reach Lua as decimal strings: kWelcome is 1048833 and kBye is 1048835, so the
    // expected list is "1048833,1048835". The alias changes the text of the third line but not its
    // id, and the hidden 1048834 is left out.
    const std::string welcome = std::to_string(kWelcome);
    const std::string bye = std::to_string(kBye);
    const std::string ids = "return table.concat(DlgGetExchangeNodeTextIDs('quay', 'talk'), ',')";
    // The two speaker functions differ: DlgGetExchangeNodeSpeakers gives one entry for each line
    // that is not hidden, so GUIDE comes twice, while DlgGetExchangeNodeSpeakerNames gives each
    // speaker once and includes CRAB from the hidden line.
    RunCases({
        {"return table.concat(DlgGetExchangeNodeText('quay', 'talk'), ',')", "Welcome,Welcome"},  // Bye is an alias
        {"return table.concat(DlgGetExchangeNodeText('quay', 'talk', true), ',')", "Welcome,mutter,Welcome"},
        {ids.c_str(), (welcome + "," + bye).c_str()},
        {"return type(DlgGetExchangeNodeTextIDs('quay', 'talk')[1])", "string"},
        {"return table.concat(DlgGetExchangeNodeSpeakers('quay', 'talk'), ',')", "GUIDE,GUIDE"},
        {"return table.concat(DlgGetExchangeNodeSpeakerNames('quay', 'talk'), ',')", "CRAB,GUIDE"},
        {"return select('#', DlgGetExchangeNodeText('quay', 'ask'))", "0"},
        {"return #DlgGetExchangeNodeSpeakerNames('quay', 'ask')", "0"},
        {"return #DlgGetExchangeNodeSpeakerNames('missing', 'talk')", "0"},
        {"return tostring(DlgExchangeGetChore('quay', 'talk'))", "nil"},
        {"return DlgGetTextNodeText('quay', 'one') .. '|' .. DlgGetTextNodeText('quay', 'talk')", "|"},
    });
}

TEST_F(ScriptDialogQueries, NodePropertiesJumpsAndStartNodes) {
    // Some cases depend on their order. The user properties of 'one' are nil until the call with
    // true makes them, and the call after it then finds them. The refused write of 'angry' is
    // followed by a read that must still give "calm".
    RunCases({
        {"return DlgGetObjUserPropsValue('quay', 'talk', 'Mood')", "calm"},
        {"return DlgGetObjUserPropsValue('quay', 'talk', 'Volume')", "3"},
        {"return tostring(DlgGetObjUserPropsValue('quay', 'talk', 'Absent'))", "nil"},
        {"return select('#', DlgGetObjUserPropsValue('quay', 'ask', 'Mood'))", "0"},
        {"return select('#', DlgGetObjUserPropsValue('quay', 'talk', ''))", "0"},
        {"return tostring(DlgUserPropIsLocal('quay', 'talk', 'Mood'))", "false"},
        {"return tostring(DlgUserPropIsLocal('quay', 'talk', 'Volume'))", "true"},
        {"return tostring(DlgUserPropIsLocal('quay', 'nowhere', 'Volume'))", "false"},
        {"return tostring(DlgObjectPropsGetUserProps('quay', 'one'))", "nil"},
        {"return type(DlgObjectPropsGetUserProps('quay', 'one', true))", "table"},
        {"return type(DlgObjectPropsGetUserProps('quay', 'one'))", "table"},  // made by the call before
        {"return tostring(DlgObjectPropsGetToolProps('quay', 'talk'))", "nil"},
        {"return tostring(DlgObjectPropsGetProductionProps('quay', 'talk'))", "nil"},
        {"return tostring(DlgSetObjUserPropsValue('quay', 'talk', 'Mood', 'angry'))", "false"},
        {"return DlgGetObjUserPropsValue('quay', 'talk', 'Mood')", "calm"},
        {"return DlgGetJumpBehavior('quay', 'hop')", "JumpAndReturn"},
        {"return tostring(DlgGetJumpBehavior('quay', 'talk'))", "nil"},
        {"return DlgStartGetOutputIndex('quay', 'begin')", "10000"},
        {"return DlgStartGetOutputIndex('quay', 'talk')", "-1"},
        {"return DlgStartGetOutputIndex('missing', 'begin')", "-1"},
        {"return tostring(DlgChoicesGetDisplayProps('quay', 'ask'))", "nil"},  // no choice leads to an action
        {"return tostring(DlgChoicesGetDisplayProps('quay', 'talk'))", "nil"},
    });
    // Made only now, so that lines written by the cases above do not enter the counts below.
    ConsoleCapture console;
    RunCases({
        {"return tostring(DlgGetActorAgentNames('GUIDE'))", "nil"},
        {"return select('#', DlgFindAliases('quay'))", "0"},
    });
    EXPECT_EQ(console.CountContaining("DlgGetActorAgentNames"), 1);
    // With one line in total, already accounted for by DlgGetActorAgentNames, DlgFindAliases must
    // have been silent.
    EXPECT_EQ(console.GetLineCount(), 1u);  // the dialog's own database has no alias
}

TEST_F(ScriptDialogQueries, EditingFunctionsAnswerFixedResultsAndChangeNothing) {
    // A plain pointer is enough, since mDialog keeps the dialog for the whole test.
    Dlg* dlg = mDialog.GetObject();
    const size_t nodes = dlg->mNodes.GetSize();
    // Nearly all calls name objects that do exist, so the fixed answers cannot be put down to a
    // failed lookup. The last one passes nil for both names and must get the same answer.
    RunCases({
        {"return tostring(DlgSetNodeName('quay', 'talk', 'renamed'))", "false"},
        {"return tostring(DlgAddNode('quay', 'Text', 'a', 'b'))", "nil"},
        {"return tostring(DlgInsertNode('quay', 'talk', 'Text'))", "nil"},
        {"return tostring(DlgTextNodeSetText('quay', 'one', 'new'))", "nil"},
        {"return tostring(DlgSetNodeIdle())", "false"},
        {"return tostring(DlgSetChore('quay', 'talk', 'x.chore'))", "false"},
        {"return tostring(DlgSetScriptText('quay', 'talk', 'x'))", "false"},
        {"return tostring(DlgAddExchangeText('quay', 'talk', 'a', 'b'))", "false"},
        {"return tostring(DlgSetJumpData('quay', 'hop', 'a', 'b'))", "false"},
        {"return tostring(DlgSetBoolRuleCondition('quay', 'talk', 'a', 'b', true))", "false"},
        {"return tostring(DlgNodeSetBoolRuleVisibility('quay', 'talk', 'a', 'b', true))", "false"},
        {"return tostring(DlgNodeSetScriptRuleVisibility('quay', 'talk', 'false'))", "false"},
        {"return tostring(DlgNodeSetIntRuleVisibility('quay', 'talk', 'a', 'b', 1))", "false"},
        {"return tostring(DlgNodeSetFloatRuleVisibility('quay', 'talk', 'a', 'b', 1.5))", "false"},
        {"return tostring(DlgSetTimeCondition('quay', 'c1', 2))", "false"},
        {"return tostring(DlgSetSequenceNodeData('quay', 'talk', 'a', 'b'))", "false"},
        {"return tostring(DlgSetSequenceNodeConditionalData('quay', 'talk', 'a', 'b'))", "false"},
        {"return tostring(DlgSetConditionNodeConditionalData('quay', 'talk', 'a', 'b'))", "false"},
        {"return tostring(DlgForceSequenceNodeConditional('quay', 'talk', true))", "false"},
        {"return tostring(DlgSetNodeName(nil, nil))", "false"},
    });
    // The return values alone would not show an edit that happened anyway, so the node count and
    // the names are compared with the state before.
    EXPECT_EQ(dlg->mNodes.GetSize(), nodes);
    EXPECT_EQ(dlg->FindNodeByName(Symbol("talk")) != nullptr, true);
    EXPECT_EQ(dlg->FindNodeByName(Symbol("renamed")), nullptr);
}

TEST_F(ScriptDialogQueries, TheExchangeChoreRemapTakesPairsAndResetsLeaveOtherNodesAlone) {
    // Each row works on the same static remap, and a call replaces what was there. Arguments are
    // read in pairs: in the first row 'crab' comes twice and the later 'shrimp' wins, leaving 1
    // entry. The number 7 is accepted as a replacement. Three arguments do not form pairs, and the
    // remap ends up empty.
    const struct {
        const char* mpCall;
        size_t mEntries;
        const char* mpCrab;  // the replacement of "crab", "" when none
    } cases[] = {
        {"DlgSetExchangeChoreAgentRemap('crab', 'lobster', 'crab', 'shrimp')", 1, "shrimp"},
        {"DlgSetExchangeChoreAgentRemap('crab', 'lobster', 'gull', 7)", 2, "lobster"},
        {"DlgSetExchangeChoreAgentRemap('crab', 'lobster', 'gull')", 0, ""},
        {"DlgSetExchangeChoreAgentRemap('crab', 'lobster') DlgSetExchangeChoreAgentRemap()", 0, ""},
        {"DlgSetExchangeChoreAgentRemap('crab', 'lobster') DlgClearExchangeChoreAgentRemap()", 0, ""},
        {"DlgSetExchangeChoreAgentRemap('crab', nil, true, 'gull')", 2, ""},
    };
    for (const auto& c : cases) {
        RunChunk(c.mpCall);
        const Map<String, String>& remap = DlgNodeExchange::GetChoreAgentRemap();
        EXPECT_EQ(remap.size(), c.mEntries) << c.mpCall;
        auto crab = remap.find(String("crab"));
        // A missing entry and an empty replacement both compare as "" here; the entry count tells
        // them apart. The row with three arguments has 0 entries, while the row with nil has 2, so
        // there "crab" is present with an empty replacement.
        EXPECT_EQ(crab != remap.end() ? crab->second : String(), String(c.mpCrab)) << c.mpCall;
        // Arguments that are neither text nor numbers must not enter the map under their printed
        // form, which a plain tostring would have produced.
        EXPECT_EQ(remap.find(String("nil")), remap.end()) << c.mpCall;
        EXPECT_EQ(remap.find(String("true")), remap.end()) << c.mpCall;
    }
    // A run playing its exchange: neither reset touches it, and it goes on.
    StartRun();
    // One update takes the run from its start node into the exchange, the node that the resets
    // below must leave alone.
    mpManager->Update();
    RunChunk("DlgResetSequenceNodeElements(id) DlgResetConditionNodeElements(id)"
             " DlgResetSequenceNodeElements(4242)");
    EXPECT_EQ(RunChunk("return DlgGetCurrentNode(id) == DlgFindNode('quay', 'talk')['Node ID']"), "true");
    EXPECT_EQ(RunChunk("return DlgIsRunning(id)"), "true");

    // Removing every scene empties the remap, through the hook the dialog system installs (in a
    // fresh process: the hook stays installed).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the "threadsafe" style gtest starts the test program again and runs this test in the
    // child up to this statement, so the hook is installed there and not in the parent. std::_Exit
    // ends the child without exit handlers or static destructors, and the count is matched against
    // what the child wrote to stderr.
    EXPECT_EXIT(
        {
            DlgManager::RegisterEngineSteps();
            RunChunk("DlgSetExchangeChoreAgentRemap('crab', 'lobster') SceneRemoveAll()");
            std::fprintf(stderr, "remap entries: %d\n", static_cast<int>(DlgNodeExchange::GetChoreAgentRemap().size()));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "remap entries: 0");
}

// Node callbacks for a class and for "all" run in that order with the same arguments; the
// class name's case does not matter; a dialog name with quotes and backslashes reaches the
// function as it is.
TEST_F(ScriptDialogQueries, NodeCallbacksRunPerClassThenAllWithHostileDialogNames) {
    // Only the object's name changes; the cache still knows the dialog as "quay.dlog", so
    // DlgRun('quay', ...) goes on finding it. Were the name pasted raw into a Lua chunk, its
    // quotes would close the string and os.exit(1) would end the test program.
    mDialog.GetObject()->mName = "quay\"\\'];os.exit(1)--";
    // 'exchange' is given in lower case for the class Exchange on purpose. OnBad raises an error
    // when the start node ends, which happens before the exchange begins, so the entries recorded
    // after it also show that the run got past the failure.
    RunChunk("seen = {} "
             "function OnExchange(dialog, node, id, count) seen[#seen + 1] = 'x:' .. dialog .. ':' .. count end "
             "function OnAll(dialog, node, id, count) seen[#seen + 1] = 'a:' .. dialog end "
             "function OnBad() error('callback fails') end "
             "DlgSetCallbackNodeBegin('OnExchange', 'exchange') DlgSetCallbackNodeBegin('OnAll', 'all') "
             "DlgSetCallbackNodeEnd('OnBad', 'Start')");
    ConsoleCapture console;
    StartRun();
    mpManager->Update();
    // Expected order: entry 1 is the start node, heard by the "all" callback alone; entries 2 and
    // 3 are both for the exchange, first from its class callback with count 0, then from "all".
    EXPECT_EQ(RunChunk("return seen[2]"), "x:quay\"\\'];os.exit(1)--:0");
    EXPECT_EQ(RunChunk("return seen[3]"), "a:quay\"\\'];os.exit(1)--");
    EXPECT_EQ(RunChunk("return seen[1]"), "a:quay\"\\'];os.exit(1)--") << "the start node: all only";
    EXPECT_EQ(RunChunk("return DlgIsRunning(id)"), "true") << "the failing end callback did not stop the run";
}

// "offer.dlog": a choices node whose two choices take input and lead to exchanges (the first
// sets "Choice Icon" in its user properties), then a wait that holds the run. The presentation set defines the two keys
// scripts read.
const char* const kScriptDlgOfferSource = R"(project 1
database 9
folder Main
chain Offer
node Start offer_begin
choices offer_menu
choice buy
condition input
exchange buy_line
userprop Choice Icon = coin.png
userprop Unlisted = x
say 1
end
choice leave
condition input
exchange leave_line
say 2
end
wait offer_hold
condition time forever
line 1 english = Buy.
line 2 english = Leave.
)";

TEST_F(ScriptDialogQueries, OfferedChoicesShowTheirPresentationAndLeadToUnplayedNodes) {
    // The keys of this set decide which user properties of a choice's first node are shown to
    // scripts. 'Choice Icon' is among them and comes through as "coin.png"; 'Unlisted' is not, so
    // it stays nil although buy_line sets it.
    auto* presentation = new PropertySet();
    presentation->SetKeyValue<String>(Symbol("Choice Icon"), String());
    presentation->SetKeyValue<String>(Symbol("Choice Display Text"), String());
    // The handle is held in a local for the whole test, because the display properties are looked
    // up in several later chunks.
    Handle<PropertySet> presentationHandle(HandleObjectCache::Get()->AddGeneratedObject(
        presentation, GetTypeDescription<PropertySet>(), Symbol("module_dlg_choice_presentation.prop"), false));
    auto* dlg = new Dlg();
    dlg->mName = "offer.dlog";
    DlgSourceReader reader(*dlg);
    String error;
    int line = 0;
    // The reader fills the dialog it was built with and reports the message and source line of a
    // failure, which the assertion prints.
    ASSERT_TRUE(reader.ReadText(kScriptDlgOfferSource, &error, &line)) << error.c_str() << " at " << line;
    Handle<Dlg> offer(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(), Symbol("offer.dlog"),
                                                                   false));
    // The result is keyed by the Node ID of each choice. 'leave' has an entry too, but an empty
    // one, as leave_line sets none of the known keys; next() on an empty table gives nil.
    RunCases({
        {"local t = DlgChoicesGetDisplayProps('offer', 'offer_menu')"
         " return t[DlgFindNode('offer', 'buy')['Node ID']]['Choice Icon']",
         "coin.png"},
        {"local t = DlgChoicesGetDisplayProps('offer', 'offer_menu')"
         " return tostring(t[DlgFindNode('offer', 'buy')['Node ID']].Unlisted)",
         "nil"},
        {"local t = DlgChoicesGetDisplayProps('offer', 'offer_menu')"
         " return tostring(next(t[DlgFindNode('offer', 'leave')['Node ID']]))",
         "nil"},
        {"return tostring(DlgChoicesGetDisplayProps('offer', 'buy'))", "nil"},
    });
    // StartRun cannot be used here because it starts 'quay'; the global "id" is set in the same
    // way for the chunks below.
    const std::string id = RunChunk("id = DlgRun('offer', 'offer_begin') return id");
    ASSERT_NE(id, "-1");
    mpManager->Update();
    // The first case stores the offered choices in a global that the others index. Choice 2 is
    // 'leave', which leads to an exchange; the wait that follows the menu in the main chain does
    // not count as something the choice leads to, so 'Wait' gives false.
    RunCases({
        {"choices = DlgGetChoices(id) return #choices", "2"},
        {"return DlgChoiceLeadsToUnplayedNode('Exchange', id, choices[1]['Choice ID'])", "true"},
        {"return DlgChoiceLeadsToUnplayedNode('Exchange', id, choices[1]['Choice ID'], -1)", "false"},
        {"return DlgChoiceLeadsToUnplayedNode('Nonsense', id, choices[1]['Choice ID'])", "false"},
        {"return DlgChoiceLeadsToUnplayedNode('Wait', id, choices[2]['Choice ID'])", "false"},
        {"return SymbolStringCompare(DlgFindNode('offer', 'buy').Type, 'Choice')", "true"},
    });
    // Nothing here picks a choice, and the wait behind the menu lasts forever, so the run is ended
    // by hand.
    RunChunk("DlgStop(id)");
}

// Collected exchanges come in the order an evaluation passes them, through a call into a
// second dialog and back; those of the second dialog carry it in "Dlog".
TEST_F(ScriptDialogQueries, CollectedNodesFollowACallIntoAnotherDialog) {
    // "far.dlog" comes first, so it is already in the cache when "near.dlog", whose jump names it,
    // is read.
    const struct {
        const char* mpName;
        const char* mpSource;
    } dialogs[] = {
        {"far.dlog", "project 1\ndatabase 11\nfolder Main\nchain B\nnode Start far_begin\nexchange far_talk\n"
                     "say 1\nline 1 english = There.\n"},
        {"near.dlog", "project 1\ndatabase 10\nfolder Main\nchain A\nnode Start near_begin\nexchange near_first\n"
                      "say 1\njump near_call call far_talk in far.dlog\nexchange near_last\nsay 1\n"
                      "line 1 english = Hi.\n"},
    };
    // Keeps a handle to both dialogs until the test ends, as the evaluation crosses from one into
    // the other.
    std::vector<Handle<Dlg>> held;
    for (const auto& d : dialogs) {
        auto* dlg = new Dlg();
        dlg->mName = d.mpName;
        DlgSourceReader reader(*dlg);
        String error;
        int line = 0;
        ASSERT_TRUE(reader.ReadText(d.mpSource, &error, &line)) << d.mpName << ": " << error.c_str() << " at " << line;
        held.emplace_back(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                       Symbol(d.mpName), false));
    }
    // The path is near_first, then the call to far_talk, then back to near_last, which makes 3
    // exchanges in that order. The table is kept in the global "t" for the cases after it. The
    // last case begins at the jump itself, so the first exchange it meets is already in the other
    // dialog.
    RunCases({
        {"t = DlgCollectNodesOfType('near', 'near_begin', 'Exchange') return #t", "3"},
        {"return t[1]['Node ID'] == DlgFindNode('near', 'near_first')['Node ID']", "true"},
        {"return t[2]['Node ID'] == DlgFindNode('far', 'far_talk')['Node ID']", "true"},
        {"return t[2].Dlog == DlgFindNode('far', 'far_talk').Dlog", "true"},
        {"return t[3]['Node ID'] == DlgFindNode('near', 'near_last')['Node ID']", "true"},
        {"return t[3].Dlog == DlgFindNode('near', 'near_last').Dlog", "true"},
        {"return DlgEvaluateToNode('near', 'near_call', 'Exchange').Dlog == DlgFindNode('far', 'far_talk').Dlog",
         "true"},
    });
}

}  // namespace script_dialog_queries_test
