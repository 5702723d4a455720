// The demo's graph dialog, written by the game-data tool from its dialog source, loads from the
// built game-data archive and answers its lookups and jumps.
#include <gtest/gtest.h>

#include <memory>

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/files/PlatformFile.h"
#include "resource/archive/KVArchive2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/engine/ArchiveServices.h"

// Loads resources from the built demo archive through the same type descriptions that the engine
// uses. Archive services, types and the object cache are set up once for the suite, while the node
// and child classes are registered and unregistered around each test.
class DemoDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(StartArchiveServices());
        Meta_RegisterAllTypes();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    static void TearDownTestSuite() {
        // The cache goes before the archive services, the reverse of the order in which they were
        // started.
        HandleObjectCache::Destroy();
        StopArchiveServices();
    }
    void SetUp() override { DlgRegisterNodeAndChildClasses(); }
    void TearDown() override { DlgUnregisterNodeAndChildClasses(); }

    // Reads resource `name` of the built archive into `object` through its type; the answer.
    template <class T>
    static int ReadFromArchive(const char* name, T& object) {
        // A file that does not open, an archive that does not load, a missing resource or a stream
        // that is refused gives -1. Otherwise the caller gets the serializer's own result, to
        // compare with eMetaOp_Succeed.
        Ptr<DataStream> file =
            DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
        if (!file)
            return -1;
        // Declared before the resource stream and the MetaStream, so it is destroyed after both of
        // them.
        std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
        Ptr<DataStream> stream = archive && archive->IsLoaded() ? archive->OpenResource(Symbol(name)) : nullptr;
        MetaStream meta;
        if (!stream || !meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
            return -1;
        const int answer = Meta_SerializeFull(&meta, &object, GetTypeDescription<T>());
        meta.Close();
        return answer;
    }
};

TEST_F(DemoDialog, IntroLoadsFromTheBuiltArchive) {
    Dlg dlg;
    ASSERT_EQ(ReadFromArchive("demo_intro.dlog", dlg), eMetaOp_Succeed) << PLAYHOST_DEMO_ARCHIVE;

    EXPECT_EQ(dlg.mName, String("demo_intro.dlog"));
    ASSERT_NE(dlg.GetDefaultFolder(), nullptr);
    EXPECT_EQ(dlg.GetDefaultFolder()->mName, Symbol("Main"));
    DlgNode* begin = dlg.FindNodeByName(Symbol("begin"));
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->GetClassID(), 11);
    auto* back = dynamic_cast<DlgNodeJump*>(dlg.FindNodeByName(Symbol("back")));
    ASSERT_NE(back, nullptr);
    // The jump named "back" leads to "begin", and the next check finds "begin" at the head of the
    // jump's own chain: the dialog loops.
    EXPECT_EQ(back->ResolveTargetIn(dlg), begin->mDlgObjID);
    EXPECT_EQ(dlg.FindChainFirstNode(back->mDlgObjID), begin);
    auto* leave = dynamic_cast<DlgChoice*>(dlg.FindChildByName(Symbol("leave")));
    ASSERT_NE(leave, nullptr);
    ASSERT_EQ(leave->GetNumConditions(), 1);
    // The cast is unchecked and relies on the demo source giving this choice a time condition of 4
    // seconds.
    EXPECT_EQ(static_cast<DlgConditionTime*>(leave->mConditions[0].Get())->mSeconds, 4.0f);
    EXPECT_EQ(dlg.ClassifyChainFrom(begin->mDlgObjID), 2);
    EXPECT_EQ(dlg.mLangDB.mLanguageResources.size(), 2u);
}

TEST_F(DemoDialog, TheProjectFileSelectsTheGraphSystem) {
    // The settings are an ordinary property set read from the same archive; the version is then
    // derived from its contents.
    PropertySet settings;
    ASSERT_EQ(ReadFromArchive("dialog_system_info.prop", settings), eMetaOp_Succeed);
    EXPECT_EQ(DlgSystemVersionFromSettings(settings), 2);
}
