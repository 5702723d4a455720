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
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ClassicDialogs, nullptr);

namespace {

// A name argument: the text of a string, else empty.
String ClassicDialogName(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        return String();
    return String(lua_tostring(L, index));
}

// An id argument: a number truncated toward zero, else 0 (which names nothing).
int32_t ClassicDialogID(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    return static_cast<int32_t>(lua_tonumber(L, index));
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
// outside a script thread it is a script error and nothing waits.
int ClassicDialogWait(lua_State* L, int32_t id, const char* function) {
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ScriptManager::Report("ScriptError", "%s outside a script thread does not wait\n", function);
        return 0;
    }
    ScriptManager::SleepOnDialog(L, id);
    return lua_yield(L, 0);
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
// function (an empty name removes it); the others add one each call. A name that holds no
// function is a script error and changes nothing.
template <DialogUI::Hook kHook>
int luaDialogUISetHook(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    const bool single = kHook == DialogUI::eNewChoice || kHook == DialogUI::eDlgBegin || kHook == DialogUI::eDlgEnd;
    if (name.empty()) {
        if (single)
            DialogUI::Get().GetHookCallbacks(kHook).Clear();
        return 0;
    }
    if (!ScriptManager::IsGlobalFunction(name)) {
        ScriptManager::Report("ScriptError", "A dialog UI callback: %s is no function\n", name.c_str());
        return 0;
    }
    DialogUI::Get().SetHookFunction(kHook, name);
    return 0;
}

// DialogUISetDlgTestCallback(name): kept, never called by the engine.
int luaDialogUISetDlgTestCallback(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    if (!name.empty() && !ScriptManager::IsGlobalFunction(name))
        ScriptManager::Report("ScriptOutput", "DialogUISetDlgTestCallback: %s is no function\n", name.c_str());
    DialogUI::Get().SetDlgTestCallback(name);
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
    const Symbol data = instance != nullptr ? Symbol(instance->GetChoiceUserdata(index)) : Symbol();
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
    const uint32_t uid = static_cast<uint32_t>(ClassicDialogID(L, 2));
    if (resource == nullptr)
        return Ptr<DialogExchange>();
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
    const std::string file =
        std::string("FILE: ") + (resource->mName.empty() ? handle.GetObjectName().AsCString() : resource->mName.c_str());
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
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRun", luaDialogRun);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRunAndWait", luaDialogRunAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogContinue", luaDialogContinue);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogContinueAndWait", luaDialogContinueAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogWait", luaDialogWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogStop", luaDialogStop);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogStopAll", luaDialogStopAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExists", luaDialogExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBranch", luaDialogSetBranch);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogJumpToBranch", luaDialogJumpToBranch);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemNotes", luaDialogGetSoloItemNotes);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetNewChoiceCallback",
                   luaDialogUISetHook<DialogUI::eNewChoice>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgBeginCallback",
                   luaDialogUISetHook<DialogUI::eDlgBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgEndCallback", luaDialogUISetHook<DialogUI::eDlgEnd>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetBranchBeginCallback",
                   luaDialogUISetHook<DialogUI::eBranchBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetBranchEndCallback",
                   luaDialogUISetHook<DialogUI::eBranchEnd>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetItemBeginCallback",
                   luaDialogUISetHook<DialogUI::eItemBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetItemEndCallback", luaDialogUISetHook<DialogUI::eItemEnd>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetExchangeBeginCallback",
                   luaDialogUISetHook<DialogUI::eExchangeBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetExchangeEndCallback",
                   luaDialogUISetHook<DialogUI::eExchangeEnd>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgTestCallback", luaDialogUISetDlgTestCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSelectChoice", luaDialogSelectChoice);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetNumChoices", luaDialogGetNumChoices);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceDispText", luaDialogGetChoiceDispText);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceFirstLine", luaDialogGetChoiceFirstLine);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceName", luaDialogGetChoiceName);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceUserdata", luaDialogGetChoiceUserdata);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemUserdata", luaDialogGetSoloItemUserdata);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceTexture", luaDialogGetChoiceTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsRunning", luaDialogIsRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetCurrentID", luaDialogGetCurrentID);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogLineIsRunning", luaDialogLineIsRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "TimedTextUseCreateChores", luaTimedTextUseCreateChores);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetCurPlaybackController", luaDialogGetCurPlaybackController);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetPlaybackController", luaDialogGetPlaybackController);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetInstanceActiveDlgName", luaDialogGetInstanceActiveDlgName);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsSoloItemRunning", luaDialogIsSoloItemRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsSoloItemCutscene", luaDialogIsSoloItemCutscene);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemChore", luaDialogGetSoloItemChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetText", luaDialogGetText);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogClearRuntimeState", luaDialogClearRuntimeState);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogAdvanceCurrentLine", luaDialogAdvanceCurrentLine);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSanityCheck", luaDialogSanityCheck);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetChoreAgentRemap", luaDialogSetChoreAgentRemap);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBCItemExecuteBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eItemExecuteAlways>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBCEnterItemBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eEnterItemAlways>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBGChoreBehaviorVersion2",
                   luaDialogSetBehavior<DialogPlayHost::eBackgroundChoreVersion2>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetAllowDispTextForEmptyExchangesBehavior",
                   luaDialogSetBehavior<DialogPlayHost::eDispTextForEmptyExchanges>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetExchangeRepeatedCallback",
                   luaDialogSetExchangeRepeatedCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetSoloItemNumExchanges", luaDialogGetSoloItemNumExchanges);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetAllNames", luaDialogGetAllNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeGetNumLines", luaDialogExchangeGetNumLines);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeGetChore", luaDialogExchangeGetChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetMissingChores", luaDialogGetMissingChores);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetBranchBackgroundChore", luaDialogSetBranchBackgroundChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSetDialogBackgroundChore", luaDialogSetDialogBackgroundChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogItemExitsDialog", luaDialogItemExitsDialog);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogExchangeExitsDialog", luaDialogExchangeExitsDialog);
