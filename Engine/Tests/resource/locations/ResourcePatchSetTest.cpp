#include <gtest/gtest.h>

#include <fstream>

#include "resource/CacheTestFolders.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourcePatchSet.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using resourcetest::Note;

// The folders of CacheTestFolders, the resource finder's root and a preference set; every
// set made in a test is destroyed after it.
class ResourcePatchSetTest : public CacheTestFolders {
protected:
    void SetUp() override {
        CacheTestFolders::SetUp();
        ResourceFinder::CreateRootLocation();
        ResourcePatchSet::SetPreferences(&mPrefs);
        sReloads = 0;
        ResourcePatchSet::Hooks hooks;
        hooks.mpReloadSoundBankMaps = [](bool) { ++sReloads; };
        ResourcePatchSet::InstallHooks(&hooks);
    }
    void TearDown() override {
        ResourcePatchSet::DestroyAll();
        ResourcePatchSet::InstallHooks(nullptr);
        ResourcePatchSet::SetPreferences(nullptr);
        ResourceFinder::ReleaseRootLocation();
        CacheTestFolders::TearDown();
    }

    static ResourcePatchSet* MakeSet(const char* name, int32_t priority, const char* source, uint32_t flags = 0) {
        ResourcePatchSet* set = ResourcePatchSet::Create(Symbol(name), priority, flags);
        if (source != nullptr)
            set->AddMapping(Symbol(source), Symbol("<>"));
        return set;
    }
    Map<Symbol, int> ActiveSets() {
        Map<Symbol, int>* held = mPrefs.GetKeyValue<Map<Symbol, int>>(ResourcePatchSet::ActiveSetsKey());
        return held != nullptr ? *held : Map<Symbol, int>();
    }
    int32_t RootRecordCount() {
        DCArray<Symbol> names;
        mpRoot->GetChildren(nullptr, &names, nullptr);
        return names.GetSize();
    }

    PropertySet mPrefs;
    static inline int sReloads = 0;
};

TEST_F(ResourcePatchSetTest, NamesAreFoundThroughEnabledSetsByPriority) {
    WriteNote(mpA, "shared.note", 1);
    WriteNote(mpB, "shared.note", 2);
    WriteNote(mpB, "onlyb.note", 3);
    ResourcePatchSet* low = MakeSet("Low", 10, "<B>/");
    ResourcePatchSet* high = MakeSet("High", 20, "<A>/");
    EXPECT_FALSE(ResourceFinder::Exists(Symbol("shared.note")));

    ASSERT_TRUE(low->Enable(true, true));
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.note")).Get(), mpB);
    ASSERT_TRUE(high->Enable(true, true));
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.note")).Get(), mpA);
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("onlyb.note")).Get(), mpB);
    EXPECT_EQ(ResourceFinder::LocateAddress(Symbol("shared.note")),
              mpA->GetAddress().GetChildAddress(Symbol("shared.note")));
    EXPECT_EQ(RootRecordCount(), 2);
    EXPECT_TRUE(high->Enable(true, true));  // already enabled: no second record
    EXPECT_EQ(RootRecordCount(), 2);

    { // Enumerations agree with the search: one entry per name, the higher priority's.
        Map<Symbol, Ptr<ResourceConcreteLocation>> locations;
        EXPECT_TRUE(ResourceFinder::GetResourceLocations(&locations, nullptr));
        EXPECT_EQ(locations.size(), 2u);
        EXPECT_EQ(locations[Symbol("shared.note")].Get(), mpA);
        Set<String> names;
        const String mask("*.note");
        ResourceFinder::GetResourceNames(&names, &mask);
        EXPECT_EQ(names.size(), 2u);
    }
    { // The preferences list the enabled sets with their priorities.
        Map<Symbol, int> active = ActiveSets();
        EXPECT_EQ(active.size(), 2u);
        EXPECT_EQ(active[Symbol("High")], 20);
        EXPECT_EQ(active[Symbol("Low")], 10);
    }
    { // A changed priority takes effect once the set is enabled again.
        low->SetPriority(30);
        EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.note")).Get(), mpA);
        ASSERT_TRUE(low->Disable(false));
        ASSERT_TRUE(low->Enable(true, false));
        EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.note")).Get(), mpB);
    }
    { // A disabled set leaves the search but still finds through its own sources.
        ASSERT_TRUE(high->Disable(false));
        ASSERT_TRUE(low->Disable(false));
        EXPECT_FALSE(ResourceFinder::Exists(Symbol("shared.note")));
        EXPECT_EQ(high->LocateConcrete(Symbol("shared.note")).Get(), mpA);
        EXPECT_EQ(RootRecordCount(), 0);
        EXPECT_TRUE(ActiveSets().empty());
        EXPECT_GT(sReloads, 0);
    }
}

TEST_F(ResourcePatchSetTest, EqualPrioritiesAnswerInTheOrderEnabled) {
    WriteNote(mpA, "shared.note", 1);
    WriteNote(mpB, "shared.note", 2);
    ResourcePatchSet* second = MakeSet("Second", 10, "<A>/");
    ResourcePatchSet* first = MakeSet("First", 10, "<B>/");
    ASSERT_TRUE(first->Enable(false, false));
    ASSERT_TRUE(second->Enable(false, false));
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.note")).Get(), mpB);
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("First")).Get(), first);
    Set<Symbol> names;
    ResourcePatchSet::GetAllNames(&names);
    EXPECT_EQ(names.size(), 2u);

    // A set without mappings enables, inserts nothing and is recorded all the same; a sticky
    // set is recorded in the sticky list too.
    ResourcePatchSet* empty = MakeSet("Empty", 3, nullptr, ResourcePatchSet::eFlag_Sticky);
    ASSERT_TRUE(empty->Enable(true, false));
    EXPECT_EQ(RootRecordCount(), 2);
    EXPECT_EQ(ActiveSets()[Symbol("Empty")], 3);
    Set<Symbol>* sticky = mPrefs.GetKeyValue<Set<Symbol>>(ResourcePatchSet::StickySetsKey());
    ASSERT_NE(sticky, nullptr);
    EXPECT_EQ(sticky->count(Symbol("Empty")), 1u);
    ASSERT_TRUE(empty->Disable(false));
    EXPECT_EQ(mPrefs.GetKeyValue<Set<Symbol>>(ResourcePatchSet::StickySetsKey())->count(Symbol("Empty")), 0u);
}

TEST_F(ResourcePatchSetTest, SetsWaitForMissingLocations) {
    // A key of the wrong type is overwritten with the right one.
    mPrefs.SetKeyValue(ResourcePatchSet::ActiveSetsKey(), int(7));
    ResourcePatchSet* later = MakeSet("Later", 5, "<Later>/");
    EXPECT_FALSE(later->Enable(true, true));
    std::vector<Ptr<ResourcePatchSet>> pending;
    ResourcePatchSet::GetPendingSets(&pending);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Get(), later);
    EXPECT_FALSE(later->Enable(true, true));  // listed once
    pending.clear();
    ResourcePatchSet::GetPendingSets(&pending);
    EXPECT_EQ(pending.size(), 1u);

    {
        ResourceLogicalLocation made(Symbol("<Later>/"));
        EXPECT_TRUE(later->Enable(true, true));
        pending.clear();
        ResourcePatchSet::GetPendingSets(&pending);
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(ActiveSets()[Symbol("Later")], 5);
        EXPECT_TRUE(later->Disable(true));
    }
}

TEST_F(ResourcePatchSetTest, SwitchingReleasesAffectedResources) {
    WriteNote(mpA, "shared.note", 1);
    WriteNote(mpB, "shared.note", 2);
    WriteNote(mpA, "locked.note", 3);
    ResourcePatchSet* low = MakeSet("Low", 10, "<B>/");
    ResourcePatchSet* high = MakeSet("High", 20, "<A>/");
    ASSERT_TRUE(low->Enable(true, false));
    Handle<Note> shared = Open("shared.note");
    ASSERT_EQ(shared.GetObject()->mValue, 2);
    EngineFrameCounters::AdvanceRenderFrame();

    // Enabling a set that serves the name unloads the old object; the next use reads the new one.
    ConsoleCapture console;
    ASSERT_TRUE(high->Enable(true, false));
    EXPECT_FALSE(shared.IsLoaded());
    EXPECT_EQ(shared.GetObject()->mValue, 1);

    { // A locked resource blocks the disable; its name is reported and the set stays.
        HandleLock<Note> locked(Open("locked.note"));
        ASSERT_NE(locked.GetObject(), nullptr);
        EngineFrameCounters::AdvanceRenderFrame();
        DCArray<Symbol> blocking;
        EXPECT_FALSE(high->Disable(false, &blocking));
        ASSERT_EQ(blocking.GetSize(), 1);
        EXPECT_EQ(blocking[0], Symbol("locked.note"));
        EXPECT_TRUE(high->IsEnabled());
        EXPECT_TRUE(console.Contains("cannot release"));
        EXPECT_FALSE(shared.IsLoaded());  // what could go went
        EXPECT_EQ(ActiveSets().count(Symbol("High")), 1u);
        // With force it goes all the same.
        EXPECT_TRUE(high->Disable(true, nullptr));
        EXPECT_FALSE(high->IsEnabled());
    }
    EXPECT_EQ(shared.GetObject()->mValue, 2);
}

TEST_F(ResourcePatchSetTest, AKeptPropertySetOffersItsParents) {
    std::ofstream(mFolderA.File("child.prop")) << "x";
    std::ofstream(mFolderB.File("parent.prop")) << "x";
    ASSERT_TRUE(mpA->Rescan() && mpB->Rescan());
    ResourcePatchSet* low = MakeSet("Low", 10, "<B>/");
    ResourcePatchSet* high = MakeSet("High", 20, "<A>/");
    ASSERT_TRUE(low->Enable(false, false));
    ASSERT_TRUE(high->Enable(false, false));
    // Both sets installed as loaded objects of records found by the search.
    MetaClassDescription* type = GetTypeDescription<PropertySet>();
    Handle<PropertySet> child(Cache().GetHandle(ResourceAddress("child.prop"), type));
    Handle<PropertySet> parent(Cache().GetHandle(ResourceAddress("parent.prop"), type));
    ASSERT_NE(child.GetHandleObjectInfo(), nullptr);
    ASSERT_NE(parent.GetHandleObjectInfo(), nullptr);
    child.GetHandleObjectInfo()->SetHandleObjectPointer(new PropertySet());
    parent.GetHandleObjectInfo()->SetHandleObjectPointer(new PropertySet());
    ASSERT_TRUE(child.GetObject()->AddParent(parent, false, true, false, false));
    EngineFrameCounters::AdvanceRenderFrame();

    // The child is locked: it stays, and its parent (served by another set, and held by the
    // child's own lock on it) is offered too and stays with it.
    ConsoleCapture console;
    {
        HandleLock<PropertySet> lock(child);
        DCArray<Symbol> blocking;
        EXPECT_FALSE(high->Disable(false, &blocking));
        ASSERT_EQ(blocking.GetSize(), 2);
        Set<Symbol> names;
        for (const Symbol& name : blocking)
            names.insert(name);
        EXPECT_EQ(names.count(Symbol("child.prop")), 1u);
        EXPECT_EQ(names.count(Symbol("parent.prop")), 1u);
        EXPECT_TRUE(child.IsLoaded());
        EXPECT_TRUE(parent.IsLoaded());
    }
    // Unlocked, the child goes at once; the parent is only offered while a child keeps it, and
    // belongs to a set that stays.
    EXPECT_TRUE(high->Disable(false, nullptr));
    EXPECT_FALSE(child.IsLoaded());
    EXPECT_TRUE(parent.IsLoaded());
}

TEST(ResourcePatchSetTypes, MappingsAreDescribed) {
    MetaClassDescription* data = GetTypeDescription<ResourcePatchSet::SetData>();
    ASSERT_NE(data->FindMember("mSrcLocation"), nullptr);
    EXPECT_EQ(data->mpFirstMember, data->FindMember("mSrcLocation"));
    EXPECT_EQ(data->mpFirstMember->mpNextMember, data->FindMember("mDstLocation"));
    MetaClassDescription* array = GetTypeDescription<DCArray<ResourcePatchSet::SetData>>();
    EXPECT_NE(array->FindMember("Baseclass_ContainerInterface"), nullptr);
    EXPECT_NE(array->FindMember("mSize"), nullptr);
    EXPECT_NE(array->FindMember("mCapacity"), nullptr);
    EXPECT_STREQ(GetMetaTypeName<DCArray<ResourcePatchSet::SetData>>(), "class DCArray<struct ResourcePatchSet::SetData>");
}

}  // namespace
