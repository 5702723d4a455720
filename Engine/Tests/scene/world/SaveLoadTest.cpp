#include <gtest/gtest.h>

#include <lua.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "engine/GameEngine.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/world/Agent.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Mover.h"
#include "scene/records/SaveGame.h"
#include "scene/world/SaveLoadFunctions.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedGameFolder.h"
#include "support/host/TempFolder.h"

namespace save_load_test {

namespace {

// An agent with the chain a scene gives its agents: agent set -> transient set -> runtime set
// -> `sceneProperties`, its sets named after `scene`.
Ptr<Agent> CreateAgentWithSets(const String& name, Scene* scene, const Handle<PropertySet>& sceneProperties) {
    Ptr<Agent> agent = Agent::Create(name, scene, false);
    if (!agent)
        return agent;
    const String sceneName = scene != nullptr ? scene->GetName() : String();
    Handle<PropertySet> runtime = SaveLoadManager::GetRuntimeProperties(
        SymbolTable::Named(Agent::MakeRuntimePropertiesName(name, sceneName).c_str()));
    Handle<PropertySet> props = Agent::AcquireAgentProperties(name, sceneName);
    if (PropertySet* runtimeSet = runtime.GetObject(); runtimeSet != nullptr && sceneProperties.GetHandleObjectInfo())
        runtimeSet->AddParent(sceneProperties, false, true, false, false);
    agent->GetTransientProperties().AddParent(runtime, false, true, false, false);
    if (PropertySet* agentSet = props.GetObject())
        agentSet->AddParent(agent->GetTransientPropsHandle(), false, true, false, false);
    agent->SetPropertySets(props, runtime);
    return agent;
}

const Symbol kUser("<User>/");
const Symbol kHealth("Health");
const Symbol kChapter("Chapter");
const Symbol kGameLogic("runtime_game_logic.prop");

using Bytes = std::vector<char>;

// Files this process writes stop at `bytes` while it lives, as on a full disk (root too).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        mbSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    bool IsSet() const { return mbSet; }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
    bool mbSet = false;
};

std::string AllText(const ConsoleCapture& console) {
    std::string text;
    for (const ConsoleCapture::Line& line : console.GetLines())
        text += line.mText;
    return text;
}

// A game in a temporary user folder: the handle cache, a script state, the manager, the
// agent "Guy" (no scene) with "Health" 7 in its runtime set, the game-logic runtime set with
// "Chapter" 2, and "game.lua" as the current game script.
class SaveLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        ASSERT_TRUE(SymbolTable::Create());  // console lines print the names it records
        ASSERT_TRUE(mFolder.IsValid());
        ASSERT_TRUE(HandleObjectCache::Create());
        mpUser = ResourceConcreteLocation_Directory::Create(kUser, String(mFolder.GetPath().c_str()), false);
        ASSERT_TRUE(mpUser);
        SaveLoadManager::Initialize();
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
        ScriptManager::SetCurrentScriptName(String("game.lua"));
        mClass.SetKeyValue<int32_t>(Symbol("Scene: Weight"), 70);
        MakeGuy();
        Runtime()->SetKeyValue<int32_t>(kHealth, 7);
        GameLogic()->SetKeyValue<int32_t>(kChapter, 2);
        Guy()->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    }
    void TearDown() override {
        SaveLoadManager::SetHooks(nullptr);
        DestroyAgents();
        ScriptManager::Shutdown();
        SaveLoadManager::Shutdown();
        ScriptManager::QueueScriptFile(String(), false);
        mpUser = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseAll();
        HandleObjectCache::Destroy();
        SymbolTable::Destroy();
    }

    void MakeGuy() {
        ASSERT_TRUE(CreateAgentWithSets(String("Guy"), nullptr, mClass.GetHandle()));
        Agent::SetupPendingAgents();
    }
    static void DestroyAgents() {
        for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = Agent::GetFirst()) {
            Ptr<Agent> doomed = agent;
            Agent::DestroyNow(doomed);
        }
    }
    static Ptr<Agent> Guy() { return Agent::FindAgent(Symbol("Guy")); }
    // The agent "Hat" (no scene) whose runtime set hangs it on Guy, 1 above his node.
    Ptr<Agent> MakeHatOnGuy() {
        if (!CreateAgentWithSets(String("Hat"), nullptr, mClass.GetHandle()))
            return Ptr<Agent>();
        Agent::SetupPendingAgents();
        Ptr<Agent> hat = Agent::FindAgent(Symbol("Hat"));
        LocationInfo onGuy;
        onGuy.mAttachmentAgent = String("Guy");
        onGuy.mInitialLocalTransform = Transform(Quaternion(0, 0, 0, 1), Vector3(0, 1, 0));
        hat->GetRuntimeProperties()->SetKeyValue<LocationInfo>(Symbol("Scene: Location Info"), onGuy);
        return hat;
    }
    static PropertySet* Runtime() { return Guy()->GetRuntimeProperties(); }
    static PropertySet* GameLogic() { return SaveLoadManager::GetRuntimeProperties(kGameLogic).GetObject(); }
    static int32_t IntKey(PropertySet* set, const Symbol& key) {
        const int32_t* value = set != nullptr ? set->GetKeyValue<int32_t>(key, true) : nullptr;
        return value != nullptr ? *value : -1;
    }
    // Changes every part of the state a save holds.
    static void ChangeState() {
        Runtime()->SetKeyValue<int32_t>(kHealth, 1);
        GameLogic()->SetKeyValue<int32_t>(kChapter, 9);
        Guy()->GetNode()->SetLocalPosition(Vector3(5, 5, 5));
    }
    // What a load changes: the two keys and Guy's place.
    void ExpectChangedState() {
        EXPECT_EQ(IntKey(Runtime(), kHealth), 1);
        EXPECT_EQ(IntKey(GameLogic(), kChapter), 9);
        EXPECT_EQ(Guy()->GetNode()->GetLocalTransform().mTrans, Vector3(5, 5, 5));
    }
    void ExpectSavedState() {
        EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
        EXPECT_EQ(IntKey(GameLogic(), kChapter), 2);
        EXPECT_EQ(Guy()->GetNode()->GetLocalTransform().mTrans, Vector3(1, 2, 3));
    }
    Bytes ReadFile(const char* name) const {
        std::ifstream in(mFolder.File(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFile(const char* name, const Bytes& bytes) const {
        std::ofstream(mFolder.File(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ResourceDirectory::RefreshAll();
    }
    // Asks for the load of `file`, runs the manager's frame step and answers its result.
    static bool LoadAndUpdate(const char* file) {
        SaveLoadManager::Load(SaveLoadManager::OpenSaveBundle(kUser, String(file), false));
        return SaveLoadManager::Update();
    }

    TempFolder mFolder{"saves"};
    Ptr<ResourceConcreteLocation> mpUser;
    PropertySet mClass;
};

}  // namespace

TEST_F(SaveLoadTest, ASavedGameLoadsBackOverAChangedOne) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("slot1.bundle")));
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("slot1.bundle.saving")));
    EXPECT_EQ(SaveLoadManager::GetSaveBusyCount(), 0);

    ChangeState();
    ASSERT_TRUE(LoadAndUpdate("slot1.bundle"));
    // The script world was reset and the saved game script waits for the next script update.
    EXPECT_FALSE(ScriptManager::IsInitialized());
    EXPECT_EQ(ScriptManager::GetQueuedScriptFile(), String("game.lua"));
    EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
    EXPECT_EQ(IntKey(GameLogic(), kChapter), 2);
    // Guy's placement waits until the agents are set up (by their scene).
    ASSERT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 1);
    SaveLoadManager::ApplyAgentInfo();
    EXPECT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 0);
    ExpectSavedState();
    const LocationInfo* location = Runtime()->GetKeyValue<LocationInfo>(Symbol("Scene: Location Info"), false);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->mInitialLocalTransform.mTrans, Vector3(1, 2, 3));
    EXPECT_FALSE(SaveLoadManager::Update());  // the request was consumed
}

TEST_F(SaveLoadTest, ASaveLoadsIntoAFreshGameFromItsFile) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    // A fresh process: no agents, no runtime sets, nothing cached.
    DestroyAgents();
    SaveLoadManager::Shutdown();
    HandleObjectCache::Destroy();
    ASSERT_TRUE(HandleObjectCache::Create());
    SaveLoadManager::Initialize();
    ScriptManager::Initialize(false, false);

    ASSERT_TRUE(LoadAndUpdate("slot1.bundle"));
    EXPECT_EQ(IntKey(GameLogic(), kChapter), 2);
    MakeGuy();  // its scene makes it again: it finds its saved runtime set and placement
    ExpectSavedState();
}

// A save bundle is a cache object whose file lives in the save location; its record names that
// location, or the file functions (FileMakeReadOnly) find no file to change.
TEST_F(SaveLoadTest, ASaveBundleNamesTheLocationOfItsFile) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    EXPECT_EQ(SaveLoadManager::OpenSaveBundle(kUser, String("slot1.bundle"), false).GetLocation().Get(), mpUser.Get());
    // A bundle read from its file in a fresh process.
    DestroyAgents();
    SaveLoadManager::Shutdown();
    HandleObjectCache::Destroy();
    ASSERT_TRUE(HandleObjectCache::Create());
    SaveLoadManager::Initialize();
    ScriptManager::Initialize(false, false);
    EXPECT_EQ(SaveLoadManager::OpenSaveBundle(kUser, String("slot1.bundle"), false).GetLocation().Get(), mpUser.Get());
}

TEST_F(SaveLoadTest, DamagedSavesAreRefusedAndTheGameGoesOn) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    const Bytes good = ReadFile("slot1.bundle");
    ASSERT_GT(good.size(), 64u);
    WriteFile("truncated.bundle", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)));
    WriteFile("short.bundle", Bytes(good.begin(), good.begin() + 7));
    Bytes magic = good;
    magic[0] = 'X';
    WriteFile("magic.bundle", magic);
    { // A bundle without "default.save".
        ResourceBundle other;
        other.CreateResource<SaveGame>(String("other.save"));
        ASSERT_TRUE(other.Save(*mpUser, String("nosave.bundle")));
    }
    { // A save that names something other than a plain game script.
        ResourceBundle evil;
        evil.CreateResource<SaveGame>(String(kSaveGameEntryName))->mLuaDoFile = String("../outside/evil.lua");
        ASSERT_TRUE(evil.Save(*mpUser, String("evil.bundle")));
    }
    ChangeState();
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"truncated.bundle", "cannot be read"}, {"short.bundle", "cannot be read"},
        {"magic.bundle", "cannot be read"},     {"nosave.bundle", "has no \"default.save\""},
        {"evil.bundle", "no plain script name"}, {"missing.bundle", "does not exist"},
    };
    for (const auto& [file, message] : cases) {
        ConsoleCapture console;
        EXPECT_FALSE(LoadAndUpdate(file)) << file;
        EXPECT_TRUE(console.Contains(message)) << file << ": " << AllText(console);
        // Nothing was reset: the script state, the keys and the place are those of the game.
        EXPECT_TRUE(ScriptManager::IsInitialized()) << file;
        EXPECT_TRUE(ScriptManager::GetQueuedScriptFile().empty()) << file;
        ExpectChangedState();
    }
    // The good save was not touched and still loads.
    EXPECT_EQ(ReadFile("slot1.bundle"), good);
    EXPECT_TRUE(LoadAndUpdate("slot1.bundle"));
    EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
}

// A save whose entry table reads but one of whose members does not: the script's LoadGame
// answers false at once (as for a missing save) and nothing is asked of the next update.
TEST_F(SaveLoadTest, ScriptsLearnAtOnceThatADamagedSaveIsNotLoaded) {
    const ScriptFunctionLibrary* libraries[] = {&gScriptLibrary_SaveLoad};
    ScriptLibraryOrder::Override(libraries);
    ScriptManager::Initialize(false, false);
    // The game names its sets (its scenes their agents', its scripts their own): the save
    // stores those names.
    RunChunk("SaveLoadGetRuntimeProperties('runtime_game_logic.prop')");
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    const Bytes good = ReadFile("slot1.bundle");
    ASSERT_GT(good.size(), 128u);
    // Bytes of the members' page, near the end of the file.
    const size_t member = good.size() - 112;
    Bytes zeroed = good;
    std::fill(zeroed.begin() + std::ptrdiff_t(member), zeroed.begin() + std::ptrdiff_t(member + 16), '\0');
    Bytes flipped = good;
    flipped[member] = static_cast<char>(~flipped[member]);
    const std::pair<const char*, Bytes> cases[] = {{"zeroed.bundle", zeroed}, {"flipped.bundle", flipped}};
    ChangeState();
    for (const auto& [file, bytes] : cases) {
        WriteFile(file, bytes);
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(("return LoadGame('" + std::string(file) + "')").c_str()), "false") << file;
        EXPECT_TRUE(console.Contains(("Bundle '" + std::string(file) + "': member '").c_str())) << AllText(console);
        EXPECT_EQ(console.FindBareNumber(), "");
        EXPECT_TRUE(console.Contains("is damaged; it is not loaded and the game goes on")) << file;
        EXPECT_FALSE(SaveLoadManager::IsLoadPending()) << file;
        EXPECT_EQ(GameEngine::GetFrameDelay(), 0) << file;
        EXPECT_FALSE(SaveLoadManager::Update()) << file;
        EXPECT_TRUE(ScriptManager::IsInitialized()) << file;
        ExpectChangedState();
    }
    EXPECT_EQ(RunChunk("return LoadGame('slot1')"), "true");
    EXPECT_EQ(GameEngine::GetFrameDelay(), 3);  // the old game is not drawn until the load
    GameEngine::SetFrameDelay(0);
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
    ScriptLibraryOrder::Override({});
}

// A save that meets a full disk fails, names its files on the console, and leaves the
// previous save whole.
TEST_F(SaveLoadTest, AFullDiskFailsTheSaveAndNamesItsFiles) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    const Bytes good = ReadFile("slot1.bundle");
    ChangeState();
    ConsoleCapture console;
    {
        ScopedFileSizeLimit full(64);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    }
    EXPECT_TRUE(console.Contains("Could not write all of meta stream 'slot1.bundle.saving'")) << AllText(console);
    EXPECT_TRUE(console.Contains("Bundle 'slot1.bundle' could not be saved")) << AllText(console);
    EXPECT_EQ(console.FindBareNumber(), "");
    EXPECT_EQ(ReadFile("slot1.bundle"), good);
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("slot1.bundle.saving")));
}

// A save the game made read-only (FileMakeReadOnly sets the access in the file's location) is
// kept: saving over it fails, reported, and the file keeps its bytes and its mode. The file's
// own write permission decides, also for a user the system would let write it anyway.
TEST_F(SaveLoadTest, ASaveMadeReadOnlyIsNotReplaced) {
    static const ScriptFunctionLibrary* libraries[] = {&gScriptLibrary_SaveLoad};
    ScriptLibraryOrder::Override(libraries);
    ScriptManager::Initialize(false, false);
    ASSERT_EQ(RunChunk("return SaveGame('slot1')"), "slot1.bundle");
    ASSERT_TRUE(mpUser->SetResourceAccess(Symbol("slot1.bundle"), ResourceConcreteLocation::eAccess_Readable));
    const auto perms = std::filesystem::status(mFolder.File("slot1.bundle")).permissions();
    ASSERT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    const Bytes kept = ReadFile("slot1.bundle");
    ChangeState();
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return SaveGame('slot1')"), "nil");
    EXPECT_TRUE(console.Contains("Bundle 'slot1.bundle' is read-only and cannot be saved")) << AllText(console);
    EXPECT_EQ(ReadFile("slot1.bundle"), kept);
    EXPECT_EQ(std::filesystem::status(mFolder.File("slot1.bundle")).permissions(), perms);
    // Made writable again, it is saved over.
    ASSERT_TRUE(mpUser->MakeWritable(Symbol("slot1.bundle")));
    EXPECT_EQ(RunChunk("return SaveGame('slot1')"), "slot1.bundle");
    EXPECT_NE(ReadFile("slot1.bundle"), kept);
    ScriptLibraryOrder::Override({});
}

TEST_F(SaveLoadTest, WhatASaveHoldsAndLeavesOut) {
    // A runtime set whose only key repeats the start visibility is left out; so is the set
    // of an agent of an excluded scene; unchanged placements are not listed.
    Scene town(String("Town"));
    auto* info = new Scene::AgentInfo();
    info->mAgentName = String("Hat");
    info->mAgentNameSymbol = Symbol("Hat");
    town.mAgentList.Append(info);
    town.mAgentInfosByName[Symbol("Hat")] = info;
    PropertySet hatClass;
    hatClass.SetKeyValue<bool>(Symbol("Scene: Start Visibility"), true);
    ASSERT_TRUE(CreateAgentWithSets(String("Hat"), &town, hatClass.GetHandle()));
    Agent::SetupPendingAgents();  // writes "Runtime: Visible" true, the only key
    Ptr<Agent> hat = Agent::FindAgent(Symbol("Hat"));
    ASSERT_TRUE(hat);

    Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kUser, String("look.bundle"), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    SaveGame* save = static_cast<SaveGame*>(bundle->FindResourceInfo(Symbol(kSaveGameEntryName))->mpObject);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->mLuaDoFile, String("game.lua"));
    ASSERT_EQ(save->mAgentInfo.GetSize(), 1);  // Guy moved; Hat stands where its scene put it
    EXPECT_EQ(save->mAgentInfo[0].mAgentName, Symbol("Guy"));
    EXPECT_TRUE(save->mAgentInfo[0].mSceneName.IsEmpty());
    const Symbol hatRuntime("\"Hat:Town\" Runtime Properties");
    const Symbol guyRuntime("\"Guy:\" Runtime Properties");
    EXPECT_EQ(save->mRuntimePropNames.count(hatRuntime), 0u);
    EXPECT_EQ(save->mRuntimePropNames.count(guyRuntime), 1u);
    EXPECT_EQ(save->mRuntimePropNames.count(kGameLogic), 1u);

    // Hat moves and becomes transient: still left out, and its set is marked so.
    hat->GetNode()->SetLocalPosition(Vector3(0.01f, 0, 0));
    hat->GetAgentProperties()->SetKeyValue<bool>(Symbol(kSceneTransientKey), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    EXPECT_EQ(save->mAgentInfo.GetSize(), 1);
    EXPECT_TRUE(hat->GetRuntimeProperties()->mPropertyFlags.Test(eNotSavedWithGame));
    hat->GetAgentProperties()->SetKeyValue<bool>(Symbol(kSceneTransientKey), false);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    EXPECT_EQ(save->mAgentInfo.GetSize(), 2);
    Ptr<Agent> doomed = hat;
    Agent::DestroyNow(doomed);
}

// Runtime sets are the sets the cache holds by name: a set read from a file of one location
// stays out of the save and keeps its keys at a reset, whatever flags its file held.
TEST_F(SaveLoadTest, SetsOfOneLocationAreNoRuntimeSets) {
    auto* notes = new PropertySet();
    notes->mPropertyFlags.Set(eRuntime);
    notes->SetKeyValue<int32_t>(kChapter, 4);
    const Symbol name("notes.prop");
    HandleBase handle =
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(notes, GetTypeDescription<PropertySet>(), true, &name);
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    handle.GetHandleObjectInfo()->mFlags &= ~eHandleLocatorAddress;  // as a record of a file in one location
    handle.GetHandleObjectInfo()->mFlags |= eHandleLoaded;
    ASSERT_TRUE(handle.GetHandleObjectInfo()->IsLoaded());
    Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kUser, String("look.bundle"), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    const auto* save = static_cast<SaveGame*>(bundle->FindResourceInfo(Symbol(kSaveGameEntryName))->mpObject);
    EXPECT_EQ(save->mRuntimePropNames.count(handle.GetObjectName()), 0u);
    EXPECT_EQ(save->mRuntimePropNames.count(kGameLogic), 1u);
    SaveLoadManager::ClearRuntimeProperties(false);
    EXPECT_EQ(IntKey(notes, kChapter), 4);
    EXPECT_EQ(IntKey(GameLogic(), kChapter), -1);
}

TEST_F(SaveLoadTest, UnchangedSetsAreCarriedOverFromTheLoadedSave) {
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    ASSERT_TRUE(LoadAndUpdate("slot1.bundle"));
    GameLogic()->SetKeyValue<int32_t>(kChapter, 3);  // changed since the load
    Handle<ResourceBundle> other = SaveLoadManager::OpenSaveBundle(kUser, String("slot2.bundle"), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(other.GetObject()));
    const Symbol guyRuntime("\"Guy:\" Runtime Properties");
    EXPECT_EQ(other->FindResourceInfo(guyRuntime)->mState, ResourceBundle::eState_Copy);
    EXPECT_EQ(other->FindResourceInfo(kGameLogic)->mState, ResourceBundle::eState_Live);

    // Saved and loaded, the copied set reads back as it was saved.
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot2.bundle")));
    Runtime()->SetKeyValue<int32_t>(kHealth, 1);
    ASSERT_TRUE(LoadAndUpdate("slot2.bundle"));
    EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
    EXPECT_EQ(IntKey(GameLogic(), kChapter), 3);
}

TEST_F(SaveLoadTest, ScriptsSaveLoadAndHearWhenTheSaveFinished) {
    const ScriptFunctionLibrary* libraries[] = {&gScriptLibrary_SaveLoad};
    ScriptLibraryOrder::Override(libraries);
    ScriptManager::Initialize(false, false);
    ScriptManager::SetCurrentScriptName(String("game.lua"));
    EXPECT_EQ(RunChunk("gSaved = 0 function OnSaved() gSaved = gSaved + 1 end"
                       " SetSaveFinishedCallback('OnSaved()') return SaveGame('saves/slot3.dat')"),
              "slot3.bundle");
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("slot3.bundle")));
    EXPECT_EQ(RunChunk("return gSaved"), "1");
    { // Nested saves: the callback runs after the last one.
        EXPECT_EQ(RunChunk("SaveLoadPreSave() SaveGame('slot3') return gSaved"), "1");
        EXPECT_EQ(RunChunk("SaveLoadPostSave() return gSaved"), "2");
    }
    { // The text is a line of Lua, run as written; a bare function name is called.
        RunChunk("SetSaveFinishedCallback('gSaved = gSaved + 10')");
        EXPECT_EQ(RunChunk("SaveGame('slot3') return gSaved"), "12");
        RunChunk("SetSaveFinishedCallback('OnSaved')");
        EXPECT_EQ(RunChunk("SaveGame('slot3') return gSaved"), "13");
    }
    EXPECT_EQ(RunChunk("return SaveLoadGetRuntimeProperties('runtime_game_logic.prop').Chapter"), "2");
    Runtime()->SetKeyValue<int32_t>(kHealth, 1);
    EXPECT_EQ(RunChunk("return LoadGame('slot3')"), "true");
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
    { // A bundle's script object serves as well as its name; another object is refused.
        auto pushSlot = [] {
            if (ScriptManager::GetState() == nullptr)
                ScriptManager::Initialize(false, false);  // a load closes the scripts' state
            lua_State* L = ScriptManager::GetState();
            ScriptManager::PushHandle(L, SaveLoadManager::OpenSaveBundle(kUser, String("slot3.bundle"), false));
            lua_setglobal(L, "gSlot");
        };
        pushSlot();
        Runtime()->SetKeyValue<int32_t>(kHealth, 2);
        EXPECT_EQ(RunChunk("return LoadGame(gSlot)"), "true");
        EXPECT_TRUE(SaveLoadManager::Update());
        EXPECT_EQ(IntKey(Runtime(), kHealth), 7);
        pushSlot();
        EXPECT_EQ(RunChunk("return SaveGameToBundle(gSlot)"), "true");
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return SaveGameToBundle({})"), "false");
        EXPECT_TRUE(console.Contains("SaveGameToBundle"));
    }
    ScriptLibraryOrder::Override({});
    EXPECT_EQ(SaveLoadFunctions::SaveFileName(String("a/b\\c.save")), String("c.bundle"));
    EXPECT_EQ(SaveLoadFunctions::SaveFileName(String("dir/")), String());
    EXPECT_EQ(SaveLoadFunctions::SaveFileName(String("pack.kvarch!slot.sav")), String("slot.bundle"));
}

}  // namespace save_load_test

// A dialog as the cache sees it: a resource of the type named "Dlg" (the dialog area's, which
// the scene's code finds by name).
struct DialogStandIn {
    static inline int sLive = 0;
    DialogStandIn() { ++sLive; }
    DialogStandIn(const DialogStandIn&) { ++sLive; }
    ~DialogStandIn() { --sLive; }
};
KV_META_TYPE_NAME(DialogStandIn, "class Dlg")
template <>
struct MetaTypeDescriptor<DialogStandIn> {
    static MetaClassDescription* Get() {
        return MetaBuildDescription<DialogStandIn>([](MetaClassDescription* desc) {
            desc->mpLifecycle = &MetaStandardLifecycle<DialogStandIn>::kTable;
            desc->mpExt = "dlog";
        });
    }
};

namespace save_load_test {

// A patch-set change reads cached scenes and cached dialogs again: both are unloaded.
TEST_F(SaveLoadTest, APatchSetChangeUnloadsCachedScenesAndDialogs) {
    Meta_RegisterResourceOperations();  // unloading deletes the objects
    MetaClassDescription* dialogType = GetTypeDescription<DialogStandIn>();
    dialogType->Register();
    ASSERT_EQ(MetaClassDescription::FindBySymbol(Symbol("Dlg")), dialogType);
    ResourcePatchSet* patch = ResourcePatchSet::Create(Symbol("extras"), 10,
                                                       ResourcePatchSet::eFlag_Bootable | ResourcePatchSet::eFlag_Enabled);
    ASSERT_NE(patch, nullptr);
    ASSERT_TRUE(patch->Enable(false, true));  // no mappings: enabled at once
    HandleBase dialog = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("intro.dlog")),
                                                                  new DialogStandIn(), dialogType);
    HandleBase scene = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("harbour.scene")),
                                                                 new Scene(), GetTypeDescription<Scene>());
    ASSERT_EQ(DialogStandIn::sLive, 1);
    SaveLoadManager::NewGame(String("intro.lua"), DCArray<Symbol>());  // "extras" is not kept
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_FALSE(patch->IsEnabled());
    EXPECT_EQ(DialogStandIn::sLive, 0);
    EXPECT_EQ(dialog.GetHandleObjectInfo()->mpObject, nullptr);
    EXPECT_EQ(scene.GetHandleObjectInfo()->mpObject, nullptr);
    ResourcePatchSet::DestroyAll();
}

// ResetGame's set table is read by its values, whatever the keys: names and Symbols.
TEST_F(SaveLoadTest, ResetGameEnablesTheSetsItsTableHolds) {
    const ScriptFunctionLibrary* libraries[] = {&gScriptLibrary_SaveLoad};
    ScriptLibraryOrder::Override(libraries);
    ScriptManager::Initialize(false, false);
    ResourcePatchSet* extras = ResourcePatchSet::Create(Symbol("extras"), 10, ResourcePatchSet::eFlag_Bootable);
    ResourcePatchSet* voices = ResourcePatchSet::Create(Symbol("voices"), 10, ResourcePatchSet::eFlag_Bootable);
    ASSERT_NE(extras, nullptr);
    ASSERT_NE(voices, nullptr);
    ScriptManager::PushSymbol(ScriptManager::GetState(), Symbol("voices"));
    lua_setglobal(ScriptManager::GetState(), "gVoices");
    RunChunk("ResetGame('intro.lua', {first = 'extras', [5] = gVoices})");
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_TRUE(extras->IsEnabled());
    EXPECT_TRUE(voices->IsEnabled());
    ScriptLibraryOrder::Override({});
    ResourcePatchSet::DestroyAll();
}

TEST_F(SaveLoadTest, NewGamesQueueOnlyPlainScriptNames) {
    SaveLoadManager::NewGame(String("intro.lua"), DCArray<Symbol>());
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(ScriptManager::GetQueuedScriptFile(), String("intro.lua"));
    EXPECT_EQ(IntKey(GameLogic(), kChapter), -1);  // the runtime sets were emptied
    ScriptManager::Initialize(false, false);
    for (const char* name : {"INTRO.LUA", "../x.lua", "intro"}) {
        ConsoleCapture console;
        SaveLoadManager::NewGame(String(name), DCArray<Symbol>());
        EXPECT_FALSE(SaveLoadManager::Update()) << name;
        EXPECT_TRUE(ScriptManager::IsInitialized()) << name;
    }
    EXPECT_TRUE(SaveLoadManager::IsPlainScriptName(String("game.lua")));
    EXPECT_FALSE(SaveLoadManager::IsPlainScriptName(String("a/game.lua")));
}

TEST_F(SaveLoadTest, MoversAndAttachmentsAreSavedAndGivenBack) {
    // Guy's mover stands elsewhere than his node; Hat hangs on Guy.
    auto* mover = new Mover();
    mover->SetAgent(Guy());
    mover->SetPlacement(Transform(Quaternion(0, 0, 0, 1), Vector3(4, 4, 4)));
    ASSERT_EQ(Guy()->GetNode()->AddObjData(mover, Symbol()), mover);
    Ptr<Agent> hat = MakeHatOnGuy();
    ASSERT_TRUE(hat);
    PropertySet::FlushPendingCallbacks();
    ASSERT_EQ(hat->GetNode()->GetParent(), Guy()->GetNode());

    Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kUser, String("movers.bundle"), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    const auto* save = static_cast<SaveGame*>(bundle->FindResourceInfo(Symbol(kSaveGameEntryName))->mpObject);
    ASSERT_EQ(save->mAgentInfo.GetSize(), 2);
    const SaveGame::AgentInfo& guyInfo = save->mAgentInfo[0];
    const SaveGame::AgentInfo& hatInfo = save->mAgentInfo[1];
    EXPECT_EQ(guyInfo.mPosition, Vector3(4, 4, 4));  // the mover's, not the node's (1, 2, 3)
    EXPECT_FALSE(guyInfo.mbAttached);
    EXPECT_TRUE(hatInfo.mbAttached);
    EXPECT_EQ(hatInfo.mAttachedToAgent, Symbol("Guy"));
    EXPECT_TRUE(hatInfo.mAttachedToNode.IsEmpty());  // Guy's own node

    // Saved, changed (Hat taken off, Guy moved) and loaded: both placements come back.
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("movers.bundle")));
    hat->GetRuntimeProperties()->SetKeyValue<LocationInfo>(Symbol("Scene: Location Info"), LocationInfo());
    mover->SetPlacement(Transform());
    PropertySet::FlushPendingCallbacks();
    ASSERT_EQ(hat->GetNode()->GetParent(), nullptr);
    ASSERT_TRUE(LoadAndUpdate("movers.bundle"));
    SaveLoadManager::ApplyAgentInfo();
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mover->GetPlacement().mTrans, Vector3(4, 4, 4));
    EXPECT_EQ(Guy()->GetNode()->GetLocalTransform().mTrans, Vector3(4, 4, 4));
    EXPECT_EQ(hat->GetNode()->GetParent(), Guy()->GetNode());
    EXPECT_EQ(hat->GetNode()->GetLocalTransform().mTrans, Vector3(0, 1, 0));
    const LocationInfo* location = hat->GetRuntimeProperties()->GetKeyValue<LocationInfo>(Symbol("Scene: Location Info"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->mAttachmentAgent, String("Guy"));
}

namespace {

std::string gHookLog;
void LogHook(const char* text) {
    gHookLog += text;
    gHookLog += ScriptManager::IsInitialized() ? "+ " : "- ";  // whether the scripts still run
}

}  // namespace

TEST_F(SaveLoadTest, ResetsRunTheHooksOfTheOtherSystemsInOrder) {
    SaveLoadManager::Hooks hooks;
    hooks.mpResetDialogs = [] { LogHook("dialogs"); };
    hooks.mpClearLocalizedDialogNames = [] { LogHook("names"); };
    hooks.mpResetSoundBuses = [] { LogHook("buses"); };
    hooks.mpShowLoadingScreen = [] { LogHook("show"); };
    hooks.mpFinishLoadingScreen = [] { LogHook("finish"); };
    hooks.mpShowSaveOverlay = [] { LogHook("save"); };
    hooks.mpFinishSaveOverlay = [] { LogHook("saved"); };
    SaveLoadManager::SetHooks(&hooks);
    gHookLog.clear();
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    EXPECT_EQ(gHookLog, "save+ saved+ ") << "once around the whole save, its nested busy counts inside";
    EXPECT_EQ(SaveLoadManager::GetSaveBusyCount(), 0);
    { // A save that cannot write still takes its overlay down.
        gHookLog.clear();
        ConsoleCapture console;
        EXPECT_FALSE(SaveLoadManager::Save(Symbol("<Nowhere>/"), String("slot2.bundle")));
        EXPECT_EQ(gHookLog, "save+ saved+ ");
    }
    // Only the overlay hooks change.
    SaveLoadManager::Hooks overlayHooks;
    overlayHooks.mpShowLoadingScreen = [] { LogHook("show"); };
    overlayHooks.mpFinishLoadingScreen = [] { LogHook("finish"); };
    SaveLoadManager::SetOverlayHooks(overlayHooks);

    gHookLog.clear();
    { // A refused load resets nothing.
        ConsoleCapture console;
        EXPECT_FALSE(LoadAndUpdate("missing.bundle"));
    }
    EXPECT_EQ(gHookLog, "");
    ASSERT_TRUE(LoadAndUpdate("slot1.bundle"));
    EXPECT_EQ(gHookLog, "dialogs+ names+ buses+ ");  // before the script world goes
    gHookLog.clear();
    ScriptManager::Initialize(false, false);
    SaveLoadManager::NewGame(String("intro.lua"), DCArray<Symbol>());
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(gHookLog, "dialogs+ names+ buses+ show- finish- ");  // the loading screen: new games
}

TEST_F(SaveLoadTest, ALocationHeldOnlyForNowSavesTheRuntimePlacement) {
    Ptr<Agent> hat = MakeHatOnGuy();
    ASSERT_TRUE(hat);
    // For now (its transient set) Hat stands free elsewhere.
    LocationInfo free;
    free.mInitialLocalTransform = Transform(Quaternion(0, 0, 0, 1), Vector3(9, 9, 9));
    hat->GetTransientProperties().SetKeyValue<LocationInfo>(Symbol("Scene: Location Info"), free);
    PropertySet::FlushPendingCallbacks();
    ASSERT_EQ(hat->GetNode()->GetLocalTransform().mTrans, Vector3(9, 9, 9));

    Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kUser, String("free.bundle"), true);
    ASSERT_TRUE(SaveLoadManager::SaveToBundle(bundle.GetObject()));
    const auto* save = static_cast<SaveGame*>(bundle->FindResourceInfo(Symbol(kSaveGameEntryName))->mpObject);
    ASSERT_EQ(save->mAgentInfo.GetSize(), 2);
    const SaveGame::AgentInfo& hatInfo = save->mAgentInfo[1];
    EXPECT_EQ(hatInfo.mAgentName, Symbol("Hat"));
    EXPECT_TRUE(hatInfo.mbAttached);
    EXPECT_EQ(hatInfo.mPosition, Vector3(0, 1, 0));  // where the game keeps it, not (9, 9, 9)
}

TEST_F(SaveLoadTest, PlacementsWaitForAgentsMadeOneByOneOrRenamed) {
    // Ann and Bob stand elsewhere than where they are made; the save keeps all three places.
    ASSERT_TRUE(CreateAgentWithSets(String("Ann"), nullptr, mClass.GetHandle()));
    ASSERT_TRUE(CreateAgentWithSets(String("Bob"), nullptr, mClass.GetHandle()));
    Agent::SetupPendingAgents();
    Agent::FindAgent(Symbol("Ann"))->GetNode()->SetLocalPosition(Vector3(4, 0, 0));
    Agent::FindAgent(Symbol("Bob"))->GetNode()->SetLocalPosition(Vector3(0, 6, 0));
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    for (const char* name : {"Ann", "Bob"}) {
        Ptr<Agent> agent = Agent::FindAgent(Symbol(name));
        Agent::DestroyNow(agent);
    }
    Guy()->GetNode()->SetLocalPosition(Vector3(5, 5, 5));
    ASSERT_TRUE(LoadAndUpdate("slot1.bundle"));
    ASSERT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 3);
    auto make = [this](const char* name) {
        EXPECT_TRUE(CreateAgentWithSets(String(name), nullptr, mClass.GetHandle()));
        Agent::SetupPendingAgents();
        return Agent::FindAgent(Symbol(name));
    };
    auto at = [](const char* name) { return Agent::FindAgent(Symbol(name))->GetNode()->GetLocalTransform().mTrans; };

    // The first set-up after the load places every agent there is; each agent made later
    // takes its own placement as it is set up, and one not saved takes none.
    make("Ann");
    EXPECT_EQ(at("Guy"), Vector3(1, 2, 3));
    EXPECT_EQ(at("Ann"), Vector3(4, 0, 0));
    EXPECT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 1);
    make("Carl")->GetNode()->SetLocalPosition(Vector3(7, 7, 7));
    EXPECT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 1);
    // An agent made before and renamed "Bob" takes Bob's placement at the next set-up.
    make("Rob")->SetName(String("Bob"));
    EXPECT_EQ(at("Bob"), Vector3(0, 0, 0));
    make("Dan");
    EXPECT_EQ(at("Bob"), Vector3(0, 6, 0));
    EXPECT_EQ(at("Carl"), Vector3(7, 7, 7));
    EXPECT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 0);
}

// The engine started over a temporary home, in the game folder "TestGame": its preferences are
// saved by every game save, through a job whose completion waits for the main loop.
class SaveLoadWithPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mGame.IsEntered());
        new ResourceLogicalLocation(Symbol("<>"));  // deleted with every location at shutdown
    }
    void Start() {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        SaveLoadManager::Initialize();
        mbStarted = true;
    }
    void TearDown() override {
        if (mbStarted) {
            SaveLoadManager::Shutdown();
            GameEngine::Shutdown();
        }
        ResourceLogicalLocation::DestroyAll();
    }

    ScopedGameFolder mGame;
    bool mbStarted = false;
};

// A save is under way until the preferences it wrote have replaced the stored file: a game
// that waits for IsSaving before it goes on never finds them behind.
TEST_F(SaveLoadWithPrefsTest, SavingLastsUntilThePreferencesAreWritten) {
    Start();
    GameEngine::GetPreferenceSet()->SetKeyValue<int32_t>(Symbol("Player Choice"), 3);
    ASSERT_TRUE(SaveLoadManager::Save(kUser, String("slot1.bundle")));
    ASSERT_EQ(ResourceBundle::GetPendingOperations(), 0);
    ASSERT_EQ(GameEngine::GetPendingPrefsSaveCount(), 1);
    EXPECT_TRUE(SaveLoadManager::IsSaving());
    GameEngine::CompletePendingPrefsSaves();
    EXPECT_FALSE(SaveLoadManager::IsSaving());
}

// A user folder that cannot be made (its parent is a file, which stops root too): the console
// names each location that has no folder and says why, and a save says where it has no place.
TEST_F(SaveLoadWithPrefsTest, AUserFolderThatCannotBeMadeIsNamedWithItsReason) {
    const std::string blocker = mGame.GetHome().GetPath() + "/blocker";
    std::ofstream(blocker) << "a file, not a folder";
    mGame.GetHome().GetEnvironment().Set("XDG_DATA_HOME", blocker + "/data");
    ConsoleCapture console;
    Start();
    EXPECT_FALSE(SaveLoadManager::Save(kUser, String("demo_extra.bundle")));
    const std::string text = AllText(console);
    EXPECT_NE(text.find("for the location <User>/: Not a directory"), std::string::npos) << text;
    EXPECT_NE(text.find("for the location <Temp>/: Not a directory"), std::string::npos) << text;
    EXPECT_NE(text.find("Save 'demo_extra.bundle' has no place: the location '<User>/' is missing"), std::string::npos)
        << text;
    EXPECT_EQ(console.FindBareNumber(), "");
}

}  // namespace save_load_test
