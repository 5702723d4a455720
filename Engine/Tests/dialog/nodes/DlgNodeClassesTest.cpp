/*
 * Checks the registries of node and child classes and the behaviour that nodes share: lookup,
 * creation, chain contexts, child sets, links and the stored form. An id, a name or a type leads
 * to a class record; the record's prototype answers questions about the class, and a node record's
 * factory makes new nodes. The registries are global, so the fixture fills them before each test
 * and empties them afterwards. Several tests rely on the difference between a node built directly,
 * which keeps chain context 1, and one from the factory, which is also initialized.
 */
#include <gtest/gtest.h>

#include "dialog/DlgClassRegistry.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "support/engine/LayoutTestSupport.h"

namespace dlg_node_classes_test {

using namespace layouttest;

// The node and child classes registered for one test, emptied again at its end as at shutdown.
class DlgClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        DlgRegisterNodeAndChildClasses();
    }
    // Without this the next SetUp would register on top of a filled registry, and the exact counts
    // and positions tested below depend on a fresh one.
    void TearDown() override { DlgUnregisterNodeAndChildClasses(); }
};

namespace {

// Creates a node through the factory in its class record, so the caller needs just the id. An
// unknown id or a record without a factory gives an empty Ptr. The tests delete the node
// themselves.
Ptr<DlgNode> DlgClassesMake(int32_t classID) {
    Ptr<DlgNode> node;
    DlgNodeClassInfo* info = FindNodeClassInfo(classID);
    if (info != nullptr && info->mpFactory != nullptr)
        info->mpFactory->CreateNode(node);
    return node;
}

}  // namespace

TEST_F(DlgClassesTest, NodeClassesAreFoundByIdAndName) {
    const struct {
        int32_t mID;
        const char* mpName;
        int32_t mFlags;
        // Follows from the type flags. Exit has 0x01 and ends with 2; Text has 0x54, which
        // contains 0x04 but not 0x01, and ends with 3; Jump has 0x02, neither of the two, and
        // stays at 1.
        int32_t mContextAfterCreate;
    } kNodes[] = {
        {1, "Choices", 0x61, 2},     {2, "Conditional", 0x62, 1}, {3, "Chore", 0x01, 2},
        {4, "Exchange", 0x51, 2},    {5, "Exit", 0x01, 2},        {6, "Idle", 0x01, 2},
        {7, "Jump", 0x02, 1},        {8, "Logic", 0x01, 2},       {9, "Script", 0x01, 2},
        {10, "Sequence", 0x62, 1},   {11, "Start", 0x42, 1},      {12, "Text", 0x54, 3},
        {13, "Wait", 0x01, 2},       {14, "Notes", 0x48, 1},      {15, "Cancel Choices", 0x01, 2},
        {16, "Parallel", 0x62, 1},   {17, "Marker", 0x01, 2},     {18, "StoryBoard", 0x08, 1},
        {19, "Stats", 0x62, 1},
    };
    // An assertion and not an expectation, because the loop below indexes positions 0 to 18.
    ASSERT_EQ(DlgNodeClassInfo::GetRegistry().GetSize(), 19);
    // Registered in this order of class ids.
    const int32_t kOrder[] = {15, 1, 2, 3, 4, 5, 6, 7, 8, 14, 17, 9, 10, 16, 11, 19, 12, 13, 18};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(DlgNodeClassInfo::GetRegistry()[i]->mClassID, kOrder[i]) << i;
    for (const auto& c : kNodes) {
        DlgNodeClassInfo* info = FindNodeClassInfo(c.mID);
        ASSERT_NE(info, nullptr) << c.mID;
        EXPECT_EQ(info->mClassName, Symbol(c.mpName)) << c.mID;
        EXPECT_EQ(info->mTypeFlags, c.mFlags) << c.mID;
        // Both lookups have to lead to the same record, not merely to an equal one.
        EXPECT_EQ(FindNodeClassInfoByName(Symbol(c.mpName)), info);
        EXPECT_EQ(FindNodeClassInfo(c.mID), info) << "the remembered hit";
        ASSERT_NE(info->mpPrototype, nullptr);
        // Record and prototype refer to each other, so either one can be reached from the other.
        EXPECT_EQ(info->mpPrototype->GetClassID(), c.mID);
        EXPECT_EQ(info->mpPrototype->GetClassInfo(), info);
        // An Exit prototype has 1 while an Exit from the factory has 2, so the context of a
        // prototype must not be taken for that of a created node.
        EXPECT_EQ(info->mpPrototype->mChainContextTypeID, 1) << "the prototype is default-constructed";
        EXPECT_EQ(info->mpPrototype->HasChildren(), false);
        // Bit 0x20 and the presence of child sets go together: Choices with 0x61 has both, Start
        // with 0x42 has neither. They are kept separately, so a class that gains its first set
        // needs the bit too.
        EXPECT_EQ((*info->mpPrototype->GetNodeTypeFlags() & 0x20) != 0,
                  !info->mpPrototype->mChildSets.empty()) << c.mID;

        // The factory completes the node: context 1 becomes action with 0x01, else data with 0x04.
        Ptr<DlgNode> node = DlgClassesMake(c.mID);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->mChainContextTypeID, c.mContextAfterCreate) << c.mpName;
        // The context is held in three places, the node and its two links, and a change has to
        // reach them all.
        EXPECT_EQ(node->mPrev.mRequiredCCType, c.mContextAfterCreate);
        EXPECT_EQ(node->mNext.mRequiredCCType, c.mContextAfterCreate);
        // Creation gives the node no identity of its own; it still has the default one.
        EXPECT_EQ(node->mDlgObjID, DlgObjID());
        EXPECT_EQ(node->GetMetaClassDescription(), info->mpPrototype->GetMetaClassDescription());
        delete node.Get();
    }
    EXPECT_EQ(FindNodeClassInfo(22), nullptr) << "22 stands for every node, not a class";
    EXPECT_EQ(FindNodeClassInfo(0), nullptr);
    EXPECT_EQ(FindNodeClassInfoByName(Symbol("Folder")), nullptr);
}

TEST_F(DlgClassesTest, ChildClassesAndTheirPrefixes) {
    const struct {
        int32_t mID;
        const char* mpName;
        // Class id of the node the child belongs to. The 21 of Folder Child is not among the
        // registered node classes, so an owner id cannot always be turned into a node record.
        int32_t mOwner;
        // Element and PElement share one prefix, so a prefix does not tell which child class it
        // came from.
        const char* mpPrefix;
    } kChildren[] = {
        {100, "Choice", 1, "Choice:"},    {101, "Pre-Choice", 1, "Pre Choice:"}, {102, "Post-Choice", 1, "Post Choice:"},
        {103, "Element", 10, "Element:"}, {104, "Case", 2, "Case:"},             {105, "Folder Child", 21, "Chain:"},
        {106, "PElement", 16, "Element:"}, {107, "Cohort", 19, ""},
    };
    ASSERT_EQ(DlgChildClassInfo::GetRegistry().GetSize(), 8);
    for (const auto& c : kChildren) {
        DlgChildClassInfo* info = FindChildClassInfo(c.mID);
        ASSERT_NE(info, nullptr) << c.mID;
        EXPECT_EQ(info->mClassName, Symbol(c.mpName));
        EXPECT_EQ(info->mParentClassID, c.mOwner);
        ASSERT_NE(info->mpPrototype, nullptr);
        EXPECT_EQ(info->mpPrototype->GetClassID(), c.mID);
        EXPECT_EQ(info->mpPrototype->GetClassInfo(), info);
        EXPECT_STREQ(info->mpPrototype->GetNamePrefix().c_str(), c.mpPrefix);
        // The third way to a child record, by type description; it must arrive at the record found
        // by id.
        EXPECT_EQ(FindChildClassInfoByType(info->mpPrototype->GetMetaClassDescription()), info);
        // A default child: the default identity, no name, links to nothing.
        EXPECT_EQ(info->mpPrototype->mDlgObjID, DlgObjID());
        EXPECT_EQ(info->mpPrototype->mLink.mDlgObjID, DlgObjID());
        EXPECT_EQ(info->mpPrototype->mLink.mRequiredCCType, 1);
        EXPECT_EQ(info->mpPrototype->mParent.mDlgObjID, DlgObjID());
        EXPECT_TRUE(info->mpPrototype->mName.IsEmpty());
    }
    EXPECT_EQ(FindChildClassInfo(108), nullptr);
    // A node type is no child type, and the answer is null instead of some node's record.
    EXPECT_EQ(FindChildClassInfoByType(GetTypeDescription<DlgNodeText>()), nullptr);
}

TEST_F(DlgClassesTest, ChainContextsAreAdoptedOnlyWhileUnspecified) {
    DlgNodeJump jump;  // neither 0x01 nor 0x04: stays unspecified
    jump.Initialize();
    EXPECT_EQ(jump.mChainContextTypeID, 1);
    // Context 1 gives way to whatever is offered, and both links follow. From then on only the
    // same context is accepted.
    EXPECT_TRUE(jump.AdoptChainContextTypeID(3));
    EXPECT_EQ(jump.mChainContextTypeID, 3);
    EXPECT_EQ(jump.mPrev.mRequiredCCType, 3);
    EXPECT_EQ(jump.mNext.mRequiredCCType, 3);
    EXPECT_TRUE(jump.AdoptChainContextTypeID(3)) << "its own context";

    DlgNodeExit exit;
    // Setting replaces a context outright, here 1 by 2 and later 2 by 3, whereas adopting changes
    // it only from 1. A refused adoption leaves the node and its links as they were.
    exit.SetChainContextTypeID(2);
    EXPECT_FALSE(exit.AdoptChainContextTypeID(3));
    EXPECT_EQ(exit.mChainContextTypeID, 2);
    EXPECT_EQ(exit.mPrev.mRequiredCCType, 2);
    exit.SetChainContextTypeID(3);
    // The type flag 0x01 of Exit would lead to context 2, but Initialize acts only on a node that
    // is still at 1.
    exit.Initialize();
    EXPECT_EQ(exit.mChainContextTypeID, 3) << "a set context is not changed by Initialize";

    // A node read from a dialog keeps its stored context, 1 included (a made Text node has 3).
    DlgNodeText stored;
    // The node was built directly and not by the factory, so its context is still 1 when it is
    // written. The values set here are distinct, which makes their places in the stream easy to
    // find.
    stored.mTaskID = 9;
    stored.mName = Symbol(uint64_t{0x77});
    stored.mFlags = Flags(4);
    const StreamImage image = WriteImage(stored);
    // Puts a 4-byte length in front of a body. The length counts itself, so the four bytes of the
    // task id get a length of 8. Blocks are built from the inside out, which lets an outer length
    // include the inner ones.
    const auto block = [](const Bytes& body) {
        return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
    };
    // What the stream holds as the identity of an object that was never given one, in the node and
    // in both links. An unset identity is therefore not stored as zero.
    const uint64_t kTheEnd = 0x988D0903F713877Bull;
    // Two nested blocks: the 8-byte identity gets a length of 12, and that block a length of 16.
    const Bytes owner = block(block(ByteWriter().U64(kTheEnd).Get()));
    // The 16 bytes of owner and the 4 of the required context, under a length of 24.
    const Bytes link = block(ByteWriter().Append(owner).I32(1).Get());
    // The stream spelled out in the order of the described members, base class first. mName,
    // mFlags and mChainContextTypeID have no length in front, while the bases and the links do, so
    // moving or wrapping any of them changes the bytes.
    const Bytes expected = ByteWriter().Append(block(ByteWriter()   // Baseclass_DlgNode
                                     .Append(owner)                 // Baseclass_DlgObjIDOwner
                                     .Append(block(block(ByteWriter()  // the visibility conditions
                                                             .U8('0')
                                                             .I32(0)
                                                             .Append(block(ByteWriter().I32(0).I32(-999).Get()))
                                                             .Append(block(ByteWriter().Str("").Get()))
                                                             .Get())))
                                     .Append(block(block(ByteWriter().I32(0).Get())))  // no property sets
                                     .Append(block(ByteWriter().U32(9).Get()))         // Baseclass_TaskOwner
                                     .Append(link)                                     // mPrev
                                     .Append(link)                                     // mNext
                                     .U64(0x77)                                        // mName
                                     .I32(4)                                           // mFlags
                                     .I32(1)                                           // mChainContextTypeID
                                     .Get()))
                               .Append(block(ByteWriter().U32(0).Get()))  // mLangResProxy
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    // A Text node from the factory starts with context 3, so finding 1 after the read proves that
    // the stored value replaced it.
    Ptr<DlgNode> made = DlgClassesMake(12);
    DlgNodeText& read = static_cast<DlgNodeText&>(*made);
    // Reads the bytes written out above and not the writer's own output, which ties the reader to
    // the layout itself.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mChainContextTypeID, 1);
    EXPECT_EQ(read.mNext.mRequiredCCType, 1);
    EXPECT_EQ(read.mTaskID, 9u);
    EXPECT_EQ(read.GetChainHeadID(), DlgObjID()) << "first in its chain, headed by the stored mPrev";
    delete made.Get();
}

TEST_F(DlgClassesTest, ChildSetsOfNodes) {
    DlgNodeChoices choices;
    DCArray<Ptr<DlgChildSet>> sets;
    EXPECT_EQ(choices.GetChildSets(sets), 3);
    ASSERT_EQ(sets.GetSize(), 3);
    EXPECT_EQ(sets[0].Get(), &choices.mPreChoice);
    EXPECT_EQ(sets[1].Get(), &choices.mChoices);
    // The primary set is not the first one: mPreChoice comes ahead of it in the array.
    EXPECT_EQ(choices.GetPrimaryChildSet().Get(), &choices.mChoices);
    // The map refers to the set that is a member of the node, so the member and the entry under
    // its name are one object.
    EXPECT_EQ(choices.mChildSets[Symbol("choices")].Get(), &choices.mChoices);
    EXPECT_EQ(choices.FindChildSetByChildType(GetTypeDescription<DlgChoicesChildPost>()).Get(), &choices.mPostChoice);

    DlgNodeScript script;
    // With no sets to add, the answer is 0 although the array still holds three.
    EXPECT_EQ(script.GetChildSets(sets), 0);
    EXPECT_EQ(sets.GetSize(), 3) << "left as it was";
    EXPECT_FALSE(script.GetPrimaryChildSet());
    // Into an array that already holds sets: the answer is the array's size afterwards.
    DlgNodeSequence sequence;
    DlgNodeStats stats;
    // The array starts with 3 sets; the sequence adds 1 for 4, the choices 3 for 7, and the stats
    // 1 for 8. The script adds nothing and answers 0 while the array stays at 8, so the result is
    // not the number of sets added.
    const struct {
        DlgNode* mpNode;
        int32_t mSize;
    } kFilled[] = {{&sequence, 4}, {&choices, 7}, {&stats, 8}, {&script, 0}};
    for (const auto& c : kFilled)
        EXPECT_EQ(c.mpNode->GetChildSets(sets), c.mSize) << c.mpNode->GetClassID();
    EXPECT_EQ(sets[3].Get(), &sequence.mElements);
    sets.Truncate(3);

    // A copy owns copies of the sets and their children.
    auto* choice = new DlgChoice();
    choice->mDlgObjID = DlgObjID(Symbol("choice 1"));
    choice->mName = Symbol("First");
    choices.mChoices.AddChild(choice);
    auto* copy = new DlgNodeChoices(choices);
    // The copy's map has to refer to the copy's own member. An entry taken over unchanged would
    // reach into the source node and outlive it.
    ASSERT_EQ(copy->mChildSets[Symbol("choices")].Get(), &copy->mChoices);
    ASSERT_EQ(copy->mChoices.GetNumChildren(), 1);
    EXPECT_NE(copy->mChoices.GetChild(0).Get(), choice);
    EXPECT_EQ(copy->mChoices.GetChild(0)->mDlgObjID, choice->mDlgObjID) << "a copy keeps the identity";
    // Emptying the source proves that the children are not shared, since the copy still finds its
    // own by name.
    choices.mChoices.ClearChildren();
    EXPECT_EQ(copy->FindChildByName(Symbol("First"))->mName, Symbol("First"));
    delete copy;
}

TEST_F(DlgClassesTest, FindChildSearchesSetsInSymbolOrder) {
    DlgNodeChoices node;
    // Both children get one identity, so only the order of the search decides which is found.
    const DlgObjID shared(Symbol("shared id"));
    auto* pre = new DlgChoicesChildPre();
    pre->mDlgObjID = shared;
    auto* post = new DlgChoicesChildPost();
    post->mDlgObjID = shared;
    node.mPreChoice.AddChild(pre);
    node.mPostChoice.AddChild(post);
    // Worked out with the symbols' own comparison, because the order of the map need not be that
    // of the spelled names.
    const Symbol first = std::min(Symbol("pre-choices"), Symbol("post-choices"));
    // The name and the index start with values that neither a hit nor a miss gives, so an output
    // left unwritten would show.
    Symbol setName(uint64_t{1});
    int index = 7;
    Ptr<DlgChildSet> set = node.FindChild(shared, &setName, &index);
    EXPECT_EQ(setName, first);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(set, node.mChildSets[first]);

    // A miss writes both outputs too: the index becomes -1 and the name empty, with nothing left
    // over from the earlier hit.
    set = node.FindChild(DlgObjID(Symbol("nobody")), &setName, &index);
    EXPECT_FALSE(set);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(setName, Symbol::EmptySymbol);

    // Outgoing links: chain starts of the children that have one, then mNext.
    DCArray<DlgObjID> links;
    EXPECT_EQ(node.CollectOutgoingLinks(links), 0);
    // Only this child gets a link; the other has none and adds nothing to the list.
    post->SetLink(DlgObjID(Symbol("after")));
    node.mNext.SetID(DlgObjID(Symbol("next")));
    EXPECT_EQ(node.CollectOutgoingLinks(links), 2);
    EXPECT_EQ(links[0], DlgObjID(Symbol("after")));
    EXPECT_EQ(links[1], DlgObjID(Symbol("next")));
    DCArray<DlgObjID> ids;
    EXPECT_EQ(node.CollectIDs(ids, true), 3);
}

TEST_F(DlgClassesTest, TypeDescriptionsListTheirMembers) {
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNode>()),
              (std::vector<String>{"Baseclass_DlgObjIDOwner", "Baseclass_DlgVisibilityConditionsOwner",
                                   "Baseclass_DlgObjectPropsOwner", "Baseclass_TaskOwner", "mPrev", "mNext", "mName",
                                   "mFlags", "mChainContextTypeID"}));
    EXPECT_TRUE(GetTypeDescription<DlgNode>()->HasFlag(0x8));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgChild>()),
              (std::vector<String>{"Baseclass_DlgChainHead", "mName", "Baseclass_DlgVisibilityConditionsOwner",
                                   "Baseclass_DlgObjectPropsOwner", "mParent"}));
    EXPECT_EQ(GetTypeDescription<DlgChild>()->mpFirstMember->mFlags, uint32_t(0x30));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgChildSet>()), (std::vector<String>{"mChildren", "mParent"}));
    EXPECT_EQ(OperationIds(GetTypeDescription<DlgChildSet>()), (std::vector<int32_t>{74, 75, 28, 31, 15}));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeLink>()),
              (std::vector<String>{"Baseclass_DlgObjIDOwner", "mRequiredCCType"}));
    // This order differs from that of GetChildSets, which gives mPreChoice first. The two are
    // independent, and the stream follows this one.
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeChoices>()),
              (std::vector<String>{"Baseclass_DlgNode", "mChoices", "mPreChoice", "mPostChoice"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgNodeSequence::Element>()),
              (std::vector<String>{"Baseclass_DlgChild", "mRepeat", "mPlayPosition"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgConditionalCase>()), std::vector<String>{"Baseclass_DlgChild"});
    EXPECT_EQ(GetTypeDescription<DlgNodeSequence::Element>()->GetCleanTypeName(), String("DlgNodeSequence::Element"));
}

// A node or child reached through its own class's description (a script value, a stored
// list) answers its complete object and that class, even to a caller that has no type yet.
TEST_F(DlgClassesTest, EveryClassDescriptionResolvesItsObjects) {
    // ResolveConcrete reads and writes through both pointers. The object goes in as void* with no
    // type found yet, so the type description alone has to supply the answer.
    auto expectResolves = [](void* object, MetaClassDescription* type) {
        void* resolved = object;
        MetaClassDescription* found = nullptr;
        type->ResolveConcrete(&resolved, &found);
        EXPECT_EQ(found, type) << type->mpTypeInfoName;
        EXPECT_EQ(resolved, object) << type->mpTypeInfoName;
    };
    // Runs over the registry instead of a table, so a newly registered class is covered without a
    // change here.
    for (const Ptr<DlgNodeClassInfo>& record : DlgNodeClassInfo::GetRegistry())
        expectResolves(record->mpPrototype, record->mpPrototype->GetMetaClassDescription());
    for (const Ptr<DlgChildClassInfo>& record : DlgChildClassInfo::GetRegistry())
        expectResolves(record->mpPrototype, record->mpPrototype->GetMetaClassDescription());
    // With an empty registry the loops above would pass without having checked a thing.
    EXPECT_GE(DlgNodeClassInfo::GetRegistry().GetSize(), 19);
}

TEST_F(DlgClassesTest, LookUpsByIdAreRemembered) {
    // This lookup is what puts class 14 among the remembered hits; without it the next one would
    // fail.
    DlgNodeClassInfo* notes = FindNodeClassInfo(14);
    ASSERT_NE(notes, nullptr);
    // With the registry emptied behind its back, the remembered hit still answers; a class not
    // asked for before is not found, and a miss is not remembered.
    DlgNodeClassInfo::GetRegistry().Truncate(0);
    EXPECT_EQ(FindNodeClassInfo(14), notes);
    EXPECT_EQ(FindNodeClassInfo(12), nullptr);
    EXPECT_EQ(FindNodeClassInfoByName(Symbol("Notes")), nullptr);
    ClearNodeClassInfos();
    EXPECT_EQ(FindNodeClassInfo(14), nullptr) << "shutdown forgets the hits";
    // Registers the same record through the old pointer, which requires that neither emptying the
    // registry nor forgetting the hits destroyed it.
    DlgNodeClassInfo::Register(notes);
    // The lookup just before this failed for the same id, so a remembered miss would show here.
    EXPECT_EQ(FindNodeClassInfo(14), notes);
}

}  // namespace dlg_node_classes_test
