// Classic dialogs as the tools edit them: a new dialog's "START" branch, the names new and
// duplicated branches get, moves at the ends, validity and copies under new ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/classic/DialogResource.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace dialog_dialog_test {

// Lists the branch names in the dialog's own order. The dialog holds only ids, so the resource is
// needed to reach the names.
std::vector<std::string> BranchNames(const DialogResource& resource, const DialogDialog& dialog) {
    std::vector<std::string> names;
    for (int id : dialog.mBranches)
        names.push_back(resource.GetResBranch(id)->mName.c_str());
    return names;
}

// Constructing a dialog with a resource and a name is enough to give it a start branch, which
// takes the dialog's uid as its parent uid.
TEST(DialogDialogEditing, ANewDialogStartsWithOneStartBranch) {
    DialogResource resource;
    DialogDialog dialog(&resource, String("intro"));
    EXPECT_EQ(std::string(dialog.mName.c_str()), "intro");
    EXPECT_EQ(BranchNames(resource, dialog), std::vector<std::string>{"START"});
    ASSERT_TRUE(dialog.GetStartBranch());
    EXPECT_EQ(dialog.GetStartBranch()->GetParentUID(), dialog.mUID);
    // The start branch is found by name without regard to case, so "Start" still counts.
    dialog.GetStartBranch()->mName = "Start";
    EXPECT_TRUE(dialog.GetStartBranch());
    dialog.RemoveChildren();
    // Removing the children also takes the branches out of the resource, not just out of the
    // dialog's list.
    EXPECT_TRUE(resource.mResBranches.empty());
}

// The lowest number whose whole name is not taken wins, ignoring case. With "BRANCH 1", "branch 3"
// and "branch 2" present the next is "branch 4", while "branch 12" and "branch1" are different
// names and leave "branch 1" free.
TEST(DialogDialogEditing, NewBranchesTakeTheFirstFreeNumber) {
    struct Case {
        std::vector<const char*> mOthers;
        const char* mExpected;
    } cases[] = {
        {{"branch 1"}, "branch 2"},
        {{"Branch 2"}, "branch 1"},
        {{"BRANCH 1", "branch 3", "branch 2"}, "branch 4"},
        {{"branch 12"}, "branch 1"},
        {{"branch1"}, "branch 1"},
    };
    for (const Case& c : cases) {
        DialogResource resource;
        DialogDialog dialog(&resource, String("intro"));
        dialog.mUID = 40;
        // Each branch is numbered by AddBranch and renamed afterwards, so only the names from the
        // row, and START, are present when the branch under test is added.
        for (const char* name : c.mOthers)
            resource.GetResBranch(resource.GetResBranchID(dialog.AddBranch().Get()))->mName = name;
        Ptr<DialogBranch> branch = dialog.AddBranch();
        ASSERT_TRUE(branch);
        EXPECT_EQ(std::string(branch->mName.c_str()), c.mExpected) << c.mOthers.size();
        EXPECT_EQ(branch->GetParentUID(), 40u);
        // A new branch goes to the end of the list, behind START and the others.
        EXPECT_EQ(dialog.IndexOfBranch(branch.Get()), dialog.mBranches.GetSize() - 1);
    }
}

// A duplicate's number follows the source's name directly, without the space a new branch gets,
// and case is ignored: with "x1" and "X2" present, the copy of "X" becomes "X3".
TEST(DialogDialogEditing, DuplicatesAreNumberedAndTakeTheirItemsUnderNewIds) {
    struct Case {
        std::vector<const char*> mOthers;
        const char* mExpected;
    } cases[] = {{{"X1"}, "X2"}, {{}, "X1"}, {{"x1", "X2"}, "X3"}};
    for (const Case& c : cases) {
        DialogResource resource;
        DialogDialog dialog(&resource, String("intro"));
        dialog.mUID = 41;
        Ptr<DialogBranch> source = dialog.AddBranch();
        source->mName = "X";
        // One item is enough to show that the copy gets an item of its own under a new id instead
        // of listing the source's.
        source->AddItem(DialogBranch::eRoleNormal);
        for (const char* name : c.mOthers)
            dialog.AddBranch()->mName = name;
        Ptr<DialogBranch> copy = dialog.DuplicateBranch(source);
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::string(copy->mName.c_str()), c.mExpected);
        EXPECT_EQ(copy->GetParentUID(), 41u);
        ASSERT_EQ(copy->mItems.GetSize(), 1);
        EXPECT_NE(copy->mItems[0], source->mItems[0]);
    }
    DialogResource resource;
    DialogDialog dialog(&resource, String("intro"));
    EXPECT_FALSE(dialog.DuplicateBranch(Ptr<DialogBranch>()));
}

// The two move calls answer differently at the ends of the list: MoveBranch gives false when
// nothing moved, while MoveChild gives true as long as the dialog has the branch.
TEST(DialogDialogEditing, MovesAtTheEndsChangeNothing) {
    DialogResource resource;
    DialogDialog dialog(&resource, String("intro"));
    Ptr<DialogBranch> start = dialog.GetStartBranch();
    Ptr<DialogBranch> second = dialog.AddBranch();
    EXPECT_FALSE(dialog.MoveBranch(start.Get(), true));
    EXPECT_FALSE(dialog.MoveBranch(second.Get(), false));
    EXPECT_TRUE(dialog.MoveChild(resource.GetResBranchID(start.Get()), true));
    EXPECT_EQ(BranchNames(resource, dialog), (std::vector<std::string>{"START", "branch 1"}));
    EXPECT_TRUE(dialog.MoveBranch(second.Get(), true));
    EXPECT_EQ(BranchNames(resource, dialog), (std::vector<std::string>{"branch 1", "START"}));
    EXPECT_FALSE(dialog.MoveChild(9999, true));
    // Read before the removal, because afterwards the id is what shows that both the dialog and
    // the resource have let the branch go.
    const int secondID = resource.GetResBranchID(second.Get());
    EXPECT_TRUE(dialog.RemoveBranch(second.Get()));
    EXPECT_FALSE(dialog.HasBranch(secondID));
    EXPECT_FALSE(resource.GetResBranch(secondID));
    EXPECT_FALSE(dialog.RemoveBranch(nullptr));
}

// A uid of 0 counts as unset. The dialog, its start branch and every further branch need one, so
// each failing row zeroes just one of the three.
TEST(DialogDialogEditing, ValidityNeedsAUidEverywhere) {
    struct Case {
        uint32_t mDialog, mStart, mOther;
        bool mValid;
    } cases[] = {{1, 2, 3, true}, {0, 2, 3, false}, {1, 0, 3, false}, {1, 2, 0, false}};
    for (const Case& c : cases) {
        DialogResource resource;
        DialogDialog dialog(&resource, String("intro"));
        dialog.mUID = c.mDialog;
        dialog.GetStartBranch()->mUID = c.mStart;
        dialog.AddBranch()->mUID = c.mOther;
        EXPECT_EQ(dialog.IsValid(), c.mValid) << c.mDialog << c.mStart << c.mOther;
    }
}

// Assignment takes over the name and the branches but not the uid. The branches are copied under
// new ids and name the target as their parent.
TEST(DialogDialogEditing, CopiesReplaceTheirBranchesWithNewOnes) {
    DialogResource resource;
    DialogDialog source(&resource, String("intro"));
    source.AddBranch()->mName = "pier";
    DialogDialog copy(&resource, String("other"));
    // Set before the assignment, since the copied branches take this uid as their parent uid.
    copy.mUID = 77;
    copy = source;
    EXPECT_EQ(std::string(copy.mName.c_str()), "intro");
    EXPECT_EQ(copy.mUID, 77u);
    EXPECT_EQ(BranchNames(resource, copy), (std::vector<std::string>{"START", "pier"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy.mBranches[i], source.mBranches[i]);
        EXPECT_EQ(resource.GetResBranch(copy.mBranches[i])->GetParentUID(), 77u);
    }
    // Two branches belong to the source and two to the copy. The START that the copy was
    // constructed with would have made it five.
    EXPECT_EQ(resource.mResBranches.size(), 4u);  // the copy's own START went
}

// Positions count from 0 with START first, and anything outside the list gives null or false.
// Removal takes the branch out of the list and out of the resource.
TEST(DialogDialogEditing, BranchesByPositionAndRemovalAtAPositionOrTheEnd) {
    DialogResource resource;
    DialogDialog dialog(&resource, String("intro"));
    dialog.AddBranch();
    dialog.AddBranch();
    EXPECT_EQ(std::string(dialog.GetBranch(0)->mName.c_str()), "START");
    EXPECT_EQ(std::string(dialog.GetBranch(2)->mName.c_str()), "branch 2");
    EXPECT_FALSE(dialog.GetBranch(3));
    EXPECT_FALSE(dialog.GetBranch(-1));
    // The id is noted first, so that the resource can be asked for it once the branch is gone.
    const int middle = dialog.mBranches[1];
    EXPECT_TRUE(dialog.RemoveBranchAt(1));
    EXPECT_EQ(BranchNames(resource, dialog), (std::vector<std::string>{"START", "branch 2"}));
    EXPECT_FALSE(resource.GetResBranch(middle));
    // Two branches are left, so position 2, which held "branch 2" before, no longer exists.
    EXPECT_FALSE(dialog.RemoveBranchAt(2));
    EXPECT_FALSE(dialog.RemoveBranchAt(-1));
    EXPECT_TRUE(dialog.RemoveLastBranch());
    EXPECT_EQ(BranchNames(resource, dialog), std::vector<std::string>{"START"});
    // START has no special protection: it can be removed like the others, which leaves the dialog
    // empty.
    EXPECT_TRUE(dialog.RemoveLastBranch());
    EXPECT_FALSE(dialog.RemoveLastBranch());  // nothing left
    EXPECT_TRUE(resource.mResBranches.empty());
    // An id the resource holds no branch under leaves the list; the removal answers false.
    dialog.mBranches.AddElement(999);
    // The answer tells whether a branch was removed, while the check below shows that the list
    // shrank all the same.
    EXPECT_FALSE(dialog.RemoveLastBranch());
    EXPECT_EQ(dialog.mBranches.GetSize(), 0);
}

}  // namespace dialog_dialog_test

namespace dialog_dialog_test {

// Collecting by type looks for branches inside the dialog. With flags 0 it does not enter the
// branch list and finds none; with 1 it finds both, in list order.
TEST(DialogDialogEditing, CollectingFollowsTheBranchesOnlyWhenAsked) {
    DialogResource resource;
    DialogDialog dialog(&resource, String("intro"));
    Ptr<DialogBranch> second = dialog.AddBranch();
    MetaClassDescription* type = GetTypeDescription<DialogDialog>();
    EXPECT_NE(type->FindOperation(eMetaOperation_DeclareSupport), nullptr);
    for (int32_t flags : {0, 1}) {
        CollectRequest request(GetTypeDescription<DialogBranch>());
        request.SetFlags(flags);
        // The operation succeeds with either flag, so finding nothing is not a failure and the
        // count has to be checked separately.
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectByType, &dialog, type, nullptr, &request), eMetaOp_Succeed);
        ASSERT_EQ(request.GetCount(), flags == 1 ? 2 : 0) << flags;
        if (flags == 1) {
            // The results are the resource's own branch objects and not copies, so the addresses
            // can be compared.
            EXPECT_EQ(request.GetResult(0), dialog.GetStartBranch().Get());
            EXPECT_EQ(request.GetResult(1), second.Get());
        }
    }
}

// CreateResDialog makes the dialog together with its start branch and hands out id 1 in an empty
// resource. Unlike AddDialog, it does not put the dialog in the resource's list.
TEST(DialogResourceEditing, ANewDialogOfTheResourceComesWithItsStartBranch) {
    DialogResource resource;
    Ptr<DialogDialog> dialog;
    const int id = resource.CreateResDialog(&dialog);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(resource.GetResDialog(id).Get(), dialog.Get());
    EXPECT_EQ(BranchNames(resource, *dialog), std::vector<std::string>{"START"});
    EXPECT_EQ(dialog->GetStartBranch().Get(), dialog->GetBranch(0).Get());
    EXPECT_EQ(resource.mDialogs.GetSize(), 0);  // listing it is the caller's business
}

// Dialogs follow the same numbering as branches: lowest free number, whole name, case ignored. A
// lone "DIALOG 2" therefore leaves "dialog 1" free.
TEST(DialogResourceEditing, NewDialogsAreNumberedAndListedWithTheirStartBranch) {
    struct Case {
        std::vector<const char*> mOthers;
        const char* mExpected;
    } cases[] = {{{}, "dialog 1"}, {{"dialog 1", "Dialog 2"}, "dialog 3"}, {{"DIALOG 2"}, "dialog 1"}};
    for (const Case& c : cases) {
        DialogResource resource;
        for (const char* name : c.mOthers) {
            Ptr<DialogDialog> other;
            resource.AddDialog(&other);
            other->mName = name;
        }
        Ptr<DialogDialog> dialog;
        const int id = resource.AddDialog(&dialog);
        ASSERT_NE(id, 0);
        EXPECT_EQ(std::string(dialog->mName.c_str()), c.mExpected);
        // AddDialog returns the id it appended, so the last entry of the list is the new dialog.
        EXPECT_EQ(resource.mDialogs[resource.mDialogs.GetSize() - 1], id);
        EXPECT_EQ(BranchNames(resource, *dialog), std::vector<std::string>{"START"});
    }
}

// MoveDialog answers whether the order changed, so a dialog already at the end it is moved towards
// gives false, and so does null.
TEST(DialogResourceEditing, DialogsMoveWithinTheListButNotPastItsEnds) {
    DialogResource resource;
    Ptr<DialogDialog> first, second;
    const int firstID = resource.AddDialog(&first);
    const int secondID = resource.AddDialog(&second);
    EXPECT_FALSE(resource.MoveDialog(first.Get(), true));
    EXPECT_FALSE(resource.MoveDialog(second.Get(), false));
    EXPECT_EQ(resource.mDialogs[0], firstID);
    EXPECT_TRUE(resource.MoveDialog(second.Get(), true));
    EXPECT_EQ(resource.mDialogs[0], secondID);
    EXPECT_FALSE(resource.MoveDialog(nullptr, true));
}

}  // namespace dialog_dialog_test
