#include <gtest/gtest.h>

#include "dialog/DlgClassRegistry.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace dlg_child_set_test {

using namespace layouttest;

class DlgChildSetLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        DlgRegisterNodeAndChildClasses();
    }
    void TearDown() override {
        DlgUnregisterNodeAndChildClasses();
        StoredLayoutTest::TearDown();
    }
};

namespace {

// `body` inside a block: its int32 size (counting itself) first.
Bytes DlgSetBlock(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

// A DlgObjIDOwner part holding `id`: its block, the DlgObjID's block, the Symbol.
Bytes DlgSetOwner(uint64_t id) { return DlgSetBlock(DlgSetBlock(ByteWriter().U64(id).Get())); }

// A link: the owner part, then the required context.
Bytes DlgSetLink(uint64_t id, int32_t context) {
    return DlgSetBlock(ByteWriter().Append(DlgSetOwner(id)).I32(context).Get());
}

const uint64_t kTheEnd = 0x988D0903F713877Bull;

// A child with default conditions and no property sets, as its class stores it (the class adds
// no members: one "Baseclass_DlgChild" block).
Bytes DlgSetChild(uint64_t id, uint64_t firstNode, uint64_t name, uint64_t parent) {
    const Bytes chainHead = DlgSetBlock(ByteWriter().Append(DlgSetOwner(id)).Append(DlgSetLink(firstNode, 1)).Get());
    const Bytes conditions = DlgSetBlock(DlgSetBlock(ByteWriter()
                                                         .U8('0')                                  // mbDiesOff
                                                         .I32(0)                                   // mFlags
                                                         .Append(DlgSetBlock(ByteWriter().I32(0).I32(-999).Get()))
                                                         .Append(DlgSetBlock(ByteWriter().Str("").Get()))
                                                         .Get()));
    const Bytes props = DlgSetBlock(DlgSetBlock(ByteWriter().I32(0).Get()));
    return DlgSetBlock(ByteWriter()
                           .Append(chainHead)
                           .U64(name)
                           .Append(conditions)
                           .Append(props)
                           .Append(DlgSetLink(parent, 1))
                           .Get());
}

// A choice: its child part, then its condition set (here without conditions: a count of 0).
Bytes DlgSetChoice(uint64_t id, uint64_t firstNode, uint64_t name, uint64_t parent) {
    return ByteWriter()
        .Append(DlgSetChild(id, firstNode, name, parent))
        .Append(DlgSetBlock(ByteWriter().I32(0).Get()))
        .Get();
}

}  // namespace

TEST_F(DlgChildSetLayout, WrittenAndReadBackByteForByte) {
    DlgChildSetChoice set;
    auto* choice = new DlgChoice();
    choice->mDlgObjID = DlgObjID(Symbol(uint64_t{0x1111}));
    choice->SetLink(DlgObjID(Symbol(uint64_t{0x2222})));
    choice->mName = Symbol(uint64_t{0x3333});
    set.AddChild(choice);
    set.mParent.SetID(DlgObjID(Symbol(uint64_t{0x4444})));  // described, never stored
    const StreamImage image = WriteImage(set);
    const Bytes expected =
        DlgSetBlock(ByteWriter()                                        // Baseclass_DlgChildSet
                        .I32(1)                                         // the child count
                        .U64(Symbol("DlgChoice").GetCRC())              // the child's type name
                        .Append(DlgSetChoice(0x1111, 0x2222, 0x3333, kTheEnd))
                        .Get());
    EXPECT_EQ(image.mMain, expected);

    DlgChildSetChoice read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetNumChildren(), 1);
    Ptr<DlgChild> child = read.GetChild(0);
    EXPECT_EQ(child->GetClassID(), 100);
    EXPECT_EQ(child->mDlgObjID.mID.GetCRC(), 0x1111u);
    EXPECT_EQ(child->mLink.mDlgObjID.mID.GetCRC(), 0x2222u);
    EXPECT_EQ(child->mName.GetCRC(), 0x3333u);
    EXPECT_EQ(read.mParent.mDlgObjID, DlgObjID());
    int index = 5;
    EXPECT_EQ(read.FindChild(DlgObjID(Symbol(uint64_t{0x1111})), &index), child);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(read.FindChildByLink(DlgObjID(Symbol(uint64_t{0x2222}))), child);
    EXPECT_FALSE(read.FindChild(DlgObjID(), &index));
    EXPECT_EQ(index, -1);

    { // A set of zero children writes and reads only its count.
        DlgChildSetChoice empty;
        const StreamImage emptyImage = WriteImage(empty);
        EXPECT_EQ(emptyImage.mMain, DlgSetBlock(ByteWriter().I32(0).Get()));
        DlgChildSetChoice readEmpty;
        ASSERT_EQ(ReadBytes(readEmpty, emptyImage.With(emptyImage.mMain)), eMetaOp_Succeed);
        EXPECT_EQ(readEmpty.GetNumChildren(), 0);
    }
}

TEST_F(DlgChildSetLayout, DamagedAndMistypedSetsStopAtTheFirstBadChild) {
    DlgChildSetChoice set;
    set.AddChild(new DlgChoice());
    set.AddChild(new DlgChoice());
    const StreamImage image = WriteImage(set);
    const Bytes child = DlgSetChoice(kTheEnd, kTheEnd, 0, kTheEnd);
    const auto stored = [&](int32_t count, const std::vector<uint64_t>& types) {
        ByteWriter body;
        body.I32(count);
        for (uint64_t type : types)
            body.U64(type).Append(child);
        return DlgSetBlock(body.Get());
    };
    const uint64_t choiceType = Symbol("DlgChoice").GetCRC();
    ASSERT_EQ(image.mMain, stored(2, {choiceType, choiceType}));
    const struct {
        const char* mpCase;
        Bytes mMain;
        const char* mpMessage;
        int mKept;  // the children read whole before the failure
    } kBad[] = {
        // A type the set cannot hold fails quietly: the load that reads the set reports it (a
        // dialog of the other dialog system meets this for every set it holds).
        {"a type no class has", stored(2, {choiceType, Symbol("NoSuchChild").GetCRC()}), nullptr, 1},
        {"a child class of another set", stored(2, {choiceType, Symbol("DlgConditionalCase").GetCRC()}), nullptr, 1},
        {"a registered type that is no child", stored(1, {Symbol("DlgNodeText").GetCRC()}), nullptr, 0},
        {"more children than bytes", stored(100000, {choiceType}), "", 0},
        {"a negative count", stored(-3, {choiceType}), "negative", 0},
        {"a child cut short", Bytes(image.mMain.begin(), image.mMain.end() - 9), "", 0},  // the set's block is short
    };
    for (const auto& bad : kBad) {
        ConsoleCapture console;
        DlgChildSetChoice read;
        EXPECT_NE(ReadBytes(read, image.With(bad.mMain)), eMetaOp_Succeed) << bad.mpCase;
        EXPECT_EQ(read.GetNumChildren(), bad.mKept) << bad.mpCase;
        if (bad.mpMessage != nullptr)
            EXPECT_TRUE(console.Contains(bad.mpMessage)) << bad.mpCase;
        else
            EXPECT_EQ(console.GetLineCount(), 0u) << bad.mpCase << ": printed nothing";
    }
}

TEST_F(DlgChildSetLayout, RegeneratedIdentifiersAreDistinctAndLinksStay) {
    DlgNodeSequence node;
    for (int i = 0; i < 3; ++i) {
        auto* element = new DlgNodeSequence::Element();
        element->SetLink(DlgObjID(Symbol(uint64_t(100 + i))));
        element->mParent.SetID(DlgObjID(Symbol("the sequence")));
        node.mElements.AddChild(element);
    }
    node.mNext.SetID(DlgObjID(Symbol("next node")));
    MetaClassDescription* type = GetTypeDescription<DlgNodeSequence>();
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegenerateDlgObjIDs, &node, type, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_NE(node.mDlgObjID, DlgObjID());
    EXPECT_EQ(node.mNext.mDlgObjID, DlgObjID(Symbol("next node")));
    Set<DlgObjID> ids;
    ids.insert(node.mDlgObjID);
    for (int i = 0; i < 3; ++i) {
        Ptr<DlgChild> element = node.mElements.GetChild(i);
        EXPECT_EQ(element->mLink.mDlgObjID, DlgObjID(Symbol(uint64_t(100 + i))));
        EXPECT_EQ(element->mParent.mDlgObjID, DlgObjID(Symbol("the sequence")));
        ids.insert(element->mDlgObjID);
    }
    EXPECT_EQ(ids.size(), 4u) << "every object has its own identifier";

    // Operation 36 of a child answers its own identifier.
    DlgObjID answered;
    Ptr<DlgChild> first = node.mElements.GetChild(0);
    EXPECT_EQ(Meta_RunOperation(36, first.Get(), GetTypeDescription<DlgChild>(), nullptr, &answered), eMetaOp_Succeed);
    EXPECT_EQ(answered, first->mDlgObjID);

    // A child made with a new identity differs from the default and from the others.
    DlgChainHead head(true);
    EXPECT_NE(head.mDlgObjID, DlgObjID());
    EXPECT_FALSE(ids.contains(head.mDlgObjID));
}

}  // namespace dlg_child_set_test
