#include "script_api/language/ScriptLanguageFunctions.h"

#include <lua.hpp>

#include "app/cycle/GameEngine.h"
#include "dialog/language/LanguageDB.h"
#include "meta/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/Localization.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Languages, nullptr);

namespace {

const Symbol kScriptLangStripComments("Strip director's comments");

// Removes the spans from `open` to `close`; with `blanksBefore` the blanks before each too.
String ScriptLangRemoveSpans(const String& text, char open, char close, bool blanksBefore) {
    String result;
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = text.find(open, position);
        const size_t end = start == String::npos ? String::npos : text.find(close, start + 1);
        if (end == String::npos) {
            result.append(text, position);
            break;
        }
        result.append(text, position, start - position);
        if (blanksBefore)
            while (!result.empty() && (result.c_str()[result.size() - 1] == ' ' || result.c_str()[result.size() - 1] == '\t'))
                result = result.substr(0, result.size() - 1);
        position = end + 1;
    }
    return result;
}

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
        text = ScriptLanguageFunctions::StripDialogMarkup(text);
    lua_pushstring(L, text.c_str());
    return 1;
}

}  // namespace

String ScriptLanguageFunctions::StripDialogMarkup(const String& text) {
    String stripped = ScriptLangRemoveSpans(ScriptLangRemoveSpans(text, '[', ']', false), '{', '}', true);
    return stripped.Trim();
}

KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangGetCurLanguage", luaLangGetCurLanguage);
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangSetCurLanguage", luaLangSetCurLanguage);
KV_SCRIPT_FUNCTION(gScriptLibrary_Languages, "LangGetTextFromID", luaLangGetTextFromID);
