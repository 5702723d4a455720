// Classic dialog branches and items as the tools edit them: the names new and duplicated items
// get, copies that take new ids, moves at the ends of the lists, removal from any list, and the
// name an item is listed under.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "dialog/classic/DialogResource.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace dialog_branch_item_test {

// Every test runs against a live engine, an empty preference set, a language database of four
// records and one branch called "harbour". Branches, items, exchanges and lines are held by
// mResource under ids, and the lists in branches and items store only those ids, so the tests look
// objects up through the resource after each edit.
class DialogBranchItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine has to be up first, because the preferences and the handle cache used below
        // are reached through it.
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        // A new, empty property set replaces the engine's preferences, so the default lookups find
        // no key until a test writes one.
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
        auto* database = new LanguageDatabase();
        database->mName = "English.langdb";
        // Record 23 exists but has empty text, which lets the display name test tell an empty
        // record from an id with no record, such as -1.
        const std::pair<int, const char*> records[] = {
            {20, "Ahoy"}, {21, "Ask about the boat"}, {22, "[grins] Fine {look} weather."}, {23, ""}};
        for (const auto& [id, text] : records) {
            LanguageResource& record = database->mLanguageResources[id];
            record.SetId(id);
            record.SetText(String(text));
        }
        // The database is registered under the same name that is then given to Localization, so
        // the registration has to happen before the selection.
        const Symbol symbol("English.langdb");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &symbol);
        Localization::SetLanguageDatabase(String("English.langdb"));
        mResource.mName = "quay.dlg";
        mResource.CreateResBranch(&mBranch);
        // Uid 500 is set by hand so that a child's parent uid can be checked against a known
        // number.
        mBranch->mUID = 500;
        mBranch->mName = "harbour";
    }
    void TearDown() override {
        // The branch, the database and the preferences are let go while the engine still runs.
        // mResource is a member, so it is destroyed only after this method has returned.
        mBranch = Ptr<DialogBranch>();
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // An item of the role's list, renamed.
    Ptr<DialogItem> Named(int role, const char* name) {
        // AddItem gives the item a numbered name first and the rename replaces it, so later
        // searches for a free number see the given name and not the generated one.
        Ptr<DialogItem> item = mBranch->AddItem(role);
        item->mName = name;
        return item;
    }
    // An exchange of `item` showing record `display` whose lines speak `lines`.
    Ptr<DialogExchange> Exchange(DialogItem& item, int display, std::initializer_list<int> lines) {
        Ptr<DialogExchange> exchange;
        // CreateResExchange returns the new id and fills the pointer. The id goes straight into
        // the item's list, so this helper does not depend on AddExchange, which has a test of its
        // own.
        item.mExchanges.AddElement(mResource.CreateResExchange(&exchange));
        exchange->mDispTextProxy.mLangID = display;
        for (int id : lines)
            exchange->AddNewLine()->mLangResProxy.mLangID = id;
        return exchange;
    }
    // Gives the names in list order by resolving each id through the resource, so a comparison
    // checks both membership and order. The ids in the list must still resolve when this is
    // called.
    std::vector<std::string> Names(int role) {
        std::vector<std::string> names;
        for (int id : *mBranch->GetItemList(role))
            names.push_back(mResource.GetResItem(id)->mName.c_str());
        return names;
    }

    // Declared before mBranch, so the branch pointer is destroyed before the resource that holds
    // the branch.
    DialogResource mResource;
    Ptr<DialogBranch> mBranch;
};

using Role = DialogBranch::ItemRole;

// The number search compares whole names, ignores case and looks only at the list the item joins.
// With "Enter 1" and "enter 2" present the next is "Enter 3", while a lone "item 2" leaves "item
// 1" free, so the lowest gap is used and not the highest number plus one.
TEST_F(DialogBranchItemTest, NewItemsTakeTheFirstFreeNumberOfTheirOwnList) {
    struct Case {
        const char* mName;
        int mRole;
        std::vector<std::pair<int, const char*>> mPresent;
        const char* mExpected;
    } cases[] = {
        {"empty normal list", Role::eRoleNormal, {}, "item 1"},
        {"enter items in any case", Role::eRoleEnter, {{Role::eRoleEnter, "Enter 1"}, {Role::eRoleEnter, "enter 2"}},
         "Enter 3"},
        {"a gap is filled", Role::eRoleNormal, {{Role::eRoleNormal, "item 2"}}, "item 1"},
        {"other lists are not compared", Role::eRoleExit,
         {{Role::eRoleNormal, "Exit 1"}, {Role::eRoleExit, "Exit 2"}}, "Exit 1"},
        {"a longer name is no match", Role::eRoleExit, {{Role::eRoleExit, "Exit 10"}}, "Exit 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // The rows share one branch, so the children of the previous row have to go or their names
        // would take numbers in this one.
        mBranch->RemoveChildren();
        for (const auto& [role, name] : c.mPresent)
            Named(role, name);
        // In the row with "Exit 1" in the normal list and "Exit 2" in the exit list, the new exit
        // item still becomes "Exit 1", because the normal list is not searched.
        Ptr<DialogItem> item = mBranch->AddItem(c.mRole);
        ASSERT_TRUE(item);
        EXPECT_EQ(std::string(item->mName.c_str()), c.mExpected);
        EXPECT_EQ(item->GetParentUID(), 500u);
        EXPECT_EQ(mBranch->GetItemRole(item.Get()), c.mRole);
    }
    // The value 3 selects none of the three lists, and the answer is a null pointer.
    EXPECT_FALSE(mBranch->AddItem(3));
}

// New items take the preference's playback mode: the wrapper, or the plain number older tool
// settings hold; loose items and items without the preference play in order, looping.
TEST_F(DialogBranchItemTest, NewItemsTakeThePreferredPlaybackMode) {
    PropertySet* prefs = GameEngine::GetPreferences()->GetObject();
    const Symbol key("Default Item Playback Mode");
    // The key is not written yet, so this is the fallback mode 0.
    EXPECT_EQ(Named(0, "plain")->mPlaybackMode.mVal, 0);
    DialogItem::EnumPlaybackMode shuffle;
    // Stored as the enum wrapper first; the item created next reads it back as 5.
    shuffle.mVal = DialogItem::EnumPlaybackMode::eShuffleDieOff;
    prefs->SetKeyValue(key, shuffle);
    EXPECT_EQ(Named(0, "shuffled")->mPlaybackMode.mVal, 5);
    // The preference still says 5 here, yet a default-constructed item has 0. The preference is
    // applied when a branch adds an item and not by the constructor.
    EXPECT_EQ(DialogItem().mPlaybackMode.mVal, 0);
    // The same key now holds a plain integer in place of the wrapper, and the lookup has to accept
    // that type too.
    prefs->SetKeyValue(key, int32_t{2});
    EXPECT_EQ(Named(0, "older")->mPlaybackMode.mVal, 2);
}

// New branches take the preference's background chore setting, true without one.
TEST_F(DialogBranchItemTest, NewBranchesTakeThePreferredBackgroundChorePersistence) {
    PropertySet* prefs = GameEngine::GetPreferences()->GetObject();
    Ptr<DialogBranch> branch;
    mResource.CreateResBranch(&branch);
    EXPECT_TRUE(branch->mPersistBGChore);
    // Only a branch created after this write can show the new value, so the next line makes
    // another one into the same pointer.
    prefs->SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), false);
    mResource.CreateResBranch(&branch);
    EXPECT_FALSE(branch->mPersistBGChore);
    EXPECT_TRUE(DialogBranch().mPersistBGChore);  // a branch read from a stream takes the stored value
}

// A duplicate's number is appended to the source's name without a space and checked, ignoring
// case, against all three lists, whatever list the copy joins. New items differ in that they
// search only their own list. So "GREETING1" among the exit items pushes a copy placed in the
// enter list on to "Greeting2".
TEST_F(DialogBranchItemTest, DuplicatesAreNumberedAgainstEveryListAndTakeNewExchanges) {
    struct Case {
        const char* mName;
        std::vector<std::pair<int, const char*>> mOthers;
        int mRole;
        const char* mExpected;
    } cases[] = {
        {"Greeting and Greeting1 present", {{Role::eRoleNormal, "Greeting1"}}, Role::eRoleNormal, "Greeting2"},
        {"a name in the exit list counts", {{Role::eRoleExit, "GREETING1"}}, Role::eRoleEnter, "Greeting2"},
        {"only the source", {}, Role::eRoleNormal, "Greeting1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        mBranch->RemoveChildren();
        Ptr<DialogItem> source = Named(Role::eRoleNormal, "Greeting");
        // User data is set on the source so that its absence from the copy means something; the
        // branch link set next is a field that does get copied.
        source->mUserData = Symbol("kept");
        source->mBranchLink = "pier";
        // The two exchanges have two lines and none, so the line counts checked below also prove
        // that the copies keep their order.
        Exchange(*source, 20, {21, 22});
        Exchange(*source, 23, {});
        for (const auto& [role, name] : c.mOthers)
            Named(role, name);
        // Counted once the source and the other items exist, so the growth measured below comes
        // from the duplication alone: exactly two exchanges.
        const size_t exchangesBefore = mResource.mResExchanges.size();
        Ptr<DialogItem> copy = mBranch->DuplicateItem(source, c.mRole);
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::string(copy->mName.c_str()), c.mExpected);
        EXPECT_EQ(mBranch->GetItemRole(copy.Get()), c.mRole);
        EXPECT_EQ(std::string(copy->mBranchLink.c_str()), "pier");
        EXPECT_TRUE(copy->mUserData.IsEmpty());
        ASSERT_EQ(copy->mExchanges.GetSize(), 2);
        EXPECT_EQ(mResource.mResExchanges.size(), exchangesBefore + 2);
        for (int i = 0; i < 2; ++i) {
            // Different ids mean the copy has exchanges of its own, and editing or removing them
            // leaves the source's alone.
            EXPECT_NE(copy->mExchanges[i], source->mExchanges[i]);
            Ptr<DialogExchange> exchange = mResource.GetResExchange(copy->mExchanges[i]);
            // A copied exchange names the copy as its parent and not the item it was copied from.
            EXPECT_EQ(exchange->GetParentUID(), copy->mUID);
            EXPECT_EQ(exchange->GetNumLines(), i == 0 ? 2 : 0);
        }
    }
    EXPECT_FALSE(mBranch->DuplicateItem(Ptr<DialogItem>(), Role::eRoleNormal));
    // A null source and an unknown role both give null. The item used here is "Greeting" from the
    // last row, which was added first and so is at position 0 of the normal list.
    EXPECT_FALSE(mBranch->DuplicateItem(mResource.GetResItem(mBranch->mItems[0]), 7));
}

// Assigning one item to another copies the name and the exchanges but leaves the target's user
// data as it was. The exchanges are copied under new ids, so the two items never share one.
TEST_F(DialogBranchItemTest, AssignmentKeepsTheTargetsUserDataAndReplacesItsExchanges) {
    Ptr<DialogItem> source = Named(Role::eRoleNormal, "Talk");
    Exchange(*source, 20, {21});
    Ptr<DialogItem> target = Named(Role::eRoleNormal, "Old");
    target->mUserData = Symbol("mine");
    // Gives the target something to lose: before the assignment the resource holds two exchanges
    // and two lines, one of each per item.
    Exchange(*target, 23, {22});
    *target = *source;
    EXPECT_EQ(std::string(target->mName.c_str()), "Talk");
    EXPECT_EQ(target->mUserData, Symbol("mine"));
    // The target's own exchange and line left the resource; the copies took their place.
    EXPECT_EQ(mResource.mResExchanges.size(), 2u);
    // One line belongs to the source and one to the copy. Had the target's old exchange been
    // dropped from its list but left in the resource, both counts would be 3.
    EXPECT_EQ(mResource.mResLines.size(), 2u);
    ASSERT_EQ(target->mExchanges.GetSize(), 1);
    EXPECT_NE(target->mExchanges[0], source->mExchanges[0]);
    // The line speaks record 21, as in the source; the target's own line spoke 22.
    EXPECT_EQ(mResource.GetResExchange(target->mExchanges[0])->GetLine(0)->mLangResProxy.mLangID, 21);
}

// MoveChild answers whether the branch has the child, not whether anything moved. The first item
// moved up and the last moved down both give true with the order unchanged, and an id found in no
// list gives false.
TEST_F(DialogBranchItemTest, MovesAtTheEndsOfAListAnswerTrueAndChangeNothing) {
    const int first = mResource.GetResItemID(Named(Role::eRoleNormal, "a").Get());
    const int middle = mResource.GetResItemID(Named(Role::eRoleNormal, "b").Get());
    const int last = mResource.GetResItemID(Named(Role::eRoleNormal, "c").Get());
    const int enter = mResource.GetResItemID(Named(Role::eRoleEnter, "e").Get());
    // The rows run one after another on the same branch, so each expected order builds on the row
    // before. The third row brings "b" to the top, and the fourth asks for the same move again and
    // changes nothing.
    struct Case {
        int mID;
        bool mUp;
        bool mResult;
        std::vector<std::string> mOrder;
    } cases[] = {
        {first, true, true, {"a", "b", "c"}},  {last, false, true, {"a", "b", "c"}},
        {middle, true, true, {"b", "a", "c"}}, {middle, true, true, {"b", "a", "c"}},
        {enter, false, true, {"b", "a", "c"}}, {9999, true, false, {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mBranch->MoveChild(c.mID, c.mUp), c.mResult) << c.mID;
        EXPECT_EQ(Names(Role::eRoleNormal), c.mOrder) << c.mID;
    }
    // An item listed twice moves in the first list where it has a neighbour that way: the
    // normal list before the enter list.
    mBranch->mEnterItems.AddElement(middle);  // enter: e, b
    // The normal list is now b, a, c, so "b" has no neighbour above it there. The move falls
    // through to the enter list, where "e" stands above it.
    EXPECT_TRUE(mBranch->MoveChild(middle, true));
    EXPECT_EQ(Names(Role::eRoleEnter), (std::vector<std::string>{"b", "e"}));
    EXPECT_EQ(Names(Role::eRoleNormal), (std::vector<std::string>{"b", "a", "c"}));
    // Downwards "b" has "a" below it in the normal list, so that list changes and the enter list,
    // where it could also move, is left alone.
    EXPECT_TRUE(mBranch->MoveChild(middle, false));
    EXPECT_EQ(Names(Role::eRoleNormal), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Names(Role::eRoleEnter), (std::vector<std::string>{"b", "e"}));
    // A branch without a resource holds no child.
    DialogBranch loose;
    // The id is in the list, but there is no resource to resolve it, so the move is refused.
    loose.mItems.AddElement(middle);
    EXPECT_FALSE(loose.MoveChild(middle, true));
}

// Follows one item through the life of its exchanges. Most calls take an exchange pointer, while
// HasExchange and MoveChild take the resource id, which is why FindExchangeID appears between
// them.
TEST_F(DialogBranchItemTest, AnItemsExchangesAreAddedFoundMovedAndRemovedByPosition) {
    Ptr<DialogItem> item = Named(Role::eRoleNormal, "ask");
    // Set before the first AddExchange, because a new exchange takes its parent uid from the item
    // when it is added.
    item->mUID = 7;
    Ptr<DialogExchange> first = item->AddExchange();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetParentUID(), 7u);
    first->AddNewLine()->mLangResProxy.mLangID = 20;
    first->AddNewLine()->mLangResProxy.mLangID = 21;
    Ptr<DialogExchange> second = item->DuplicateExchange(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetParentUID(), 7u);
    // Both lines came along with the duplicate, which the checks below find right behind the first
    // exchange, at position 1.
    ASSERT_EQ(second->GetNumLines(), 2);
    EXPECT_NE(second->GetLine(0)->GetID(), first->GetLine(0)->GetID());  // lines of its own
    EXPECT_EQ(second->GetLine(1)->mLangResProxy.mLangID, 21);
    EXPECT_FALSE(item->DuplicateExchange(Ptr<DialogExchange>()));
    EXPECT_EQ(item->mExchanges.GetSize(), 2);

    EXPECT_EQ(item->GetExchange(1).Get(), second.Get());
    EXPECT_FALSE(item->GetExchange(2));
    EXPECT_FALSE(item->GetExchange(-1));
    EXPECT_EQ(item->IndexOfExchange(second.Get()), 1);
    EXPECT_EQ(item->IndexOfExchange(nullptr), -1);
    Ptr<DialogExchange> elsewhere;
    // This exchange exists in the resource but is in no item's list, so it shows that lookups,
    // moves and removals go by the item's list and not by what the resource holds.
    mResource.CreateResExchange(&elsewhere);
    EXPECT_EQ(item->IndexOfExchange(elsewhere.Get()), -1);
    EXPECT_TRUE(item->HasExchange(mResource.FindExchangeID(first.Get())));
    EXPECT_FALSE(item->HasExchange(mResource.FindExchangeID(elsewhere.Get())));

    // At the ends a move answers false, the item's MoveChild still true; nothing changes.
    EXPECT_FALSE(item->MoveExchange(first.Get(), true));
    EXPECT_FALSE(item->MoveExchange(second.Get(), false));
    EXPECT_FALSE(item->MoveExchange(elsewhere.Get(), true));
    EXPECT_TRUE(item->MoveChild(mResource.FindExchangeID(first.Get()), true));
    EXPECT_FALSE(item->MoveChild(mResource.FindExchangeID(elsewhere.Get()), true));
    EXPECT_EQ(item->GetExchange(0).Get(), first.Get());
    // This is the one move here that has a neighbour to swap with. It puts the second exchange at
    // position 0, and the removals below rely on that order.
    EXPECT_TRUE(item->MoveChild(mResource.FindExchangeID(second.Get()), true));
    EXPECT_EQ(item->GetExchange(0).Get(), second.Get());

    // The id is read while the exchange still exists, so that the lookup after the removal can
    // show it is gone from the resource.
    const int firstID = mResource.FindExchangeID(first.Get());
    const size_t lines = mResource.mResLines.size();
    EXPECT_TRUE(item->RemoveExchange(first.Get()));  // now at position 1
    EXPECT_FALSE(mResource.GetResExchange(firstID));
    EXPECT_EQ(mResource.mResLines.size(), lines - 2);  // its lines went with it
    EXPECT_FALSE(item->RemoveExchange(elsewhere.Get()));
    // One exchange is left, so position 1 is past the end and nothing is removed.
    EXPECT_FALSE(item->RemoveExchangeAt(1));
    EXPECT_TRUE(item->PopExchange());
    EXPECT_FALSE(item->PopExchange());
    EXPECT_TRUE(item->mExchanges.IsEmpty());
    // The unlisted exchange is still in the resource after the item's list has been emptied.
    EXPECT_TRUE(mResource.GetResExchange(mResource.FindExchangeID(elsewhere.Get())));
}

// RemoveItemAnywhere needs no role: it finds the list that holds the item, takes it out there and
// removes it from the resource. The other lists keep their items, and null gives false.
TEST_F(DialogBranchItemTest, ItemsLeaveWhicheverListHoldsThem) {
    Ptr<DialogItem> normal = Named(Role::eRoleNormal, "n");
    Ptr<DialogItem> exitItem = Named(Role::eRoleExit, "x");
    const int exitID = mResource.GetResItemID(exitItem.Get());
    EXPECT_TRUE(mBranch->RemoveItemAnywhere(exitItem.Get()));
    EXPECT_FALSE(mResource.GetResItem(exitID));
    EXPECT_TRUE(mBranch->mExitItems.IsEmpty());
    EXPECT_FALSE(mBranch->RemoveItemAnywhere(nullptr));
    EXPECT_EQ(Names(Role::eRoleNormal), std::vector<std::string>{"n"});
}

// Positions count within one role's list, from 0. Reads outside the list give null, searches that
// miss give -1, and failed removals give false and change nothing.
TEST_F(DialogBranchItemTest, ItemsOfAListAreFoundAndRemovedByPosition) {
    Ptr<DialogItem> a = Named(Role::eRoleExit, "a");
    Ptr<DialogItem> b = Named(Role::eRoleExit, "b");
    Ptr<DialogItem> c = Named(Role::eRoleExit, "c");
    Ptr<DialogItem> normal = Named(Role::eRoleNormal, "n");
    EXPECT_EQ(mBranch->GetItem(Role::eRoleExit, 1).Get(), b.Get());
    EXPECT_FALSE(mBranch->GetItem(Role::eRoleExit, 3));
    EXPECT_FALSE(mBranch->GetItem(Role::eRoleExit, -1));
    EXPECT_EQ(mBranch->IndexOfItem(Role::eRoleExit, c.Get()), 2);
    EXPECT_EQ(mBranch->IndexOfItem(Role::eRoleExit, normal.Get()), -1);  // another list's item
    EXPECT_EQ(mBranch->IndexOfItem(Role::eRoleExit, nullptr), -1);

    // Both ids are kept now, because after the removals they are the only way to ask the resource
    // whether the items are gone.
    const int bID = mResource.GetResItemID(b.Get());
    const int cID = mResource.GetResItemID(c.Get());
    EXPECT_TRUE(mBranch->RemoveItemAt(Role::eRoleExit, 1));
    EXPECT_FALSE(mResource.GetResItem(bID));
    EXPECT_EQ(Names(Role::eRoleExit), (std::vector<std::string>{"a", "c"}));
    // The exit list is down to "a" and "c", so position 2, valid a moment ago, is out of range.
    EXPECT_FALSE(mBranch->RemoveItemAt(Role::eRoleExit, 2));
    // A normal item cannot be removed through the exit role, and the refusal also leaves it in the
    // resource.
    EXPECT_FALSE(mBranch->RemoveItem(Role::eRoleExit, normal.Get()));
    EXPECT_TRUE(mResource.GetResItem(mResource.GetResItemID(normal.Get())));
    // Takes the last entry, "c", leaving "a" for the removal by pointer that follows.
    EXPECT_TRUE(mBranch->PopItem(Role::eRoleExit));
    EXPECT_FALSE(mResource.GetResItem(cID));
    EXPECT_TRUE(mBranch->RemoveItem(Role::eRoleExit, a.Get()));
    EXPECT_FALSE(mBranch->PopItem(Role::eRoleExit));
    EXPECT_TRUE(mBranch->mExitItems.IsEmpty());
    EXPECT_EQ(Names(Role::eRoleNormal), std::vector<std::string>{"n"});
}

// Assigning a branch copies its name, scripts and items but keeps the target's uid. Each list is
// filled with one item so that a list left out of the copy would show up as a wrong size.
TEST_F(DialogBranchItemTest, BranchCopiesTakeTheirItemsUnderNewIds) {
    Named(Role::eRoleEnter, "hello");
    Exchange(*Named(Role::eRoleNormal, "ask"), 20, {21});
    Named(Role::eRoleExit, "bye");
    mBranch->mEnterScript = "Enter()";
    Ptr<DialogBranch> copy;
    mResource.CreateResBranch(&copy);
    // The uid is set before the assignment, because the copied items take it as their parent uid.
    copy->mUID = 600;
    *copy = *mBranch;
    EXPECT_EQ(std::string(copy->mName.c_str()), "harbour");
    EXPECT_EQ(std::string(copy->mEnterScript.c_str()), "Enter()");
    EXPECT_EQ(copy->mUID, 600u);
    for (int role : {Role::eRoleEnter, Role::eRoleExit, Role::eRoleNormal}) {
        const DArray<int>& from = *mBranch->GetItemList(role);
        const DArray<int>& to = *copy->GetItemList(role);
        ASSERT_EQ(to.GetSize(), 1);
        EXPECT_NE(to[0], from[0]);
        Ptr<DialogItem> item = mResource.GetResItem(to[0]);
        EXPECT_EQ(item->mName, mResource.GetResItem(from[0])->mName);
        EXPECT_EQ(item->GetParentUID(), 600u);
    }
    // The copy goes deeper than the items: the exchange of "ask" comes along with it.
    EXPECT_EQ(mResource.GetResItem(copy->mItems[0])->mExchanges.GetSize(), 1);
}

// A name counts as generated when it starts with "item", in any case, then a space and a number
// above 0, even with more text behind it. Such an item is listed under the first text that is not
// empty: its own, then its exchange's, then the first line's. With nothing found the name stays,
// and so do names like "Item 0", "item3" and "Itemize 3".
TEST_F(DialogBranchItemTest, ItemsAreListedUnderTheirNameOrTheirText) {
    struct Case {
        const char* mName;
        int mItemText;
        int mExchangeText;
        int mFirstLine;  // 0: no exchange, -1: an exchange without lines
        const char* mExpected;
    } cases[] = {
        {"Item 3", 20, 21, 22, "Ahoy"},
        {"Item 3", 23, 21, 22, "Ask about the boat"},
        {"item 9 again", -1, 23, 22, "[grins] Fine {look} weather."},  // the line as stored
        {"", -1, -1, 23, ""},
        {"item 2", -1, -1, -1, "item 2"},
        {"item 2", -1, -1, 0, "item 2"},
        {"Item 0", 20, 21, 22, "Item 0"},
        {"Itemize 3", 20, 21, 22, "Itemize 3"},
        {"item3", 20, 21, 22, "item3"},
        {"Talk", 20, 21, 22, "Talk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mName) + " " + c.mExpected);
        Ptr<DialogItem> item = Named(Role::eRoleNormal, c.mName);
        // The rows add to the same branch without clearing it. Names may repeat, since Named sets
        // them directly.
        item->mDispTextProxy.mLangID = c.mItemText;
        if (c.mFirstLine > 0)
            Exchange(*item, c.mExchangeText, {c.mFirstLine});
        else if (c.mFirstLine < 0)
            Exchange(*item, c.mExchangeText, {});
        EXPECT_EQ(std::string(item->GetDisplayName(true).c_str()), c.mExpected);
    }
}

}  // namespace dialog_branch_item_test
