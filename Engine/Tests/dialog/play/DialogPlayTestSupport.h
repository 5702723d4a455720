/*
 * Sets up and tears down everything a dialog instance touches while it plays, and lets a test
 * steer and observe it. SetUp installs mHost as the play host, so calls the instances make to the
 * host land in its lists, while a test steers them through mFlags and mbEnded. Item builds items
 * and exchanges in mResource and numbers them from one counter, and Frame moves time forward.
 * TearDown releases what was installed before it shuts the engine down, so derived fixtures must
 * call the base SetUp first.
 */
#pragma once
// What the tests of classic dialog playing share: an engine with preferences and a current
// English database of records, the item default set, a fake of the dialog manager's side
// that records what the instances ask of it, and builders of hand-made resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/language/Subtitle.h"
#include "dialog/play/DialogBaseInstance.h"
#include "dialog/play/DialogPlayHost.h"
#include "dialog/play/DialogUI.h"
#include "dialog/play/TimedText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "scene/world/SaveLoadManager.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace dialogplaytest {

// Records what the instances tell the manager's side; answers from its fields.
class RecordingPlayHost : public DialogPlayHost {
public:
    int32_t GetBehaviorFlags() override { return mFlags; }
    void CallExchangeRepeatedCallback(uint32_t uid) override { mRepeated.push_back(uid); }
    void KeepStateKey(const String& name) override { mKept.push_back(name.c_str()); }
    // Ignores the dialog id and compares names exactly, case included.
    bool HasBackgroundChore(int32_t, const String& chore) override {
        for (const std::string& name : mPlaying)
            if (name == chore.c_str())
                return true;
        return false;
    }
    void PushBackgroundChore(int32_t, const String& chore, int32_t priority) override {
        // Duplicates are kept on purpose of counting uses: a chore pushed twice is listed twice
        // and needs two pops.
        mPlaying.push_back(chore.c_str());
        mEvents.push_back("push " + std::string(chore.c_str()) + " " + std::to_string(priority));
    }
    void PopBackgroundChore(int32_t, const String& chore) override {
        for (auto it = mPlaying.begin(); it != mPlaying.end(); ++it)
            if (*it == chore.c_str()) {
                // Removes one use only. The loop must stop here, because erase invalidates the
                // iterator it runs on.
                mPlaying.erase(it);
                break;
            }
        // Recorded even when the name was not playing, so a surplus pop shows up in the events.
        mEvents.push_back("pop " + std::string(chore.c_str()));
    }
    void OnExchangeComplete(int32_t dialogID) override { mEvents.push_back("complete " + std::to_string(dialogID)); }
    void OnChoicesWaiting(int32_t dialogID) override { mEvents.push_back("choices " + std::to_string(dialogID)); }
    bool HasEnded(int32_t) override { return mbEnded; }

    int32_t mFlags = 0;
    bool mbEnded = false;
    std::vector<uint32_t> mRepeated;
    std::vector<std::string> mKept;
    std::vector<std::string> mPlaying;
    // Pushes, pops, completions and waiting choices share this list, so a test can compare their
    // order across kinds. Repeated exchanges and kept names have lists of their own.
    std::vector<std::string> mEvents;
};

class DialogPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here leaves SetUp at once and the test body is skipped, but TearDown still
        // runs.
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
        // The table is given the database below. The raw pointer is kept so that Record can fill
        // it after it has become current.
        mpDatabase = new LanguageDatabase();
        mpDatabase->mName = "English.langdb";
        const Symbol symbol("English.langdb");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(mpDatabase, GetTypeDescription<LanguageDatabase>(),
                                                                true, &symbol);
        Localization::SetLanguageDatabase(String("English.langdb"));
        DialogItem::CreateDefaultProps();
        // The host is a member of the fixture and is passed by address, so TearDown must unset it
        // before the fixture dies.
        SetDialogPlayHost(&mHost);
        Subtitle::SetNextID(1);
        mResource.mName = "quay.dlg";
    }
    void TearDown() override {
        // Timed texts go first and pending controllers are processed next, while the host is still
        // installed.
        DialogUI::Get().ClearTimedTexts();
        PlaybackController::ProcessPendingAll();
        SetDialogPlayHost(nullptr);
        TimedText::UseCreateChores(false);
        // The resource is a member and would otherwise outlive the engine, so its elements are
        // released before the shutdown.
        mResource.Clear();
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // A record of the current database.
    void Record(int32_t id, const char* text, const char* prefix = "Bosun") {
        // Indexing makes the record when the id is new, so a second call with the same id rewrites
        // it.
        LanguageResource& record = mpDatabase->mLanguageResources[id];
        record.SetId(id);
        record.SetText(String(text));
        record.SetPrefix(String(prefix));
    }
    // A new item (not listed anywhere) with one exchange per entry of `exchanges`, each
    // speaking the records given.
    Ptr<DialogItem> Item(const char* name, std::initializer_list<std::initializer_list<int>> exchanges,
                         int32_t mode = 0) {
        Ptr<DialogItem> item;
        mResource.CreateResItem(&item, String(name));
        // The item takes a number first, then each exchange. In a new fixture, an item with two
        // exchanges gets 101 and its exchanges 102 and 103.
        item->mUID = ++mNextUID;
        item->mPlaybackMode.mVal = mode;
        // An empty inner list still makes an exchange, one without lines. An empty outer list
        // makes an item without exchanges.
        for (const auto& lines : exchanges) {
            Ptr<DialogExchange> exchange;
            item->mExchanges.AddElement(mResource.CreateResExchange(&exchange));
            exchange->mUID = ++mNextUID;
            for (int id : lines)
                exchange->AddNewLine()->mLangResProxy.mLangID = id;
        }
        return item;
    }
    // The index is used unchecked, so it must be below the number of exchanges the item was built
    // with.
    Ptr<DialogExchange> ExchangeOf(const Ptr<DialogItem>& item, int index) {
        return mResource.GetResExchange(item->mExchanges[index]);
    }
    static PropertySet* RuntimeState() { return DialogElementInstance::GetRuntimeState(); }
    // One frame: controllers advance by `seconds`, then every Periodic and the dialog UI.
    static void Frame(float seconds) {
        // Controllers move first, so the periodic updates already see a chore that ended in this
        // frame.
        PlaybackController::UpdateAll(seconds, seconds);
        Periodic::UpdateAll();
    }

    RecordingPlayHost mHost;
    DialogResource mResource;
    // Valid between SetUp and TearDown.
    LanguageDatabase* mpDatabase = nullptr;
    uint32_t mNextUID = 100;
};

}  // namespace dialogplaytest
