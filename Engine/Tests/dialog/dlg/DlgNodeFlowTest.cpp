/*
 * Tests dialog nodes, their conditions and the chain contexts, both as stored bytes and as
 * behaviour at run time. The storage tests write an object to a StreamImage, compare its main
 * bytes with ones built by hand or read them back into a new object. The flow tests build small
 * dialogs in memory with AddNode, AddChild and Chain, then ask jumps and contexts about them.
 * Object ids come from short names through ID, so an expected target can be written by name. The
 * last fixture starts the engine, because choice presentation is driven by its preferences.
 */
#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "core/text/KeySymbols.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeChainContext.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "dialog/dlg/DlgTestSupport.h"

using namespace layouttest;
using namespace dlgtest;

// Adds nothing to DlgResourceTest; the separate name gives these tests a suite of their own.
class DlgFlowTest : public DlgResourceTest {};

TEST_F(DlgFlowTest, ConditionSetsAreStoredAsTypedConditions) {
    DlgConditionSet set;
    auto* rule = new DlgConditionRule();
    rule->mDlgObjID = ID("r");
    auto* time = new DlgConditionTime();
    EXPECT_EQ(time->mDurationClass, DlgConditionTime::eTimed);
    EXPECT_EQ(time->mSeconds, 1.0f);
    // The id is made from a raw 64-bit value, so that the expected bytes below can spell it out as
    // 0x71.
    time->mDlgObjID = DlgObjID(Symbol(uint64_t{0x71}));
    time->mDurationClass = DlgConditionTime::eIndefinitely;
    time->mSeconds = 2.5f;
    auto* input = new DlgConditionInput();
    input->mDlgObjID = ID("i");
    set.AddCondition(rule);
    set.AddCondition(time);
    set.AddCondition(input);

    // A time condition by hand: {DlgObjID, int32 class, float seconds}.
    DlgConditionSet timeOnly;
    // The original already belongs to the first set, so this one receives a clone.
    timeOnly.AddCondition(time->Clone());
    const StreamImage timeImage = WriteImage(timeOnly);
    // The layout is an int32 count, then for the single condition the 8-byte CRC of its type name,
    // its base class in nested blocks, and its own members. The 2 is the stored value of
    // eIndefinitely.
    const Bytes expected = ByteWriter()
                               .I32(1)
                               .U64(Symbol("DlgConditionTime").GetCRC())
                               .Append(Block(  // Baseclass_DlgCondition
                                   Block(Block(ByteWriter().U64(0x71).Get()))))
                               .I32(2)
                               .F32(2.5f)
                               .Get();
    EXPECT_EQ(timeImage.mMain, expected);

    const StreamImage image = WriteImage(set);
    DlgConditionSet read;
    read.AddCondition(new DlgConditionInput());  // replaced by the read
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    // Three and not four: reading clears what the set held instead of appending to it.
    ASSERT_EQ(read.GetNumConditions(), 3);
    // The casts prove that the stored type names brought back the concrete classes, in the order
    // they were added.
    EXPECT_NE(dynamic_cast<DlgConditionRule*>(read.mConditions[0].Get()), nullptr);
    auto* readTime = dynamic_cast<DlgConditionTime*>(read.mConditions[1].Get());
    ASSERT_NE(readTime, nullptr);
    EXPECT_EQ(readTime->mDurationClass, DlgConditionTime::eIndefinitely);
    EXPECT_EQ(readTime->mSeconds, 2.5f);
    EXPECT_NE(dynamic_cast<DlgConditionInput*>(read.mConditions[2].Get()), nullptr);
    EXPECT_EQ(read.FindCondition(ID("i")), read.mConditions[2].Get());
    EXPECT_EQ(read.FindCondition(ID("none")), nullptr);

    // An empty set is a count of 0; a copy owns copies.
    DlgConditionSet empty;
    EXPECT_EQ(WriteImage(empty).mMain, ByteWriter().I32(0).Get());
    DlgConditionSet copy(set);
    EXPECT_EQ(copy.GetNumConditions(), 3);
    EXPECT_NE(copy.mConditions[0].Get(), set.mConditions[0].Get());
    // Regenerating ids must also succeed on a set without conditions.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegenerateDlgObjIDs, &empty, GetTypeDescription<DlgConditionSet>(),
                                nullptr, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegenerateDlgObjIDs, &copy, GetTypeDescription<DlgConditionSet>(),
                                nullptr, nullptr),
              eMetaOp_Succeed);
    // The operation on the set reached the conditions inside it: the third one no longer has the
    // id it was copied with.
    EXPECT_NE(copy.mConditions[2]->mDlgObjID, ID("i"));

    // A condition of a type that is no condition class is not kept.
    Bytes bad = image.mMain;
    const uint64_t ruleType = Symbol("DlgConditionRule").GetCRC();
    // DlgNodeExit is a real class of the dialog system but not a condition, so the refusal tested
    // here concerns the kind of class.
    const uint64_t exitType = Symbol("DlgNodeExit").GetCRC();
    // Offset 4 skips the int32 count and lands on the type CRC of the first condition.
    std::memcpy(bad.data() + 4, &exitType, 8);
    // Looks at the untouched image to confirm that this offset did hold the rule's type; if the
    // layout moved, the test would stop here instead of damaging some other field.
    ASSERT_EQ(std::memcmp(image.mMain.data() + 4, &ruleType, 8), 0);
    DlgConditionSet refused;
    ConsoleCapture console;
    EXPECT_EQ(ReadBytes(refused, image.With(bad)), eMetaOp_Fail);
    EXPECT_TRUE(console.Contains("is not a condition class"));
    EXPECT_EQ(refused.GetNumConditions(), 0);
    // A count beyond the bytes left.
    Bytes overlong = ByteWriter().I32(1000000).Get();
    // The count claims a million conditions while the data ends right after its 4 bytes, so the
    // read has to fail.
    EXPECT_EQ(ReadBytes(refused, image.With(overlong)), eMetaOp_Fail);
}

// A choices node has three child sets, and a choice is a child and a condition set at once.
// Conditions must therefore survive storing and copying of the whole node.
TEST_F(DlgFlowTest, ChoicesCarryConditionsAndListTheirSets) {
    DlgNodeChoices choices;
    DCArray<Ptr<DlgChildSet>> sets;
    ASSERT_EQ(choices.GetChildSets(sets), 3);
    // The pointers lead to the node's own members, not to copies, so a change made through the
    // list changes the node. Callers can rely on the order pre, main, post.
    EXPECT_EQ(sets[0].Get(), &choices.mPreChoice);
    EXPECT_EQ(sets[1].Get(), &choices.mChoices);
    EXPECT_EQ(sets[2].Get(), &choices.mPostChoice);
    EXPECT_EQ(choices.GetPrimaryChildSet().Get(), &choices.mChoices);
    EXPECT_FALSE(choices.GetFirstPreChoiceChild());
    auto* pre = AddChild<DlgChoicesChildPre>(choices.mPreChoice, "pre", nullptr);
    EXPECT_EQ(choices.GetFirstPreChoiceChild().Get(), pre);
    // The child added to the pre-choice set must not show up in the post-choice set.
    EXPECT_FALSE(choices.GetFirstPostChoiceChild());

    auto* choice = AddChild<DlgChoice>(choices.mChoices, "c", nullptr);
    choice->AddCondition(new DlgConditionInput());
    auto* time = new DlgConditionTime();
    time->mSeconds = 4.0f;
    choice->AddCondition(time);
    // DlgChoice stores no members of its own, only its two bases in this order.
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgChoice>()),
              (std::vector<String>{"Baseclass_DlgChild", "Baseclass_DlgConditionSet"}));
    const StreamImage image = WriteImage(choices);
    DlgNodeChoices read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mChoices.GetNumChildren(), 1);
    auto* readChoice = dynamic_cast<DlgChoice*>(read.mChoices.GetChild(0).Get());
    ASSERT_NE(readChoice, nullptr);
    ASSERT_EQ(readChoice->GetNumConditions(), 2);
    EXPECT_NE(dynamic_cast<DlgConditionInput*>(readChoice->mConditions[0].Get()), nullptr);
    EXPECT_EQ(static_cast<DlgConditionTime*>(readChoice->mConditions[1].Get())->mSeconds, 4.0f);
    DlgNodeChoices copy(read);
    // The copy is made from the node that was read, and the choice inside it still carries both
    // conditions.
    EXPECT_EQ(static_cast<DlgChoice*>(copy.mChoices.GetChild(0).Get())->GetNumConditions(), 2);
}

// Defaults and member order are fixed by the stored format: a changed enumeration value or a
// reordered member would make existing data read differently.
TEST_F(DlgFlowTest, FlowControlNodesHaveTheirDefaultsAndLayouts) {
    DlgNodeSequence sequence;
    EXPECT_EQ(sequence.mPlaybackMode, 1);
    EXPECT_EQ(sequence.mLifetimeMode, 3);
    DlgNodeSequence::Element element;
    EXPECT_EQ(element.mRepeat, 2);
    EXPECT_EQ(element.mPlayPosition, 1);
    DlgNodeJump jump;
    EXPECT_EQ(jump.mVisibilityBehavior, 1);
    EXPECT_EQ(jump.mChoiceTransparency, 0);
    EXPECT_EQ(jump.mJumpTargetClass, 1);
    EXPECT_EQ(DlgNodeCancelChoices().mCancelGroup, 1);
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeJump>()),
              (std::vector<String>{"Baseclass_DlgNode", "mJumpToLink", "mJumpToName", "mJumpTargetClass",
                                   "mJumpBehavior", "mChoiceTransparency", "mVisibilityBehavior", "mhJumpToDlg"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeSequence>()),
              (std::vector<String>{"Baseclass_DlgNode", "mElements", "mPlaybackMode", "mLifetimeMode",
                                   "mElemUseCriteria"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeWait>()),
              (std::vector<String>{"Baseclass_DlgNode", "Baseclass_DlgConditionSet"}));

    // A cancel-choices node: its node part, then mCancelGroup.
    DlgNodeCancelChoices cancel;
    cancel.mCancelGroup = 5;
    DlgNodeExit plain;
    // An exit node adds no data to its node part, so its bytes serve as the common prefix for the
    // other classes. This holds while freshly made nodes store equal base data.
    const Bytes nodePart = WriteImage(plain).mMain;
    const StreamImage cancelImage = WriteImage(cancel);
    ASSERT_EQ(cancelImage.mMain.size(), nodePart.size() + 4);
    int32_t group = 0;
    // The four extra bytes at the end are the cancel group.
    std::memcpy(&group, cancelImage.mMain.data() + nodePart.size(), 4);
    EXPECT_EQ(group, 5);

    // A jump by hand: its node part, then each member in its order, enumerations as int32.
    DlgNodeJump storedJump;
    // The second argument is the required chain context type; it is stored after the id, inside
    // the link's block.
    storedJump.mJumpToLink = DlgNodeLink(DlgObjID(Symbol(uint64_t{0x51})), 2);
    storedJump.mJumpToName = Symbol(uint64_t{0x52});
    storedJump.mJumpTargetClass = DlgNodeJump::eToNodeAfterParentWaitNode;
    storedJump.mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
    storedJump.mChoiceTransparency = 7;
    storedJump.mVisibilityBehavior = DlgNodeJump::eVisibilityReturn;
    // Link and handle are written as blocks, whereas the name symbol is a bare 64-bit value. The
    // numbers show the enumeration values that are stored: 3 for eToNodeAfterParentWaitNode, 2 for
    // eJumpExecuteAndReturn and 3 for eVisibilityReturn.
    const Bytes jumpBytes = ByteWriter()
                                .Append(nodePart)
                                .Append(Block(ByteWriter().Append(Block(Block(ByteWriter().U64(0x51).Get()))).I32(2).Get()))
                                .U64(0x52)
                                .I32(3)  // mJumpTargetClass
                                .I32(2)  // mJumpBehavior
                                .I32(7)  // mChoiceTransparency
                                .I32(3)  // mVisibilityBehavior
                                .Append(Block(ByteWriter().U64(0).Get()))  // mhJumpToDlg, empty
                                .Get();
    const StreamImage jumpImage = WriteImage(storedJump);
    EXPECT_EQ(jumpImage.mMain, jumpBytes);
    // Reading goes through the bytes made by hand, so reader and writer are checked against the
    // same layout.
    DlgNodeJump readJump;
    ASSERT_EQ(ReadBytes(readJump, jumpImage.With(jumpBytes)), eMetaOp_Succeed);
    EXPECT_EQ(readJump.mJumpToLink.mDlgObjID, storedJump.mJumpToLink.mDlgObjID);
    EXPECT_EQ(readJump.mJumpToLink.mRequiredCCType, 2);
    EXPECT_EQ(readJump.mJumpTargetClass, 3);
    EXPECT_EQ(readJump.mVisibilityBehavior, 3);

    // A sequence and a wait node read back with their data.
    sequence.mPlaybackMode = 2;
    auto* stored = new DlgNodeSequence::Element();
    stored->mRepeat = DlgNodeSequence::Element::eIndefinitely;
    sequence.mElements.AddChild(stored);
    const StreamImage image = WriteImage(sequence);
    DlgNodeSequence readSequence;
    ASSERT_EQ(ReadBytes(readSequence, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(readSequence.mPlaybackMode, 2);
    ASSERT_EQ(readSequence.mElements.GetNumChildren(), 1);
    // Here eIndefinitely is 1, unlike the constant of the same name in DlgConditionTime, which is
    // stored as 2. A new element would have 2.
    EXPECT_EQ(static_cast<DlgNodeSequence::Element*>(readSequence.mElements.GetChild(0).Get())->mRepeat, 1);
    DlgNodeSequence copied(readSequence);
    EXPECT_EQ(copied.mPlaybackMode, 2);

    DlgNodeWait wait;
    wait.AddCondition(new DlgConditionTime());
    const StreamImage waitImage = WriteImage(wait);
    DlgNodeWait readWait;
    ASSERT_EQ(ReadBytes(readWait, waitImage.With(waitImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(readWait.GetNumConditions(), 1);
}

// The nested jump sits under choice "c", so it has a parent node, the choices node. The top jump
// heads a chain that hangs directly from the folder and has none.
TEST_F(DlgFlowTest, JumpsResolveInEachTargetClass) {
    // Folder chain: Start, Choices, Wait, Exit; the choice "c" heads Text, Jump.
    Dlg dlg;
    dlg.mName = "jumps.dlog";
    DlgFolder* folder = dlg.AddFolder(Symbol("f"), ID("f"), false);
    // The first string gives the id and the second the node's name: jumps by name look for "begin"
    // and answer the id of "start".
    auto* start = AddNode<DlgNodeStart>(dlg, "start", "begin");
    auto* choices = AddNode<DlgNodeChoices>(dlg, "choices");
    auto* wait = AddNode<DlgNodeWait>(dlg, "wait");
    auto* exit = AddNode<DlgNodeExit>(dlg, "exit");
    auto* text = AddNode<DlgNodeText>(dlg, "text");
    auto* jump = AddNode<DlgNodeJump>(dlg, "jump");
    auto* topJump = AddNode<DlgNodeJump>(dlg, "topjump");
    AddChild<DlgFolderChild>(*folder, "chain", start);
    AddChild<DlgFolderChild>(*folder, "chain2", topJump);
    AddChild<DlgChoice>(choices->mChoices, "c", text);
    Chain({start, choices, wait, exit}, ID("chain"));
    Chain({text, jump}, ID("c"));
    Chain({topJump}, ID("chain2"));
    // Called once children and chains are in place, so that the index covers the finished graph.
    dlg.RebuildParentIndex();

    // For the wait case the search starts at the parent "choices", follows the chain to "wait" and
    // answers the node after it, "exit". An empty or unknown name, or a missing parent, gives an
    // empty id.
    const struct {
        DlgNodeJump* mpJump;
        int32_t mClass;
        const char* mpName;
        DlgObjID mExpected;
    } kCases[] = {
        {jump, DlgNodeJump::eToName, "begin", ID("start")},
        {jump, DlgNodeJump::eToName, "", DlgObjID()},
        {jump, DlgNodeJump::eToName, "missing", DlgObjID()},
        {jump, DlgNodeJump::eToParent, "", ID("choices")},
        {topJump, DlgNodeJump::eToParent, "", DlgObjID()},
        {jump, DlgNodeJump::eToNodeAfterParentWaitNode, "", ID("exit")},
        {topJump, DlgNodeJump::eToNodeAfterParentWaitNode, "", DlgObjID()},
    };
    for (const auto& c : kCases) {
        c.mpJump->mJumpTargetClass = c.mClass;
        c.mpJump->mJumpToName = Symbol(c.mpName);
        Dlg* in = nullptr;
        // Starts as true, so a failed lookup has to write false itself.
        bool found = true;
        EXPECT_EQ(c.mpJump->ResolveTargetIn(dlg, &in, &found), c.mExpected) << c.mClass << c.mpName;
        // The dialog is reported even when no target was found in it.
        EXPECT_EQ(in, &dlg);
        EXPECT_EQ(found, c.mExpected != DlgObjID());
    }
    // A wait node whose mNext names nothing: the sentinel, not found.
    wait->mNext.SetID(DlgObjID());
    jump->mJumpTargetClass = DlgNodeJump::eToNodeAfterParentWaitNode;
    bool found = true;
    // The dialog output is optional; null is passed when only the target matters.
    EXPECT_EQ(jump->ResolveTargetIn(dlg, nullptr, &found), DlgObjID());
    EXPECT_FALSE(found);
    // No wait node after the parent at all.
    choices->mNext.SetID(ID("exit"));
    EXPECT_EQ(jump->ResolveTargetIn(dlg, nullptr, &found), DlgObjID());

    // A jump into a dialog that cannot load resolves in the given one.
    ConsoleCapture console;
    jump->mhJumpToDlg.SetObject(Symbol("nowhere.dlog"));
    jump->mJumpTargetClass = DlgNodeJump::eToName;
    jump->mJumpToName = Symbol("begin");
    Dlg* in = nullptr;
    // With the other dialog unavailable the name is looked up in the dialog passed in, where
    // "begin" is the start node.
    EXPECT_EQ(jump->ResolveTargetIn(dlg, &in, &found), ID("start"));
    EXPECT_EQ(in, &dlg);
    Handle<Dlg> given;
    given.SetObject(Symbol("alsonowhere.dlog"));
    Handle<Dlg> answered;
    // Neither the jump's own dialog nor the given one can load, so nothing is left to search. The
    // answered handle still names the given dialog.
    EXPECT_EQ(jump->ResolveTarget(given, &answered, &found), DlgObjID());
    EXPECT_EQ(answered.GetObjectName(), Symbol("alsonowhere.dlog"));
    EXPECT_FALSE(found);
}

// The output index comes from the node's production properties. 10000 stands in whenever there is
// no such property set, no key in it, or a value of another type.
TEST_F(DlgFlowTest, StartNodesAnswerTheirOutputIndex) {
    DlgNodeStart start;
    EXPECT_EQ(start.GetOutputIndex(), 10000);
    Ptr<PropertySet> props = start.mDlgObjectProps.GetPropertySet(DlgObjectProps::eProductionProps);
    EXPECT_EQ(start.GetOutputIndex(), 10000) << "without the key";
    props->SetKeyValue<int32_t>(kSymOutputIndex, 3);
    EXPECT_EQ(start.GetOutputIndex(), 3);
    // A string holding "3" is not converted; the value must be stored as an integer to count.
    props->SetKeyValue<String>(kSymOutputIndex, String("3"));
    EXPECT_EQ(start.GetOutputIndex(), 10000) << "not an integer";
}

TEST_F(DlgFlowTest, ChainContextsJudgeChains) {
    // Contexts exist for the ids 1 to 3; an id on either side of that range finds nothing.
    EXPECT_FALSE(FindChainContext(0));
    EXPECT_FALSE(FindChainContext(4));
    ASSERT_TRUE(FindChainContext(1));
    EXPECT_EQ(FindChainContext(1)->GetTypeID(), 1);
    EXPECT_EQ(FindChainContext(2)->GetTypeID(), 2);
    EXPECT_EQ(FindChainContext(3)->GetTypeID(), 3);

    // An action chain Start (neutral), Script, Jump (neutral), Exit, held by the resource cache.
    ConsoleCapture console;
    Handle<Dlg> handle;
    handle.SetObject(Symbol("contexts.dlog"));
    auto* dlg = new Dlg();
    // Setting the object by hand makes the handle resolve to this dialog without loading a
    // resource. The contexts take a handle, so the dialog cannot simply be passed by reference.
    handle.GetHandleObjectInfo()->SetHandleObjectPointer(dlg);
    ASSERT_EQ(handle.GetObject(), dlg);
    DlgFolder* folder = dlg->AddFolder(Symbol("f"), ID("f"), false);
    auto* start = AddNode<DlgNodeStart>(*dlg, "start");
    auto* script = AddNode<DlgNodeScript>(*dlg, "script");
    auto* jump = AddNode<DlgNodeJump>(*dlg, "jump");
    auto* exit = AddNode<DlgNodeExit>(*dlg, "exit");
    AddChild<DlgFolderChild>(*folder, "chain", start);
    Chain({start, script, jump, exit}, ID("chain"));
    dlg->RebuildParentIndex();
    start->SetChainContextTypeID(2);

    Ptr<DlgNodeChainContext> action = FindChainContext(2);
    // A neutral node takes part in the judgement through its own context id. With the jump at 1 or
    // 3 the action chain is invalid; only 2, equal to the rest of the chain, makes it valid.
    jump->SetChainContextTypeID(1);
    EXPECT_FALSE(action->IsChainValid(handle, ID("script")));
    jump->SetChainContextTypeID(3);
    EXPECT_FALSE(action->IsChainValid(handle, ID("script")));
    jump->SetChainContextTypeID(2);
    EXPECT_TRUE(action->IsChainValid(handle, ID("script")));
    // Context 1 accepts the same chain, while an id that names no node fails for the action
    // context.
    EXPECT_TRUE(FindChainContext(1)->IsChainValid(handle, ID("script")));
    EXPECT_FALSE(action->IsChainValid(handle, ID("nothing")));

    // The data kind takes an action node while its context is still unspecified.
    Ptr<DlgNodeChainContext> data = FindChainContext(3);
    script->mChainContextTypeID = 1;
    EXPECT_TRUE(data->NodeFits(handle, ID("script")));
    script->mChainContextTypeID = 2;
    EXPECT_FALSE(data->NodeFits(handle, ID("script")));
    // Once the script is marked 2, the data context refuses it and the action context takes it.
    EXPECT_TRUE(action->NodeFits(handle, ID("script")));

    DlgNodeCriteria criteria;
    // The criteria object is reused from here on, and a call replaces the flags instead of adding
    // to them: the last step goes from 0xF to 0xE, which loses a bit.
    action->GetNodeCriteria(criteria, handle, DlgObjID());
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xB);
    FindChainContext(1)->GetNodeCriteria(criteria, handle, ID("exit"));
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xB) << "the chain resolves to the action context";
    // Without a dialog there is no chain to resolve, so context 1 keeps the widest mask, 0xF.
    FindChainContext(1)->GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID());
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xF);
    data->GetFollowingNodeCriteria(handle, DlgObjID(), criteria);
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xE);

    // A broken backward walk makes the chain invalid for the typed kinds.
    exit->mPrev.SetID(ID("gone"));
    script->mFlags.Clear(DlgNode::kFirstInChain);
    EXPECT_FALSE(action->IsChainValid(handle, ID("exit")));
}

// The engine's preferences, through which "Choice Presentation Properties" is read.
class DlgChoicePresentationTest : public ::testing::Test {
protected:
    // The preference set is available only after the engine has started, so a failed start ends
    // the test here.
    void SetUp() override { ASSERT_TRUE(GameEngine::Initialize(nullptr)); }
    void TearDown() override { GameEngine::Shutdown(); }

    // Registers an empty property set under a name, so that later handles with that name find it
    // without a file.
    static Handle<PropertySet> Install(const char* name) {
        Handle<PropertySet> handle;
        handle.SetObject(Symbol(name));
        handle.GetHandleObjectInfo()->SetHandleObjectPointer(new PropertySet());
        return handle;
    }
};

TEST_F(DlgChoicePresentationTest, ANamedLoadableSetBecomesTheOnlyParent) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    const Handle<PropertySet> presentation = Install("module_dlg_choice_presentation.prop");
    const Handle<PropertySet> old = Install("old_presentation.prop");
    const Handle<PropertySet> chosen = Install("chosen_presentation.prop");
    // The presentation set is found by its fixed resource name, which is why it has to be
    // installed under exactly this one.
    ASSERT_EQ(DlgNodeChoices::GetChoicePresentationProps(), presentation);
    presentation->AddParent(old, false, false, false, false);
    // Reads the parents anew at each call, as names that can be compared with a plain list.
    const auto parents = [&] {
        Set<Handle<PropertySet>> found;
        presentation->GetParents(found, false);
        std::vector<Symbol> names;
        for (const Handle<PropertySet>& parent : found)
            names.push_back(parent.GetObjectName());
        return names;
    };

    // No key, or a set that cannot load: nothing changes.
    DlgNodeChoices::OnChoicePresentationPropertiesChanged();
    EXPECT_EQ(parents(), std::vector<Symbol>{old.GetObjectName()});
    ConsoleCapture console;
    Handle<PropertySet> missing;
    missing.SetObject(Symbol("missing_presentation.prop"));
    // The key is now present but its set cannot load. The old parent has to stay, or a wrong
    // preference would leave the presentation without its properties.
    prefs->SetKeyValue<Handle<PropertySet>>(kSymChoicePresentationProperties, missing);
    DlgNodeChoices::OnChoicePresentationPropertiesChanged();
    EXPECT_EQ(parents(), std::vector<Symbol>{old.GetObjectName()});

    prefs->SetKeyValue<Handle<PropertySet>>(kSymChoicePresentationProperties, chosen);
    DlgNodeChoices::OnChoicePresentationPropertiesChanged();
    // The list has one entry: the chosen set replaced the old parent and was not added beside it.
    EXPECT_EQ(parents(), std::vector<Symbol>{chosen.GetObjectName()});
}
