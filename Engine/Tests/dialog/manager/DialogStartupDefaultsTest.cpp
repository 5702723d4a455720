// The classic dialog system as the program starts it: the engine's initialisation (with the
// dialog manager's steps registered as the program registers them, no test fixture making
// anything) makes the five default sets, so after a dialog with choices the dialog state set
// "runtime_dialog_logic.prop", which a save of the game holds, keeps the played items'
// progress and nothing of an item that was only offered. Run in a fresh process: the steps
// stay registered for the rest of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/GameEngine.h"
#include "core/time/Periodic.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/classic/DialogResourceSourceReader.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/manager/DialogManager.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/records/SaveGame.h"
#include "scene/world/SaveLoadManager.h"
#include "script/runtime/PlaybackController.h"
#include "support/host/TempFolder.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace dialog_startup_defaults_test {

// Uids follow the statements: dialog 1, branch 2, "Ask" 3 (exchange 4, line 5), "Later" 6
// (exchange 7, line 8), "Bye" 9 (exchange 10, line 11).
const char* const kQuay =
    "dialog Quay\n"
    "branch START\n"
    "item Ask\n"
    "display 20\n"
    "exchange\n"
    "say 21\n"
    "item Later\n"
    "display 22\n"
    "exchange\n"
    "say 23\n"
    "item Bye\n"
    "display 24\n"
    "leave 1\n"
    "exchange\n"
    "say 25\n";

// "name=yes" for each kind whose default set the object cache holds, in the kinds' order.
std::string DefaultSets() {
    std::string out;
    const std::pair<const char*, Handle<PropertySet>> kinds[] = {
        {"dialog", DialogDialog::GetDefaultProps()},     {"branch", DialogBranch::GetDefaultProps()},
        {"item", DialogItem::GetDefaultProps()},         {"exchange", DialogExchange::GetDefaultProps()},
        {"line", DialogLine::GetDefaultProps()}};
    for (const auto& [name, handle] : kinds)
        out += std::string(name) + (handle.GetHandleObjectInfo() != nullptr ? "=yes " : "=no ");
    return out;
}

// The state set of uid `uid`: "none", or those of its own keys that the item state knows, in
// the order visited, current exchange index, used exchange ids, visible ("empty" for none).
std::string StateOf(PropertySet& runtime, uint32_t uid) {
    PropertySet* state = runtime.GetEmbeddedPropertySet(Symbol(std::to_string(uid).c_str()), false);
    if (state == nullptr)
        return "none";
    std::string out;
    for (const char* key : {"dlg visited", "dlg current exchange index", "dlg used exchange IDs", "dlg visible"})
        if (state->HasKey(Symbol(key), false))
            out += std::string(out.empty() ? "" : ",") + key;
    return out.empty() ? "empty" : out;
}

[[noreturn]] void PlayAClassicDialogFromStartUp() {
    DialogManager::RegisterEngineSteps();
    if (!GameEngine::Initialize(nullptr))
        std::exit(2);
    std::fprintf(stderr, "defaults: %s\n", DefaultSets().c_str());
    Localization::Reset();
    const Symbol prefsName("prefs.prop");
    *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
        new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
    ResourcePatchSet::Create(Symbol("english"), 0, 0);
    auto* database = new LanguageDatabase();
    database->mName = "English.langdb";
    for (int id = 20; id <= 25; ++id) {
        LanguageResource& record = database->mLanguageResources[id];
        record.SetId(id);
        record.SetText(String("Ahoy"));
    }
    const Symbol databaseName("English.langdb");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                            &databaseName);
    Localization::SetLanguageDatabase(String("English.langdb"));
    auto* resource = new DialogResource();
    resource->mName = "quay.dlg";
    DialogResourceSourceReader reader(*resource);
    String error;
    if (!reader.ReadText(String(kQuay), &error, nullptr))
        std::exit(3);
    const Symbol resourceName("quay.dlg");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(resource, GetTypeDescription<DialogResource>(), true,
                                                            &resourceName);
    {
        Handle<DialogResource> quay;
        quay.SetObject(resourceName);
        DialogManager& manager = DialogManager::Get();
        const int32_t id = manager.Run(quay, String("Quay"), String());
        const char* picks[] = {"Ask", "Bye"};
        int picked = 0;
        for (int frame = 0; frame < 400 && manager.GetDialogInstance(id) != nullptr; ++frame) {
            PlaybackController::UpdateAll(0.25f, 0.25f);
            Periodic::UpdateAll();
            manager.Update();
            DialogInstance* instance = manager.GetDialogInstance(id);
            if (instance == nullptr || picked == 2 || instance->GetNumChoices() == 0)
                continue;
            for (int32_t choice = 0; choice < instance->GetNumChoices(); ++choice)
                if (instance->GetChoiceName(choice) == String(picks[picked])) {
                    instance->SelectChoice(choice);
                    ++picked;
                    break;
                }
        }
        std::fprintf(stderr, "picked %d, ended %s\n", picked, manager.GetDialogInstance(id) == nullptr ? "yes" : "no");
        manager.Update();  // tidies the sets the ended instances kept
        Handle<PropertySet> handle = manager.GetRuntimeState();
        PropertySet* runtime = handle.GetObject();
        if (runtime == nullptr)
            std::exit(4);
        std::fprintf(stderr, "dialog %s; branch %s; Ask %s; Later %s; Bye %s\n", StateOf(*runtime, 1).c_str(),
                     StateOf(*runtime, 2).c_str(), StateOf(*runtime, 3).c_str(), StateOf(*runtime, 6).c_str(),
                     StateOf(*runtime, 9).c_str());
        // A save of the game holds that very set.
        TempFolder folder("dialog-startup-save");
        Ptr<ResourceConcreteLocation> saves = ResourceConcreteLocation_Directory::Create(
            Symbol("<DialogSaves>/"), String((folder.GetPath() + "/").c_str()), false);
        SaveLoadManager::Initialize();
        Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(Symbol("<DialogSaves>/"),
                                                                        String("classic.bundle"), true);
        if (bundle.GetObject() == nullptr || !SaveLoadManager::SaveToBundle(bundle.GetObject()))
            std::exit(5);
        const auto* save =
            static_cast<SaveGame*>(bundle->FindResourceInfo(Symbol(kSaveGameEntryName))->mpObject);
        const ResourceBundle::ResourceInfo* saved = bundle->FindResourceInfo(Symbol("runtime_dialog_logic.prop"));
        std::fprintf(stderr, "saved: %s\n",
                     save->mRuntimePropNames.count(Symbol("runtime_dialog_logic.prop")) == 1 && saved != nullptr &&
                             saved->mpObject == runtime
                         ? "the dialog state"
                         : "something else");
        bundle = Handle<ResourceBundle>();
        SaveLoadManager::Shutdown();
    }
    LanguageDatabase::ReleaseCurrent();
    *GameEngine::GetPreferences() = Handle<PropertySet>();
    ResourcePatchSet::DestroyAll();
    Localization::Reset();
    GameEngine::Shutdown();
    std::exit(0);
}

TEST(DialogStartupDefaults, TheEngineMakesTheDefaultSetsAndTheDialogStateKeepsOnlyProgress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayAClassicDialogFromStartUp(), ::testing::ExitedWithCode(0),
                "defaults: dialog=yes branch=yes item=yes exchange=yes line=yes \n"
                "picked 2, ended yes\n"
                "dialog none; branch none; Ask dlg used exchange IDs; Later none; Bye dlg used exchange IDs\n"
                "saved: the dialog state\n");
}

}  // namespace dialog_startup_defaults_test
