#include "script_api/language/ScriptSubtitleFunctions.h"

#include <lua.hpp>

#include "acting/mapping/ActorAgentMapper.h"
#include "engine/GameEngine.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "voice/LanguageRes.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

/// Showing the spoken lines of dialogs as subtitles. The engine makes a subtitle, with a number id,
/// for each line that plays and tells the scripts through callbacks: the create callback when the
/// line starts showing, the destroy callback when it stops, and the sequence callbacks around a run
/// of lines. A game's subtitle script starts with `SubtitleSetCreateCallback`, reads the line with
/// `SubtitleGetText` and `SubtitleGetPrefix`, and shows it with `SubtitleBindDisplayAgent`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Subtitles, nullptr);

namespace {

// The callback argument: the name of a global (a number is read as its text), whose value at
// this moment the callback keeps, or a function; nil clears the slot. A name that holds
// nothing, an empty name or any other value gives a callback that does nothing: the old one
// is gone either way.
int ScriptSubtitleSetCallback(lua_State* L, Subtitle::CallbackSlot slot) {
    LUAFunction* callback = nullptr;
    if (lua_isfunction(L, 1))
        callback = new LUAFunction(L, 1);
    else if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)
        callback = new LUAFunction(String(lua_tostring(L, 1)));
    else if (!lua_isnoneornil(L, 1))
        callback = new LUAFunction();
    lua_settop(L, 0);
    Subtitle::SetCallback(slot, callback);
    return 0;
}

int luaSubtitleSetCreateCallback(lua_State* L) { return ScriptSubtitleSetCallback(L, Subtitle::eCreate); }
int luaSubtitleSetDestroyCallback(lua_State* L) { return ScriptSubtitleSetCallback(L, Subtitle::eDestroy); }
int luaSubtitleSetBeginSequenceCallback(lua_State* L) {
    return ScriptSubtitleSetCallback(L, Subtitle::eBeginSequence);
}
int luaSubtitleSetEndSequenceCallback(lua_State* L) { return ScriptSubtitleSetCallback(L, Subtitle::eEndSequence); }

// The subtitle of the id argument, the stack then cleared; null for an unknown id.
Subtitle* ScriptSubtitleArg(lua_State* L) {
    Subtitle* subtitle = lua_isnumber(L, 1) ? Subtitle::FindByID(ScriptManager::ToInt32(L, 1)) : nullptr;
    lua_settop(L, 0);
    return subtitle;
}

// SubtitleGetText(id) -> the line's text, markup stripped unless "Strip director's comments"
// holds false.
int luaSubtitleGetText(lua_State* L) {
    static const Symbol kStripComments("Strip director's comments");
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* strip = prefs != nullptr ? prefs->GetKeyValue<bool>(kStripComments, true) : nullptr;
    const String text = subtitle != nullptr ? subtitle->GetText(strip == nullptr || *strip) : String();
    lua_pushstring(L, text.c_str());
    return 1;
}

int luaSubtitleGetPrefix(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    const String prefix = subtitle != nullptr ? subtitle->GetPrefix() : String();
    lua_pushstring(L, prefix.c_str());
    return 1;
}

// SubtitleGetTextComments(id) -> the texts between "[" and "]" of the unstripped line, in
// order, joined with ", ".
int luaSubtitleGetTextComments(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    const String text = subtitle != nullptr ? subtitle->GetText(false) : String();
    String comments;
    for (size_t open = text.find('['); open != String::npos; open = text.find('[', open + 1)) {
        const size_t close = text.find(']', open + 1);
        if (close == String::npos)
            break;
        if (!comments.empty())
            comments += ", ";
        comments += text.substr(open + 1, close - open - 1);
        open = close;
    }
    lua_pushstring(L, comments.c_str());
    return 1;
}

// SubtitleGetLangResID(id) -> the dialog-2.0 line's number as text; empty for a classic line.
int luaSubtitleGetLangResID(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    const LanguageRes* line = subtitle != nullptr ? subtitle->GetLanguageRes() : nullptr;
    const String id = line != nullptr ? String::Format("%u", line->mID) : String();
    lua_pushstring(L, id.c_str());
    return 1;
}

// SubtitleGetController(id) -> the subtitle's controller, or nil.
int luaSubtitleGetController(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    PlaybackController* controller = subtitle != nullptr ? subtitle->GetController() : nullptr;
    if (controller == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, controller, GetTypeDescription<PlaybackController>());
    return 1;
}

// SubtitleGetAgentName(id) -> the agent the line's speaker maps to; empty when neither of its
// language records loads.
int luaSubtitleGetAgentName(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    String agent;
    if (subtitle != nullptr && (subtitle->GetLanguageResource() != nullptr || subtitle->GetLanguageRes() != nullptr))
        agent = ActorAgentMapper::ActorToAgent(subtitle->GetPrefix());
    lua_pushstring(L, agent.c_str());
    return 1;
}

// SubtitleBindDisplayAgent(id, agent): the agent's text object shows the line (its controller
// goes there, taken from the previous display agent's).
int luaSubtitleBindDisplayAgent(lua_State* L) {
    Subtitle* subtitle = lua_isnumber(L, 1) ? Subtitle::FindByID(ScriptManager::ToInt32(L, 1)) : nullptr;
    Agent* agent = ScriptManager::GetAgent(L, 2);
    lua_settop(L, 0);
    if (subtitle != nullptr && agent != nullptr)
        subtitle->BindDisplayAgent(Ptr<Agent>(agent));
    return 0;
}

// SubtitleUnbindDisplayAgent(id, agent): the agent's text object lets the line's controller go;
// the subtitle keeps the agent as its display agent.
int luaSubtitleUnbindDisplayAgent(lua_State* L) {
    Subtitle* subtitle = lua_isnumber(L, 1) ? Subtitle::FindByID(ScriptManager::ToInt32(L, 1)) : nullptr;
    Agent* agent = ScriptManager::GetAgent(L, 2);
    lua_settop(L, 0);
    if (subtitle != nullptr && agent != nullptr)
        subtitle->ReleaseDisplayText(*agent);
    return 0;
}

// SubtitleGetDlgInstanceID(id) -> the dialog instance id, nil for a line outside a dialog.
int luaSubtitleGetDlgInstanceID(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    if (subtitle == nullptr || subtitle->GetDlgInstanceID() == -1)
        lua_pushnil(L);
    else
        lua_pushinteger(L, subtitle->GetDlgInstanceID());
    return 1;
}

int luaSubtitleGetContribution(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    const PlaybackController* controller = subtitle != nullptr ? subtitle->GetController() : nullptr;
    lua_pushnumber(L, controller != nullptr ? controller->GetEffectiveContribution() : 0.0f);
    return 1;
}

int luaSubtitleGetLength(lua_State* L) {
    const Subtitle* subtitle = ScriptSubtitleArg(L);
    const PlaybackController* controller = subtitle != nullptr ? subtitle->GetController() : nullptr;
    lua_pushnumber(L, controller != nullptr ? controller->GetLength() : 0.0f);
    return 1;
}

int luaSubtitleAdvanceToEnd(lua_State* L) {
    if (Subtitle* subtitle = ScriptSubtitleArg(L))
        subtitle->AdvanceToEnd();
    return 0;
}

int luaAdvanceActiveSubtitles(lua_State* L) {
    lua_settop(L, 0);
    Subtitle::AdvanceActive();
    return 0;
}

}  // namespace
/// SubtitleSetBeginSequenceCallback(callback: function|nil) -> nothing
/// Sets the function (or the name of a global function) called as `callback(id)` when a sequence of
/// lines begins: a chore's first line flagged as a sequence start starts showing while no other
/// sequence runs, `id` being that line's subtitle. nil removes it; one function, replaced by the
/// next call. A sequence whose end-flagged line never plays runs until the next scene opens
/// (SceneOpen), or until the scripts restart while that line's subtitle still exists; until then
/// no other sequence begins.
/// Bad: a name whose global is nil, an empty name or another value gives a callback that does
/// nothing, silently: the one set before is gone. A name keeps the value its global holds at the
/// call; a value that is no function is called all the same, and the error is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleSetBeginSequenceCallback", luaSubtitleSetBeginSequenceCallback);
/// SubtitleSetEndSequenceCallback(callback: function|nil) -> nothing
/// Sets the function (or the name of a global function) called as `callback(id)` when the last
/// running sequence of lines ends, `id` being the subtitle of its end-flagged line. nil removes it;
/// one function, replaced by the next call.
/// Bad: a name whose global is nil, an empty name or another value gives a callback that does
/// nothing, silently: the one set before is gone. A name keeps the value its global holds at the
/// call; a value that is no function is called all the same, and the error is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleSetEndSequenceCallback", luaSubtitleSetEndSequenceCallback);
/// SubtitleSetCreateCallback(callback: function|nil) -> nothing
/// Sets the function (or the name of a global function) called as `callback(id)` when a line starts
/// showing, `id` being its subtitle's number for the other Subtitle functions. Hidden lines (marked
/// "Hide Subtitles", or silent) and lines whose text is empty once the markup is taken out are not
/// announced. nil removes it; one function, replaced by the next call; an error inside it is
/// reported and the subtitles go on.
/// Bad: a name whose global is nil, an empty name or another value gives a callback that does
/// nothing, silently: the one set before is gone. A name keeps the value its global holds at the
/// call; a value that is no function is called all the same, and the error is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleSetCreateCallback", luaSubtitleSetCreateCallback);
/// SubtitleSetDestroyCallback(callback: function|nil) -> nothing
/// Sets the function (or the name of a global function) called as `callback(id)` when a line that
/// was announced to the create callback stops showing (its playback ends or fades to nothing); the
/// line's display agent is let go by then. nil removes it; one function, replaced by the next call.
/// Bad: a name whose global is nil, an empty name or another value gives a callback that does
/// nothing, silently: the one set before is gone. A name keeps the value its global holds at the
/// call; a value that is no function is called all the same, and the error is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleSetDestroyCallback", luaSubtitleSetDestroyCallback);
/// SubtitleGetPrefix(id: integer) -> string
/// The prefix of the subtitle's line: the speaker's name as the line gives it.
/// Bad: an id that names no subtitle, or a value that is not a number, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetPrefix", luaSubtitleGetPrefix);
/// SubtitleGetTextComments(id: integer) -> string
/// The director's comments of the subtitle's line (the texts between "[" and "]"), in order, joined
/// with ", "; "" when it has none.
/// Bad: an id that names no subtitle gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetTextComments", luaSubtitleGetTextComments);
/// SubtitleGetLangResID(id: integer) -> string
/// The line id of a graph-dialog line as decimal text (exact even above 2^24); "" for a classic
/// line.
/// Bad: an id that names no subtitle gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetLangResID", luaSubtitleGetLangResID);
/// SubtitleGetText(id: integer) -> string
/// The text of the subtitle's line in the current language; the markup (director's comments and
/// acting directions) is taken out unless the preference "Strip director's comments" is false.
/// Bad: an id that names no subtitle, or a value that is not a number, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetText", luaSubtitleGetText);
/// SubtitleBindDisplayAgent(id: integer, agent: agent) -> nothing
/// Makes the text object of `agent` show the subtitle's line, following its playback; the agent
/// that showed it before lets it go. A line whose playback answers to no scene's clock yet takes
/// the agent's scene's (it pauses and runs with that scene). The binding ends by itself when the
/// line stops.
/// Bad: an id that names no subtitle, or an agent that does not exist, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleBindDisplayAgent", luaSubtitleBindDisplayAgent);
/// SubtitleUnbindDisplayAgent(id: integer, agent: agent) -> nothing
/// Makes the text object of `agent` stop showing the subtitle's line. The subtitle still counts the
/// agent as its display agent.
/// Bad: an id that names no subtitle, or an agent that does not exist, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleUnbindDisplayAgent", luaSubtitleUnbindDisplayAgent);
/// SubtitleGetDlgInstanceID(id: integer) -> integer|nil
/// The id of the dialog (graph run or classic dialog) whose line the subtitle shows; nil for a line
/// played outside a dialog.
/// Bad: an id that names no subtitle gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetDlgInstanceID", luaSubtitleGetDlgInstanceID);
/// SubtitleAdvanceToEnd(id: integer) -> nothing
/// Moves the subtitle's line to its end at the next update, skipping the rest of it (its chore
/// moves on by the time that was left).
/// Bad: an id that names no subtitle does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleAdvanceToEnd", luaSubtitleAdvanceToEnd);
/// AdvanceActiveSubtitles() -> nothing
/// Of the lines showing now, moves the one with the least time left to its end at the next update;
/// nothing when none shows.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "AdvanceActiveSubtitles", luaAdvanceActiveSubtitles);
/// SubtitleGetContribution(id: integer) -> number
/// How strongly the subtitle's line plays now, 0 to 1 (its controller's effective contribution); 0
/// once it has stopped.
/// Bad: an id that names no subtitle gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetContribution", luaSubtitleGetContribution);
/// SubtitleGetController(id: integer) -> controller|nil
/// The playback controller of the subtitle's line; nil once the line has stopped.
/// Bad: an id that names no subtitle gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetController", luaSubtitleGetController);
/// SubtitleGetLength(id: integer) -> number
/// The length of the subtitle's line in seconds; 0 once the line has stopped.
/// Bad: an id that names no subtitle gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetLength", luaSubtitleGetLength);
/// SubtitleGetAgentName(id: integer) -> string
/// The name of the agent that plays the line's speaker, mapped from the line's prefix through the
/// actor mapping.
/// Bad: an id that names no subtitle, or a line whose language record does not load, gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Subtitles, "SubtitleGetAgentName", luaSubtitleGetAgentName);
