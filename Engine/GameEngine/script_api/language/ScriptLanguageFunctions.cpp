#include "script_api/language/ScriptLanguageFunctions.h"

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "dialog/settings/DlgMarkup.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/resource/ScriptResourceArguments.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"
#include "voice/phonemes/PhonemeTable.h"
#include "animation/Animation.h"
#include "animation/chores/Chore.h"

/// Choosing the game's language and reading localized lines. `LangSetCurLanguage` and
/// `LangGetCurLanguage` work on the preference "Game Language"; `LangGetTextFromID` and
/// `LangGetPrefixFromID` read the lines of the graph dialogs' language databases (.landb), which
/// answer only once loaded, by line id (pass an id above 2^24 as text, since script numbers are
/// 32-bit floats). The `Language...` functions work on the classic system's language databases
/// (.langdb), one of which is current.
KV_SCRIPT_LIBRARY(gScriptLibrary_Languages, nullptr);

namespace {

const Symbol kScriptLangStripComments("Strip director's comments");
const Symbol kScriptLangGameLanguageDatabase("Game Language Database");

// Whether the markup goes: the argument at `index` when given, else the preference (strip
// when it is missing).
bool ScriptLangStripWanted(lua_State* L, int index, int argumentCount) {
    if (argumentCount >= index)
        return lua_toboolean(L, index) != 0;
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* strip = prefs != nullptr ? prefs->GetKeyValue<bool>(kScriptLangStripComments, true) : nullptr;
    return strip == nullptr || *strip;
}

// LangGetCurLanguage() -> the game language in lower case.
int luaLangGetCurLanguage(lua_State* L) {
    lua_settop(L, 0);
    const String language = Localization::GetGameLanguage().ToLowerCopy();
    lua_pushstring(L, language.c_str());
    return 1;
}

// LangSetCurLanguage(language)
int luaLangSetCurLanguage(lua_State* L) {
    const char* language = lua_tostring(L, 1);
    const String name(language != nullptr ? language : "");
    lua_settop(L, 0);
    Localization::SetGameLanguage(name);
    return 0;
}

// LangGetTextFromID(id [, strip]) -> the line's text in its database's language selection.
int luaLangGetTextFromID(lua_State* L) {
    const int count = lua_gettop(L);
    const uint32_t id = LanguageResID::FromLeadingDigits(lua_tostring(L, 1));
    const bool strip = ScriptLangStripWanted(L, 2, count);
    lua_settop(L, 0);
    String text;
    LanguageDB* database = nullptr;
    if (const LanguageRes* line = id != 0 ? LanguageDB::FindLanguageRes(id, &database, false) : nullptr)
        text = line->GetText(database != nullptr ? database->GetLanguageSelection() : LocalizeInfo(), false);
    if (strip)
        DlgStripMarkup(text);
    lua_pushstring(L, text.c_str());
    return 1;
}

// A classic database argument: a name (".langdb" added when it has no extension, a trailing
// "." replaced; a number is read as its text), a Symbol or a handle's script object.
Handle<LanguageDatabase> ScriptLangDatabaseArg(lua_State* L, int index) {
    Handle<LanguageDatabase> database;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        const String name = ScriptResourceArguments::WithTypeExtension(String(lua_tostring(L, index)),
                                                                       GetTypeDescription<LanguageDatabase>());
        database.SetObjectByName(name.c_str());
    } else if (ScriptManager::IsSymbol(L, index)) {
        database.SetObject(ScriptManager::ToSymbol(L, index));
    } else {
        const HandleBase handle = ScriptManager::GetHandle(L, index);
        if (handle.GetHandleObjectInfo() != nullptr &&
            handle.GetHandleObjectInfo()->mpDescription == GetTypeDescription<LanguageDatabase>())
            database.SetObject(handle.GetHandleObjectInfo());
    }
    return database;
}

// The loaded database of the argument at `index`, or null.
LanguageDatabase* ScriptLangLoadedDatabase(lua_State* L, int index) {
    Handle<LanguageDatabase> database = ScriptLangDatabaseArg(L, index);
    return database.GetHandleObjectInfo() != nullptr ? database.GetObject() : nullptr;
}

// LanguageSetDatabase(database): when it loads, names it in "Game Language Database" and
// makes it current.
int luaLanguageSetDatabase(lua_State* L) {
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    lua_settop(L, 0);
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (database == nullptr || prefs == nullptr)
        return 0;
    const String name = database->mName;
    prefs->SetKeyValue<String>(kScriptLangGameLanguageDatabase, name);
    Localization::SetLanguageDatabase(name);
    return 0;
}

// LanguageGetDatabase() -> the current classic database's script object, or nil.
int luaLanguageGetDatabase(lua_State* L) {
    lua_settop(L, 0);
    Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    if (current.GetHandleObjectInfo() == nullptr || current.GetObject() == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushHandle(L, current);
    return 1;
}

// LanguageGetTextFromID(database, id [, strip]) -> the classic line's text.
int luaLanguageGetTextFromID(lua_State* L) {
    const int count = lua_gettop(L);
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    const int32_t id = ScriptManager::ToInt32(L, 2);
    const bool strip = ScriptLangStripWanted(L, 3, count);
    lua_settop(L, 0);
    const LanguageResource* line = database != nullptr ? database->GetResource(id) : nullptr;
    String text = line != nullptr ? line->mText : String();
    if (strip)
        DlgStripMarkup(text);
    lua_pushstring(L, text.c_str());
    return 1;
}

// The line the FromFile functions mean: LanguageDatabase::FindResourceByFile of argument 2.
const LanguageResource* ScriptLangLineFromFile(lua_State* L) {
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    const char* file = lua_tostring(L, 2);
    return database != nullptr && file != nullptr ? database->FindResourceByFile(String(file)) : nullptr;
}

int luaLanguageGetTextFromFile(lua_State* L) {
    const LanguageResource* line = ScriptLangLineFromFile(L);
    lua_settop(L, 0);
    lua_pushstring(L, line != nullptr ? line->mText.c_str() : "");
    return 1;
}

int luaLanguageGetPrefixFromFile(lua_State* L) {
    const LanguageResource* line = ScriptLangLineFromFile(L);
    lua_settop(L, 0);
    lua_pushstring(L, line != nullptr ? line->mPrefix.c_str() : "");
    return 1;
}

int luaLanguageGetIDFromFile(lua_State* L) {
    const LanguageResource* line = ScriptLangLineFromFile(L);
    lua_settop(L, 0);
    lua_pushinteger(L, line != nullptr ? line->mId : 0);
    return 1;
}

// LanguageGetCurLanguage() -> the current classic database's name without its extension.
int luaLanguageGetCurLanguage(lua_State* L) {
    lua_settop(L, 0);
    Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    const LanguageDatabase* database = current.GetHandleObjectInfo() != nullptr ? current.GetObject() : nullptr;
    String name = database != nullptr ? database->mName : String();
    if (const size_t dot = name.rfind('.'); dot != String::npos)
        name = name.substr(0, dot);
    lua_pushstring(L, name.c_str());
    return 1;
}

// LanguageDatabaseAdd(database, text, animation, voice data): a database makes no new lines
// at run time, so nothing changes.
int luaLanguageDatabaseAdd(lua_State* L) {
    ScriptLangLoadedDatabase(L, 1);
    lua_settop(L, 0);
    return 0;
}

// LanguageGetResource(database, id) -> the line's script object, or nil.
int luaLanguageGetResource(lua_State* L) {
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    const int32_t id = ScriptManager::ToInt32(L, 2);
    lua_settop(L, 0);
    LanguageResource* line = database != nullptr ? database->GetResource(id) : nullptr;
    if (line == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, line, GetTypeDescription<LanguageResource>());
    return 1;
}

// LanguageGetRecordLipSyncIgnoreText(database, id) -> whether the line's lip sync ignores
// its text.
int luaLanguageGetRecordLipSyncIgnoreText(lua_State* L) {
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    const int32_t id = ScriptManager::ToInt32(L, 2);
    lua_settop(L, 0);
    const LanguageResource* line = database != nullptr ? database->GetResource(id) : nullptr;
    lua_pushboolean(L, line != nullptr && line->mFlags.Test(LanguageResource::kLipsyncIgnoreText));
    return 1;
}

// LanguageSetAnimationFile(database, id, animation name): the line's animation names it.
int luaLanguageSetAnimationFile(lua_State* L) {
    LanguageDatabase* database = ScriptLangLoadedDatabase(L, 1);
    const int32_t id = ScriptManager::ToInt32(L, 2);
    const char* name = lua_tostring(L, 3);
    lua_settop(L, 0);
    LanguageResource* line = database != nullptr ? database->GetResource(id) : nullptr;
    if (line == nullptr || name == nullptr)
        return 0;
    Handle<Animation> animation;
    animation.SetObject(ResourceAddress(String(name)), GetTypeDescription<Animation>());
    line->SetAnimation(animation);
    return 0;
}

// LangGetPrefixFromID(id) -> the dialog-2.0 line's prefix in the current language.
int luaLangGetPrefixFromID(lua_State* L) {
    const uint32_t id = LanguageResID::FromLeadingDigits(lua_tostring(L, 1));
    lua_settop(L, 0);
    String prefix;
    LanguageDB* database = nullptr;
    if (const LanguageRes* line = id != 0 ? LanguageDB::FindLanguageRes(id, &database, false) : nullptr)
        prefix = line->GetPrefix(database != nullptr ? database->GetLanguageSelection() : LocalizeInfo(), false);
    lua_pushstring(L, prefix.c_str());
    return 1;
}

// LangAdvanceCurrentLine([dialog instance id]): the active subtitle with the least time left,
// or the first active one of that dialog, advances to its end.
int luaLangAdvanceCurrentLine(lua_State* L) {
    const int count = lua_gettop(L);
    const int32_t instance = count >= 1 ? ScriptManager::ToInt32(L, 1) : -1;
    lua_settop(L, 0);
    if (instance == -1) {
        Subtitle::AdvanceActive();
    } else if (Subtitle* subtitle = Subtitle::FindByDlgInstance(instance)) {
        subtitle->AdvanceToEnd();
    }
    return 0;
}

// PhonemeTableAddAnimation(table, phoneme, animation or chore): once the table and the resource
// load, the phoneme shows that animation or chore; a resource of any other type changes nothing.
int luaPhonemeTableAddAnimation(lua_State* L) {
    // Names find or make their records (".ptable" added to a bare table name), so resources that
    // nothing has loaded yet are loaded here.
    const HandleBase table = ScriptResourceArguments::ToHandle(L, 1, GetTypeDescription<PhonemeTable>());
    const char* phoneme = lua_tostring(L, 2);
    const HandleBase shown = ScriptResourceArguments::ToHandle(L, 3, nullptr);
    lua_settop(L, 0);
    auto* loaded = table.GetHandleMetaClassDescription() == GetTypeDescription<PhonemeTable>()
                       ? static_cast<PhonemeTable*>(table.GetHandleObjectPointer())
                       : nullptr;
    if (loaded == nullptr || phoneme == nullptr || shown.GetHandleObjectPointer() == nullptr)
        return 0;
    MetaClassDescription* type = shown.GetHandleMetaClassDescription();
    if (type == GetTypeDescription<Animation>()) {
        Handle<Animation> animation;
        animation.SetObject(shown.GetHandleObjectInfo());
        loaded->SetEntryAnimation(Symbol(phoneme), animation);
    } else if (type == GetTypeDescription<Chore>()) {
        Handle<Chore> chore;
        chore.SetObject(shown.GetHandleObjectInfo());
        loaded->SetEntryChore(Symbol(phoneme), chore);
    }
    return 0;
}

}  // namespace

/// PhonemeTableAddAnimation(table: resource, phoneme: string, shown: resource) -> nothing
/// Makes the phoneme `phoneme` of the phoneme table show the animation or chore `shown` (each named
/// by a name, a symbol or a handle; a table name without extension gets ".ptable", `shown` needs
/// its extension) in lip sync from now on. Both resources are loaded, from disk when nothing has
/// loaded them yet.
/// Bad: a table that is not a phoneme table, a missing phoneme, a resource that does not
/// load, or one that is neither an animation nor a chore changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "PhonemeTableAddAnimation", luaPhonemeTableAddAnimation);
/// LanguageSetDatabase(database: resource) -> nothing
/// Makes the classic language database current (a name gets ".langdb" when it has none): it is
/// stored in the preference "Game Language Database", loaded and kept in memory, and the game
/// language switches to the database's name ("french.langdb" selects "french", under the rules of
/// `LangSetCurLanguage`).
/// Bad: a database that does not load, or a handle of another type, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageSetDatabase", luaLanguageSetDatabase);
/// LanguageGetDatabase() -> resource|nil
/// The current classic language database; nil before one has been made current or when it does not
/// load.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetDatabase", luaLanguageGetDatabase);
/// LanguageGetCurLanguage() -> string
/// The name of the current classic language database without its extension ("french"); "" when
/// there is none.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetCurLanguage", luaLanguageGetCurLanguage);
/// LanguageDatabaseAdd(database: resource, ...) -> nothing
/// Does nothing here, since language databases gain no lines while the game runs; kept so that
/// games that call it run. The database is loaded.
/// Bad: arguments are not checked.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageDatabaseAdd", luaLanguageDatabaseAdd);
/// LanguageGetResource(database: resource, id: integer) -> any
/// The record of line `id` of the classic database (its fields: mId, mPrefix, mText, mhAnimation,
/// mhVoiceData, mFlags and others), or nil.
/// Bad: a database that does not load, or an id it does not hold, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetResource", luaLanguageGetResource);
/// LanguageGetRecordLipSyncIgnoreText(database: resource, id: integer) -> bool
/// Whether line `id` of the classic database is marked to make its lip sync without reading its
/// text.
/// Bad: a database that does not load, or an id it does not hold, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetRecordLipSyncIgnoreText", luaLanguageGetRecordLipSyncIgnoreText);
/// LanguageGetTextFromID(database: resource, id: integer, [strip: bool]) -> string
/// The text of line `id` of the classic database. With `strip` given (nil counts as false) the
/// director's comments are taken out when it is true; without it they are, unless the preference
/// "Strip director's comments" is false.
/// Bad: a database that does not load, or an id it does not hold, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetTextFromID", luaLanguageGetTextFromID);
/// LanguageGetTextFromFile(database: resource, file: string) -> string
/// The text of the classic database's line whose animation or voice file is `file`, else of the
/// line whose number is the file name's leading digits ("123.wav"); the text is not stripped.
/// Bad: a database that does not load, a missing file name, or no such line gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetTextFromFile", luaLanguageGetTextFromFile);
/// LanguageGetPrefixFromFile(database: resource, file: string) -> string
/// The prefix (the speaker's name) of the line that `LanguageGetTextFromFile` finds for `file`.
/// Bad: a database that does not load, a missing file name, or no such line gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetPrefixFromFile", luaLanguageGetPrefixFromFile);
/// LanguageGetIDFromFile(database: resource, file: string) -> integer
/// The id of the line that `LanguageGetTextFromFile` finds for `file`.
/// Bad: a database that does not load, a missing file name, or no such line gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageGetIDFromFile", luaLanguageGetIDFromFile);
/// LanguageSetAnimationFile(database: resource, id: integer, animation: string) -> nothing
/// Makes line `id` of the classic database play the lip-sync animation named `animation` (with its
/// extension), in memory only.
/// Bad: a database that does not load, an id it does not hold, or a missing name changes nothing,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LanguageSetAnimationFile", luaLanguageSetAnimationFile);
/// LangAdvanceCurrentLine([instance: integer]) -> nothing
/// Moves a subtitled line that is playing to its end at the next update: the first one playing for
/// graph dialog run `instance`, or, without an argument (or with -1), the one with the least time
/// left.
/// Bad: nothing playing, or a run with no subtitle playing, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangAdvanceCurrentLine", luaLangAdvanceCurrentLine);
/// LangGetCurLanguage() -> string
/// The game language: the preference "Game Language" in lower case ("english"); "" when the
/// preference is not set.
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangGetCurLanguage", luaLangGetCurLanguage);
/// LangSetCurLanguage(language: string) -> nothing
/// Makes `language` (any case; "" means "english") the game language, stored in lower case in the
/// preference "Game Language", from which localized lines pick their text. A language is chosen
/// only when a resource patch set of its name exists (it is then entered in the localization
/// registry); otherwise "english" is chosen. Nothing changes when the name is already the current
/// language, or when the registry has no record of "english" to fall back on.
/// Bad: a language without a patch set gives "english"; a value that is not a string or number
/// counts as "" ("english").
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangSetCurLanguage", luaLangSetCurLanguage);
/// LangGetPrefixFromID(id: string|integer) -> string
/// The prefix (the speaker's name) of line `id` of the graph dialogs' language databases, in the
/// language of the database it is found in. Only loaded databases answer; the id is read from the
/// leading digits of its text, so pass an id above 2^24 as text.
/// Bad: an id without leading digits, or one no loaded database holds, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangGetPrefixFromID", luaLangGetPrefixFromID);
/// LangGetTextFromID(id: string|integer, [strip: bool]) -> string
/// The text of line `id` of the graph dialogs' language databases, in the language of the database
/// it is found in (aliases are not followed). Only loaded databases answer; the id is read from the
/// leading digits of its text ("2101249"), so pass an id above 2^24 as text. With `strip` given
/// (nil counts as false) the director's comments are taken out when it is true; without it they
/// are, unless the preference "Strip director's comments" is false.
/// Bad: an id without leading digits, or one no loaded database holds, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangGetTextFromID", luaLangGetTextFromID);
