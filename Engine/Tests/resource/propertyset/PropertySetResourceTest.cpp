#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "core/jobs/DeferredCallQueue.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/handles/ResourceOperations.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/KilledChildRun.h"
#include "support/host/TempFolder.h"

namespace {

int ValueOf(PropertySet* set, const char* key) {
    int* value = set != nullptr ? set->GetKeyValue<int>(Symbol(key)) : nullptr;
    return value != nullptr ? *value : -1;
}

// A directory location "<Data>/" in a fresh folder, searched from the root "<>", the handle
// object cache and the deferred-call queue that finishes saves on the main loop.
class PropertySetResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
        mpData = new ResourceConcreteLocation_Directory(Symbol("<Data>/"), String(DataFolder().c_str()));
        mRoot.AddChild(Symbol("Data"), 1, mpData);
        mRoot.Activate();
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
        mRoot.ClearChildren();
        delete mpData;
    }

    void WriteProp(const char* name, PropertySet& set) {
        Ptr<DataStream> target = mpData->Create(String(name), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(target);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&stream, &set, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        ASSERT_GT(stream.Close(), 0u);
    }
    // Reads the file `name` as it is on disk, past the handle cache.
    void ReadProp(const char* name, PropertySet& set) {
        Ptr<DataStream> source = mpData->OpenStream(Symbol(name), ResourceConcreteLocation::eStreamMode_Read, 0);
        ASSERT_TRUE(source);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(source, eMetaStream_Read, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&stream, &set, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
    }
    static Handle<PropertySet> Open(const char* name) {
        Handle<PropertySet> handle;
        handle.SetObject(ResourceAddress(name), GetTypeDescription<PropertySet>());
        return handle;
    }
    // "base.prop" {k = 1, only = 5} and "child.prop" (parent base.prop) {k = 2, sub = {x = 7}}.
    void WriteFamily() {
        PropertySet base;
        base.SetKeyValue(Symbol("k"), 1);
        base.SetKeyValue(Symbol("only"), 5);
        WriteProp("base.prop", base);
        PropertySet child, sub;
        sub.SetKeyValue(Symbol("x"), 7);
        child.SetKeyValue(Symbol("k"), 2);
        child.SetKeyValue(Symbol("sub"), &sub, GetTypeDescription<PropertySet>(), true);
        child.AddParent(Open("base.prop"), false, true, false, false);
        WriteProp("child.prop", child);
    }
    void CompleteSaves() {
        for (int i = 0; i < 200 && DeferredCallQueue::Get()->GetQueuedCount(0) == 0 && mPendingSet != nullptr &&
                        mPendingSet->HasPendingSave();
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DeferredCallQueue::Get()->Drain(0);
    }
    bool Exists(const char* file) const { return std::filesystem::exists(mFolder.File(file)); }
    // The folder of "<Data>/": the test's own, or in the child of a kill test its parent's.
    std::string DataFolder() const {
        const char* given = std::getenv(kKillFolderVariable);
        return given != nullptr ? std::string(given) : mFolder.GetPath();
    }

    static constexpr const char* kKillFolderVariable = "PLAYHOST_PROPSET_KILL_FOLDER";

    ConsoleCapture mConsole;  // load notices stay off the output
    TempFolder mFolder{"propsets"};
    ResourceLogicalLocation mRoot{Symbol("<>")};
    ResourceConcreteLocation_Directory* mpData = nullptr;
    PropertySet* mPendingSet = nullptr;
};

}  // namespace

TEST_F(PropertySetResourceTest, LoadsWithParentsAndRegistersEmbeddedSets) {
    WriteFamily();
    Handle<PropertySet> child = Open("child.prop");
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ValueOf(set, "k"), 2);
    EXPECT_EQ(ValueOf(set, "only"), 5);  // from the parent, loaded on demand
    Handle<PropertySet> base = Open("base.prop");
    EXPECT_TRUE(base.IsLoaded());
    EXPECT_EQ(base.GetHandleObjectInfo()->GetLockCount(), 1);  // held while it has a child
    EXPECT_EQ(set->GetHandleInfo(), child.GetHandleObjectInfo());

    // The embedded set has a record of its own under its embedded name.
    PropertySet* sub = set->GetEmbeddedPropertySet(Symbol("sub"), false);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->mPropertyFlags.Test(eEmbedded));
    const Symbol embeddedName(PropertySet::MakeEmbeddedName(child.GetHandleObjectInfo(), Symbol("sub")));
    const ResourceAddress embeddedAddress(embeddedName, ResourceAddress::eScheme_Cache);
    HandleBase embedded = HandleObjectCache::Get()->FindHandle(embeddedAddress);
    ASSERT_NE(embedded.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(embedded.GetHandleObjectPointer(), sub);
    EXPECT_TRUE(embedded.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_EQ(embedded.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(sub->GetHandleInfo(), embedded.GetHandleObjectInfo());
    embedded.Clear();

    // A new set written into the key replaces the registration; removing the key ends it.
    PropertySet other;
    other.SetKeyValue(Symbol("y"), 8);
    set->SetKeyValue(Symbol("sub"), &other, GetTypeDescription<PropertySet>(), true);
    PropertySet* replaced = set->GetEmbeddedPropertySet(Symbol("sub"), false);
    embedded = HandleObjectCache::Get()->FindHandle(embeddedAddress);
    EXPECT_EQ(embedded.GetHandleObjectPointer(), replaced);
    embedded.Clear();
    EXPECT_TRUE(child.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));  // changed: kept until saved
    EXPECT_TRUE(set->RemoveKey(Symbol("sub")));
    EXPECT_FALSE(HandleObjectCache::Get()->Exists(embeddedAddress));
}

TEST_F(PropertySetResourceTest, SavesThroughATemporaryFileInOrder) {
    WriteFamily();
    Handle<PropertySet> child = Open("child.prop");
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    mPendingSet = set;

    // Two saves one after the other: the second waits for the first, the file ends as the
    // second left it, and no temporary file stays behind.
    set->SetKeyValue(Symbol("k"), 3);
    ASSERT_TRUE(child.Save());
    set->SetKeyValue(Symbol("k"), 4);
    ASSERT_TRUE(child.Save());
    EXPECT_TRUE(set->HasPendingSave());
    CompleteSaves();
    set->CompletePendingSave();
    EXPECT_FALSE(set->HasPendingSave());
    EXPECT_FALSE(Exists("child.prop.saving"));
    EXPECT_FALSE(child.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));  // written: purgable again

    {
        PropertySet fromDisk;
        ASSERT_NO_FATAL_FAILURE(ReadProp("child.prop", fromDisk));
        EXPECT_EQ(ValueOf(&fromDisk, "k"), 4);
        EXPECT_EQ(fromDisk.GetNumParents(), 1);
    }

    // Destroying the set completes a save still in flight.
    set->SetKeyValue(Symbol("k"), 6);
    ASSERT_TRUE(child.Save());
    child.GetHandleObjectInfo()->SetNonPurgable(false);
    child.GetHandleObjectInfo()->Unload();
    mPendingSet = nullptr;
    EXPECT_FALSE(Exists("child.prop.saving"));
    EXPECT_EQ(ValueOf(child.GetObject(), "k"), 6);
}

namespace {

// Whether the process holds `path` open.
bool IsOpenHere(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::equivalent(entry.path(), path, error))
            return true;
    }
    return false;
}

}  // namespace

// A save's temporary file is closed by the save's jobs once its copy has ended: neither its
// descriptor nor the rename waits for the main loop, which finishes the save.
TEST_F(PropertySetResourceTest, ASaveClosesItsTemporaryFileWhenTheCopyEnds) {
    WriteFamily();
    Handle<PropertySet> child = Open("child.prop");
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    mPendingSet = set;
    set->SetKeyValue(Symbol("k"), 3);
    ASSERT_TRUE(child.Save());
    const std::string temp = mFolder.File("child.prop.saving");
    ASSERT_TRUE(Exists("child.prop.saving"));
    bool open = true;
    for (int wait = 0; wait < 5000 && (open = IsOpenHere(temp)); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(open) << "the temporary file stays open until the main loop finishes the save";
    EXPECT_TRUE(set->HasPendingSave());
    CompleteSaves();
    set->CompletePendingSave();
    EXPECT_FALSE(Exists("child.prop.saving"));
    PropertySet fromDisk;
    ASSERT_NO_FATAL_FAILURE(ReadProp("child.prop", fromDisk));
    EXPECT_EQ(ValueOf(&fromDisk, "k"), 3);
}

// A copy into another location is on disk when the copy answers, although saves of sets
// finish on the main loop.
TEST_F(PropertySetResourceTest, ACopyIsWrittenWhenTheCopyAnswers) {
    WriteFamily();
    Handle<PropertySet> base = Open("base.prop");
    ASSERT_NE(base.GetObject(), nullptr);
    const ResourceAddressString target = mpData->GetAddress().GetChildAddressString(String("copy.prop"));
    ASSERT_TRUE(HandleObjectCache::Get()->CopyResource(base.GetHandleObjectInfo(), target));
    EXPECT_TRUE(Exists("copy.prop"));
    EXPECT_FALSE(Exists("copy.prop.saving"));
    Handle<PropertySet> copy = Open("copy.prop");
    ASSERT_NE(copy.GetObject(), nullptr);
    EXPECT_EQ(ValueOf(copy.GetObject(), "only"), 5);
}

TEST_F(PropertySetResourceTest, LookupsFollowParentsThatLoadAndReload) {
    WriteFamily();
    Handle<PropertySet> child = Open("child.prop");
    Handle<PropertySet> base = Open("base.prop");
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ValueOf(set, "only"), 5);
    PropertySet* oldBase = base.GetObject();
    ASSERT_NE(oldBase, nullptr);

    // Reloaded on its own, the parent's old object lets the child go: no lookup reaches it.
    base.GetHandleObjectInfo()->Revert();
    ASSERT_NE(base.GetObject(), nullptr);
    EXPECT_EQ(set->GetNumParents(), 0);
    EXPECT_EQ(ValueOf(set, "only"), -1);
    EXPECT_EQ(ValueOf(set, "k"), 2);

    // Hooked again, the child reads the new object.
    base.GetObject()->SetKeyValue(Symbol("only"), 6);
    ASSERT_TRUE(set->AddParent(base, false, true, false, false));
    EXPECT_EQ(ValueOf(set, "only"), 6);

    // Reloaded with the child, the parent is found through its record again.
    PropertySet::RevertWithParents(child);
    set = child.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ValueOf(set, "only"), 5);
}

TEST_F(PropertySetResourceTest, RevertWithParentsReloadsTheSetAndItsParents) {
    WriteFamily();
    Handle<PropertySet> child = Open("child.prop");
    Handle<PropertySet> base = Open("base.prop");
    ASSERT_NE(child.GetObject(), nullptr);
    child.GetObject()->SetKeyValue(Symbol("k"), 50);
    base.GetObject()->SetKeyValue(Symbol("only"), 60);
    {
        PropertySet newBase;
        newBase.SetKeyValue(Symbol("only"), 9);
        WriteProp("base.prop", newBase);
    }
    PropertySet::RevertWithParents(child);
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ValueOf(set, "k"), 2);
    EXPECT_EQ(ValueOf(set, "only"), 9);
    ASSERT_EQ(set->GetNumParents(), 1);
    EXPECT_TRUE(set->GetParentList().front().mbHooked);
    EXPECT_EQ(base.GetObject()->GetNumChildren(), 1);
}

// Run only as the child of the test below, in a runner of its own: saves "child.prop" with a
// large key through the asynchronous save and waits for it on the main loop; the system stops
// it half-way (SIGXFSZ) once a file grows past 4 KiB.
TEST_F(PropertySetResourceTest, KillChildSavesALargeSetAsynchronously) {
    if (std::getenv(kKillFolderVariable) == nullptr)
        GTEST_SKIP() << "run by AKillDuringAnAsynchronousSaveLeavesTheOldFileWhole";
    Handle<PropertySet> child = Open("child.prop");
    PropertySet* set = child.GetObject();
    ASSERT_NE(set, nullptr);
    mPendingSet = set;
    set->SetKeyValue(Symbol("k"), 99);
    set->SetKeyValue(Symbol("noise"), String(IncompressibleText(300000).c_str()));
    LimitChildFileSize(30);
    child.Save();
    CompleteSaves();
    set->CompletePendingSave();
    _exit(0);  // not reached when the system stopped the save
}

TEST_F(PropertySetResourceTest, AKillDuringAnAsynchronousSaveLeavesTheOldFileWhole) {
    WriteFamily();
    EXPECT_TRUE(RunChildTestStoppedByFileLimit("PropertySetResourceTest.KillChildSavesALargeSetAsynchronously",
                                               kKillFolderVariable, mFolder.GetPath()));
    // The old file is whole: a fresh read gives the set as it was written.
    PropertySet fromDisk;
    ASSERT_NO_FATAL_FAILURE(ReadProp("child.prop", fromDisk));
    EXPECT_EQ(ValueOf(&fromDisk, "k"), 2);
    EXPECT_EQ(fromDisk.GetKeyValue<String>(Symbol("noise")), nullptr);
    EXPECT_EQ(fromDisk.GetNumParents(), 1);
}
