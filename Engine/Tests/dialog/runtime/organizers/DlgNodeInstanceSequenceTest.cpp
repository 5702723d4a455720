/*
 * Drives dialog sequence and parallel nodes through real node instances and checks what plays, in
 * which order, and what is saved. For sequences, each visit builds a new node instance, so the
 * position in the cycle carries over through the shared property set mState, and the played
 * element is found by comparing the execution counts of the text nodes before and after. The
 * parallel tests keep one instance alive over several updates and end its chores by hand through
 * their playback controllers. The layout tests at the end work on bytes and type descriptions
 * instead: they pin the stream form of the saved sequence records and look up the runtime arrays
 * by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/math/numbers/RandomGenerator.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChore.h"
#include "dialog/runtime/organizers/DlgNodeInstanceParallel.h"
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"
#include "dialog/runtime/organizers/DlgOrganizerTestSupport.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace dlg_sequence_test {

using namespace dlg_organizer_support;
using Element = DlgNodeSequence::Element;

// Describes one element for Build and AddElement. The defaults give an element that plays once per
// cycle, has no fixed place and no script condition, so {'A'} is enough for the plain case.
struct ElementSpec {
    char mName;
    int32_t mRepeat = Element::eOne;
    int32_t mPosition = Element::eUnspecified;
    const char* mScript = nullptr;
};

// Fixture for a single sequence node. Build has to run before the other helpers, because they all
// go through mpSequence without a null check.
class DlgSequenceTest : public DlgOrganizerTest {
protected:
    // Sequence "seq" whose element X heads a chain of one text node "tX".
    DlgNodeSequence* Build(int32_t playback, int32_t lifetime, std::initializer_list<ElementSpec> elements) {
        mpSequence = Node<DlgNodeSequence>("seq");
        mpSequence->mPlaybackMode = playback;
        mpSequence->mLifetimeMode = lifetime;
        for (const ElementSpec& spec : elements)
            AddElement(spec);
        // Puts the sequence into the dialog as the one node of chain "c". The parent index is
        // rebuilt afterwards so that it covers the nodes and elements just added.
        MakeChain("c", {mpSequence});
        mpDlg->RebuildParentIndex();
        return mpSequence;
    }
    // Adds an element to the current sequence. It does not rebuild the parent index, so a caller
    // that adds elements after Build does that itself before the next visit.
    Element* AddElement(const ElementSpec& spec) {
        const std::string name(1, spec.mName);
        // The name is registered so that Visit can turn the element's symbol back into its letter.
        SymbolTable::RegisterName(name.c_str());
        auto* text = Node<DlgNodeText>(("t" + name).c_str());
        // The element links to its text node, and SubChain below makes that node the element's
        // whole chain. Element 'A' therefore plays node "tA", whose execution count tells whether
        // A was played.
        auto* element = AddChild<Element>(mpSequence->mElements, name.c_str(), text, name.c_str());
        element->mRepeat = spec.mRepeat;
        element->mPlayPosition = spec.mPosition;
        if (spec.mScript != nullptr)
            element->mVisCond.mScriptVisCond = spec.mScript;
        SubChain(element->GetID(), {text});
        return element;
    }
    // One live visit of the node: the element that played, "-" for none.
    std::string Visit() {
        // A new instance for each visit means nothing is remembered in the instance itself:
        // whatever the next visit knows about the cycle comes from mState, which Root hands to the
        // context.
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(mpSequence, Root(DlgContext::eModeLive), Handle<Dlg>());
        std::string played = "-";
        std::vector<int32_t> before;
        for (int i = 0; i < mpSequence->mElements.GetNumChildren(); ++i)
            before.push_back(TextCount(i));
        // A single update is enough because the chains hold just a text node. A visit that finds
        // nothing to play has to complete as well, and then returns "-".
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eComplete);
        for (int i = 0; i < mpSequence->mElements.GetNumChildren(); ++i)
            if (TextCount(i) != before[static_cast<size_t>(i)])
                played = SymbolTable::NameOf(mpSequence->mElements.GetChild(i)->mName).c_str();
        return played;
    }
    // Joins the results of successive visits into one string, one character per visit, so an
    // expected order can be written as "ABCABCA".
    std::string Visits(int count) {
        std::string played;
        for (int i = 0; i < count; ++i)
            played += Visit();
        return played;
    }
    // Counts through the element's link, that is, by the id of the text node, not by the id of the
    // element.
    int32_t TextCount(int element) {
        return GetExecutionCount(&mState, mpSequence->mElements.GetChild(element)->mLink.GetID());
    }
    // Reads one of the sequence's saved values from mState. T has to be the type the value was
    // stored with. The result can be null, so tests assert on the first key they read before
    // dereferencing.
    template <class T>
    const T* Key(int32_t kind) {
        return mState.GetKeyValue<T>(mpSequence->GetKey(kind));
    }
    DlgNodeSequence* mpSequence = nullptr;
};

TEST_F(DlgSequenceTest, PositionRepeatAndLifetimeModesPlayTheirOrder) {
    constexpr int32_t kSeq = DlgNodeSequence::eSequential;
    struct Case {
        int32_t mLifetime;
        std::vector<ElementSpec> mElements;
        int mVisits;
        const char* mExpected;
    };
    // Each row gives the lifetime mode, the elements, the number of visits and the order expected.
    // With A set to three uses, a cycle is AAABC, so seven visits give AAABC and then AA. A hidden
    // B is passed over without using up a visit, which gives ACAC, while a sequence whose one
    // element is hidden yields "-" each time.
    const Case kCases[] = {
        {DlgNodeSequence::eLooping, {{'A'}, {'B'}, {'C'}}, 7, "ABCABCA"},
        {DlgNodeSequence::eSingleSequence, {{'A'}, {'B'}, {'C'}}, 5, "ABC--"},
        {DlgNodeSequence::eSingleSequenceRepeatFinal, {{'A'}, {'B'}, {'C'}}, 6, "ABCCCC"},
        {DlgNodeSequence::eLooping, {{'A', Element::eThree}, {'B'}, {'C'}}, 7, "AAABCAA"},
        {DlgNodeSequence::eLooping, {{'A', Element::eIndefinitely}, {'B'}}, 4, "AAAA"},
        {DlgNodeSequence::eLooping, {{'A'}, {'B', Element::eOne, Element::eUnspecified, "false"}, {'C'}}, 4, "ACAC"},
        {DlgNodeSequence::eLooping, {{'A', Element::eOne, Element::eLast}, {'B', Element::eOne, Element::eFirst}}, 4,
         "BABA"},
        {DlgNodeSequence::eLooping, {{'A', Element::eOne, Element::eUnspecified, "false"}}, 2, "--"},
    };
    for (const Case& test : kCases) {
        // All cases reuse the names "seq", "tA" and so on, and the saved keys derive from the
        // node's id, so without this a case would go on from the position and counts of the one
        // before.
        mState.Clear(0);
        // Built without elements because the row holds a vector, not an initializer list; the
        // elements follow one by one and the parent index is rebuilt after them.
        Build(kSeq, test.mLifetime, {});
        for (const ElementSpec& spec : test.mElements)
            AddElement(spec);
        mpDlg->RebuildParentIndex();
        EXPECT_EQ(Visits(test.mVisits), test.mExpected) << test.mExpected;
        // Empties the dialog for the next case. MakeChain adds to mpFolder, so a new folder has to
        // take the place of the old one.
        mpDlg->Clear(false);
        mpFolder = mpDlg->AddFolder(Symbol("f"), ID("f"), false);
    }
}

TEST_F(DlgSequenceTest, TheStateKeysHoldThePositionAndTheCyclesCount) {
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{'A'}, {'B'}, {'C'}});
    EXPECT_EQ(Visits(3), "ABC");
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(Key<int32_t>(DlgStatePropKeyOwner::eCompleteCycles), nullptr);
    EXPECT_EQ(*Key<int32_t>(DlgStatePropKeyOwner::eCompleteCycles), 1) << "taking C's use ends the cycle";
    EXPECT_EQ(*Key<int32_t>(DlgStatePropKeyOwner::eCurElemIndex), 0) << "back at A";
    EXPECT_EQ(*Key<int32_t>(DlgStatePropKeyOwner::eElemUsesInCycle), 0);
    EXPECT_EQ(*Key<bool>(DlgStatePropKeyOwner::eFinished), false);
    const auto* records = Key<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>(DlgStatePropKeyOwner::eElemData);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->GetSize(), 3);
    EXPECT_EQ((*records)[0].mElemID, ID("A"));
    // C has just been played, so one remaining use shows that the records were already refilled
    // for the next cycle.
    EXPECT_EQ((*records)[2].miCurNumUsesRemaining, 1);
    EXPECT_EQ(mpSequence->GetKey(DlgStatePropKeyOwner::eCompleteCycles),
              ID("seq").mID.Concatenated("complete cycles"));
    EXPECT_TRUE(mpSequence->GetKey(3) == Symbol()) << "key 3 is not used";

    // A single sequence finishes with its last use and is invisible from then on.
    mState.Clear(0);
    mpSequence->mLifetimeMode = DlgNodeSequence::eSingleSequence;
    EXPECT_EQ(Visits(3), "ABC");
    EXPECT_EQ(*Key<bool>(DlgStatePropKeyOwner::eFinished), true);
    Ptr<DlgNodeInstance> after = DlgCreateNodeInstance(mpSequence, Root(DlgContext::eModeLive), Handle<Dlg>());
    // The node instance is itself a context, so it is passed as the context in which its own
    // visibility is judged.
    EXPECT_FALSE(after->IsVisible(mpSequence, Ptr<DlgContext>(after.Get())));
}

TEST_F(DlgSequenceTest, ASavedPositionRestoresAndAnEditedDialogStartsAFreshCycle) {
    // One cycle is ABBC, so five visits end on the A of the second cycle and the next element due
    // is B with both its uses left.
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{'A'}, {'B', Element::eTwo}, {'C'}});
    EXPECT_EQ(Visits(5), "ABBCA");
    // Saved and loaded between visits: the next visit plays exactly the next element.
    const layouttest::StreamImage image = layouttest::WriteImage(mState);
    PropertySet restored;
    ASSERT_EQ(layouttest::ReadBytes(restored, image.With(image.mMain)), eMetaOp_Succeed);
    // The live state is emptied before the import, so the B played next can come only from the
    // position held in the restored set.
    mState.Clear(0);
    mState.ImportFrom(restored, true, true, Handle<PropertySet>(), false);
    EXPECT_EQ(Visit(), "B");
    // One more use of B is left; the dialog is edited to let B play once: a fresh cycle from A.
    static_cast<Element*>(mpSequence->mElements.GetChild(1).Get())->mRepeat = Element::eOne;
    EXPECT_EQ(Visits(2), "BC") << "one use of B is left: nothing stale yet";
    EXPECT_EQ(Visit(), "A");
    // Copied by value, since the visits below go on changing the state the pointer refers to.
    const int32_t cycles = *Key<int32_t>(DlgStatePropKeyOwner::eCompleteCycles);
    Element* added = AddElement({'D'});
    (void)added;
    mpDlg->RebuildParentIndex();
    // A was the last element played, so an unchanged dialog would give B here. Getting A shows
    // that the cycle was started afresh, and the unchanged counter shows that the abandoned cycle
    // is not counted as complete.
    EXPECT_EQ(Visit(), "A") << "an element added since: the saved cycle no longer matches";
    EXPECT_EQ(*Key<int32_t>(DlgStatePropKeyOwner::eCompleteCycles), cycles) << "the counters stay";
    EXPECT_EQ(Visits(3), "BCD");
}

// Only an unlimited element made limited makes the saved cycle stale: uses saved for a limited
// element are kept even when its repeat count was lowered since.
TEST_F(DlgSequenceTest, ALoweredRepeatCountKeepsTheUsesSaved) {
    // The first visit leaves A with two of its three uses. Lowering the repeat to one does not cut
    // them, so the next three visits are A, A and then B.
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{'A', Element::eThree}, {'B'}});
    EXPECT_EQ(Visit(), "A");
    static_cast<Element*>(mpSequence->mElements.GetChild(0).Get())->mRepeat = Element::eOne;
    EXPECT_EQ(Visits(3), "AAB") << "A still has the two uses saved";
}

// Five elements over six cycles make 30 visits, cut into blocks of five such as "FCBDL". Sorting
// the three middle letters to "BCD" proves that each played exactly once in the block, whatever
// the order.
TEST_F(DlgSequenceTest, ShuffledMiddlesKeepFirstAndLastAndNeverRepeatAcrossCycles) {
    Build(DlgNodeSequence::eShuffle, DlgNodeSequence::eLooping,
          {{'F', Element::eOne, Element::eFirst}, {'B'}, {'C'}, {'D'}, {'L', Element::eOne, Element::eLast}});
    for (uint32_t seed : {1u, 7u, 1234u}) {
        mState.Clear(0);
        // Fixed seeds make the shuffles repeatable, and the seed is printed when a check fails.
        // The state is cleared as well, so that no run continues the cycle saved by the previous
        // seed.
        RandomGenerator::Global().Seed(seed, 0, 0, 0);
        const std::string played = Visits(5 * 6);
        std::set<std::string> orders;
        for (int cycle = 0; cycle < 6; ++cycle) {
            const std::string block = played.substr(static_cast<size_t>(cycle) * 5, 5);
            EXPECT_EQ(block.front(), 'F') << played;
            EXPECT_EQ(block.back(), 'L') << played;
            std::string middle = block.substr(1, 3);
            orders.insert(middle);
            std::sort(middle.begin(), middle.end());
            EXPECT_EQ(middle, "BCD") << played;
            if (cycle > 0) {
                // Compares the first middle element of this cycle with the last middle element of
                // the previous one. For cycle 1 the index is 5 - 2 = 3, the letter just before the
                // L that closes block 0.
                EXPECT_NE(block[1], played[static_cast<size_t>(cycle) * 5 - 2]) << "seed " << seed << ": " << played;
            }
        }
        EXPECT_GT(orders.size(), 1u) << "the middle is shuffled";
    }
}

TEST_F(DlgSequenceTest, ARepeatOutsideTheSettingsPlaysOnceWithAMessage) {
    // Declared before the sequence is built and visited, so that the message is captured whenever
    // it is printed.
    ConsoleCapture console;
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{'A', Element::eMaxPlusOne}, {'B'}});
    EXPECT_EQ(Visits(3), "ABA");
    EXPECT_TRUE(console.Contains("Dialog sequence element A: repeat 8 is not a setting; it plays once"));
}

// ---- Parallel ------------------------------------------------------------------------------

class DlgParallelTest : public DlgOrganizerTest {};

// Two elements hold chores that last until finished by hand, one holds a text node that ends at
// once, and one is hidden by its condition. Count is taken by node id, and each node is named
// after its element's role.
TEST_F(DlgParallelTest, EveryElementStartsTogetherAndTheNodeWaitsForTheLongest) {
    auto* parallel = Node<DlgNodeParallel>("par");
    const char* names[] = {"short", "instant", "long", "hidden"};
    for (const char* name : names) {
        DlgNode* first = nullptr;
        if (std::string(name) == "instant") {
            first = Node<DlgNodeText>(name);
        } else {
            auto* chore = Node<DlgNodeChore>(name);
            chore->mChore = LongChore((std::string(name) + ".chore").c_str());
            first = chore;
        }
        auto* element = AddChild<DlgNodeParallel::PElement>(parallel->mPElements, (std::string("e") + name).c_str(),
                                                            first);
        if (std::string(name) == "hidden")
            element->mVisCond.mScriptVisCond = "false";
        SubChain(element->GetID(), {first});
    }
    MakeChain("c", {parallel});
    mpDlg->RebuildParentIndex();
    Ptr<DlgNodeInstance> owner = DlgCreateNodeInstance(parallel, Root(DlgContext::eModeLive), Handle<Dlg>());
    auto* node = static_cast<DlgNodeInstanceParallel*>(owner.Get());
    // Checked before the first update: the visible elements are already chosen when the instance
    // is created. The hidden one leaves no gap, so short, instant and long have the indices 0, 1
    // and 2 used below.
    ASSERT_EQ(node->mElemInstances.GetSize(), 3) << "the hidden element takes no part";
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eRunning);
    for (const char* name : {"short", "instant", "long"})
        EXPECT_EQ(Count(name), 1) << name << " started in the first update";
    EXPECT_EQ(Count("hidden"), 0);
    // Reaches the chore's playback controller through the element's executor and the current node
    // of its first running instance. It dereferences that instance unchecked, so it suits an
    // element whose run is still going; a current node that is no chore gives null.
    const auto controllerOf = [&](int element) -> Ptr<PlaybackController> {
        const Ptr<DlgInstance> sub = *node->mExecutors[static_cast<size_t>(element)]->mInstances.begin();
        auto* chore = dynamic_cast<DlgNodeInstanceChore*>(sub->GetCurrentNodeInstance().Get());
        return chore != nullptr ? chore->mpController : nullptr;
    };
    // Both controllers are taken while the chores still play, and the Ptrs keep them at hand for
    // Finish.
    const Ptr<PlaybackController> shortOne = controllerOf(0);
    const Ptr<PlaybackController> longOne = controllerOf(2);
    ASSERT_TRUE(shortOne && longOne);
    EXPECT_TRUE(owner->GetSubInstance()) << "the first element's sub-run while it runs";
    shortOne->Finish();
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eRunning);
    // The sub-instance reported is tied to the first element: it is gone once short has ended,
    // although long is still playing.
    EXPECT_FALSE(owner->GetSubInstance());
    longOne->Finish();
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eComplete) << "the update in which the longest ends";

    // With no elements at all, the node still reports running for one update and completes in the
    // second.
    auto* empty = Node<DlgNodeParallel>("empty");
    Ptr<DlgNodeInstance> none = DlgCreateNodeInstance(empty, Root(DlgContext::eModeLive), Handle<Dlg>());
    EXPECT_EQ(none->Update(), DlgNodeInstance::eRunning);
    EXPECT_EQ(none->Update(), DlgNodeInstance::eComplete);
}

// The node's own look-ahead requirement (here: a text node ahead) is searched along each
// element's chain, then along the chain after the node.
TEST_F(DlgParallelTest, TheNodesLookAheadSearchesTheElementChainsThenTheChainAfterIt) {
    // Parallel node `name` needing a text node ahead, with an element whose chain is a marker
    // node, a second element whose chain is a text node when `textElement`, and a text node
    // after it when `textAfter`.
    const auto visible = [&](const std::string& name, bool textElement, bool textAfter) {
        // Every node name starts with `name`, so the nodes of the three calls can stand side by
        // side in the same dialog without sharing ids.
        auto* parallel = Node<DlgNodeParallel>(name.c_str());
        parallel->mVisCond.mDownstreamVisCond.SetClass(12, true);
        auto* marker = Node<DlgNodeMarker>((name + ".m").c_str());
        // The marker comes first and does not meet the requirement, so in the "element" case the
        // search has to go on from the first element's chain to the second's.
        SubChain(AddChild<DlgNodeParallel::PElement>(parallel->mPElements, (name + ".em").c_str(), marker)->GetID(),
                 {marker});
        if (textElement) {
            auto* text = Node<DlgNodeText>((name + ".t").c_str());
            SubChain(AddChild<DlgNodeParallel::PElement>(parallel->mPElements, (name + ".et").c_str(), text)->GetID(),
                     {text});
        }
        if (textAfter)
            MakeChain((name + ".c").c_str(), {parallel, Node<DlgNodeText>((name + ".after").c_str())});
        else
            MakeChain((name + ".c").c_str(), {parallel});
        mpDlg->RebuildParentIndex();
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(parallel, Root(DlgContext::eModeLive), Handle<Dlg>());
        return instance->IsVisible(parallel, Ptr<DlgContext>(instance.Get()));
    };
    EXPECT_FALSE(visible("none", false, false)) << "no text node along the marker's chain nor after the node";
    EXPECT_TRUE(visible("element", true, false)) << "the second element's chain holds one";
    EXPECT_TRUE(visible("after", false, true)) << "the chain after the node holds one";
}

}  // namespace dlg_sequence_test

namespace dlg_sequence_layout_test {

using namespace layouttest;
using Records = DCArray<DlgNodeInstanceSequence::ElemInstanceData>;

// Wraps a body in a length-prefixed block. The length counts its own four bytes: an 8-byte symbol
// gives a prefix of 12.
Bytes SequenceBlock(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

class DlgSequenceLayout : public DlgResourceTest {};

// The saved records: a count, then per element its id (a block around the Symbol) and its uses
// left (-1: unlimited).
TEST_F(DlgSequenceLayout, RecordsAreTheIdAndTheUsesLeft) {
    // Writing an empty array supplies the stream around the main section; the hand-built bytes
    // then replace that section. They take 4 + 2 * (12 + 4) = 36 bytes: the count, then for each
    // record the id block and the uses left.
    Records empty;
    const StreamImage image = WriteImage(empty);
    const Bytes main = ByteWriter()
                           .I32(2)
                           .Append(SequenceBlock(ByteWriter().U64(0xA1).Get()))
                           .I32(3)
                           .Append(SequenceBlock(ByteWriter().U64(0xB2).Get()))
                           .I32(-1)
                           .Get();
    Records read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(read[0].mElemID, DlgObjID(Symbol(uint64_t{0xA1})));
    EXPECT_EQ(read[0].miCurNumUsesRemaining, 3);
    EXPECT_EQ(read[1].mElemID, DlgObjID(Symbol(uint64_t{0xB2})));
    EXPECT_EQ(read[1].miCurNumUsesRemaining, -1);
    // Writing the records back must give the very same bytes, so the writer is held to the layout
    // as well as the reader.
    EXPECT_EQ(WriteImage(read).mMain, main);
}

// The runtime arrays of condition instances and of sequence and parallel element instances are
// described like every container once the types they serve are: found by name, with the
// container operations and the members mSize and mCapacity.
TEST_F(DlgSequenceLayout, TheRuntimeArraysAreDescribedContainers) {
    // The results are dropped on purpose: these calls are made for their effect, since the lookups
    // by name below count on the three types having been described.
    GetTypeDescription<DlgConditionSet>();
    GetTypeDescription<DlgNodeInstanceSequence::ElemInstanceData>();
    GetTypeDescription<DlgNodeInstanceParallel::ElemInstanceData>();
    // The lookup goes by the symbol of the full type name, so the spelling has to match exactly,
    // down to the pointer suffix and the absence of spaces.
    for (const char* name : {"DCArray<DlgConditionInstance*__ptr64>",
                             "DCArray<Ptr<DlgNodeInstanceSequence::ElemInstance>>",
                             "DCArray<Ptr<DlgNodeInstanceParallel::ElemInstance>>"}) {
        SCOPED_TRACE(name);
        MetaClassDescription* desc = MetaClassDescription::FindBySymbol(Symbol(name));
        ASSERT_NE(desc, nullptr);
        for (int32_t id : {eMetaOperation_Serialize, eMetaOperation_SerializeFinish, eMetaOperation_StateCrc,
                           eMetaOperation_AreEqual, eMetaOperation_FromString, eMetaOperation_ToString,
                           eMetaOperation_Preload})
            EXPECT_NE(desc->FindOperation(id), nullptr) << id;
        EXPECT_NE(desc->FindMember("mSize"), nullptr);
        EXPECT_NE(desc->FindMember("mCapacity"), nullptr);
    }
}

}  // namespace dlg_sequence_layout_test
