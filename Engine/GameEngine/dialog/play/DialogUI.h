#pragma once
// The classic dialog system's one link to the game's presentation scripts: nine hook lists the
// runtime calls with a dialog instance id when a dialog, branch, item or exchange begins or
// ends and when a dialog has new choices; the timed texts that show exchanges played without a
// chore (updated through their own Periodic entries, removed here once done); the dialog test
// function's registry reference.
//
// The new-choice, dialog-begin and dialog-end hooks hold one script function each (setting one
// replaces the one before); the branch, item and exchange hooks keep every function set, called
// in the order they were set.
//
// One global object (Get), a Periodic from its making to its end. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/callbacks/Callbacks.h"
#include "core/text/String.h"
#include "core/time/Periodic.h"

class DialogExchange;
class FunctionBase;
class PropertySet;
class ResourceConcreteLocation;
class TimedText;

class DialogUI : public Periodic {
public:
    enum Hook {
        eNewChoice,
        eDlgBegin,
        eDlgEnd,
        eBranchBegin,
        eBranchEnd,
        eItemBegin,
        eItemEnd,
        eExchangeBegin,
        eExchangeEnd,
        eHookCount
    };

    DialogUI();
    ~DialogUI() override;

    static DialogUI& Get();

    // Adds `callback` (owned from then on) to the hook's list, emptying the list first for the
    // single-function hooks. False (the caller keeps it) for a null callback.
    bool SetHookCallback(Hook hook, FunctionBase* callback);
    // Sets the hook to the global Lua function `name` (as the script setters do).
    bool SetHookFunction(Hook hook, const String& name);
    Callbacks& GetHookCallbacks(Hook hook) { return mHooks[hook]; }
    // Calls every callback of the hook with `dialogID` (an int32).
    void CallHook(Hook hook, int32_t dialogID);

    void CallNewChoiceCallbacks(int32_t dialogID) { CallHook(eNewChoice, dialogID); }
    void OnDialogBegin(int32_t dialogID) { CallHook(eDlgBegin, dialogID); }
    void OnDialogEnd(int32_t dialogID) { CallHook(eDlgEnd, dialogID); }
    void OnBranchBegin(int32_t dialogID) { CallHook(eBranchBegin, dialogID); }
    void OnBranchEnd(int32_t dialogID) { CallHook(eBranchEnd, dialogID); }
    void OnItemBegin(int32_t dialogID) { CallHook(eItemBegin, dialogID); }
    void OnItemEnd(int32_t dialogID) { CallHook(eItemEnd, dialogID); }
    void OnExchangeBegin(int32_t dialogID) { CallHook(eExchangeBegin, dialogID); }
    void OnExchangeEnd(int32_t dialogID) { CallHook(eExchangeEnd, dialogID); }

    // The registry reference of the global function `name` (0 for none); the one before is
    // released. Nothing in the engine calls it.
    void SetDlgTestCallback(const String& name);
    // Forgets the reference without releasing it (the Lua state is closing).
    void ForgetDlgTestCallback() { mDlgTestCallback = 0; }
    int GetDlgTestCallback() const { return mDlgTestCallback; }

    // ---- Timed texts ----
    // A new timed text showing `exchange` for the dialog; it belongs to the hub.
    TimedText* AddTimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange);
    // The oldest timed text of the dialog; null when none.
    TimedText* FindTimedText(int32_t dialogID) const;
    // Stops every timed text of the dialog; they stay until their next update finishes them.
    void StopTimedTexts(int32_t dialogID);
    // Deletes every timed text.
    void ClearTimedTexts();
    int32_t GetTimedTextCount() const { return mTimedTexts.GetSize(); }
    TimedText* GetTimedText(int32_t index) const { return mTimedTexts[index]; }
    // Deletes the timed texts that are done, keeping the order of the others.
    void Update() override;

    // The script reset: every hook list emptied, the timed texts deleted, the test reference
    // forgotten (the state it names is closing).
    void ClearForReset();
    // Joins the script reset's hooks (keeping the ones other areas installed).
    static void InstallScriptResetHook();
    // Makes the hub (a Periodic from then on), joins the script reset, and clears the timed
    // texts at the shutdown's scene removal, while their controllers and subtitles still exist.
    static void RegisterEngineSteps();

    // The dialog choice module's default set: parents "module_selectable.prop" and
    // "module_text.prop", "Game Selectable" true, "Text Font" "Comic Sans MS_12.font", "Text
    // String" "Dialog Choice". Create... saves it as "module_dialog_choice.prop" in `location`.
    static void BuildDialogChoiceModuleProps(PropertySet& set);
    static void CreateDialogChoiceModuleProps(Ptr<ResourceConcreteLocation>& location);

private:
    Callbacks mHooks[eHookCount];
    int mDlgTestCallback = 0;
    DCArray<TimedText*> mTimedTexts;
};

// Free forms the item instances use.
TimedText* AddTimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange);
