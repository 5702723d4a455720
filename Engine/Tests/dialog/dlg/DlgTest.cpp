/*
 * These tests cover Dlg itself: its stored byte layout, its lookups and walks over folders, nodes
 * and children, and its behaviour on damaged input. Many start from DlgTestGraph, a five-node
 * dialog with one choice, and either query it, bend its links or alter its written bytes before
 * reading them. Layout tests compare against bytes put together by hand, so a changed member order
 * or size fails there first. The later tests deal with state outside a single dialog: the list of
 * live dialogs, the language databases shared through handles and the load hooks, which must be
 * put back after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "dialog/dlg/DlgTestSupport.h"

using namespace layouttest;
using namespace dlgtest;

// Adds nothing to the shared fixture; the name sets the suite for the tests of Dlg.
class DlgTest : public DlgResourceTest {};

namespace {

// The expected bytes of a dialog with no identifiers set hold this value twice: in the first block
// and as mDefFolderID.
const uint64_t kDlgTestTheEnd = 0x988D0903F713877Bull;

// Folder "main" with chain Start, Choices, Exit; the choice "ask" heads Text, Jump.
struct DlgTestGraph {
    // These pointers are shortcuts into the dialog passed to the constructor. The struct deletes
    // nothing, so they are for use only while that dialog lives.
    DlgFolder* mpFolder = nullptr;
    DlgNodeStart* mpStart = nullptr;
    DlgNodeChoices* mpChoices = nullptr;
    DlgNodeExit* mpExit = nullptr;
    DlgNodeText* mpText = nullptr;
    DlgNodeJump* mpJump = nullptr;

    // Fills an empty dialog in three steps: nodes first, then the children that head chains, then
    // the links between nodes. Node order matters to the tests that cut or alter bytes: Start,
    // Choices, Exit, Text, Jump are stored in that order.
    explicit DlgTestGraph(Dlg& dlg) {
        dlg.mName = "intro.dlog";
        mpFolder = dlg.AddFolder(Symbol("main"), ID("folder"), false);
        mpStart = AddNode<DlgNodeStart>(dlg, "start", "begin");
        mpChoices = AddNode<DlgNodeChoices>(dlg, "choices", "menu");
        mpExit = AddNode<DlgNodeExit>(dlg, "exit", "end");
        mpText = AddNode<DlgNodeText>(dlg, "text", "line");
        // Text and Jump share the name "line" but have different identifiers. The test for
        // duplicate names depends on this, so lookups of these two elsewhere go by identifier.
        mpJump = AddNode<DlgNodeJump>(dlg, "jump", "line");
        AddChild<DlgFolderChild>(*mpFolder, "chain", mpStart, "chain");
        AddChild<DlgChoice>(mpChoices->mChoices, "ask", mpText, "ask");
        // The identifier given with the nodes is that of the child heading the chain, so a walk
        // back from exit comes to "chain", and one from jump comes to "ask".
        Chain({mpStart, mpChoices, mpExit}, ID("chain"));
        Chain({mpText, mpJump}, ID("ask"));
        dlg.mDefFolderID = ID("folder");
        // Comes last, because the children were added to the folder and the choices node directly,
        // after those were already in the dialog.
        dlg.RebuildParentIndex();
    }
};

}  // namespace

namespace {

// The version a stream's version table (12-byte entries after the 20-byte header) gives
// the type of name CRC `type`; 0 when it lists none.
uint32_t DlgTestTableVersion(const Bytes& head, uint64_t type) {
    // Entries start at offsets 20, 32, 44 and so on. The bound on at + 12 leaves out a trailing
    // piece shorter than one entry.
    for (size_t at = 20; at + 12 <= head.size(); at += 12) {
        uint64_t crc = 0;
        uint32_t version = 0;
        // Copied byte by byte because a 12-byte step puts most entries at offsets that are not
        // multiples of 8, where a direct 64-bit read would be misaligned.
        std::memcpy(&crc, head.data() + at, 8);
        std::memcpy(&version, head.data() + at + 8, 4);
        if (crc == type)
            return version;
    }
    // An entry that lists version 0 would look the same as no entry, so compare the result only
    // with versions other than 0.
    return 0;
}

}  // namespace

// Fixes the stored layout of a dialog without folders and nodes, byte for byte. The scalar members
// set here have different values, so two that swapped places would be noticed.
TEST_F(DlgTest, AnEmptyDialogIsStoredAsItsMembersAndTwoZeroCounts) {
    Dlg dlg;
    dlg.mName = "intro.dlog";
    dlg.mTaskID = 3;
    dlg.mVersion = 7;
    dlg.mProjectID = 5;
    dlg.mChronology = 2;
    const StreamImage image = WriteImage(dlg);
    // The embedded parts are stored in their own (separately tested) layouts.
    LanguageDB emptyDatabase;
    PropertySet emptyProps;
    JiraRecordManager emptyRecords;
    // The order of these calls is the order of the stored members. The last eight bytes are the
    // folder count and the node count, four bytes each; DlgTestTail and the test with the huge
    // folder count rely on that position.
    const Bytes expected = ByteWriter()
                               .Append(Block(Block(ByteWriter().U64(kDlgTestTheEnd).Get())))
                               .Append(Block(ByteWriter().U32(3).Get()))  // Baseclass_TaskOwner
                               .Append(Block(ByteWriter().Str("intro.dlog").Get()))  // mName
                               .I32(7)                                           // mVersion
                               .Append(Block(ByteWriter().U64(kDlgTestTheEnd).Get()))  // mDefFolderID
                               .Append(Block(WriteImage(emptyDatabase).mMain))        // mLangDB
                               .U32(5)                                                       // mProjectID
                               .U64(0)                                                       // mResourceLocationID
                               .I32(2)                                                       // mChronology
                               .I32(0)                                                       // mFlags
                               .Append(Block(ByteWriter().U8('0').Get()))  // no dependencies
                               .Append(Block(WriteImage(emptyProps).mMain))
                               .Append(Block(WriteImage(emptyRecords).mMain))
                               .U8('0')  // mbHasToolOnlyData
                               .I32(0)   // folders
                               .I32(0)   // nodes
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    // mDependencies is a DependencyLoader<1>, which gives the dialog this layout's version:
    // a file whose version table carries it reads as current.
    const uint32_t kLayoutVersion = 0x181C7FD1u;
    EXPECT_EQ(GetTypeDescription<Dlg>()->GetSerializedVersionInfo()->mVersionCrc, kLayoutVersion);
    // Checks the version in the header of the written stream as well as in the type description,
    // since the header is what a reader of the file sees.
    EXPECT_EQ(DlgTestTableVersion(image.mHead, Symbol("Dlg").GetCRC()), kLayoutVersion);

    Dlg read;
    // Reads the hand-made bytes, not the written ones, and then writes the result again. That ties
    // both directions to the same layout.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(WriteImage(read).mMain, expected);
    // The stored '0' flag comes back as no list at all, not as a list with no names.
    EXPECT_EQ(read.mDependencies.GetResourceNames(), nullptr);
    EXPECT_EQ(read.mName, "intro.dlog");
    EXPECT_EQ(read.mVersion, 7);
    EXPECT_EQ(read.mChronology, 2);
    EXPECT_EQ(read.mFolders.GetSize(), 0);
    EXPECT_EQ(read.mNodes.GetSize(), 0);
    EXPECT_TRUE(read.mParentByChildID.empty());
    EXPECT_EQ(read.GetPreloadDataName(), "intro.dlog.preloadpackagertd");
    EXPECT_EQ(Dlg::GetPreloadDataName(Symbol("intro.dlog")), Symbol("intro.dlog.preloadpackagertd"));
}

// The counterpart of the empty case: with names set, the list must survive storing and loading,
// and writing the copy again must give the same bytes.
TEST_F(DlgTest, DependenciesTravelWithTheDialog) {
    Dlg dlg;
    dlg.mName = "deps.dlog";
    auto* names = new DCArray<String>();
    *names->AddElement() = "intro.chore";
    *names->AddElement() = "crab.skl";
    dlg.mDependencies.SetResourceNames(names);
    const StreamImage image = WriteImage(dlg);
    Dlg read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(read.mDependencies.GetResourceNames(), nullptr);
    ASSERT_EQ(read.mDependencies.GetResourceNames()->GetSize(), 2);
    EXPECT_EQ((*read.mDependencies.GetResourceNames())[1], String("crab.skl"));
    EXPECT_EQ(WriteImage(read).mMain, image.mMain);
}

namespace {

// The main section of `dlg` without its members: what follows mbHasToolOnlyData.
Bytes DlgTestTail(Dlg& dlg) {
    // Cuts off the front by length: an empty dialog ends in two 4-byte zero counts, so its size
    // less 8 is the offset where the folder count starts. This holds only while both dialogs take
    // the same number of bytes before that point. The name is copied because its length varies,
    // and a dialog passed here must keep its embedded parts empty.
    Dlg empty;
    empty.mName = dlg.mName;
    empty.mDefFolderID = dlg.mDefFolderID;
    const Bytes head = WriteImage(empty).mMain;
    const Bytes all = WriteImage(dlg).mMain;
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(head.size() - 8), all.end());
}

}  // namespace

TEST_F(DlgTest, FoldersAndTypedNodesFollowTheMembers) {
    Dlg dlg;
    // Symbols made from raw numbers let the expected bytes spell out the same 0x51 and 0x42.
    DlgFolder* folder = dlg.AddFolder(Symbol(uint64_t{0x51}), DlgObjID(Symbol(uint64_t{0x42})), false);
    folder->mTaskID = 6;
    auto* exit = new DlgNodeExit();
    // The node entry is checked as the CRC of its type name followed by the node written on its
    // own. A reader needs the type first to know what to create.
    dlg.AddNode(exit);
    PropertySet emptyProps;
    const Bytes expected = ByteWriter()
                               .I32(1)                                                           // folders
                               .Append(Block(Block(ByteWriter().U64(0x42).Get())))  // its id
                               .Append(Block(Block(ByteWriter().I32(0).Get())))    // no props
                               .Append(Block(ByteWriter().I32(0).Get()))                  // no children
                               .Append(Block(ByteWriter().U32(6).Get()))                  // task
                               .U64(0x51)                                                        // mName
                               .Append(Block(WriteImage(emptyProps).mMain))
                               .I32(1)  // nodes
                               .U64(Symbol("DlgNodeExit").GetCRC())
                               .Append(WriteImage(*exit).mMain)
                               .Get();
    EXPECT_EQ(DlgTestTail(dlg), expected);
}

// Runs the lookups on a dialog that was read from bytes. The pointers in graph belong to the
// dialog that was written, so everything below is found by identifier or name in the copy.
TEST_F(DlgTest, ReadDialogsAnswerLookups) {
    Dlg written;
    DlgTestGraph graph(written);
    const StreamImage image = WriteImage(written);
    Dlg dlg;
    ASSERT_EQ(ReadBytes(dlg, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(dlg.mNodes.GetSize(), 5);
    ASSERT_EQ(dlg.mFolders.GetSize(), 1);

    DlgNode* start = dlg.FindNode(ID("start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetClassID(), 11);
    EXPECT_EQ(dlg.FindNodeByName(Symbol("menu")), dlg.FindNode(ID("choices")));
    EXPECT_EQ(dlg.FindNode(ID("nothing")), nullptr);
    EXPECT_EQ(dlg.GetDefaultFolder(), dlg.mFolders[0].Get());
    EXPECT_EQ(dlg.FindFolderByName("main"), dlg.mFolders[0].Get());
    EXPECT_EQ(dlg.FindFolderOfChild(ID("chain")), dlg.mFolders[0].Get());
    // The folder is found by either end of the link: above by the child that heads the chain, here
    // by the chain's first node.
    EXPECT_EQ(dlg.FindFolderOfChainStart(ID("start")), dlg.mFolders[0].Get());

    DlgChild* ask = dlg.FindChild(ID("ask"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->GetClassID(), 100);
    EXPECT_EQ(dlg.FindChildByName(Symbol("ask")), ask);
    EXPECT_EQ(dlg.FindChildByName(Symbol("chain")), nullptr) << "folder children are not searched by name";
    EXPECT_EQ(dlg.FindChild(ID("chain"))->GetClassID(), 105);
    EXPECT_EQ(dlg.FindOwnerNodeID(ID("ask")), ID("choices"));
    EXPECT_EQ(dlg.FindOwnerNodeID(ID("chain")), DlgObjID()) << "a folder owns it";
    DlgNode* ownerNode = nullptr;
    DlgFolder* ownerFolder = nullptr;
    // Both results are passed in, but only the one for the kind of owner found is set. The call
    // succeeds with a null node because the owner is a folder.
    EXPECT_TRUE(dlg.FindOwner(ID("chain"), &ownerNode, &ownerFolder));
    EXPECT_EQ(ownerNode, nullptr);
    EXPECT_EQ(ownerFolder, dlg.mFolders[0].Get());

    EXPECT_EQ(dlg.GetNextID(ID("start")), ID("choices"));
    // For a child the next element is the first node of the chain it heads; for a node, as above,
    // it is the node after it.
    EXPECT_EQ(dlg.GetNextID(ID("ask")), ID("text"));
    EXPECT_EQ(dlg.GetPrevNodeID(ID("exit")), ID("choices"));
    EXPECT_EQ(dlg.FindChainLastNode(ID("start")), ID("exit"));
    EXPECT_EQ(dlg.FindChildOwningChain(ID("jump")), ask);
    EXPECT_EQ(dlg.FindChildByChainStart(ID("text")), ask);
    EXPECT_EQ(dlg.FindChildByChainStart(ID("start"))->mDlgObjID, ID("chain"));
    EXPECT_EQ(dlg.FindNodeInChain(dlg.FindNode(ID("exit")), ID("chain"), DlgObjID()),
              dlg.FindNode(ID("exit")));
    // The third argument is where the search stops. With exit itself given there, the walk ends
    // before exit is compared, so nothing is found; the call above passes an empty identifier and
    // searches the whole chain.
    EXPECT_EQ(dlg.FindNodeInChain(dlg.FindNode(ID("exit")), ID("start"), ID("exit")), nullptr);
    EXPECT_EQ(dlg.GetTypeOf(ID("folder")), GetTypeDescription<DlgFolder>());
    EXPECT_EQ(dlg.GetTypeOf(ID("ask")), GetTypeDescription<DlgChoice>());
    // The dialog has an identifier of its own and answers for it like any folder, node or child.
    EXPECT_EQ(dlg.GetTypeOf(dlg.mDlgObjID), GetTypeDescription<Dlg>());

    // The top-level first node, through the choice's sub-chain; null for a folder child.
    EXPECT_EQ(dlg.FindChainFirstNode(ID("jump")), start);
    EXPECT_EQ(dlg.FindChainFirstNode(ID("ask")), start);
    EXPECT_EQ(dlg.FindChainFirstNode(ID("exit")), start);
    {
        // A folder child has no first node above it, and that is a normal answer: null with
        // nothing printed. The broken chains in a later test also give null but print a message.
        ConsoleCapture console;
        EXPECT_EQ(dlg.FindChainFirstNode(ID("chain")), nullptr);
        EXPECT_EQ(console.GetLineCount(), 0u);
    }

    DCArray<Ptr<DlgNode>> texts;
    dlg.CollectNodesOfClass(texts, 12);
    ASSERT_EQ(texts.GetSize(), 1);
    EXPECT_EQ(texts[0]->mDlgObjID, ID("text"));
    // Class 0 takes each node whatever its class. The array still holds the text node from the
    // call before and ends with 5 entries, not 6, so that node is not counted twice.
    dlg.CollectNodesOfClass(texts, 0);
    EXPECT_EQ(texts.GetSize(), 5);
    // The class sought is kept in a member during the walk and must be back at its idle value
    // afterwards.
    EXPECT_EQ(dlg.mCollectClassID, Dlg::kCollectNoClass);

    Set<DlgObjID> childIDs;
    dlg.CollectChildIDsOfNode(ID("choices"), childIDs);
    EXPECT_EQ(childIDs.size(), 1u);

    // Depth first: the folder, its child, the chain with the choice and its sub-chain inside.
    std::vector<DlgObjID> order;
    std::vector<int32_t> depths;
    // The depth is read from the dialog inside the callback, as it is valid only for the entry
    // being visited.
    dlg.ForEachInSubtree(ID("folder"), [&](const DlgObjID& id) {
        order.push_back(id);
        depths.push_back(dlg.mDumpDepth);
    });
    const std::vector<DlgObjID> expectedOrder{ID("folder"), ID("chain"), ID("start"),
                                              ID("choices"), ID("ask"),  ID("text"),
                                              ID("jump"),    ID("exit")};
    EXPECT_EQ(order, expectedOrder);
    // Nodes have the same depth as the child that heads their chain: chain, start and choices are
    // at 1, ask, text and jump at 2, and exit is back at 1.
    EXPECT_EQ(depths, (std::vector<int32_t>{0, 1, 1, 1, 2, 2, 2, 1}));

    DCArray<DlgObjID> path;
    // An empty path starts at the dialog itself. The result goes through the choice "ask" but
    // leaves out the folder child "chain", which gives seven entries where the subtree walk
    // visited eight without the dialog.
    ASSERT_TRUE(dlg.FindPath(path, ID("jump")));
    const DlgObjID expectedPath[] = {dlg.mDlgObjID,       ID("folder"), ID("start"), ID("choices"),
                                     ID("ask"), ID("text"),   ID("jump")};
    ASSERT_EQ(path.GetSize(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(path[i], expectedPath[i]) << i;
    // Onward from a path given: from the choice, and left as given when the target is not ahead.
    path.Truncate(0);
    path.AddElement(ID("ask"));
    ASSERT_TRUE(dlg.FindPath(path, ID("jump")));
    EXPECT_EQ(path.GetSize(), 3);
    EXPECT_EQ(path[1], ID("text"));
    // Start lies behind ask, and the search only goes forward. The three entries found before must
    // stay as they are.
    EXPECT_FALSE(dlg.FindPath(path, ID("start")));
    EXPECT_EQ(path.GetSize(), 3);
    path.Truncate(0);
    // With an empty path the starting point is put in first and stays there on failure, so callers
    // find one entry, the dialog, and not an empty array.
    EXPECT_FALSE(dlg.FindPath(path, ID("nowhere")));
    ASSERT_EQ(path.GetSize(), 1);
    EXPECT_EQ(path[0], dlg.mDlgObjID);

    // The reference search: a reachable node or one of its children is the one sought.
    const struct {
        const char* mpSought;
        int32_t mHit;
    } kSearches[] = {{"ask", 1}, {"jump", 1}, {"chain", 0}, {"nowhere", 0}};
    for (const auto& search : kSearches) {
        dlg.mSearchTargetID = ID(search.mpSought);
        // The hit flag is a member that outlasts a walk, so it is cleared before each search;
        // otherwise the hit on "jump" would carry over to "chain".
        dlg.mbSearchHit = 0;
        // "ask" is hit because its owner, the choices node, is reachable. "chain" is not, because
        // it belongs to the folder, and the walk from start visits nodes only.
        dlg.ForEachReachableNode(ID("start"), [&](const DlgObjID& id) { dlg.NoteSearchHit(id); });
        EXPECT_EQ(dlg.mbSearchHit, search.mHit) << search.mpSought;
    }
    dlg.ForEachInSubtree(ID("folder"), [&](const DlgObjID& id) { dlg.NoteVisited(id); });
    // Equal to the eight entries of the walk, so each was noted once and the earlier walks left
    // nothing in the set.
    EXPECT_EQ(dlg.mVisitedIDs.size(), expectedOrder.size());
}

// The message is given once for a name in the whole process, across dialogs. A test that looks up
// the doubled name "line" earlier in the same run would use up the one message counted here.
TEST_F(DlgTest, DuplicateNamesWarnOncePerNamePerProcess) {
    Dlg dlg;
    DlgTestGraph graph(dlg);  // "text" and "jump" are both named "line"
    Dlg other;
    AddNode<DlgNodeExit>(other, "a", "line");
    AddNode<DlgNodeExit>(other, "b", "line");
    ConsoleCapture console;
    EXPECT_EQ(dlg.FindNodeByName(Symbol("line")), graph.mpText) << "the one indexed first";
    EXPECT_EQ(console.CountContaining("more than one node is named"), 1);
    EXPECT_TRUE(console.Contains("intro.dlog"));
    dlg.FindNodeByName(Symbol("line"));
    // This dialog has its own pair of nodes named "line", yet the count stays at 1 because the
    // name was already reported for the first dialog.
    other.FindNodeByName(Symbol("line"));
    EXPECT_EQ(console.CountContaining("more than one node is named"), 1);
    EXPECT_EQ(dlg.FindNodeByName(Symbol("absent")), nullptr);
}

// The nodes are made from class numbers through the registered factories. The row {5, 12} gives 3
// where {11, 12, 5} gives 2: the later node decides, so an Exit followed by a Text does not count
// as an exit chain.
TEST_F(DlgTest, ChainsAreClassifiedByTheirLastNodeOfAKind) {
    const struct {
        std::vector<int32_t> mClasses;
        int32_t mExpected;
    } kCases[] = {
        {{11, 12, 5}, 2},  // Start, Text, Exit
        {{11, 12}, 3},     // Start, Text
        {{7}, 1},          // a lone Jump
        {{5, 12}, 3},
    };
    for (const auto& c : kCases) {
        Dlg dlg;
        DlgFolder* folder = dlg.AddFolder(Symbol("f"), ID("f"), false);
        std::vector<DlgNode*> chain;
        for (size_t i = 0; i < c.mClasses.size(); ++i) {
            Ptr<DlgNode> made;
            FindNodeClassInfo(c.mClasses[i])->mpFactory->CreateNode(made);
            made->mDlgObjID = DlgObjID(Symbol(uint64_t{100 + i}));
            dlg.AddNode(made.Get());
            chain.push_back(made.Get());
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            if (i == 0) {
                // The first node points back at the child heading the chain and carries the flag
                // that says so. Without the flag a walk backwards would take that identifier for
                // another node's.
                chain[0]->mFlags.Set(DlgNode::kFirstInChain);
                chain[0]->mPrev.SetID(ID("head"));
            } else {
                // Links are set in both directions, as the checks below go forwards from the first
                // node and backwards from the last.
                chain[i]->mPrev.SetID(chain[i - 1]->mDlgObjID);
                chain[i - 1]->mNext.SetID(chain[i]->mDlgObjID);
            }
        }
        AddChild<DlgFolderChild>(*folder, "head", chain[0], "head");
        dlg.RebuildParentIndex();
        EXPECT_EQ(dlg.ClassifyChainFrom(chain[0]->mDlgObjID), c.mExpected) << c.mClasses.size();
        // The same chain is classified from three starting points: its first node, the child that
        // heads it and its last node. All must agree.
        EXPECT_EQ(dlg.ClassifyChainOf(ID("head")), c.mExpected);
        EXPECT_EQ(dlg.GetChainContext(chain.back()->mDlgObjID), c.mExpected);
    }
}

// Bends the links of a good graph in memory, first into a ring without a head and then into a dead
// end. Walks must finish, and searches for a chain's head must give null.
TEST_F(DlgTest, CyclicAndBrokenChainsEndWithAMessage) {
    Dlg dlg;
    DlgTestGraph graph(dlg);
    // Exit loops back to Start, and Start no longer heads its chain.
    graph.mpExit->mNext.SetID(ID("start"));
    graph.mpStart->mFlags.Clear(DlgNode::kFirstInChain);
    graph.mpStart->mPrev.SetID(ID("exit"));
    ConsoleCapture console;
    // Going back from choices leads to start, exit and choices again, with no node flagged as
    // first, so the walk gives up once it comes round.
    EXPECT_EQ(dlg.FindChainFirstNode(ID("choices")), nullptr);
    EXPECT_TRUE(console.Contains("node chain ended abruptly"));
    int visits = 0;
    dlg.ForEachReachableNode(ID("start"), [&](const DlgObjID&) { ++visits; });
    // The ring leaves all five nodes reachable and the repeated start is not counted again. The
    // subtree walk below likewise visits its usual eight entries.
    EXPECT_EQ(visits, 5);
    visits = 0;
    dlg.ForEachInSubtree(ID("folder"), [&](const DlgObjID&) { ++visits; });
    EXPECT_EQ(visits, 8);
    // The next link of exit leads to start, which was already passed, so exit is still the last
    // node.
    EXPECT_EQ(dlg.FindChainLastNode(ID("start")), ID("exit"));
    EXPECT_EQ(dlg.FindChildOwningChain(ID("exit")), nullptr);
    DCArray<DlgObjID> path;
    EXPECT_FALSE(dlg.FindPath(path, ID("nowhere")));
    EXPECT_EQ(dlg.FindNodeInChain(nullptr, ID("start"), DlgObjID()), nullptr);

    // A node whose mPrev leads nowhere and that is not first in its chain.
    console.Clear();
    graph.mpText->mFlags.Clear(DlgNode::kFirstInChain);
    // Here the walk back ends for another reason: from jump it comes to text, whose predecessor
    // does not exist. The console was cleared first, so the message checked below is from this
    // walk.
    graph.mpText->mPrev.SetID(ID("gone"));
    EXPECT_EQ(dlg.FindChainFirstNode(ID("jump")), nullptr);
    EXPECT_TRUE(console.Contains("Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode"));
}

TEST_F(DlgTest, WalksVisitEachNodeOfADiamondOnce) {
    // Forty sequences in a row, each with two elements heading into the next: 2^40 paths.
    Dlg dlg;
    DlgFolder* folder = dlg.AddFolder(Symbol("f"), ID("f"), false);
    std::vector<DlgNodeSequence*> sequences;
    for (int i = 0; i < 40; ++i) {
        auto* sequence = new DlgNodeSequence();
        // Sequences take 1000 to 1039 and elements 5000 to 5077, so no identifier is used twice.
        sequence->mDlgObjID = DlgObjID(Symbol(uint64_t{1000 + static_cast<uint64_t>(i)}));
        dlg.AddNode(sequence);
        sequences.push_back(sequence);
    }
    // Stops one short, since the last sequence has no follower to link to and stays without
    // elements.
    for (int i = 0; i + 1 < 40; ++i) {
        for (int e = 0; e < 2; ++e) {
            auto* element = new DlgNodeSequence::Element();
            element->mDlgObjID = DlgObjID(Symbol(uint64_t{5000 + static_cast<uint64_t>(i * 2 + e)}));
            // Both elements of a sequence lead to the same next one, so a walk that did not
            // remember visited nodes would double its work at each step.
            element->SetLink(sequences[i + 1]->mDlgObjID);
            sequences[i]->mElements.AddChild(element);
        }
    }
    AddChild<DlgFolderChild>(*folder, "head", sequences[0], "head");
    dlg.RebuildParentIndex();
    int visits = 0;
    dlg.ForEachReachableNode(sequences[0]->mDlgObjID, [&](const DlgObjID&) { ++visits; });
    EXPECT_EQ(visits, 40);
    DCArray<DlgObjID> path;
    // A failing search is the hardest case, as it has to rule out each way. It finishes only if
    // dead ends are not tried again.
    EXPECT_FALSE(dlg.FindPath(path, ID("nowhere")));
    EXPECT_TRUE(dlg.FindPath(path, sequences[39]->mDlgObjID));
    EXPECT_EQ(dlg.ClassifyChainFrom(sequences[0]->mDlgObjID), 1);
}

// A node's type decides how the bytes after it are read, so an unknown one leaves no way to find
// the next node. The load fails there but keeps what came before.
TEST_F(DlgTest, AnUnknownNodeTypeEndsTheLoadAfterTheEarlierNodes) {
    Dlg written;
    DlgTestGraph graph(written);
    StreamImage image = WriteImage(written);
    // The third node's type Symbol (Exit) is replaced by one no type has.
    const uint64_t exitType = Symbol("DlgNodeExit").GetCRC();
    Bytes main = image.mMain;
    size_t at = 0;
    // Looks for the type by its eight bytes, which avoids a fixed offset that would shift with the
    // layout. The assertion after the loop stops the test if it ran to the end without a match.
    for (; at + 8 <= main.size(); ++at) {
        if (std::memcmp(main.data() + at, &exitType, 8) == 0)
            break;
    }
    ASSERT_LT(at + 8, main.size());
    const uint64_t unknown = Symbol("DlgNodeNobody").GetCRC();
    std::memcpy(main.data() + at, &unknown, 8);
    Dlg dlg;
    ConsoleCapture console;
    EXPECT_EQ(ReadBytes(dlg, image.With(main)), eMetaOp_Fail);
    EXPECT_TRUE(console.Contains("is not a registered node class"));
    // Start and Choices are stored before Exit; Text and Jump after it are never read.
    EXPECT_EQ(dlg.mNodes.GetSize(), 2);
    EXPECT_NE(dlg.FindNode(ID("choices")), nullptr) << "indexed before the load stopped";

    // A registered type that is not a node adds no entry.
    const uint64_t folderType = Symbol("DlgFolder").GetCRC();
    // Overwrites the same place, so this time the type is known but is no node class. The outcome
    // must be the same two nodes and a failed load.
    std::memcpy(main.data() + at, &folderType, 8);
    Dlg other;
    EXPECT_EQ(ReadBytes(other, image.With(main)), eMetaOp_Fail);
    EXPECT_EQ(other.mNodes.GetSize(), 2);
}

// A child of unknown type inside a folder is the same problem one level down. The folder keeps the
// child read before it, and the dialog keeps the folder.
TEST_F(DlgTest, AFolderThatFailsStopsTheLoadAndKeepsTheChildrenReadBeforeIt) {
    Dlg written;
    DlgTestGraph graph(written);
    AddChild<DlgFolderChild>(*graph.mpFolder, "second", nullptr, "second");
    StreamImage image = WriteImage(written);
    // The second folder child's type Symbol is replaced by one no type has.
    const uint64_t childType = Symbol("DlgFolderChild").GetCRC();
    Bytes main = image.mMain;
    std::vector<size_t> found;
    for (size_t at = 0; at + 8 <= main.size(); ++at) {
        if (std::memcmp(main.data() + at, &childType, 8) == 0)
            found.push_back(at);
    }
    // One match for each child is expected, so found[1] is the type of the second. Any other count
    // would mean that the bytes changed are not the ones intended.
    ASSERT_EQ(found.size(), 2u);
    const uint64_t unknown = Symbol("DlgFolderNobody").GetCRC();
    std::memcpy(main.data() + found[1], &unknown, 8);
    Dlg dlg;
    ConsoleCapture console;
    // The folder's later members are left unread, so the nodes cannot be found: the load stops
    // at the folder instead of reading them from the wrong place.
    EXPECT_EQ(ReadBytes(dlg, image.With(main)), eMetaOp_Fail);
    EXPECT_TRUE(console.Contains("folder 0 could not be read"));
    // A message about a node type would mean that the load went on past the folder and took its
    // leftover bytes for nodes.
    EXPECT_FALSE(console.Contains("stored node type"));
    EXPECT_EQ(dlg.mNodes.GetSize(), 0);
    ASSERT_EQ(dlg.mFolders.GetSize(), 1);
    ASSERT_EQ(dlg.mFolders[0]->GetNumChildren(), 1);
    EXPECT_EQ(dlg.mFolders[0]->GetChild(0)->mDlgObjID, ID("chain"));
}

TEST_F(DlgTest, TruncatedAndOverlongDialogsFailWithAMessage) {
    Dlg written;
    DlgTestGraph graph(written);
    const StreamImage image = WriteImage(written);
    // The cuts are one missing byte at the very end, half the data and 40 bytes, so the input runs
    // out in different parts of the dialog. Each must fail and print something.
    for (size_t size : {image.mMain.size() - 1, image.mMain.size() / 2, size_t{40}}) {
        Dlg dlg;
        ConsoleCapture console;
        EXPECT_NE(ReadBytes(dlg, image.Truncated(size)), eMetaOp_Succeed) << size;
        EXPECT_GT(console.GetLineCount(), 0u) << size;
    }
    // A folder count far beyond the bytes left is refused before anything is made.
    Dlg empty;
    Bytes main = WriteImage(empty).mMain;
    const int32_t huge = 0x10000000;
    // The last eight bytes of an empty dialog are the folder count and the node count, so this
    // overwrites the folder count alone and leaves the length unchanged.
    std::memcpy(main.data() + main.size() - 8, &huge, 4);
    Dlg dlg;
    ConsoleCapture console;
    EXPECT_EQ(ReadBytes(dlg, image.With(main)), eMetaOp_Fail);
    EXPECT_TRUE(console.Contains("dialog folder"));
    EXPECT_EQ(dlg.mFolders.GetSize(), 0);
}

TEST_F(DlgTest, RemovingAFolderLeavesNoGap) {
    Dlg dlg;
    dlg.AddFolder(Symbol("a"), ID("a"), false);
    dlg.AddFolder(Symbol("b"), ID("b"), false);
    // The last argument asks for a new identifier in place of the one passed; the two calls above
    // pass false and keep theirs.
    DlgFolder* fresh = dlg.AddFolder(Symbol(), DlgObjID(), true);
    EXPECT_NE(fresh->mDlgObjID, DlgObjID()) << "a fresh identifier";
    dlg.RemoveFolderAt(0);
    // An index past the end changes nothing: two folders must remain after one valid removal out
    // of three.
    dlg.RemoveFolderAt(7);
    ASSERT_EQ(dlg.mFolders.GetSize(), 2);
    EXPECT_EQ(dlg.GetFolder(0)->mName, Symbol("b"));
    EXPECT_EQ(dlg.FindFolder(ID("a")), nullptr);
    DCArray<DlgObjID> path;
    // Runs over the folders that remain; an empty slot left in the array by the removal would be
    // met here.
    EXPECT_FALSE(dlg.FindPath(path, ID("nowhere")));
    DCArray<Ptr<DlgNode>> nodes;
    dlg.CollectNodesOfClass(nodes, 0);
    EXPECT_EQ(nodes.GetSize(), 0);
}

TEST_F(DlgTest, LiveDialogsAreListedInOrderOfConstruction) {
    const auto count = [] {
        int n = 0;
        for (Dlg* d = Dlg::GetListHead(); d != nullptr; d = d->GetListNext())
            ++n;
        return n;
    };
    // Other dialogs may be alive already, so the test compares with the count at its start instead
    // of with 0.
    const int before = count();
    {
        Dlg a;
        Dlg b;
        EXPECT_EQ(count(), before + 2);
        Dlg* last = Dlg::GetListHead();
        while (last->GetListNext() != nullptr)
            last = last->GetListNext();
        // A new dialog goes to the end of the list, so b, constructed after a, is the last entry.
        EXPECT_EQ(last, &b);
        // Finds the dialog from the address of its embedded database.
        EXPECT_EQ(Dlg::FindByLanguageDB(&b.mLangDB), &b);
        a.mDlgObjID = ID("dialog a");
        a.mName = "a.dlog";
        // Both dialogs get the same identifier on purpose, so that the order of the list decides
        // which one is returned.
        b.mDlgObjID = ID("dialog a");
        b.mName = "b.dlog";
        EXPECT_EQ(Dlg::GetHandleByID(ID("dialog a")).GetObjectName(), Symbol("a.dlog"));
        // A disabled dialog is passed over although it comes first, and the search goes on to b.
        a.mRuntimeFlags = Dlg::kRuntimeDisabled;
        EXPECT_EQ(Dlg::GetHandleByID(ID("dialog a")).GetObjectName(), Symbol("b.dlog")) << "the first active one";
        EXPECT_EQ(Dlg::GetHandleByID(ID("none")).GetHandleObjectInfo(), nullptr);
    }
    // Leaving the block destroys both dialogs, and each must have taken itself off the list.
    EXPECT_EQ(count(), before);
}

TEST_F(DlgTest, PerLanguageDatabasesAreNamedFromTheDialog) {
    ConsoleCapture console;  // the databases named here do not exist
    Dlg dlg;
    dlg.mName = "Intro.dlog";
    // The extension is dropped, the language joined on with an underscore and the result put in
    // lower case: "Intro.dlog" and "English" give "intro_english.landb".
    EXPECT_EQ(dlg.GetLanguageDBName("English"), "intro_english.landb");
    EXPECT_EQ(dlg.GetLanguageDBName(""), "intro_.landb");
    dlg.UseLanguage("english");
    EXPECT_EQ(dlg.mhExternalLangDB.GetHandleObjectInfo(), nullptr) << "without flag 4 nothing changes";
    EXPECT_EQ(&dlg.GetLanguageDB(), &dlg.mLangDB);

    dlg.mFlags.Set(Dlg::kPerLanguageDatabases);
    dlg.UseLanguage("english");
    HandleObjectInfo* record = dlg.mhExternalLangDB.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetObjectName(), Symbol("intro_english.landb"));
    EXPECT_EQ(&dlg.GetLanguageDB(), &dlg.mLangDB) << "a database that cannot load leaves the embedded one";
    // Remembered so that the next steps can show whether the dialog took or gave back a lock on
    // this record.
    const int32_t locks = record->GetLockCount();
    // Written with a capital this time, but it leads to the same database name, so nothing may be
    // switched or locked again.
    Dlg::OnGameLanguageChanged("English");
    EXPECT_EQ(dlg.mhExternalLangDB.GetHandleObjectInfo(), record) << "the same language keeps its record";
    EXPECT_EQ(record->GetLockCount(), locks);
    // A change of "Game Language" switches every dialog with per-language databases.
    PropertySet prefs;
    Dlg::AttachToPreferences(prefs);
    prefs.SetKeyValue<String>(kSymGameLanguage, String("French"));
    // The change of preference is delivered only when pending callbacks are flushed; without this
    // call the dialog would still be on the English database.
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(dlg.mhExternalLangDB.GetObjectName(), Symbol("intro_french.landb"));
    EXPECT_EQ(record->GetLockCount(), locks - 1) << "the old record's lock is given back";
    // The property set is local to the test, so the callbacks attached to it are removed before it
    // goes out of scope.
    GameEngine::RemovePreferenceCallbacks(prefs);
}

TEST_F(DlgTest, TheStateChecksumCoversFoldersAndNodes) {
    EXPECT_EQ(OperationIds(GetTypeDescription<Dlg>()), (std::vector<int32_t>{74, 75, 22, 54, 28, 15, 72}));
    EXPECT_STREQ(GetTypeDescription<Dlg>()->mpExt, "dlog");
    // Comes before the first checksum, as it registers the checksum operation for the basic types
    // that members are made of.
    Meta_RegisterIntrinsicStateCrc();
    const auto checksum = [](Dlg& dlg) {
        MetaStateCrcData crc;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &dlg, GetTypeDescription<Dlg>(), nullptr, &crc),
                  eMetaOp_Succeed);
        return crc.mCrc;
    };
    Dlg a;
    DlgTestGraph graphA(a);
    Dlg b;
    DlgTestGraph graphB(b);
    EXPECT_EQ(checksum(a), checksum(b));
    // Changes one member of one node and nothing in the dialog itself, so a checksum that left out
    // the nodes would still match.
    graphB.mpExit->mName = Symbol("elsewhere");
    EXPECT_NE(checksum(a), checksum(b)) << "a node's data counts";
    // The name given through operation 22 becomes the resource name.
    String name("renamed.dlog");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_SetName, &a, GetTypeDescription<Dlg>(), nullptr, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(a.mName, "renamed.dlog");
}

namespace {

// The load hook is a plain function and cannot capture a local list, so the names are kept in a
// static that the hook and the test both reach.
std::vector<Symbol>& DlgTestQueuedLoads() {
    static std::vector<Symbol> sQueued;
    return sQueued;
}
// Stands in for the loader: it notes the name of the requested object and loads nothing.
void DlgTestRecordLoad(HandleObjectInfo* info, MetaStream*) { DlgTestQueuedLoads().push_back(info->GetObjectName()); }

int DlgTestListCount() {
    int n = 0;
    for (Dlg* d = Dlg::GetListHead(); d != nullptr; d = d->GetListNext())
        ++n;
    return n;
}

}  // namespace

TEST_F(DlgTest, ADialogConstructedAgainInPlaceIsListedOnce) {
    const int before = DlgTestListCount();
    // Raw storage lets the test decide when the constructor and destructor run, which an ordinary
    // local variable would not allow.
    alignas(Dlg) unsigned char storage[sizeof(Dlg)];
    Dlg* dlg = new (storage) Dlg();
    // The first object is not destroyed before this one is built over it, so its place in the list
    // is still there. Linking the same address a second time would count it twice or turn the list
    // into a loop.
    new (storage) Dlg();  // the lifecycle's construct over a live dialog
    EXPECT_EQ(DlgTestListCount(), before + 1);
    // One destructor call for two constructions must be enough to take the dialog off the list. It
    // has to be explicit, since the storage is only an array of bytes.
    dlg->~Dlg();
    EXPECT_EQ(DlgTestListCount(), before);
}

TEST_F(DlgTest, ReadingStartsThePerLanguageDatabaseAndNamesThePreloadData) {
    Dlg source;
    source.mName = "intro.dlog";
    source.mFlags.Set(Dlg::kPerLanguageDatabases);
    const StreamImage image = WriteImage(source);
    // The hooks are shared by the whole process. They are copied here, changed in one entry and
    // installed again at the end, so that later tests load as before.
    const HandleObjectInfo::Hooks saved = HandleObjectInfo::GetInstalledHooks();
    HandleObjectInfo::Hooks hooks = saved;
    hooks.mpLoadDependency = &DlgTestRecordLoad;
    HandleObjectInfo::InstallHooks(&hooks);
    DlgTestQueuedLoads().clear();
    {
        // On a loader's thread the database is queued.
        Dlg read;
        ConsoleCapture console;
        // The thread uses locals by reference and is joined before anything is checked, so the
        // queue is read only after the load has finished.
        std::thread worker([&] { EXPECT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed); });
        worker.join();
        EXPECT_EQ(DlgTestQueuedLoads(), std::vector<Symbol>{Symbol("intro_.landb")});
        EXPECT_EQ(read.mhPreloadData.GetObjectName(), Symbol("intro.dlog.preloadpackagertd"));
        EXPECT_FALSE(read.mhPreloadData.IsLoaded()) << "named, not loaded";
    }
    {
        // On the main thread a database that is there is loaded at once; nothing is queued.
        DlgTestQueuedLoads().clear();
        auto* database = new LanguageDB();
        // Puts a database into the cache under the name that reading "harbour.dlog" will ask for,
        // so the lookup succeeds without a file.
        HandleBase held = HandleObjectCache::Get()->AddGeneratedObject(database, GetTypeDescription<LanguageDB>(),
                                                                       Symbol("harbour_.landb"), false);
        source.mName = "harbour.dlog";
        const StreamImage harbour = WriteImage(source);
        Dlg read;
        ConsoleCapture console;
        EXPECT_EQ(ReadBytes(read, harbour.With(harbour.mMain)), eMetaOp_Succeed);
        EXPECT_TRUE(DlgTestQueuedLoads().empty());
        // The dialog must use the very object placed in the cache, not a copy and not its embedded
        // database.
        EXPECT_EQ(&read.GetLanguageDB(), database);
        EXPECT_TRUE(read.mLangDB.IsLinked()) << "the embedded database is registered as every database read is";
    }
    HandleObjectInfo::InstallHooks(&saved);
}
