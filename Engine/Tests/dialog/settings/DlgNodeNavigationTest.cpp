// Stepping through a graph dialog by its links: the node before (also from the first node of a
// child's chain to the child's owner) and the node after (choices and jumps included).
#include <gtest/gtest.h>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/settings/DlgNodeNavigation.h"

using namespace dlgtest;

class DlgNodeNavigationTest : public DlgResourceTest {};

TEST_F(DlgNodeNavigationTest, PreviousAndNextNodes) {
    Dlg dlg;
    // start -> choices -> exit; the choices node's post-choice chain is [after]; a jump to
    // "target" by name, and a jump whose name finds nothing.
    auto* start = AddNode<DlgNodeStart>(dlg, "start");
    auto* choices = new DlgNodeChoices();
    choices->mDlgObjID = ID("choices");
    auto* post = AddChild<DlgChoicesChildPost>(choices->mPostChoice, "post", nullptr);
    post->mParent.SetID(ID("choices"));
    dlg.AddNode(choices);
    auto* exit = AddNode<DlgNodeExit>(dlg, "exit");
    Chain({start, choices, exit}, ID("folder child"));
    auto* after = AddNode<DlgNodeMarker>(dlg, "after");
    Chain({after}, ID("post"));
    post->SetLink(after->mDlgObjID);
    auto* target = AddNode<DlgNodeMarker>(dlg, "target", "Target");
    auto* jump = AddNode<DlgNodeJump>(dlg, "jump");
    jump->mJumpToName = Symbol("Target");
    auto* lost = AddNode<DlgNodeJump>(dlg, "lost");
    lost->mJumpToName = Symbol("Nowhere");
    lost->mNext.SetID(exit->mDlgObjID);
    dlg.RebuildParentIndex();

    const struct {
        DlgNode* mpNode;
        bool mbFound;
        DlgNode* mpPrevious;
    } previous[] = {
        {choices, true, start},
        {exit, true, choices},
        {after, true, choices},     // the first of a child's chain: the child's owner
        {start, false, nullptr},    // its chain is headed by a child no node owns
        {target, false, nullptr},   // mPrev names nothing
    };
    for (const auto& c : previous) {
        DlgNode* found = nullptr;
        EXPECT_EQ(DlgGetPrevNode(&dlg, c.mpNode, found), c.mbFound) << &c - previous;
        EXPECT_EQ(found, c.mpPrevious);
    }
    DlgNode* untouched = nullptr;
    EXPECT_FALSE(DlgGetPrevNode(nullptr, choices, untouched));
    DlgNodeMarker anonymous;  // the default identity
    anonymous.mPrev.SetID(ID("start"));
    EXPECT_FALSE(DlgGetPrevNode(&dlg, &anonymous, untouched));

    const struct {
        DlgNode* mpNode;
        DlgNode* mpNext;
    } next[] = {
        {start, choices},
        {choices, after},  // the post-choice chain
        {jump, target},    // the jump's target
        {lost, exit},      // a jump to nothing goes on by mNext
        {exit, nullptr},
    };
    for (const auto& c : next)
        EXPECT_EQ(DlgGetNextNode(&dlg, c.mpNode, false), c.mpNext) << &c - next;
    EXPECT_EQ(DlgGetNextNode(nullptr, start, true), nullptr);
}
