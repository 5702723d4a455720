// The demo's style guide, built by the game-data tool from "crab.style.json", loads from the
// built game-data archive with its classes, groups, default class and alternate names.
#include <gtest/gtest.h>

#include <memory>

#include "acting/TransitionMap.h"
#include "acting/style/StyleGuide.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/registration/MetaRegistration.h"
#include "os/files/PlatformFile.h"
#include "resource/archive/KVArchive2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/engine/ArchiveServices.h"

namespace demo_style_guide_test {

class DemoStyleGuideTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(StartArchiveServices());
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    static void TearDownTestSuite() {
        HandleObjectCache::Destroy();
        StopArchiveServices();
    }
    void TearDown() override { RandomGenerator::Global() = RandomGenerator(); }

    // Reads resource `name` of the built archive into `object` through its type; the answer.
    template <class T>
    static int ReadFromArchive(const char* name, T& object) {
        Ptr<DataStream> file =
            DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
        if (!file)
            return -1;
        std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
        Ptr<DataStream> stream = archive && archive->IsLoaded() ? archive->OpenResource(Symbol(name)) : nullptr;
        MetaStream meta;
        if (!stream || !meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
            return -1;
        const int answer = Meta_SerializeFull(&meta, &object, GetTypeDescription<T>());
        meta.Close();
        return answer;
    }
    static int ReadGuide(StyleGuide& guide) { return ReadFromArchive("crab.style", guide); }
};

TEST_F(DemoStyleGuideTest, TheCrabsGuideLoadsFromTheBuiltArchive) {
    StyleGuide guide;
    ASSERT_EQ(ReadGuide(guide), eMetaOp_Succeed) << PLAYHOST_DEMO_ARCHIVE;
    EXPECT_EQ(guide.mFlags.mFlags, 1);
    ASSERT_EQ(guide.mPaletteClassPtrs.GetSize(), 2);
    ActingPaletteClass* calm = guide.GetDefaultPaletteClass();
    ASSERT_NE(calm, nullptr);
    EXPECT_EQ(calm->mName, String("Calm"));
    EXPECT_EQ(guide.FindPaletteClassByName(String("HAPPY"))->mName, String("Excited"));
    EXPECT_EQ(guide.FindPaletteClassByName(String("neutral")), calm);
    EXPECT_TRUE(guide.FindPaletteClassByName(String("Excited"))->mInstantChange);

    ASSERT_EQ(calm->mPaletteGroupPtrs.GetSize(), 2);
    ActingPaletteGroup* breathe = calm->GetDefaultPaletteGroup();
    EXPECT_EQ(breathe->mName, String("Breathe"));
    EXPECT_FLOAT_EQ(breathe->mWeight, 3.0f);
    EXPECT_EQ(breathe->mIdle.mhAnim.GetObjectName(), Symbol("crab_idle.anm"));
    EXPECT_EQ(breathe->mTalkingIdle.mhChore.GetObjectName(), Symbol("crab_hop.chore"));
    EXPECT_FLOAT_EQ(breathe->mIdleTransitionTimeOverride, 0.5f);
    ActingPaletteGroup* fidget = calm->FindPaletteGroupByName(String("fidget"));
    ASSERT_NE(fidget, nullptr);
    EXPECT_EQ(fidget->mIdle.mhChore.GetObjectName(), Symbol("crab_scuttle.chore"));
    EXPECT_EQ(fidget->mIdleTransitionKind.mVal, ActingPaletteGroup::eTransitionEaseInOut);
    ASSERT_EQ(calm->mPalettePtrs.GetSize(), 1);
    EXPECT_EQ(calm->mPalettePtrs[0]->mGroupMembershipUID, breathe->miUniqueID);
    EXPECT_TRUE(calm->mPalettePtrs[0]->HasResource(Symbol("crab_pinch.chore")));

    // A seeded draw by weight, Breathe 3 to Fidget 1.
    RandomGenerator::Global().Seed(134, 0, 0, 0);
    RandomGenerator expected(134, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        const double p = double(expected.NextUInt32()) / 4294967296.0 * 4.0;
        EXPECT_EQ(calm->ChooseRandomPaletteGroup(false), p < 3.0 - 0.000001 ? breathe : fidget) << i;
    }
}

// The transition-map module's files, written by the tool from the module's defaults.
TEST_F(DemoStyleGuideTest, TheArchiveHoldsTheTransitionMapModuleFiles) {
    // The value types the program registers at start-up.
    GetTypeDescription<Handle<TransitionMap>>();
    GetTypeDescription<ResourceGroupInfo>();
    PropertySet module;
    ASSERT_EQ(ReadFromArchive("module_transition_map.prop", module), eMetaOp_Succeed);
    EXPECT_NE(module.GetKeyValue<Handle<TransitionMap>>(Symbol("Transition Map- Map"), false), nullptr);
    PropertySet groups;
    ASSERT_EQ(ReadFromArchive("anim_group_properties.prop", groups), eMetaOp_Succeed);
    EXPECT_EQ(groups.GetNumKeys(false), 32);
    const ResourceGroupInfo* neck = groups.GetKeyValue<ResourceGroupInfo>(Symbol("AG_Neck"), false);
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(neck->mPriority, 2);
    EXPECT_FLOAT_EQ(neck->mColor.b, 0.95f);
}

// The game-data tool writes the project's auto-acting settings and the dialog and logic-item
// modules' files with their defaults: the project carries "Use New Style Idles" itself.
TEST_F(DemoStyleGuideTest, TheArchiveHoldsTheActingAndDialogModuleDefaults) {
    PropertySet acting;
    ASSERT_EQ(ReadFromArchive("project_auto_acting.prop", acting), eMetaOp_Succeed);
    EXPECT_EQ(acting.GetNumKeys(false), 38);
    ASSERT_NE(acting.GetKeyValue<bool>(Symbol("Use New Style Idles"), false), nullptr);
    EXPECT_TRUE(*acting.GetKeyValue<bool>(Symbol("Use New Style Idles"), false));
    ASSERT_NE(acting.GetKeyValue<float>(Symbol("Talking Idle Transition Time"), false), nullptr);
    EXPECT_FLOAT_EQ(*acting.GetKeyValue<float>(Symbol("Talking Idle Transition Time"), false), 0.1f);
    // The dialog module's keys name dialog types, described above this area: only its presence.
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file);
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
    ASSERT_TRUE(archive && archive->IsLoaded());
    EXPECT_TRUE(archive->OpenResource(Symbol("module_dialog.prop")));
    PropertySet item;
    ASSERT_EQ(ReadFromArchive("module_logicGroup_logicItem_dlgNode.prop", item), eMetaOp_Succeed);
    ASSERT_NE(item.GetKeyValue<int32_t>(Symbol("Execution Count"), false), nullptr);
    EXPECT_EQ(*item.GetKeyValue<int32_t>(Symbol("Execution Count"), false), 0);
    // The chore recorder's module set, the renderable module's parent, has no keys.
    PropertySet chorecorder;
    ASSERT_EQ(ReadFromArchive("module_chorecorder.prop", chorecorder), eMetaOp_Succeed);
    EXPECT_EQ(chorecorder.GetNumKeys(false), 0);
}

}  // namespace demo_style_guide_test
