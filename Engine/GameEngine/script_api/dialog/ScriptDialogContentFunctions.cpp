// Graph-dialog script functions that read what authored nodes hold: user properties of
// nodes and children, text nodes' texts, exchanges' lines, ids, speakers and chores, jump
// behaviours, start nodes' output indices, the presentation of a choices node's choices and
// the aliases of a dialog's language database.
#include <lua.hpp>

#include <set>
#include <string>

#include "animation/chores/Chore.h"
#include "core/console/ConsoleBase.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/notes/DlgLineCollection.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgVisitorPropCollector.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/dialog/ScriptDialogArguments.h"
#include "script_api/dialog/ScriptDialogBindings.h"
#include "voice/LanguageRes.h"

namespace ScriptDialogBindings {

using ScriptDialogArguments::FindObject;
using ScriptDialogArguments::FoundObject;

// The flags a line needs to be listed, and the flag that hides it.
constexpr uint32_t kDlgContentListed = 0x8;
constexpr uint32_t kDlgContentHidden = 0x10;
constexpr int32_t kDlgContentUserProps = 1;
constexpr int32_t kDlgContentLineEntry = 1;

// The property groups of the found node or child; null when nothing was found.
DlgObjectProps* ScriptDlgContentProps(const FoundObject& found) {
    if (found.mpNode != nullptr)
        return &found.mpNode->mDlgObjectProps;
    return found.mpChild != nullptr ? &found.mpChild->mDlgObjectProps : nullptr;
}

// The user property set of the found object: made when `create`, else only when present.
Ptr<PropertySet> ScriptDlgContentUserProps(const FoundObject& found, bool create) {
    DlgObjectProps* props = ScriptDlgContentProps(found);
    if (props == nullptr)
        return nullptr;
    if (create || props->HasPropertySet(kDlgContentUserProps))
        return props->GetPropertySet(kDlgContentUserProps);
    return nullptr;
}

// Pushes the two presentation keys of `set` that scripts read, each under its own name.
void ScriptDlgContentPushPresentation(lua_State* L, PropertySet& set) {
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    for (const char* name : {"Choice Display Text", "Choice Icon"}) {
        const Symbol key(name);
        if (keys.find(key) == keys.end())
            continue;
        ScriptManager::PushPropertyValue(L, &set, key, false);
        lua_setfield(L, -2, name);
    }
}

// DlgGetObjUserPropsValue(dialog, object, key) -> the value (parents searched), nil when
// absent; nothing without user properties or key.
int luaDlgGetObjUserPropsValue(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    Ptr<PropertySet> props = ScriptDlgContentUserProps(found, false);
    const Symbol key = lua_isnoneornil(L, 3) ? Symbol() : ScriptManager::ToSymbol(L, 3);
    lua_settop(L, 0);
    if (!props || key == Symbol())
        return 0;
    ScriptManager::PushPropertyValue(L, props.Get(), key, false);
    return 1;
}

// DlgSetObjUserPropsValue(...) -> false: authored dialogs are not edited here.
int luaDlgSetObjUserPropsValue(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// DlgUserPropIsLocal(dialog, object, key) -> whether the object's own user properties hold
// the key; the user property group is made when missing.
int luaDlgUserPropIsLocal(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    const Symbol key = lua_isnoneornil(L, 3) ? Symbol() : ScriptManager::ToSymbol(L, 3);
    lua_settop(L, 0);
    Ptr<PropertySet> props = ScriptDlgContentUserProps(found, true);
    lua_pushboolean(L, props && key != Symbol() && props->HasKey(key, false));
    return 1;
}

// DlgObjectPropsGetUserProps(dialog, object [, create]) -> the user property set or nil.
int luaDlgObjectPropsGetUserProps(lua_State* L) {
    const bool create = lua_gettop(L) > 2 && lua_toboolean(L, 3) != 0;
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    Ptr<PropertySet> props = ScriptDlgContentUserProps(found, create);
    if (!props) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, props->GetHandle());
    return 1;
}

// DlgObjectPropsGetToolProps / GetProductionProps(...) -> nil.
int luaDlgObjectPropsGetToolProps(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}
int luaDlgObjectPropsGetProductionProps(lua_State* L) { return luaDlgObjectPropsGetToolProps(L); }

// DlgGetTextNodeText(dialog, text node) -> its record's text, aliases followed; "" otherwise.
int luaDlgGetTextNodeText(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const auto* text = dynamic_cast<const DlgNodeText*>(found.mpNode);
    const String value = text != nullptr ? LanguageRes::GetTextForID(text->mLangResProxy, true) : String();
    lua_pushstring(L, value.c_str());
    return 1;
}

// DlgExchangeGetChore(dialog, exchange) -> the name of the chore it plays, or nil.
int luaDlgExchangeGetChore(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    auto* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode);
    Chore* chore = exchange != nullptr && exchange->mhChore.GetHandleObjectInfo() != nullptr
                       ? exchange->mhChore.GetObject()
                       : nullptr;
    if (chore == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, chore->mName.c_str());
    return 1;
}

enum class ScriptDlgLineField { eText, eID, eSpeaker };

// The listed lines of an exchange (flag 0x8, and without `includeHidden` not 0x10) as a table
// of one field each; nothing for another object, nil when none is listed.
int ScriptDlgContentListLines(lua_State* L, ScriptDlgLineField field, bool readHidden) {
    const FoundObject found = FindObject(L, 1, 2);
    const bool includeHidden = readHidden && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    auto* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode);
    if (exchange == nullptr)
        return 0;
    DCArray<int32_t> ids;
    if (exchange->GetEntryIDs(kDlgContentLineEntry, ids) == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int listed = 0;
    for (int32_t id : ids) {
        const DlgLine* line = exchange->GetLine(id);
        if (line == nullptr)
            continue;
        const uint32_t flags = static_cast<uint32_t>(LanguageRes::GetFlagsForID(line->mLangResProxy, true).mFlags);
        if ((flags & kDlgContentListed) == 0 || (!includeHidden && (flags & kDlgContentHidden) != 0))
            continue;
        if (field == ScriptDlgLineField::eText)
            lua_pushstring(L, LanguageRes::GetTextForID(line->mLangResProxy, true).c_str());
        else if (field == ScriptDlgLineField::eID)
            lua_pushstring(L, std::to_string(line->mLangResProxy.mID).c_str());
        else
            lua_pushstring(L, LanguageRes::GetPrefixForID(line->mLangResProxy, true).c_str());
        lua_rawseti(L, -2, ++listed);
    }
    if (listed == 0) {
        lua_settop(L, 0);
        lua_pushnil(L);
    }
    return 1;
}

// DlgGetExchangeNodeText(dialog, exchange [, include hidden]) -> {text, ...} or nil.
int luaDlgGetExchangeNodeText(lua_State* L) { return ScriptDlgContentListLines(L, ScriptDlgLineField::eText, true); }
// DlgGetExchangeNodeTextIDs(dialog, exchange [, include hidden]) -> {"123", ...} or nil.
int luaDlgGetExchangeNodeTextIDs(lua_State* L) { return ScriptDlgContentListLines(L, ScriptDlgLineField::eID, true); }
// DlgGetExchangeNodeSpeakers(dialog, exchange) -> {speaker per listed line} or nil.
int luaDlgGetExchangeNodeSpeakers(lua_State* L) {
    return ScriptDlgContentListLines(L, ScriptDlgLineField::eSpeaker, false);
}

// DlgGetExchangeNodeSpeakerNames(dialog, exchange) -> every line's speaker once, sorted.
int luaDlgGetExchangeNodeSpeakerNames(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    std::set<std::string> speakers;
    auto* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode);
    if (exchange != nullptr && exchange->mDlgObjID != DlgObjID()) {
        DCArray<int32_t> ids;
        exchange->GetEntryIDs(kDlgContentLineEntry, ids);
        for (int32_t id : ids)
            if (const DlgLine* line = exchange->GetLine(id))
                speakers.insert(LanguageRes::GetPrefixForID(line->mLangResProxy, true).c_str());
    }
    lua_newtable(L);
    int index = 0;
    for (const std::string& speaker : speakers) {
        lua_pushstring(L, speaker.c_str());
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// The criteria of a choice that leads somewhere, and of the jump that ends its presentation.
DlgNodeCriteria ScriptDlgContentGateCriteria() {
    DlgNodeCriteria criteria;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPass;
    criteria.mClassFlags = Flags(1);
    return criteria;
}
DlgNodeCriteria ScriptDlgContentPresentationCriteria() {
    DlgNodeCriteria criteria;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPassUnlessTransparent;
    criteria.AddClassID(7);
    return criteria;
}

// Adds the presentation table of `choice` of the choices node under its id text when the
// choice is visible and leads somewhere; whether it did.
bool ScriptDlgContentAddPresentation(lua_State* L, DlgManager& manager, const FoundObject& found,
                                     const Ptr<DlgChild>& choice) {
    Ptr<DlgContext> live(new DlgContext(found.mhDlg, DlgContext::eModeLive, nullptr, nullptr));
    Ptr<DlgChildInstance> instance = DlgCreateChildInstance(found.mpNode, choice->mDlgObjID, live, found.mhDlg);
    if (!instance || !instance->IsVisible(choice.Get(), Ptr<DlgContext>(instance.Get())))
        return false;
    static const DlgNodeCriteria sGate = ScriptDlgContentGateCriteria();
    Ptr<DlgContext> look(new DlgContext(found.mhDlg, DlgContext::eModeEvaluate, nullptr, nullptr));
    if (manager.EvaluateToNode(look, found.mhDlg, sGate, choice->mLink.GetID(), false).mpNode == nullptr)
        return false;
    static const DlgNodeCriteria sPresentation = ScriptDlgContentPresentationCriteria();
    Ptr<DlgContext> dress(new DlgContext(found.mhDlg, DlgContext::eModeEvaluate, nullptr, nullptr));
    Ptr<DlgContextVisitor> visitor = dress->AddVisitor(DlgVisitorPropCollectorFactory::Get());
    auto* collector = dynamic_cast<DlgVisitorPropCollector*>(visitor.Get());
    if (collector == nullptr)
        return false;
    collector->mPropsKind = kDlgContentUserProps;
    collector->mhFilter = DlgNodeChoices::GetChoicePresentationProps();
    manager.EvaluateToNode(dress, found.mhDlg, sPresentation, found.mpNode->mDlgObjID, false, choice->mDlgObjID);
    ScriptManager::PushDlgObjID(L, choice->mDlgObjID.mID.GetCRC());
    lua_newtable(L);
    ScriptDlgContentPushPresentation(L, collector->mCollected);
    lua_settable(L, -3);
    return true;
}

// DlgChoicesGetDisplayProps(dialog, choices node) -> {["dlg_id: ..."] = {presentation}} or nil.
int luaDlgChoicesGetDisplayProps(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    DCArray<Ptr<DlgChildSet>> sets;
    if (manager == nullptr || found.mpNode == nullptr || found.mpNode->GetChildSets(sets) == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int added = 0;
    for (const Ptr<DlgChildSet>& set : sets) {
        if (dynamic_cast<DlgChildSetChoicesChildPre*>(set.Get()) != nullptr ||
            dynamic_cast<DlgChildSetChoicesChildPost*>(set.Get()) != nullptr)
            continue;
        for (int index = 0; index < set->GetNumChildren(); ++index) {
            Ptr<DlgChild> choice = set->GetChild(index);
            if (choice && choice->mDlgObjID != DlgObjID() && ScriptDlgContentAddPresentation(L, *manager, found, choice))
                ++added;
        }
    }
    if (added == 0) {
        lua_settop(L, 0);
        lua_pushnil(L);
    }
    return 1;
}

// DlgGetJumpBehavior(dialog, jump node) -> "Jump", "JumpAndReturn", "Return" or nil.
int luaDlgGetJumpBehavior(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const auto* jump = dynamic_cast<const DlgNodeJump*>(found.mpNode);
    const int32_t behavior = jump != nullptr ? jump->mJumpBehavior : 0;
    switch (behavior) {
    case DlgNodeJump::eJumpAndExecute:
        lua_pushstring(L, "Jump");
        break;
    case DlgNodeJump::eJumpExecuteAndReturn:
        lua_pushstring(L, "JumpAndReturn");
        break;
    case DlgNodeJump::eReturn:
        lua_pushstring(L, "Return");
        break;
    default:
        lua_pushnil(L);
        break;
    }
    return 1;
}

// DlgStartGetOutputIndex(dialog, start node) -> "Output Index" (10000 without it), -1 for any
// other object.
int luaDlgStartGetOutputIndex(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const auto* start = dynamic_cast<const DlgNodeStart*>(found.mpNode);
    lua_pushinteger(L, start != nullptr ? start->GetOutputIndex() : -1);
    return 1;
}

// DlgFindAliases(dialog): one console line per record of the dialog's language database that
// is an alias of another.
int luaDlgFindAliases(lua_State* L) {
    Handle<Dlg> dialog = ScriptDialogArguments::ToDlgHandle(L, 1);
    lua_settop(L, 0);
    Dlg* resource = dialog.GetHandleObjectInfo() != nullptr ? dialog.GetObject() : nullptr;
    if (resource == nullptr)
        return 0;
    Map<uint32_t, uint32_t> aliases;
    for (const auto& [id, record] : resource->GetLanguageDB().mLanguageResources)
        if (record.mIDAlias != 0)
            aliases[id] = record.mIDAlias;
    for (const auto& [id, alias] : aliases)
        ConsoleBase::Get().PrintfAt(0, nullptr, "%s: line %u is an alias of line %u\n", resource->mName.c_str(), id,
                                    alias);
    return 0;
}

// DlgGetActorAgentNames(...) -> nil, with a console line: actors are not mapped to agents here.
int luaDlgGetActorAgentNames(lua_State* L) {
    lua_settop(L, 0);
    ConsoleBase::Get().PrintfAt(0, nullptr, "DlgGetActorAgentNames: no actor names are known to dialogs\n");
    lua_pushnil(L);
    return 1;
}

}  // namespace ScriptDialogBindings

