// Classic dialog elements against a current language database: the language-record ids they
// collect and count, the record texts read and set through them, the dependent-branch test,
// the owner's handle and the collection of sub-objects by type.
#include <gtest/gtest.h>

#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"
#include "support/engine/ConsoleCapture.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace dialog_element_queries_test {

class DialogElementQueries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
    }
    void TearDown() override {
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // Makes a database with records 10 to 14 current.
    static void UseDatabase() {
        auto* database = new LanguageDatabase();
        database->mName = "English.langdb";
        for (int id = 10; id <= 14; ++id) {
            LanguageResource& record = database->mLanguageResources[id];
            record.SetId(id);
            record.SetText(String("line"));
        }
        const Symbol symbol("English.langdb");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &symbol);
        Localization::SetLanguageDatabase(String("English.langdb"));
    }

    // An item (display text 10) of one exchange (display text 11) with lines 12, 13 and 12
    // again, and line 99 that no record holds; a text with record 14.
    void Build() {
        mResource.mName = "quay.dlg";
        mItem = mResource.GetResItem(mResource.CreateResItem(nullptr, String("Greet")));
        mItem->mDispTextProxy.mLangID = 10;
        Ptr<DialogExchange> exchange;
        mItem->mExchanges.AddElement(mResource.CreateResExchange(&exchange));
        exchange->mDispTextProxy.mLangID = 11;
        for (int id : {12, 13, 12, 99})
            exchange->AddNewLine()->mLangResProxy.mLangID = id;
        mExchange = exchange;
        Ptr<DialogText> text;
        mResource.mTexts.AddElement(mResource.CreateResText(&text, String("Sign")));
        text->mLangResProxy.mLangID = 14;
        mText = text;
    }

    DialogResource mResource;
    Ptr<DialogItem> mItem;
    Ptr<DialogExchange> mExchange;
    Ptr<DialogText> mText;
};

std::vector<int> Ids(const DArray<int>& ids) { return std::vector<int>(ids.begin(), ids.end()); }

TEST_F(DialogElementQueries, LanguageRecordIdsAreCollectedAndCountedFromTheCurrentDatabase) {
    Build();
    DArray<int> none;
    mItem->CollectLangResIDs(none, false, true);
    EXPECT_EQ(none.GetSize(), 0);  // no database is current: no proxy has a record

    UseDatabase();
    const struct {
        const char* mpWhat;
        DialogBase* mpElement;
        bool mSkipTexts;
        bool mRecurse;
        std::vector<int> mIds;
    } cases[] = {
        {"item, everything", mItem.Get(), false, true, {10, 11, 12, 13}},
        {"item, lines only", mItem.Get(), true, true, {12, 13}},
        {"item alone", mItem.Get(), false, false, {10}},
        {"item alone, lines only", mItem.Get(), true, false, {}},
        {"exchange, lines only", mExchange.Get(), true, true, {12, 13}},
        {"text", mText.Get(), false, false, {14}},
        {"text, lines only", mText.Get(), true, false, {}},
    };
    for (const auto& c : cases) {
        DArray<int> ids;
        c.mpElement->CollectLangResIDs(ids, c.mSkipTexts, c.mRecurse);
        EXPECT_EQ(Ids(ids), c.mIds) << c.mpWhat;
    }
    // A second collection into the same list adds nothing; counts see each reference.
    DArray<int> ids;
    mItem->CollectLangResIDs(ids, false, true);
    mItem->CollectLangResIDs(ids, false, true);
    EXPECT_EQ(ids.GetSize(), 4);
    Map<int, int> counts;
    mItem->CountLangResIDs(counts, false, true);
    EXPECT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[12], 2);
    EXPECT_EQ(counts[10], 1);
    mText->CountLangResIDs(counts, true, false);
    mText->CountLangResIDs(counts, false, false);
    EXPECT_EQ(counts[14], 1);
    EXPECT_EQ(counts.count(99), 0u);
}

TEST_F(DialogElementQueries, RecordTextsAreReadAndSetInTheCurrentDatabase) {
    {
        ConsoleCapture console;
        EXPECT_EQ(DialogBase::SetLangResText(12, String("Ahoy"), "quay"), -1);
        EXPECT_EQ(DialogBase::GetLangResText(12, "quay"), String());
        // Nothing is printed: the console is only put on the dialog channel at level 0.
        EXPECT_EQ(console.CountContaining("quay"), 0);
        EXPECT_EQ(ConsoleBase::Get().GetLevel(), 0);
        EXPECT_STREQ(ConsoleBase::Get().GetChannel(), "Dialog System");
    }

    UseDatabase();
    const struct {
        int mId;
        const char* mpText;
        int mResult;
        const char* mpAfter;
    } cases[] = {
        {12, "Ahoy", 12, "Ahoy"},
        {13, "", -1, ""},          // set, but an empty text answers -1
        {77, "Nobody", 0, ""},     // no such record
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogBase::SetLangResText(c.mId, String(c.mpText), "quay"), c.mResult) << c.mId;
        EXPECT_EQ(DialogBase::GetLangResText(c.mId, "quay"), String(c.mpAfter)) << c.mId;
    }
    EXPECT_EQ(DialogBase::GetLangResText(14, nullptr), String("line"));
}

TEST_F(DialogElementQueries, DependentBranchesNeedAnAvailableItemThatIsNoFallback) {
    Build();
    Ptr<DialogBranch> branch;
    mResource.CreateResBranch(&branch);
    branch->mName = "Harbour";
    Ptr<DialogItem> item = mResource.GetResItem(mResource.CreateResItem(nullptr, String("Wave")));
    branch->mItems.AddElement(item->GetID());

    const struct {
        const char* mpDependent;
        bool mFallback;
        bool mExpected;
    } cases[] = {
        {"", true, true},
        {"harbour", false, true},  // letter case does not matter
        {"HARBOUR", true, false},  // its one item is a fallback item
        {"Pier", false, false},    // no such branch
    };
    for (const auto& c : cases) {
        item->mbFallbackModeOn = c.mFallback;
        mItem->mDependentVisBranch = c.mpDependent;
        EXPECT_EQ(mItem->TestDependentVisBranch(), c.mExpected) << c.mpDependent;
    }
    // An item whose rule fails is not available.
    item->mbFallbackModeOn = false;
    mItem->mDependentVisBranch = "Harbour";
    item->GetRule()->mConditions.GetItem(String(""), true);  // a condition the empty logic set fails
    EXPECT_FALSE(mItem->TestDependentVisBranch());
    // A second item that is available satisfies the branch again.
    Ptr<DialogItem> other = mResource.GetResItem(mResource.CreateResItem(nullptr, String("Nod")));
    branch->mItems.AddElement(other->GetID());
    EXPECT_TRUE(mItem->TestDependentVisBranch());
}

TEST_F(DialogElementQueries, TheOwnerHandleIsTheCachedResourceOfTheOwnersName) {
    Build();
    EXPECT_EQ(mItem->GetOwnerHandle().GetHandleObjectInfo(), nullptr);
    auto* cached = new DialogResource();
    cached->mName = "quay.dlg";
    const Symbol name("quay.dlg");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(cached, GetTypeDescription<DialogResource>(), true, &name);
    Handle<DialogResource> owner = mItem->GetOwnerHandle();
    ASSERT_NE(owner.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(owner.GetObject(), cached);
    DialogItem loose;
    EXPECT_EQ(loose.GetOwnerHandle().GetHandleObjectInfo(), nullptr);
}

// A branch walks its enter items, then its exit items, then its normal items.
TEST_F(DialogElementQueries, ABranchCollectsItsEnterThenExitThenNormalItems) {
    Build();
    UseDatabase();
    Ptr<DialogBranch> branch;
    mResource.CreateResBranch(&branch);
    branch->mItems.AddElement(mItem->GetID());  // 10, then its exchange's 11, 12, 13
    for (auto [list, record] : {std::pair{&branch->mEnterItems, 14}, std::pair{&branch->mExitItems, 11}}) {
        Ptr<DialogItem> item;
        list->AddElement(mResource.CreateResItem(&item, String("side")));
        item->mDispTextProxy.mLangID = record;
    }
    DArray<int> ids;
    branch->CollectLangResIDs(ids, false, true);
    EXPECT_EQ(Ids(ids), (std::vector<int>{14, 11, 10, 12, 13}));
}

TEST_F(DialogElementQueries, CollectingByTypeFollowsAnElementsChildrenOnlyWhenAsked) {
    Build();
    Ptr<DialogBranch> branch;
    mResource.CreateResBranch(&branch);
    branch->mItems.AddElement(mItem->GetID());
    const struct {
        DialogBase* mpElement;
        int32_t mFlags;
        int32_t mProxies;
    } cases[] = {
        {mExchange.Get(), 0, 1},    // the exchange's own display text
        {mExchange.Get(), 0x1, 5},  // and its four lines' records
        {mItem.Get(), 0, 1},        // the item's display text, not its exchange's
        {mItem.Get(), 0x1, 6},      // and its exchange's five
        {branch.Get(), 0, 0},       // a branch has no text of its own
        {branch.Get(), 0x1, 6},     // its item's six
    };
    for (const auto& c : cases) {
        CollectRequest request(GetTypeDescription<LanguageResourceProxy>());
        request.SetFlags(c.mFlags);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectByType, c.mpElement, c.mpElement->GetMetaClassDescription(),
                                    nullptr, &request),
                  eMetaOp_Succeed);
        EXPECT_EQ(request.GetCount(), c.mProxies) << c.mFlags;
    }
    // The resource walks every element of its maps once: item, exchange, four lines, text.
    CollectRequest request(GetTypeDescription<LanguageResourceProxy>());
    Meta_RunOperation(eMetaOperation_CollectByType, &mResource, GetTypeDescription<DialogResource>(), nullptr,
                      &request);
    ASSERT_EQ(request.GetCount(), 7);
    EXPECT_EQ(request.GetResult(0), &mItem->mDispTextProxy);
    EXPECT_EQ(request.GetResult(6), &mText->mLangResProxy);
}

}  // namespace dialog_element_queries_test
