#include "script_api/dialog/ScriptClassicDialogFunctions.h"

#include <lua.hpp>

#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "engine/GameEngine.h"
#include "containers/Set.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/notes/Note.h"
#include "dialog/notes/NoteCollection.h"
#include "dialog/play/DialogBranchInstance.h"
#include "dialog/play/DialogItemInstance.h"
#include "dialog/play/DialogUI.h"
#include "dialog/play/TimedText.h"
#include "dialog/settings/DlgMarkup.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Playing classic dialogs (.dlg resources), made of dialogs, their branches, items and exchanges,
/// beside solo items that play on their own; they run only while the game does not use dialog
/// system 2. `DialogRun` asks for a dialog or a solo item and gives its id, which starts at the
/// next frame; one dialog is active at a time, and starting another ends it. The presentation
/// scripts learn what happens through the `DialogUISet...Callback` hooks, each called with the
/// dialog id, and answer choices with `DialogGetNumChoices`, `DialogGetChoiceDispText` and
/// `DialogSelectChoice` (choices count from 1).
KV_SCRIPT_LIBRARY(gScriptLibrary_ClassicDialogs, nullptr);

namespace {

// A name argument: the text of a string or a number, else empty.
String ClassicDialogName(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? String(text, length) : String();
}

// An id argument: a number truncated toward zero, else 0 (which names nothing). A number no
// int can hold names nothing too (converting it would be undefined).
int32_t ClassicDialogID(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    const lua_Number number = lua_tonumber(L, index);
    if (!(number > -2147483649.0 && number < 2147483648.0))
        return 0;
    return static_cast<int32_t>(number);
}

int32_t ClassicDialogRun(lua_State* L) {
    const Handle<DialogResource> resource = ScriptWorldArguments::ToResourceHandle<DialogResource>(L, 1);
    const String name = ClassicDialogName(L, 2);
    const String branch = lua_gettop(L) >= 3 ? ClassicDialogName(L, 3) : String();
    lua_settop(L, 0);
    return DialogManager::Get().Run(resource, name, branch);
}

// DialogRun(resource, name [, branch]) -> id or -1
int luaDialogRun(lua_State* L) {
    lua_pushinteger(L, ClassicDialogRun(L));
    return 1;
}

// Suspends the calling script thread until the dialog `id` ends (a thread pass after it);
// outside a script thread nothing waits, as for every other wait.
int ClassicDialogWait(lua_State* L, int32_t id, const char* function) {
    ScriptManager::SleepOnDialog(L, id);
    return ScriptManager::YieldForWait(L, function);
}

// The instance an id argument names; nil selects the current dialog's where `nilIsCurrent`.
DialogInstance* ClassicDialogInstanceAt(lua_State* L, int index, bool nilIsCurrent) {
    DialogManager& manager = DialogManager::Get();
    if (nilIsCurrent && lua_isnil(L, index) && lua_gettop(L) >= index)
        return manager.GetActiveInstance();
    return manager.GetDialogInstance(ClassicDialogID(L, index));
}

// The item an instance plays now: its solo item, else the current item of its active branch.
DialogItemInstance* ClassicDialogCurrentItem(DialogInstance* instance) {
    if (instance == nullptr)
        return nullptr;
    return instance->GetSoloItemInstance() != nullptr ? instance->GetSoloItemInstance()
                                                      : instance->GetCurrentItemInstance();
}

int ClassicDialogPushController(lua_State* L, PlaybackController* controller) {
    if (controller == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, controller, GetTypeDescription<PlaybackController>());
    return 1;
}

int ClassicDialogPushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// DialogRunAndWait(resource, name [, branch]): the thread resumes at the thread pass after the
// dialog ended.
int luaDialogRunAndWait(lua_State* L) {
    const int32_t id = ClassicDialogRun(L);
    return ClassicDialogWait(L, id, "DialogRunAndWait");
}

bool ClassicDialogContinue(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    const String name = ClassicDialogName(L, 2);
    const String branch = lua_gettop(L) >= 3 ? ClassicDialogName(L, 3) : String();
    lua_settop(L, 0);
    return DialogManager::Get().Continue(id, name, branch);
}

// DialogContinue(id, dialog [, branch]) -> bool
int luaDialogContinue(lua_State* L) { return ClassicDialogPushBool(L, ClassicDialogContinue(L)); }

// DialogContinueAndWait(id, dialog [, branch]): waits only when the instance took the dialog.
int luaDialogContinueAndWait(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    if (!ClassicDialogContinue(L))
        return 0;
    return ClassicDialogWait(L, id, "DialogContinueAndWait");
}

// DialogWait(id): returns at once when the id names nothing.
int luaDialogWait(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    if (DialogManager::Get().GetDialogInstance(id) == nullptr)
        return 0;
    return ClassicDialogWait(L, id, "DialogWait");
}

// DialogStop(id) -> bool
int luaDialogStop(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    return ClassicDialogPushBool(L, DialogManager::Get().Stop(id));
}

int luaDialogStopAll(lua_State* L) {
    lua_settop(L, 0);
    DialogManager::Get().StopAll();
    return 0;
}

// DialogExists(resource, name [, checkConditions]) -> bool: a dialog of that name, else a solo
// item (with the check, only one that is available).
int luaDialogExists(lua_State* L) {
    const Handle<DialogResource> resource = ScriptWorldArguments::ToResourceHandle<DialogResource>(L, 1);
    const String name = ClassicDialogName(L, 2);
    const bool check = lua_gettop(L) >= 3 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    DialogResource* loaded =
        resource.GetHandleObjectInfo() != nullptr && !HandleBase::IsUnavailable(resource) ? resource.GetObject() : nullptr;
    return ClassicDialogPushBool(L, loaded != nullptr && (loaded->FindDialog(name) || loaded->FindSoloItem(name, check)));
}

// DialogSetBranch(id or nil, dialog, branch)
int luaDialogSetBranch(lua_State* L) {
    DialogInstance* instance = ClassicDialogInstanceAt(L, 1, true);
    const String dialog = ClassicDialogName(L, 2);
    const String branch = ClassicDialogName(L, 3);
    lua_settop(L, 0);
    if (instance != nullptr)
        instance->SetActiveBranch(dialog, branch);
    return 0;
}

// DialogJumpToBranch(id or nil, branch) -> bool: the active branch jumps when its item ends.
int luaDialogJumpToBranch(lua_State* L) {
    DialogInstance* instance = ClassicDialogInstanceAt(L, 1, true);
    const String branch = ClassicDialogName(L, 2);
    lua_settop(L, 0);
    DialogBranchInstance* active = instance != nullptr ? instance->GetActiveBranchInstance() : nullptr;
    if (branch.empty() || active == nullptr)
        return ClassicDialogPushBool(L, false);
    active->SetPendingBranch(branch);
    return ClassicDialogPushBool(L, true);
}

// The dialog UI's hook setters. The new-choice, dialog-begin and dialog-end hooks keep one
// entry (a new one replaces it); the others add one each call. The entry holds what the global
// holds now: an empty name or a nil global gives an entry that does nothing, any other value is
// called as it is (a value that is no function raises an error the call drops).
template <DialogUI::Hook kHook>
int luaDialogUISetHook(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    DialogUI::Get().SetHookFunction(kHook, name);
    return 0;
}

// DialogUISetDlgTestCallback(name): kept, never called by the engine.
int luaDialogUISetDlgTestCallback(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    DialogUI::Get().SetDlgTestCallback(name);  // taking the reference reports a name of no function
    return 0;
}

// DialogSelectChoice(id, index) -> bool (index from 1)
int luaDialogSelectChoice(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    const int32_t index = ClassicDialogID(L, 2);
    lua_settop(L, 0);
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    const bool valid = instance != nullptr && index >= 1 && index <= instance->GetNumChoices();
    if (valid)
        instance->SelectChoice(index - 1);
    return ClassicDialogPushBool(L, valid);
}

// DialogGetNumChoices(id) -> number (-1 without an instance)
int luaDialogGetNumChoices(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    lua_pushinteger(L, instance != nullptr ? instance->GetNumChoices() : -1);
    return 1;
}

// Whether texts for scripts lose their director's comments: unless the preferences hold
// "Strip director's comments" as the bool false.
bool ClassicDialogStrips() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    PropertySet* set = prefs != nullptr && prefs->GetHandleObjectInfo() != nullptr ? prefs->GetObject() : nullptr;
    const bool* strip = set != nullptr ? set->GetKeyValue<bool>(Symbol("Strip director's comments"), true) : nullptr;
    return strip == nullptr || *strip;
}

String ClassicDialogStripped(String text) { return ClassicDialogStrips() ? DlgStripMarkup(text) : text; }

// The instance of argument 1 and the 0-based choice of argument 2, when both are valid.
DialogInstance* ClassicDialogChoice(lua_State* L, int32_t* pIndex) {
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(ClassicDialogID(L, 1));
    const int32_t index = ClassicDialogID(L, 2);
    lua_settop(L, 0);
    if (instance == nullptr || index < 1 || index > instance->GetNumChoices())
        return nullptr;
    *pIndex = index - 1;
    return instance;
}

// DialogGetChoiceDispText(id, index) -> string (director's comments stripped by default)
int luaDialogGetChoiceDispText(lua_State* L) {
    int32_t index = 0;
    DialogInstance* instance = ClassicDialogChoice(L, &index);
    lua_pushstring(L, instance != nullptr ? instance->GetChoiceDispText(index, ClassicDialogStrips()).c_str() : "");
    return 1;
}

// DialogGetChoiceFirstLine(id, index) -> string
int luaDialogGetChoiceFirstLine(lua_State* L) {
    int32_t index = 0;
    DialogInstance* instance = ClassicDialogChoice(L, &index);
    lua_pushstring(L, instance != nullptr ? ClassicDialogStripped(instance->GetChoiceFirstLine(index)).c_str() : "");
    return 1;
}

// DialogGetChoiceName(id, index) -> string, as authored
int luaDialogGetChoiceName(lua_State* L) {
    int32_t index = 0;
    DialogInstance* instance = ClassicDialogChoice(L, &index);
    lua_pushstring(L, instance != nullptr ? instance->GetChoiceName(index).c_str() : "");
    return 1;
}

int ClassicDialogPushSymbol(lua_State* L, const Symbol* symbol) {
    if (symbol == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Symbol copy = *symbol;
    ScriptManager::PushValue(L, &copy, GetTypeDescription<Symbol>());
    return 1;
}

// DialogGetChoiceUserdata(id, index) -> Symbol or nil
int luaDialogGetChoiceUserdata(lua_State* L) {
    int32_t index = 0;
    DialogInstance* instance = ClassicDialogChoice(L, &index);
    const Symbol data = instance != nullptr ? instance->GetChoiceUserdata(index) : Symbol();
    return ClassicDialogPushSymbol(L, instance != nullptr ? &data : nullptr);
}

// The loaded resource of argument 1, else null.
DialogResource* ClassicDialogResource(lua_State* L) {
    const Handle<DialogResource> resource = ScriptWorldArguments::ToResourceHandle<DialogResource>(L, 1);
    if (resource.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(resource))
        return nullptr;
    return resource.GetObject();
}

// A handle as scripts take it (its resource's script object), or nil when it is empty or its
// object neither is present nor loads.
template <typename T>
int ClassicDialogPushHandle(lua_State* L, const Handle<T>& handle) {
    if (handle.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(handle) || handle.GetObject() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Handle<T> copy = handle;
    ScriptManager::PushValue(L, &copy, GetTypeDescription<Handle<T>>());
    return 1;
}

int ClassicDialogPushChore(lua_State* L, const Handle<Chore>& chore) {
    return ClassicDialogPushHandle(L, chore);
}

// DialogGetChoiceTexture(id, index) -> texture handle or nil
int luaDialogGetChoiceTexture(lua_State* L) {
    int32_t index = 0;
    DialogInstance* instance = ClassicDialogChoice(L, &index);
    return ClassicDialogPushHandle(L, instance != nullptr ? instance->GetChoiceTexture(index) : Handle<K3Texture>());
}

// DialogGetSoloItemNotes(resource, name) -> table of {category, text}, or no value
int luaDialogGetSoloItemNotes(lua_State* L) {
    DialogResource* resource = ClassicDialogResource(L);
    const String name = ClassicDialogName(L, 2);
    lua_settop(L, 0);
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, false) : Ptr<DialogItem>();
    if (!item)
        return 0;
    // The item's collecting walk follows its exchanges (request flag 1): their note
    // collections, in exchange order.
    CollectRequest request(GetTypeDescription<NoteCollection>());
    request.SetFlags(0x1);
    Meta_RunOperation(eMetaOperation_CollectByType, item.Get(), GetTypeDescription<DialogItem>(), nullptr, &request);
    lua_newtable(L);
    int next = 1;
    for (int32_t i = 0; i < request.GetCount(); ++i) {
        auto* notes = static_cast<NoteCollection*>(request.GetResult(i));
        Set<int32_t> ids;
        notes->GetNoteIDs(ids, true);
        for (int32_t id : ids) {
            Ptr<Note> note = notes->GetNote(id);
            if (!note)
                continue;
            for (const Ptr<Note::Entry>& entry : note->mEntries) {
                if (!entry)
                    continue;
                lua_newtable(L);
                lua_pushstring(L, entry->mCategory.c_str());
                lua_setfield(L, -2, "category");
                lua_pushstring(L, entry->mText.c_str());
                lua_setfield(L, -2, "text");
                lua_rawseti(L, -2, next++);
            }
        }
    }
    return 1;
}

// DialogGetSoloItemUserdata(resource, name) -> Symbol or nil (an available solo item only)
int luaDialogGetSoloItemUserdata(lua_State* L) {
    DialogResource* resource = ClassicDialogResource(L);
    const String name = ClassicDialogName(L, 2);
    lua_settop(L, 0);
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, true) : Ptr<DialogItem>();
    return ClassicDialogPushSymbol(L, item ? &item->mUserData : nullptr);
}

// DialogGetSoloItemNumExchanges(resource, name) -> number or nil
int luaDialogGetSoloItemNumExchanges(lua_State* L) {
    DialogResource* resource = ClassicDialogResource(L);
    const String name = ClassicDialogName(L, 2);
    lua_settop(L, 0);
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, false) : Ptr<DialogItem>();
    if (!item)
        lua_pushnil(L);
    else
        lua_pushinteger(L, item->mExchanges.GetSize());
    return 1;
}

// DialogGetSoloItemChore(id) -> chore or nil: the current exchange's of a solo item run
int luaDialogGetSoloItemChore(lua_State* L) {
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(ClassicDialogID(L, 1));
    lua_settop(L, 0);
    DialogItemInstance* solo = instance != nullptr ? instance->GetSoloItemInstance() : nullptr;
    const Ptr<DialogItem> item = solo != nullptr ? solo->GetElement() : Ptr<DialogItem>();
    DialogResource* resource = instance != nullptr ? instance->GetResource() : nullptr;
    const int32_t index = item ? solo->GetCurrentExchangeIndex() : -1;
    if (!item || resource == nullptr || index < 0 || index >= item->mExchanges.GetSize())
        return ClassicDialogPushChore(L, Handle<Chore>());
    Ptr<DialogExchange> exchange = resource->GetResExchange(item->mExchanges[index]);
    return ClassicDialogPushChore(L, exchange ? exchange->mhChore : Handle<Chore>());
}

// DialogGetText(resource, name) -> string
int luaDialogGetText(lua_State* L) {
    DialogResource* resource = ClassicDialogResource(L);
    const String name = ClassicDialogName(L, 2);
    lua_settop(L, 0);
    Ptr<DialogText> text = resource != nullptr ? resource->FindText(name) : Ptr<DialogText>();
    lua_pushstring(L, text ? ClassicDialogStripped(text->GetLangResProxy().GetText(true)).c_str() : "");
    return 1;
}

// The exchange whose uid is argument 2, when the first element of that uid is an exchange.
Ptr<DialogExchange> ClassicDialogExchangeByUID(DialogResource* resource, lua_State* L) {
    // A uid is unsigned: one above the largest int is taken as it is; beyond 32 bits it names
    // nothing.
    const lua_Number number = lua_type(L, 2) == LUA_TNUMBER ? lua_tonumber(L, 2) : 0.0;
    if (resource == nullptr || !(number < 4294967296.0))
        return Ptr<DialogExchange>();
    const uint32_t uid = number >= 2147483648.0 ? static_cast<uint32_t>(number) : static_cast<uint32_t>(ClassicDialogID(L, 2));
    auto holds = [uid](const auto& elements) {
        for (const auto& [id, element] : elements)
            if (element && element->mUID == uid)
                return true;
        return false;
    };
    if (holds(resource->mResDialogs) || holds(resource->mResBranches) || holds(resource->mResItems))
        return Ptr<DialogExchange>();
    for (const auto& [id, exchange] : resource->mResExchanges)
        if (exchange && exchange->mUID == uid)
            return exchange;
    return Ptr<DialogExchange>();
}

// DialogExchangeGetNumLines(resource, uid) -> number or nil
int luaDialogExchangeGetNumLines(lua_State* L) {
    Ptr<DialogExchange> exchange = ClassicDialogExchangeByUID(ClassicDialogResource(L), L);
    lua_settop(L, 0);
    if (!exchange)
        lua_pushnil(L);
    else
        lua_pushinteger(L, exchange->GetNumLines());
    return 1;
}

// DialogExchangeGetChore(resource, uid) -> chore or nil
int luaDialogExchangeGetChore(lua_State* L) {
    Ptr<DialogExchange> exchange = ClassicDialogExchangeByUID(ClassicDialogResource(L), L);
    lua_settop(L, 0);
    return ClassicDialogPushChore(L, exchange ? exchange->mhChore : Handle<Chore>());
}

// DialogSanityCheck(): nothing to check.
int luaDialogSanityCheck(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// DialogSetChoreAgentRemap(chore agent, agent, ...): pairs replace the remap; an odd count or
// none clears it.
int luaDialogSetChoreAgentRemap(lua_State* L) {
    const int count = lua_gettop(L);
    Map<String, String> remap;
    if (count >= 2 && count % 2 == 0)
        for (int i = 1; i < count; i += 2)
            remap[ClassicDialogName(L, i)] = ClassicDialogName(L, i + 1);
    lua_settop(L, 0);
    DialogManager::Get().SetChoreAgentRemap(remap);
    return 0;
}

// DialogSetExchangeRepeatedCallback(name): empty turns it off.
int luaDialogSetExchangeRepeatedCallback(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    DialogManager::Get().SetExchangeRepeatedCallback(name);
    return 0;
}

// DialogGetAllNames(resource [, kind]) -> table or nil: dialogs, solo items, then texts; the
// kind ("interactive", "solo" or "text", read with exactly two arguments) keeps one group.
int luaDialogGetAllNames(lua_State* L) {
    DialogResource* resource = ClassicDialogResource(L);
    const String kind = lua_gettop(L) == 2 ? ClassicDialogName(L, 2) : String();
    lua_settop(L, 0);
    if (resource == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int next = 1;
    auto add = [&](const String& name) {
        lua_pushstring(L, name.c_str());
        lua_rawseti(L, -2, next++);
    };
    if (kind.empty() || kind.EqualsNoCase("interactive"))
        for (int id : resource->mDialogs)
            if (Ptr<DialogDialog> dialog = resource->GetResDialog(id))
                add(dialog->mName);
    if (kind.empty() || kind.EqualsNoCase("solo"))
        for (int id : resource->mSoloItems)
            if (Ptr<DialogItem> item = resource->GetResItem(id))
                add(item->mName);
    if (kind.empty() || kind.EqualsNoCase("text"))
        for (int id : resource->mTexts)
            if (Ptr<DialogText> text = resource->GetResText(id))
                add(text->mName);
    return 1;
}

// The exchanges of `itemID` whose chore cannot be had, each as "<prefix><item>\t EXCHANGE
// NUMBER: <k>".
void ClassicDialogMissingChores(DialogResource& resource, int itemID, const std::string& prefix,
                                std::vector<std::string>& lines) {
    Ptr<DialogItem> item = resource.GetResItem(itemID);
    if (!item)
        return;
    for (int k = 0; k < item->mExchanges.GetSize(); ++k) {
        Ptr<DialogExchange> exchange = resource.GetResExchange(item->mExchanges[k]);
        if (!exchange || exchange->mhChore.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(exchange->mhChore))
            lines.push_back(prefix + item->mName.c_str() + "\t EXCHANGE NUMBER: " + std::to_string(k + 1));
    }
}

// DialogGetMissingChores(resource) -> table of report lines, or no value
int luaDialogGetMissingChores(lua_State* L) {
    const Handle<DialogResource> handle = ScriptWorldArguments::ToResourceHandle<DialogResource>(L, 1);
    DialogResource* resource = ClassicDialogResource(L);
    lua_settop(L, 0);
    if (resource == nullptr)
        return 0;
    const String name = resource->mName.empty() ? handle.GetHandleObjectInfo()->GetObjectNameText() : resource->mName;
    const std::string file = std::string("FILE: ") + name.c_str();
    std::vector<std::string> lines;
    for (int dialogID : resource->mDialogs) {
        Ptr<DialogDialog> dialog = resource->GetResDialog(dialogID);
        if (!dialog)
            continue;
        for (int branchID : dialog->mBranches) {
            Ptr<DialogBranch> branch = resource->GetResBranch(branchID);
            if (!branch)
                continue;
            const std::string at = file + "\t DIALOG: " + dialog->mName.c_str() + "\t BRANCH: " + branch->mName.c_str();
            for (int id : branch->mEnterItems)
                ClassicDialogMissingChores(*resource, id, at + "\t ENTER ITEM: ", lines);
            for (int id : branch->mItems)
                ClassicDialogMissingChores(*resource, id, at + "\t ITEM: ", lines);
            for (int id : branch->mExitItems)
                ClassicDialogMissingChores(*resource, id, at + "\t EXIT ITEM: ", lines);
        }
    }
    for (int id : resource->mSoloItems)
        ClassicDialogMissingChores(*resource, id, file + "\t SOLO ITEM: ", lines);
    lua_newtable(L);
    for (size_t i = 0; i < lines.size(); ++i) {
        lua_pushstring(L, lines[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// DialogSetDialogBackgroundChore(resource, dialog, chore) and
// DialogSetBranchBackgroundChore(resource, dialog, branch, chore): on the loaded resource only.
int ClassicDialogSetBackgroundChore(lua_State* L, bool branchForm) {
    DialogResource* resource = ClassicDialogResource(L);
    const String dialogName = ClassicDialogName(L, 2);
    const String branchName = branchForm ? ClassicDialogName(L, 3) : String();
    const Handle<Chore> chore = ScriptWorldArguments::ToResourceHandle<Chore>(L, branchForm ? 4 : 3);
    lua_settop(L, 0);
    if (resource == nullptr || chore.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(chore))
        return 0;
    Ptr<DialogDialog> dialog = resource->FindDialog(dialogName);
    if (!dialog)
        return 0;
    if (!branchForm) {
        dialog->mhBackgroundChore = chore;
        return 0;
    }
    if (Ptr<DialogBranch> branch = dialog->FindBranch(branchName))
        branch->mhBackgroundChore = chore;
    return 0;
}

int luaDialogSetDialogBackgroundChore(lua_State* L) { return ClassicDialogSetBackgroundChore(L, false); }
int luaDialogSetBranchBackgroundChore(lua_State* L) { return ClassicDialogSetBackgroundChore(L, true); }

// DialogIsRunning([id]) -> bool: with an id, whether it runs or waits to start; without, any.
int luaDialogIsRunning(lua_State* L) {
    const bool any = lua_gettop(L) == 0;
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    return ClassicDialogPushBool(L, any ? manager.IsAnyRunning() : manager.GetDialogInstance(id) != nullptr);
}

// DialogGetCurrentID() -> number or nil
int luaDialogGetCurrentID(lua_State* L) {
    lua_settop(L, 0);
    const int32_t id = DialogManager::Get().GetActiveID();
    if (id == -1)
        lua_pushnil(L);
    else
        lua_pushinteger(L, id);
    return 1;
}

// DialogLineIsRunning() -> bool
int luaDialogLineIsRunning(lua_State* L) {
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    DialogInstance* current = manager.GetActiveInstance();
    if (current == nullptr)
        return ClassicDialogPushBool(L, manager.IsAnyRunning());
    return ClassicDialogPushBool(L, current->GetCurrentItemInstance() != nullptr || manager.CountSoloItemInstances() > 0);
}

// The behaviour switches: each turns its behaviour on for good and returns its arguments.
template <int32_t kFlag>
int luaDialogSetBehavior(lua_State* L) {
    DialogManager::Get().SetBehaviorFlag(kFlag);
    return lua_gettop(L);
}

// TimedTextUseCreateChores(): timed texts made from then on play a generated chore.
int luaTimedTextUseCreateChores(lua_State* L) {
    TimedText::UseCreateChores(true);
    return lua_gettop(L);
}

// DialogGetCurPlaybackController([id]) -> controller or nil: the current item's, else the
// timed text's of that dialog; the current dialog without exactly one id (or with -1).
int luaDialogGetCurPlaybackController(lua_State* L) {
    int32_t id = lua_gettop(L) == 1 ? ClassicDialogID(L, 1) : -1;
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    if (id == -1)
        id = manager.GetActiveID();
    DialogInstance* instance = manager.GetDialogInstance(id);
    if (instance == nullptr)
        return ClassicDialogPushController(L, nullptr);
    DialogItemInstance* item = ClassicDialogCurrentItem(instance);
    PlaybackController* controller = item != nullptr ? item->GetController() : nullptr;
    if (controller == nullptr)
        if (TimedText* text = DialogUI::Get().FindTimedText(id))
            controller = text->GetController() != nullptr ? text->GetController() : text->GetChoreController();
    return ClassicDialogPushController(L, controller);
}

// DialogGetPlaybackController(id) -> controller or nil (the current dialog when the id names
// nothing)
int luaDialogGetPlaybackController(lua_State* L) {
    DialogManager& manager = DialogManager::Get();
    DialogInstance* instance = manager.GetDialogInstance(ClassicDialogID(L, 1));
    lua_settop(L, 0);
    if (instance == nullptr)
        instance = manager.GetActiveInstance();
    DialogItemInstance* item = ClassicDialogCurrentItem(instance);
    return ClassicDialogPushController(L, item != nullptr ? item->GetController() : nullptr);
}

// DialogGetInstanceActiveDlgName(id) -> string
int luaDialogGetInstanceActiveDlgName(lua_State* L) {
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(ClassicDialogID(L, 1));
    lua_settop(L, 0);
    lua_pushstring(L, instance != nullptr ? instance->GetActiveDialogName().c_str() : "");
    return 1;
}

// DialogIsSoloItemRunning(id) -> bool
int luaDialogIsSoloItemRunning(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    DialogInstance* instance = manager.GetDialogInstance(id);
    return ClassicDialogPushBool(
        L, instance != nullptr && (instance->GetSoloItemInstance() != nullptr || manager.IsPendingSoloItem(id)));
}

// DialogIsSoloItemCutscene(id) -> bool
int luaDialogIsSoloItemCutscene(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    if (manager.IsPendingSoloItem(id)) {
        Ptr<DialogItem> item = manager.GetPendingSoloItem(id);
        return ClassicDialogPushBool(L, item && item->mbCutscene);
    }
    DialogInstance* instance = manager.GetDialogInstance(id);
    DialogItemInstance* solo = instance != nullptr ? instance->GetSoloItemInstance() : nullptr;
    return ClassicDialogPushBool(L, solo != nullptr && solo->GetElement() && solo->GetElement()->mbCutscene);
}

// DialogClearRuntimeState(...) -> its arguments
int luaDialogClearRuntimeState(lua_State* L) {
    DialogManager::Get().ClearRuntimeState();
    return lua_gettop(L);
}

// DialogAdvanceCurrentLine([id]): every running dialog's line without an id.
int luaDialogAdvanceCurrentLine(lua_State* L) {
    const bool all = lua_gettop(L) == 0;
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    if (all)
        DialogManager::Get().AdvanceAllLines();
    else
        DialogManager::Get().AdvanceLine(id);
    return 0;
}

// DialogItemExitsDialog(id) -> bool or nil; DialogExchangeExitsDialog(id) the same, nil too
// when the item has no current exchange.
int ClassicDialogExits(lua_State* L, bool needExchange) {
    DialogItemInstance* item = ClassicDialogCurrentItem(DialogManager::Get().GetDialogInstance(ClassicDialogID(L, 1)));
    lua_settop(L, 0);
    const Ptr<DialogItem> element = item != nullptr ? item->GetElement() : Ptr<DialogItem>();
    if (!element) {
        lua_pushnil(L);
        return 1;
    }
    if (needExchange) {
        const int32_t index = item->GetCurrentExchangeIndex();
        if (index < 0 || index >= element->mExchanges.GetSize()) {
            lua_pushnil(L);
            return 1;
        }
    }
    return ClassicDialogPushBool(L, element->mExitTrigger == 2);
}

int luaDialogItemExitsDialog(lua_State* L) { return ClassicDialogExits(L, false); }
int luaDialogExchangeExitsDialog(lua_State* L) { return ClassicDialogExits(L, true); }

}  // namespace

// In the order of the library's names.
/// DialogRun(resource: resource, name: string, [branch: string]) -> integer
/// Asks for the dialog or the solo item `name` of the classic dialog resource (".dlg" is added to a
/// name without extension) and gives its id; it starts at the next frame. A dialog starts at
/// `branch`, or at its own start branch; starting a dialog ends the active one at once, while solo
/// items play beside it. Nothing starts while the game runs dialog system 2.
/// Bad: a resource that does not load prints "No dialog resource to play "<name>"" and a name that
/// is neither, or both, a dialog and a solo item prints "Dialog resource "<resource>" has nothing
/// "<name>"" (or "has both a dialog and a solo item"); each gives -1. A name given as a number
/// counts as its text, any other value as empty.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRun", luaDialogRun);
/// DialogRunAndWait(resource: resource, name: string, [branch: string]) -> nothing
/// Asks for the dialog or solo item as `DialogRun` does and blocks the calling script thread until
/// it ends; the thread resumes at the thread pass after the end. It must run in a script thread.
/// Bad: outside a thread the dialog is asked for but nothing waits, and "DialogRunAndWait outside a
/// script thread does not wait" is reported; a refused run (see `DialogRun`) resumes the thread at
/// the next thread pass.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRunAndWait", luaDialogRunAndWait);
/// DialogContinue(id: integer, name: string, [branch: string]) -> bool
/// Makes the running dialog instance `id` go on with its dialog `name` (at `branch`, or its start
/// branch) from the next frame; true when asked. A dialog the instance played before goes on where
/// it stood (`branch` is then not used): its current branch offers its choices again. When that
/// dialog already plays in the active instance it prints "Dialog "<name>" already plays in <id>"
/// and answers true, changing nothing.
/// Bad: an id that names no running instance (a request not started yet included) gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogContinue", luaDialogContinue);
/// DialogContinueAndWait(id: integer, name: string, [branch: string]) -> nothing
/// As `DialogContinue`, then blocks the calling script thread until dialog `id` ends; it must run
/// in a script thread.
/// Bad: an id that names no running instance returns at once without waiting; outside a thread
/// "DialogContinueAndWait outside a script thread does not wait" is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogContinueAndWait", luaDialogContinueAndWait);
/// DialogWait(id: integer) -> nothing
/// Blocks the calling script thread until the dialog or solo item `id` (running, or asked for and
/// not started yet) ends; the thread resumes at the thread pass after the end. It must run in a
/// script thread.
/// Bad: an id that names nothing returns at once; outside a thread "DialogWait outside a script
/// thread does not wait" is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogWait", luaDialogWait);
/// DialogStop(id: integer) -> bool
/// Ends the dialog or solo item `id`, or drops the request when it has not started yet; threads
/// waiting on it resume. True when the id named something.
/// Bad: an id that names nothing, or a value that is not a number, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogStop", luaDialogStop);
/// DialogStopAll() -> nothing
/// Ends every running classic dialog and solo item and drops every request not started yet.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogStopAll", luaDialogStopAll);
/// DialogExists(resource: resource, name: string, [availableOnly: bool = false]) -> bool
/// Whether the resource holds a dialog named `name`, or else a solo item of that name; with
/// `availableOnly` a solo item counts only when its conditions let it play now.
/// Bad: a resource that does not load, or a missing name, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExists", luaDialogExists);
/// DialogSetBranch(id: integer|nil, dialog: string, branch: string) -> nothing
/// Sets the branch at which the dialog `dialog` of instance `id` (nil: the active dialog) plays
/// when it next starts or is updated as the active one; its branch stack then holds only that
/// branch.
/// Bad: an id that names nothing does nothing, quietly; an unknown dialog prints "SetActiveBranch
/// could not find dialog "<dialog>"" and an unknown branch "SetActiveBranch could not find branch
/// "<branch>" in dialog "<dialog>"".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBranch", luaDialogSetBranch);
/// DialogJumpToBranch(id: integer|nil, branch: string) -> bool
/// Makes the active branch of instance `id` (nil: the active dialog) jump to `branch` once its
/// current item ends; true when the jump was set.
/// Bad: an empty branch name, an id that names nothing, or an instance without an active branch
/// gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogJumpToBranch", luaDialogJumpToBranch);
/// DialogGetSoloItemNotes(resource: resource, name: string) -> table|nil
/// The notes of the solo item's exchanges, in exchange order, as a list from 1 of tables {category
/// = <text>, text = <text>}.
/// Bad: a resource that does not load, or a solo item it does not hold, gives no result (nil).
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemNotes", luaDialogGetSoloItemNotes);
/// DialogUISetNewChoiceCallback(functionName: string) -> nothing
/// Sets the global function called as `functionName(id)` when dialog `id` offers new choices (read
/// them with `DialogGetNumChoices` and answer with `DialogSelectChoice`). One function: a new call
/// replaces it, and "" removes it.
/// Bad: a name that holds no global (or "") removes the function set before, quietly; a global that
/// holds no function is called all the same and its error dropped; a number counts as its text, any
/// other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetNewChoiceCallback",
                   luaDialogUISetHook<DialogUI::eNewChoice>);
/// DialogUISetDlgBeginCallback(functionName: string) -> nothing
/// Sets the global function called as `functionName(id)` when dialog or solo item `id` begins. One
/// function: a new call replaces it, and "" removes it.
/// Bad: a name that holds no global (or "") removes the function set before, quietly; a global that
/// holds no function is called all the same and its error dropped; a number counts as its text, any
/// other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgBeginCallback",
                   luaDialogUISetHook<DialogUI::eDlgBegin>);
/// DialogUISetDlgEndCallback(functionName: string) -> nothing
/// Sets the global function called as `functionName(id)` when dialog or solo item `id` ends. One
/// function: a new call replaces it, and "" removes it.
/// Bad: a name that holds no global (or "") removes the function set before, quietly; a global that
/// holds no function is called all the same and its error dropped; a number counts as its text, any
/// other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgEndCallback", luaDialogUISetHook<DialogUI::eDlgEnd>);
/// DialogUISetBranchBeginCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when dialog `id` enters a branch. Every call
/// adds one more (a name set twice runs twice); nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetBranchBeginCallback",
                   luaDialogUISetHook<DialogUI::eBranchBegin>);
/// DialogUISetBranchEndCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when dialog `id` leaves a branch. Every call
/// adds one more; nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetBranchEndCallback",
                   luaDialogUISetHook<DialogUI::eBranchEnd>);
/// DialogUISetItemBeginCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when an item of dialog `id` begins. Every
/// call adds one more; nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetItemBeginCallback",
                   luaDialogUISetHook<DialogUI::eItemBegin>);
/// DialogUISetItemEndCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when an item of dialog `id` ends. Every call
/// adds one more; nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetItemEndCallback", luaDialogUISetHook<DialogUI::eItemEnd>);
/// DialogUISetExchangeBeginCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when an exchange of dialog `id` begins.
/// Every call adds one more; nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetExchangeBeginCallback",
                   luaDialogUISetHook<DialogUI::eExchangeBegin>);
/// DialogUISetExchangeEndCallback(functionName: string) -> nothing
/// Adds a global function called as `functionName(id)` when an exchange of dialog `id` ends. Every
/// call adds one more; nothing removes them until the scripts reset.
/// Bad: a name that holds no global yet (or "") adds an entry that never calls anything; a global
/// that holds no function is called all the same and its error dropped; a number counts as its text,
/// any other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetExchangeEndCallback",
                   luaDialogUISetHook<DialogUI::eExchangeEnd>);
/// DialogUISetDlgTestCallback(functionName: string) -> nothing
/// Keeps the named function as the dialog test function, which the engine never calls; kept so that
/// games that call it run. "" forgets it.
/// Bad: a name that holds no global function reports "Callback '<name>' is no function" (the
/// name is taken all the same).
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgTestCallback", luaDialogUISetDlgTestCallback);
/// DialogSelectChoice(id: integer, choice: integer) -> bool
/// Takes choice number `choice` (from 1) of those dialog `id` offers now; true when taken.
/// Bad: an id that names nothing, or a number outside 1 to `DialogGetNumChoices(id)`, gives false
/// and takes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSelectChoice", luaDialogSelectChoice);
/// DialogGetNumChoices(id: integer) -> integer
/// How many choices dialog `id` offers now (0 when none, or before it has started).
/// Bad: an id that names nothing gives -1.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetNumChoices", luaDialogGetNumChoices);
/// DialogGetChoiceDispText(id: integer, choice: integer) -> string
/// The display text of choice number `choice` (from 1) of dialog `id`, in the current language; the
/// director's comments are taken out unless the preference "Strip director's comments" is false.
/// Bad: an id that names nothing or a choice number out of range gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceDispText", luaDialogGetChoiceDispText);
/// DialogGetChoiceFirstLine(id: integer, choice: integer) -> string
/// The first line the choice number `choice` (from 1) of dialog `id` leads to, in the current
/// language; the director's comments are taken out unless the preference "Strip director's
/// comments" is false.
/// Bad: an id that names nothing or a choice number out of range gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceFirstLine", luaDialogGetChoiceFirstLine);
/// DialogGetChoiceName(id: integer, choice: integer) -> string
/// The authored name of choice number `choice` (from 1) of dialog `id`.
/// Bad: an id that names nothing or a choice number out of range gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceName", luaDialogGetChoiceName);
/// DialogGetChoiceUserdata(id: integer, choice: integer) -> symbol|nil
/// The user data authored on choice number `choice` (from 1) of dialog `id`, as a symbol.
/// Bad: an id that names nothing or a choice number out of range gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceUserdata", luaDialogGetChoiceUserdata);
/// DialogGetSoloItemUserdata(resource: resource, name: string) -> symbol|nil
/// The user data authored on the solo item `name`, as a symbol; only a solo item whose conditions
/// let it play now counts.
/// Bad: a resource that does not load, or no such available solo item, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemUserdata", luaDialogGetSoloItemUserdata);
/// DialogGetChoiceTexture(id: integer, choice: integer) -> resource|nil
/// The texture shown for choice number `choice` (from 1) of dialog `id`: its exchange's when that
/// loads, else its item's.
/// Bad: an id that names nothing, a choice number out of range, or a choice without a texture that
/// loads gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceTexture", luaDialogGetChoiceTexture);
/// DialogIsRunning([id: integer]) -> bool
/// With an id, whether that dialog or solo item runs or waits to start; without an argument,
/// whether any classic dialog or solo item does.
/// Bad: an id that names nothing, nil or a value that is not a number gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsRunning", luaDialogIsRunning);
/// DialogGetCurrentID() -> integer|nil
/// The id of the active dialog (not counting solo items); nil when none is active, a request not
/// yet started included.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetCurrentID", luaDialogGetCurrentID);
/// DialogLineIsRunning() -> bool
/// With an active dialog, whether it plays an item now or a solo item runs; without one, whether
/// any classic dialog or solo item runs or waits to start.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogLineIsRunning", luaDialogLineIsRunning);
/// TimedTextUseCreateChores(...) -> ...
/// From now on, for good, an exchange without a chore of its own plays an empty generated chore and
/// is done when that chore's controller stops, instead of timing its lines by their text. Any
/// arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "TimedTextUseCreateChores", luaTimedTextUseCreateChores);
/// DialogGetCurPlaybackController([id: integer]) -> controller|nil
/// The controller of what dialog `id` plays now: its current item's, else the timed text of an
/// exchange without a chore. Without exactly one argument, or with -1, the active dialog is asked.
/// Bad: an id that names nothing, or nothing playing, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetCurPlaybackController", luaDialogGetCurPlaybackController);
/// DialogGetPlaybackController(id: integer) -> controller|nil
/// The controller of the item dialog `id` plays now (its solo item, or its active branch's current
/// item); an id that names nothing asks the active dialog.
/// Bad: no such dialog and no active one, or nothing playing, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetPlaybackController", luaDialogGetPlaybackController);
/// DialogGetInstanceActiveDlgName(id: integer) -> string
/// The name of the dialog that instance `id` plays now; "" before it has started or for a solo
/// item.
/// Bad: an id that names nothing gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetInstanceActiveDlgName", luaDialogGetInstanceActiveDlgName);
/// DialogIsSoloItemRunning(id: integer) -> bool
/// Whether `id` is a solo item that runs or waits to start.
/// Bad: an id that names nothing gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsSoloItemRunning", luaDialogIsSoloItemRunning);
/// DialogIsSoloItemCutscene(id: integer) -> bool
/// Whether `id` is a solo item, running or waiting to start, that is authored as a cutscene.
/// Bad: an id that names nothing, or a value that is not a number, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsSoloItemCutscene", luaDialogIsSoloItemCutscene);
/// DialogGetSoloItemChore(id: integer) -> chore|nil
/// The chore of the exchange the solo item `id` plays now.
/// Bad: an id that names no running solo item, or an exchange without a chore that loads, gives
/// nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemChore", luaDialogGetSoloItemChore);
/// DialogGetText(resource: resource, name: string) -> string
/// The text `name` of the classic dialog resource in the current language; the director's comments
/// are taken out unless the preference "Strip director's comments" is false.
/// Bad: a resource that does not load, or a text it does not hold, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetText", luaDialogGetText);
/// DialogClearRuntimeState(...) -> ...
/// Forgets the state classic dialogs keep while playing (such as which exchanges an item has
/// played, kept in "runtime_dialog_logic.prop"). Any arguments are given back unchanged as the
/// results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogClearRuntimeState", luaDialogClearRuntimeState);
/// DialogAdvanceCurrentLine([id: integer]) -> nothing
/// Asks the current item of dialog `id` to move on to its next line (skipping the rest of this
/// one); without an argument every running dialog's current item is asked.
/// Bad: an id that names no running dialog, or a dialog between items, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogAdvanceCurrentLine", luaDialogAdvanceCurrentLine);
/// DialogSanityCheck() -> nothing
/// Does nothing here; kept so that games that call it run. It returns nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSanityCheck", luaDialogSanityCheck);
/// DialogSetChoreAgentRemap(choreAgent: string, agentName: string, ...) -> nothing
/// Replaces the agent remap that classic dialogs apply to their chores and lip sync: each pair
/// makes the chore's agent `choreAgent` be played on `agentName`. It holds until changed, or until
/// the game resets or a saved game loads.
/// Bad: an odd number of arguments (or none) empties the remap; a number counts as its text, any
/// other value as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetChoreAgentRemap", luaDialogSetChoreAgentRemap);
/// DialogSetBCItemExecuteBehavior(...) -> ...
/// Turns on, for good, the behaviour in which an item that does not play still runs its exit
/// processing. Any arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBCItemExecuteBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eItemExecuteAlways>);
/// DialogSetBCEnterItemBehavior(...) -> ...
/// Turns on, for good, the behaviour in which a branch's first enter item plays even when its
/// conditions say it is unavailable. Any arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBCEnterItemBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eEnterItemAlways>);
/// DialogSetBGChoreBehaviorVersion2(...) -> ...
/// Turns on, for good, the behaviour in which every dialog and branch starts and stops its own use
/// of a background chore, even when the same chore already plays for another. Any arguments are
/// given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBGChoreBehaviorVersion2",
                   luaDialogSetBehavior<DialogPlayHost::eBackgroundChoreVersion2>);
/// DialogSetAllowDispTextForEmptyExchangesBehavior(...) -> ...
/// Turns on, for good, the behaviour in which an exchange without lines still gives its item its
/// display text (the text a choice shows). Any arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetAllowDispTextForEmptyExchangesBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eDispTextForEmptyExchanges>);
/// DialogSetExchangeRepeatedCallback(functionName: string) -> nothing
/// Sets the global function run as `functionName(uid)` when an item plays an exchange it has played
/// before, with the exchange's uid; "" turns it off.
/// Bad: a value that is neither a string nor a number turns it off; the name is not checked, so a wrong one is
/// reported as a script error when an exchange repeats.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetExchangeRepeatedCallback",
                   luaDialogSetExchangeRepeatedCallback);
/// DialogGetSoloItemNumExchanges(resource: resource, name: string) -> integer|nil
/// How many exchanges the solo item `name` has.
/// Bad: a resource that does not load, or a solo item it does not hold, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemNumExchanges", luaDialogGetSoloItemNumExchanges);
/// DialogGetAllNames(resource: resource, [kind: string]) -> table|nil
/// The names in the classic dialog resource, from 1: its dialogs, then its solo items, then its
/// texts. `kind` ("interactive", "solo" or "text", any case) keeps one group.
/// Bad: a resource that does not load gives nil; `kind` counts only as the second of exactly two
/// arguments, and an unknown kind gives an empty table.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetAllNames", luaDialogGetAllNames);
/// DialogExchangeGetNumLines(resource: resource, uid: integer) -> integer|nil
/// How many lines the exchange with uid `uid` has (a uid above 2^24 cannot be passed exactly as a
/// script number).
/// Bad: a resource that does not load, or a uid that is no exchange's (a dialog's, branch's or
/// item's included), gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeGetNumLines", luaDialogExchangeGetNumLines);
/// DialogExchangeGetChore(resource: resource, uid: integer) -> chore|nil
/// The chore of the exchange with uid `uid`.
/// Bad: a resource that does not load, a uid that is no exchange's, or an exchange without a chore
/// that loads gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeGetChore", luaDialogExchangeGetChore);
/// DialogGetMissingChores(resource: resource) -> table|nil
/// A report, one text per line from 1, of every exchange in the resource whose chore cannot be
/// loaded: "FILE: <file>\t DIALOG: <dialog>\t BRANCH: <branch>\t ITEM: <item>\t EXCHANGE NUMBER:
/// <n>" (ENTER ITEM, EXIT ITEM or SOLO ITEM where they apply; exchanges count from 1). An empty
/// table means every chore loads.
/// Bad: a resource that does not load gives no result (nil).
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetMissingChores", luaDialogGetMissingChores);
/// DialogSetBranchBackgroundChore(resource: resource, dialog: string, branch: string,
/// chore: chore) -> nothing
/// Sets the background chore that the branch plays while it runs, in the loaded resource (it lasts
/// until the resource is loaded again).
/// Bad: a resource or chore that does not load, or an unknown dialog or branch, changes nothing,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBranchBackgroundChore", luaDialogSetBranchBackgroundChore);
/// DialogSetDialogBackgroundChore(resource: resource, dialog: string, chore: chore) -> nothing
/// Sets the background chore that the dialog plays while it runs, in the loaded resource (it lasts
/// until the resource is loaded again).
/// Bad: a resource or chore that does not load, or an unknown dialog, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetDialogBackgroundChore", luaDialogSetDialogBackgroundChore);
/// DialogItemExitsDialog(id: integer) -> bool|nil
/// Whether the item that dialog `id` plays now ends the dialog when it is done.
/// Bad: an id that names nothing, or a dialog that plays no item (waiting on choices, say), gives
/// nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogItemExitsDialog", luaDialogItemExitsDialog);
/// DialogExchangeExitsDialog(id: integer) -> bool|nil
/// As `DialogItemExitsDialog`, but nil also when the current item plays no exchange now.
/// Bad: an id that names nothing, or no item or exchange playing, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeExitsDialog", luaDialogExchangeExitsDialog);
