/*
 * Passes dialog events on to script callbacks and owns the timed texts shown for exchanges. Hook
 * setters fill one callback list per hook, and CallHook runs that list with a dialog id. Timed
 * texts join through AddTimedText, finish through their own updates, and are deleted here by
 * Update, by a script reset or at shutdown. RegisterEngineSteps has to run first, since it ties
 * the reset and shutdown cleanup to the engine.
 */
#include "dialog/play/DialogUI.h"

#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "app/prefs/PrefsSave.h"
#include "core/callbacks/FunctionBase.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/play/TimedText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/text/Font.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"

namespace {

// The three hooks that hold one script function.
bool DialogUIHookIsSingle(DialogUI::Hook hook) {
    return hook == DialogUI::eNewChoice || hook == DialogUI::eDlgBegin || hook == DialogUI::eDlgEnd;
}

void DialogUIResetHook() { DialogUI::Get().ClearForReset(); }

void DialogUIShutdownStep() { DialogUI::Get().ClearTimedTexts(); }

}  // namespace

DialogUI::DialogUI() = default;

DialogUI::~DialogUI() {
    if (mDlgTestCallback != 0)
        ScriptManager::ReleaseReference(mDlgTestCallback);
    // At exit the controllers and subtitles of timed texts may be gone already: the engine's
    // shutdown clears them (ClearTimedTexts) while they still exist.
    mTimedTexts.ClearElements();
}

DialogUI& DialogUI::Get() {
    static DialogUI sHub;
    return sHub;
}

bool DialogUI::SetHookCallback(Hook hook, FunctionBase* callback) {
    // The range check guards the index into mHooks below; eHookCount itself is a count and has no
    // list.
    if (callback == nullptr || hook < 0 || hook >= eHookCount)
        return false;
    if (DialogUIHookIsSingle(hook))
        mHooks[hook].Clear();
    return mHooks[hook].AddCallback(callback);
}

bool DialogUI::SetHookFunction(Hook hook, const String& name) {
    auto* callback = new LUAFunction(name);
    if (SetHookCallback(hook, callback))
        return true;
    // A refused callback was not taken over by the hook, so it is freed here.
    delete callback;
    return false;
}

void DialogUI::CallHook(Hook hook, int32_t dialogID) {
    if (hook < 0 || hook >= eHookCount)
        return;
    // Callbacks get the address of this call's parameter, which is gone after the return, so one
    // that needs the id later has to copy it.
    mHooks[hook].Call(&dialogID, GetTypeDescription<int32_t>());
}

void DialogUI::SetDlgTestCallback(const String& name) {
    if (mDlgTestCallback != 0)
        ScriptManager::ReleaseReference(mDlgTestCallback);
    // An empty name or a missing script manager gives 0, the value that makes the next call and
    // the destructor skip the release.
    mDlgTestCallback = name.empty() || !ScriptManager::IsInitialized() ? 0 : ScriptManager::GetFunctionReference(name);
}

TimedText* DialogUI::AddTimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange) {
    // Construction only prepares the text in line mode; its first line appears at its own next
    // Update.
    auto* text = new TimedText(dialogID, exchange);
    mTimedTexts.AddElement(text);
    return text;
}

TimedText* DialogUI::FindTimedText(int32_t dialogID) const {
    for (TimedText* text : mTimedTexts)
        if (text->GetDialogID() == dialogID)
            return text;
    return nullptr;
}

void DialogUI::StopTimedTexts(int32_t dialogID) {
    for (TimedText* text : mTimedTexts)
        if (text->GetDialogID() == dialogID)
            text->Stop();
}

void DialogUI::ClearTimedTexts() {
    while (mTimedTexts.GetSize() > 0) {
        TimedText* first = mTimedTexts[0];
        // The entry leaves the list before its object is deleted, so the list holds no dangling
        // pointer while the destructor runs.
        mTimedTexts.RemoveElement(0);
        delete first;
    }
}

void DialogUI::Update() {
    int index = 0;
    while (index < mTimedTexts.GetSize()) {
        TimedText* text = mTimedTexts[index];
        if (!text->IsDone()) {
            ++index;
            continue;
        }
        // The index stays put because the next element moves into the freed slot: with A, B, C and
        // B done, index 1 reads C on the next pass.
        mTimedTexts.RemoveElement(index);
        delete text;
    }
}

void DialogUI::ClearForReset() {
    for (Callbacks& hook : mHooks)
        hook.Clear();
    ClearTimedTexts();
    ForgetDlgTestCallback();
}

void DialogUI::InstallScriptResetHook() {
    ScriptManager::ResetHooks hooks = ScriptManager::GetResetHooks();
    hooks.mpClearDialogUI = &DialogUIResetHook;
    ScriptManager::SetResetHooks(&hooks);
}

void DialogUI::RegisterEngineSteps() {
    Get();
    InstallScriptResetHook();
    GameEngine::GetShutdownSteps().Add("Scene::RemoveAll", &DialogUIShutdownStep);
}

void DialogUI::BuildDialogChoiceModuleProps(PropertySet& set) {
    for (const char* parentName : {"module_selectable.prop", "module_text.prop"}) {
        Handle<PropertySet> parent;
        parent.SetObject(ResourceAddress(Symbol(parentName)), GetTypeDescription<PropertySet>());
        set.AddParent(parent, false, false, false, false);
    }
    set.SetKeyValue(Symbol("Game Selectable"), true);
    Handle<Font> font;
    font.SetObject(ResourceAddress(Symbol("Comic Sans MS_12.font")), GetTypeDescription<Font>());
    set.SetKeyValue(Symbol("Text Font"), font);
    set.SetKeyValue(Symbol("Text String"), String("Dialog Choice"));
}

void DialogUI::CreateDialogChoiceModuleProps(Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    BuildDialogChoiceModuleProps(set);
    SavePropertySetToLocation(location, String("module_dialog_choice.prop"), &set);
}

TimedText* AddTimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange) {
    return DialogUI::Get().AddTimedText(dialogID, exchange);
}
