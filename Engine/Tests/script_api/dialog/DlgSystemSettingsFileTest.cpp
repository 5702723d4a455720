#include <gtest/gtest.h>

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "support/engine/ConsoleCapture.h"

namespace dlg_system_settings_file_test {

class DlgSettingsFile : public SceneTestGame {
protected:
    void TearDown() override {
        DlgSystemSettings::ReleaseLoaded();
        SceneTestGame::TearDown();
    }
};

// The project's "dialog_system_settings.dss" is read at the first use that finds it (also when
// it was not there at an earlier one); a project without one says nothing and no group applies.
TEST_F(DlgSettingsFile, TheProjectFileIsLoadedOnFirstUseAndItsAbsenceIsSilent) {
    DlgNodeText text;
    DCArray<Handle<PropertySet>> groups;
    {
        ConsoleCapture console;
        EXPECT_EQ(DlgSystemSettings::GetCurrent(), nullptr);
        text.CollectGroupProps(1, groups);
        EXPECT_EQ(groups.GetSize(), 0);
        EXPECT_EQ(console.GetLineCount(), 0u);
    }

    DlgSystemSettings written;
    DlgObjectPropsMap::GroupDefinition* definition = written.mPropsMapUser.AddGroupDefinition();
    definition->mGroupCat = DlgObjectPropsMap::eAllNodes;
    definition->mhProps.SetObject(ResourceAddress(Symbol("nodes.prop")), GetTypeDescription<PropertySet>());
    const layouttest::StreamImage image = layouttest::WriteImage(written);
    WriteBytes("dialog_system_settings.dss", image.With(image.mMain));
    DlgSystemSettings* loaded = DlgSystemSettings::GetCurrent();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->mPropsMapUser.mGroupDefinitions.GetSize(), 1);
    text.CollectGroupProps(1, groups);
    ASSERT_EQ(groups.GetSize(), 1);
    EXPECT_EQ(groups[0].GetObjectName(), Symbol("nodes.prop"));

    // Settings set by hand take the project's place until cleared.
    DlgSystemSettings byHand;
    DlgSystemSettings::SetCurrent(&byHand);
    EXPECT_EQ(DlgSystemSettings::GetCurrent(), &byHand);
    DlgSystemSettings::SetCurrent(nullptr);
    EXPECT_EQ(DlgSystemSettings::GetCurrent(), loaded);
}

// New settings give children the choice presentation module's set when the cache knows it.
TEST_F(DlgSettingsFile, NewSettingsGiveChildrenTheChoicePresentationSet) {
    const DlgSystemSettings without;
    EXPECT_EQ(without.mPropsMapUser.mGroupDefinitions.GetSize(), 0);
    HandleObjectCache::Get()->AddGeneratedObject(new PropertySet(), GetTypeDescription<PropertySet>(),
                                                 Symbol("module_dlg_choice_presentation.prop"), false);
    const DlgSystemSettings with;
    ASSERT_EQ(with.mPropsMapUser.mGroupDefinitions.GetSize(), 1);
    EXPECT_EQ(with.mPropsMapUser.mGroupDefinitions[0]->mGroupCat, DlgObjectPropsMap::eAllChildren);
    EXPECT_EQ(with.mPropsMapUser.mGroupDefinitions[0]->mhProps.GetObjectName(),
              Symbol("module_dlg_choice_presentation.prop"));
    EXPECT_EQ(with.mPropsMapProduction.mGroupDefinitions.GetSize(), 0);
}

}  // namespace dlg_system_settings_file_test
