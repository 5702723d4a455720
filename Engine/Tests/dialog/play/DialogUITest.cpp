// The dialog UI hub: which hooks replace and which append, the timed texts it owns (removed
// once done, stopped by dialog, cleared), and the script reset that clears both the hub and
// the subtitles.
#include "dialog/play/DialogPlayTestSupport.h"

#include <algorithm>

#include "core/callbacks/FunctionImpl.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/text/Font.h"
#include "script/runtime/ScriptManager.h"

namespace dialog_ui_test {

using namespace dialogplaytest;

// The log sits at namespace scope because the hooks are plain function pointers with no room for
// captured state. The number in each entry is the argument the hub passed, so "second 4" proves
// both which function ran and that the id reached it.
std::vector<std::string> sHookCalls;
void HookFirst(int32_t id) { sHookCalls.push_back("first " + std::to_string(id)); }
void HookSecond(int32_t id) { sHookCalls.push_back("second " + std::to_string(id)); }

class DialogUITest : public DialogPlayTest {
protected:
    void SetUp() override {
        DialogPlayTest::SetUp();
        sHookCalls.clear();
        // Ten characters, the one line that AddText's exchange speaks.
        Record(1, "0123456789");
    }
    void TearDown() override {
        // The hub is reached through DialogUI::Get() and is not built by the fixture, so a
        // callback left behind by one test could still fire in the next.
        for (int hook = 0; hook < DialogUI::eHookCount; ++hook)
            DialogUI::Get().GetHookCallbacks(static_cast<DialogUI::Hook>(hook)).Clear();
        DialogPlayTest::TearDown();
    }
    // The hub keeps the text and removes it once it is done, so the returned pointer must not be
    // used after a frame that may have finished it.
    TimedText* AddText(int32_t dialogID) {
        Ptr<DialogItem> item = Item("talk", {{1}});
        return DialogUI::Get().AddTimedText(dialogID, ExchangeOf(item, 0));
    }
};

TEST_F(DialogUITest, SingleHooksKeepTheLastFunctionAndTheOthersCallEveryOneInOrder) {
    // The member function pointer lets one loop drive the different entry points, each paired with
    // the hook it is expected to fire.
    struct Case {
        DialogUI::Hook hook;
        void (DialogUI::*fire)(int32_t);
        std::vector<std::string> calls;
    };
    // HookFirst is set before HookSecond. A hook that replaces has then lost the first function
    // and logs one entry, while one that appends logs both in the order they were set.
    const std::vector<std::string> replaced = {"second 4"};
    const std::vector<std::string> appended = {"first 4", "second 4"};
    const Case cases[] = {
        {DialogUI::eNewChoice, &DialogUI::CallNewChoiceCallbacks, replaced},
        {DialogUI::eDlgBegin, &DialogUI::OnDialogBegin, replaced},
        {DialogUI::eDlgEnd, &DialogUI::OnDialogEnd, replaced},
        {DialogUI::eBranchBegin, &DialogUI::OnBranchBegin, appended},
        {DialogUI::eBranchEnd, &DialogUI::OnBranchEnd, appended},
        {DialogUI::eItemBegin, &DialogUI::OnItemBegin, appended},
        {DialogUI::eItemEnd, &DialogUI::OnItemEnd, appended},
        {DialogUI::eExchangeBegin, &DialogUI::OnExchangeBegin, appended},
        {DialogUI::eExchangeEnd, &DialogUI::OnExchangeEnd, appended},
    };
    DialogUI& hub = DialogUI::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hook));
        sHookCalls.clear();
        (hub.*c.fire)(4);  // an empty hook does nothing
        EXPECT_TRUE(sHookCalls.empty());
        // The new function object is handed over here: the test keeps no pointer to it and never
        // deletes it.
        EXPECT_TRUE(hub.SetHookCallback(c.hook, new FunctionImpl<void (*)(int32_t)>(&HookFirst)));
        EXPECT_TRUE(hub.SetHookCallback(c.hook, new FunctionImpl<void (*)(int32_t)>(&HookSecond)));
        (hub.*c.fire)(4);
        EXPECT_EQ(sHookCalls, c.calls);
        hub.GetHookCallbacks(c.hook).Clear();
    }
    // A null function is refused with false, even on a hook that appends.
    EXPECT_FALSE(hub.SetHookCallback(DialogUI::eItemEnd, nullptr));
}

TEST_F(DialogUITest, FinishedTimedTextsLeaveTheHubStoppedOnesFinishByDialog) {
    DialogUI& hub = DialogUI::Get();
    hub.ClearTimedTexts();  // with none: nothing happens
    EXPECT_EQ(hub.GetTimedTextCount(), 0);
    // Two texts share dialog 1 on purpose: the lookup by dialog must give the earlier one, while
    // stopping by dialog must reach both.
    TimedText* first = AddText(1);
    TimedText* second = AddText(1);
    TimedText* other = AddText(2);
    EXPECT_EQ(hub.FindTimedText(1), first);
    EXPECT_EQ(hub.FindTimedText(2), other);
    EXPECT_EQ(hub.FindTimedText(3), nullptr);
    Frame(0.01f);  // every text shows its line
    hub.StopTimedTexts(1);
    EXPECT_EQ(first->GetLinesLeft(), 0);
    EXPECT_TRUE(first->GetSubtitle()->IsAdvancingToEnd());
    EXPECT_TRUE(second->GetSubtitle()->IsAdvancingToEnd());
    EXPECT_FALSE(other->GetSubtitle()->IsAdvancingToEnd());
    // Both stopped texts end with their lines, neighbours in the list: one update removes both.
    for (int i = 0; i < 8 && hub.GetTimedTextCount() > 1; ++i) {
        Frame(0.3f);
        EXPECT_NE(hub.GetTimedTextCount(), 2);
    }
    // This must hold before index 0 is read, as the list could otherwise be empty.
    ASSERT_EQ(hub.GetTimedTextCount(), 1);
    EXPECT_EQ(hub.GetTimedText(0), other);
    // A stopped text still reports its completion, once for each text and not once for the dialog
    // they share.
    EXPECT_EQ(std::count(mHost.mEvents.begin(), mHost.mEvents.end(), std::string("complete 1")), 2);
    hub.ClearTimedTexts();
    EXPECT_EQ(hub.GetTimedTextCount(), 0);
}

TEST_F(DialogUITest, TheScriptResetClearsTheHubAndTheSubtitles) {
    // Both installers write into the same hook structure, so each has to leave the other's pointer
    // as it found it. Running them in both orders shows that neither overwrites the whole
    // structure.
    Subtitle::InstallScriptResetHooks();
    DialogUI::InstallScriptResetHook();
    ScriptManager::ResetHooks hooks = ScriptManager::GetResetHooks();
    ASSERT_NE(hooks.mpEndAllSubtitles, nullptr);
    ASSERT_NE(hooks.mpClearDialogUI, nullptr);
    // Installed the other way round, both stay too.
    DialogUI::InstallScriptResetHook();
    Subtitle::InstallScriptResetHooks();
    // The variable holds a copy, so it is fetched again to see the second installation.
    hooks = ScriptManager::GetResetHooks();
    ASSERT_NE(hooks.mpClearDialogUI, nullptr);

    DialogUI& hub = DialogUI::Get();
    hub.SetHookCallback(DialogUI::eItemBegin, new FunctionImpl<void (*)(int32_t)>(&HookFirst));
    AddText(1);
    Frame(0.01f);
    // Without a live subtitle here, the zero count after the shutdown would prove nothing.
    ASSERT_GT(Subtitle::GetCount(), 0);
    // Nothing in the test clears the hub or the subtitles itself, so the empty state checked below
    // comes from the shutdown.
    ScriptManager::Shutdown();
    EXPECT_EQ(hub.GetTimedTextCount(), 0);
    EXPECT_TRUE(hub.GetHookCallbacks(DialogUI::eItemBegin).IsEmpty());
    EXPECT_EQ(Subtitle::GetCount(), 0);
}

TEST_F(DialogUITest, TheDialogChoiceModuleSetsItsKeysOverTheSelectableAndTextModules) {
    // The parents are module sets of their own, written before this one.
    for (const char* name : {"module_selectable.prop", "module_text.prop"})
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), new PropertySet(),
                                                  GetTypeDescription<PropertySet>());
    PropertySet set;
    DialogUI::BuildDialogChoiceModuleProps(set);
    Set<Handle<PropertySet>> parents;
    set.GetParents(parents, false);
    std::vector<std::string> names;
    for (const Handle<PropertySet>& parent : parents)
        names.push_back(parent.GetObjectName().AsCString());
    // The order of the parent set is not part of the check. Sorting puts "module_selectable.prop"
    // before "module_text.prop", as in the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({Symbol("module_selectable.prop").AsCString(),
                                               Symbol("module_text.prop").AsCString()}));
    // The three keys are the flag, the font and the text checked below, so an additional key
    // written by the builder fails here.
    EXPECT_EQ(set.GetNumKeys(false), 3);
    const bool* selectable = set.GetKeyValue<bool>(Symbol("Game Selectable"), false);
    ASSERT_NE(selectable, nullptr);
    EXPECT_TRUE(*selectable);
    const auto* font = set.GetKeyValue<Handle<Font>>(Symbol("Text Font"), false);
    ASSERT_NE(font, nullptr);
    // The handle is compared by name, so no font object has to exist under it.
    EXPECT_EQ(font->GetObjectName(), Symbol("Comic Sans MS_12.font"));
    const String* text = set.GetKeyValue<String>(Symbol("Text String"), false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, String("Dialog Choice"));
}

}  // namespace dialog_ui_test
