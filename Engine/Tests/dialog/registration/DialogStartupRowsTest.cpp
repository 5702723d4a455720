/*
 * Checks that the dialog and voice types get into the startup tables and from there into the meta
 * registry. The first test fills the tables through Dialog_ProvideStartupRows and looks for
 * expected row names. The second runs some rows' getters from two threads in a child process. The
 * third fills the tables from three providers, calls Meta_RegisterAllTypes, and then compares
 * lookups by name with the descriptions the C++ types give. Providers have to run before that
 * registration, and the lookups after it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "animation/registration/AnimationStartupRows.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "dialog/registration/DialogStartupRows.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/Handle.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/language/LanguageDatabase.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "support/engine/StartupRowsTestSupport.h"

namespace dialog_startup_rows_test {

// The game-type rows of voice and dialogs: every one of them is provided.
const char* const kDialogRows[] = {
    "LanguageRes", "Localization::Language", "PhonemeKey", "CompressedPhonemeKeys", "DialogItem::EnumPlaybackMode",
    "DlgChoice", "DlgChoicesChildPre", "DlgChoicesChildPost",
    "DlgConditionalCase", "DlgConditionInput", "DlgConditionRule", "DlgConditionTime", "DlgFolderChild",
    "DlgNodeChoices", "DlgNodeConditional", "DlgNodeChore", "DlgNodeExchange", "DlgNodeExit", "DlgNodeIdle",
    "DlgNodeJump", "DlgNodeLogic", "DlgNodeNotes", "DlgObjectProps", "DlgNodeScript", "DlgNodeSequence",
    "DlgNodeSequence::Element", "DlgNodeParallel", "DlgNodeParallel::PElement", "DlgNodeStart", "DlgNodeText",
    "DlgNodeWait", "DlgNodeMarker", "DlgNodeStoryBoard", "DlgNodeCancelChoices", "DlgNodeStats",
    "DlgNodeStats::Cohort", "DlgObjID", "LanguageDB", "LanguageLookupMap", "LanguageResProxy", "UID::Generator",
    "UID::Owner", "PreloadPackage::RuntimeDataDialog", "PreloadPackage::RuntimeDataDialog::DialogResourceInfo",
    "DlgNodeInstanceSequence::ElemInstanceData", "DlgNodeInstanceParallel::ElemInstanceData",
};

// Presence is checked in one direction: a missing name fails and is printed, while a row the lists
// here do not name passes. A new type therefore needs its name added to kDialogRows to be covered.
TEST(DialogStartupRows, VoiceAndDialogRowsAreProvided) {
    Dialog_ProvideStartupRows();
    // RowNames gives a set, so a count is 0 or 1. A row entered twice would still count as 1 here;
    // doubled names are looked for in the last test, after registration.
    const std::set<std::string> filled = startuptest::RowNames(MetaStartupTable::eGameTypes);
    for (const char* name : kDialogRows)
        EXPECT_EQ(filled.count(name), 1u) << name;
    const std::set<std::string> containers = startuptest::RowNames(MetaStartupTable::eContainers);
    for (const char* name : {"DCArray<DlgNodeInstanceSequence::ElemInstanceData>",
                             "DCArray<DlgNodeInstanceParallel::ElemInstanceData>"})
        EXPECT_EQ(containers.count(name), 1u) << name;
    EXPECT_EQ(containers.count("Map<Symbol,Localization::Language>"), 1u);
    EXPECT_EQ(containers.count("Map<unsigned long,LanguageRes>"), 1u);
    EXPECT_EQ(containers.count("Map<DlgObjID,int,DlgObjIDLess>"), 1u);
}

TEST(DialogStartupRows, RowsRunFromTwoThreadsAtOnce) {
    // In this style the child process starts the test binary again and runs just this test, so
    // descriptions that earlier tests built here are not there to hide a race. The comma
    // expression then provides the rows before the threads start on them, and exit code 0 is the
    // pass signal.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, where nothing is built yet.
    EXPECT_EXIT((Dialog_ProvideStartupRows(), startuptest::RunGetterRowsFromTwoThreadsAndExit(
                                                  {"DlgNodeExit", "UID::Generator", "Localization::Language",
                                                   "Map<unsignedlong,LanguageRes,less<unsignedlong>>"})),
                ::testing::ExitedWithCode(0), "");
}

// The comparisons are between pointers. A second description under the same name would be found by
// FindBySymbol and still fail, because it is not the object GetTypeDescription returns.
TEST(DialogStartupRows, DialogResourcesAreRegisteredAsThemselvesAndEveryNameOnce) {
    Animation_ProvideStartupRows();
    Dialog_ProvideStartupRows();
    Voice_ProvideAnimatedValueTypes();
    Meta_RegisterAllTypes();
    // The handle-mixer and keyed-value rows reach the real classes, not stand-ins by their names.
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Dlg")), GetTypeDescription<Dlg>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("DialogResource")), GetTypeDescription<DialogResource>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("DialogItem::EnumPlaybackMode")),
              GetTypeDescription<DialogItem::EnumPlaybackMode>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("LanguageDatabase")), GetTypeDescription<LanguageDatabase>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("PreloadPackage::RuntimeDataDialog")),
              GetTypeDescription<PreloadPackage::RuntimeDataDialog>());
    // Having the handle type registered is not enough for animation: its description must also
    // carry the operation that makes an animated value, or FindOperation returns null.
    EXPECT_NE(GetTypeDescription<Handle<Dlg>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_NE(GetTypeDescription<Handle<LanguageDatabase>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<Dlg>>")),
              GetTypeDescription<KeyframedValue<Handle<Dlg>>>());
    // The execution counts' map and the older type saved dialog states name it by: both found
    // by name from the start, so states saved either way load.
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("Map<DlgObjID,int,DlgObjIDLess>")), nullptr);
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("Map<DlgObjID,int,less<DlgObjID>>")), nullptr);
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("CompressedPhonemeKeys")), nullptr);
    // No two registered descriptions answer to one name.
    std::set<uint64_t> names;
    // Collects the names of the offenders, so that a failure prints them. The first description
    // with a given hash goes into the set; for a second one insert reports false and its name is
    // appended.
    std::string doubled;
    for (MetaClassDescription* desc : startuptest::ListedDescriptions())
        if (!names.insert(desc->mHash.GetCRC()).second)
            doubled += std::string(desc->GetCleanTypeName().c_str()) + " ";
    EXPECT_EQ(doubled, "");
    EXPECT_EQ(Meta_ReportSharedTypeNames(), 0);
}

}  // namespace dialog_startup_rows_test
