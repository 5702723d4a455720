#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dialog/registration/DialogStartupRows.h"
#include "meta/StartupTypeRegistration.h"
#include "support/StartupRowsTestSupport.h"

namespace dialog_startup_rows_test {

// The game-type rows of voice and dialogs: every one of them is provided.
const char* const kDialogRows[] = {
    "LanguageRes", "Localization::Language", "PhonemeKey", "DlgChoice", "DlgChoicesChildPre", "DlgChoicesChildPost",
    "DlgConditionalCase", "DlgConditionInput", "DlgConditionRule", "DlgConditionTime", "DlgFolderChild",
    "DlgNodeChoices", "DlgNodeConditional", "DlgNodeChore", "DlgNodeExchange", "DlgNodeExit", "DlgNodeIdle",
    "DlgNodeJump", "DlgNodeLogic", "DlgNodeNotes", "DlgObjectProps", "DlgNodeScript", "DlgNodeSequence",
    "DlgNodeSequence::Element", "DlgNodeParallel", "DlgNodeParallel::PElement", "DlgNodeStart", "DlgNodeText",
    "DlgNodeWait", "DlgNodeMarker", "DlgNodeStoryBoard", "DlgNodeCancelChoices", "DlgNodeStats",
    "DlgNodeStats::Cohort", "DlgObjID", "LanguageDB", "LanguageLookupMap", "LanguageResProxy", "UID::Generator",
    "UID::Owner", "PreloadPackage::RuntimeDataDialog", "PreloadPackage::RuntimeDataDialog::DialogResourceInfo",
};

TEST(DialogStartupRows, VoiceAndDialogRowsAreProvided) {
    Dialog_ProvideStartupRows();
    const std::set<std::string> filled = startuptest::RowNames(MetaStartupTable::eGameTypes);
    for (const char* name : kDialogRows)
        EXPECT_EQ(filled.count(name), 1u) << name;
    // Types of dialogs not built yet stay pending under their names.
    for (const char* name : {"Font::FontCreateParam", "DlgNodeInstanceSequence::ElemInstanceData"})
        EXPECT_EQ(filled.count(name), 0u) << name;
    const std::set<std::string> containers = startuptest::RowNames(MetaStartupTable::eContainers);
    EXPECT_EQ(containers.count("Map<Symbol,Localization::Language>"), 1u);
    EXPECT_EQ(containers.count("Map<unsigned long,LanguageRes>"), 0u);
}

TEST(DialogStartupRows, RowsRunFromTwoThreadsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, where nothing is built yet.
    EXPECT_EXIT((Dialog_ProvideStartupRows(), startuptest::RunGetterRowsFromTwoThreadsAndExit(
                                                  {"DlgNodeExit", "UID::Generator", "Localization::Language"})),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace dialog_startup_rows_test
