#include "script_api/text/ScriptTextFunctions.h"

#include <cmath>

#include <lua.hpp>

#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/text/Font.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/resource/ScriptResourceArguments.h"

namespace {

// The agent's two text objects; both null without an agent.
struct AgentTexts {
    Agent* mpAgent = nullptr;
    RenderObject_Text* mpLegacy = nullptr;
    RenderObject_Text2* mpDialog = nullptr;

    bool Any() const { return mpLegacy != nullptr || mpDialog != nullptr; }
};

AgentTexts TextsOf(lua_State* L) {
    AgentTexts texts;
    texts.mpAgent = ScriptManager::GetAgent(L, 1);
    if (texts.mpAgent != nullptr) {
        texts.mpLegacy = RenderObject_Text::FindForAgent(texts.mpAgent);
        texts.mpDialog = RenderObject_Text2::FindForAgent(texts.mpAgent);
    }
    return texts;
}

// Stores `value` under `key` in the agent's own set (created there when absent); equal values
// notify nobody.
template <class T>
void SetTextKey(Agent* agent, const char* key, const T& value) {
    if (agent == nullptr)
        return;
    if (PropertySet* props = agent->GetAgentProperties())
        props->SetKeyValue(Symbol(key), value);
}

// The value of `key` in the agent's set or its parents, when it holds a T.
template <class T>
const T* GetTextKey(Agent* agent, const char* key) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    return props != nullptr ? props->GetKeyValue<T>(Symbol(key), true) : nullptr;
}

int TextNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int TextNumber(lua_State* L, double value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}

int TextInteger(lua_State* L, int32_t value) {
    lua_settop(L, 0);
    lua_pushinteger(L, value);
    return 1;
}

// The colour argument: a table of r, g, b, a (missing fields 0); anything else is reported and
// gives opaque black.
Color TextColorArg(lua_State* L, int index) {
    Color color(0.0f, 0.0f, 0.0f, 1.0f);
    if (!ScriptManager::ToColor(L, index, &color))
        color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    return color;
}

float TextNumberArg(lua_State* L, int index) {
    return lua_isnumber(L, index) ? float(lua_tonumber(L, index)) : 0.0f;
}

// A text argument: a string, or a number taken as its text; anything else (nil, a table) is the
// empty string, never its tostring form.
String TextArg(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        return String();
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return String(text, length);
}

// The optional text argument 2 of the measuring functions; empty counts as absent.
bool TextOptionalString(lua_State* L, String* pOut) {
    if (lua_gettop(L) < 2)
        return false;
    *pOut = TextArg(L, 2);
    return !pOut->empty();
}

// An alignment mode: 1, 2 or 3 as given, anything else 0 ("None").
template <class E>
E TextAlignmentArg(lua_State* L) {
    const int32_t mode = ScriptManager::ToInt32(L, 2);
    E value;
    value.mVal = mode >= 1 && mode <= 3 ? mode : 0;
    return value;
}

int luaTextRenderEmptyChars(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderObject_Text::SetRenderEmptyChars(on);
    return 0;
}

int luaTextGet(lua_State* L) {
    const String* text = GetTextKey<String>(ScriptManager::GetAgent(L, 1), "Text String");
    if (text == nullptr)
        return TextNil(L);
    const String copy = *text;
    lua_settop(L, 0);
    lua_pushstring(L, copy.c_str());
    return 1;
}

int luaTextSet(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const String text = TextArg(L, 2);
    lua_settop(L, 0);
    SetTextKey(agent, "Text String", text);
    return 0;
}

int luaTextEnableBackground(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    SetTextKey(agent, "Text Background", on);
    return 0;
}

int luaTextGetBackgroundColor(lua_State* L) {
    const Color* color = GetTextKey<Color>(ScriptManager::GetAgent(L, 1), "Text Background Color");
    if (color == nullptr)
        return TextNil(L);
    const Color copy = *color;
    lua_settop(L, 0);
    ScriptManager::PushColor(L, copy);
    return 1;
}

int TextSetColorKey(lua_State* L, const char* key) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    if (agent == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    const Color color = TextColorArg(L, 2);
    lua_settop(L, 0);
    SetTextKey(agent, key, color);
    return 0;
}

int luaTextSetBackgroundColor(lua_State* L) { return TextSetColorKey(L, "Text Background Color"); }
int luaTextSetColor(lua_State* L) { return TextSetColorKey(L, "Text Color"); }

// A font that does not load leaves the key as it was.
int luaTextSetFont(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    // A number names the font of its text, as Lua reads it (5 asks for "5.font").
    if (lua_type(L, 2) == LUA_TNUMBER)
        lua_tostring(L, 2);
    // A font is a file of the game's locations: a name with a folder part (one that could reach
    // outside them) is refused.
    if (lua_type(L, 2) == LUA_TSTRING && !ResourceConcreteLocation::IsSafeResourceName(String(lua_tostring(L, 2)))) {
        ScriptManager::Report("ScriptError", "TextSetFont: the font name '%s' is not a file of the game's locations\n",
                              lua_tostring(L, 2));
        lua_settop(L, 0);
        return 0;
    }
    const Handle<Font> font(ScriptResourceArguments::ToHandle(L, 2, GetTypeDescription<Font>()));
    lua_settop(L, 0);
    if (agent == nullptr || font.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(font))
        return 0;
    Font* object = font.GetObject();
    if (object == nullptr)
        return 0;
    object->MarkUsed(nullptr);
    SetTextKey(agent, "Text Font", font);
    return 0;
}

int TextSetFloatKey(lua_State* L, const char* key) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const float value = TextNumberArg(L, 2);
    lua_settop(L, 0);
    SetTextKey(agent, key, value);
    return 0;
}

int luaTextSetKerning(lua_State* L) { return TextSetFloatKey(L, "Text Kerning"); }
int luaTextSetMinWidth(lua_State* L) { return TextSetFloatKey(L, "Text Min Width"); }
int luaTextSetScale(lua_State* L) { return TextSetFloatKey(L, "Text Scale"); }
int luaTextSetWidth(lua_State* L) { return TextSetFloatKey(L, "Text Width"); }

int luaTextGetMinWidth(lua_State* L) {
    const float* width = GetTextKey<float>(ScriptManager::GetAgent(L, 1), "Text Min Width");
    return width != nullptr ? TextNumber(L, *width) : TextNil(L);
}

int luaTextSetHorizAlign(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const EnumHTextAlignmentType value = TextAlignmentArg<EnumHTextAlignmentType>(L);
    lua_settop(L, 0);
    SetTextKey(agent, "Text Alignment Horizontal", value);
    return 0;
}

int luaTextSetVertAlign(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const EnumVTextAlignmentType value = TextAlignmentArg<EnumVTextAlignmentType>(L);
    lua_settop(L, 0);
    SetTextKey(agent, "Text Alignment Vertical", value);
    return 0;
}

int luaTextGetNumPages(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    if (texts.mpLegacy != nullptr)
        return TextInteger(L, texts.mpLegacy->GetNumPages());
    if (texts.mpDialog != nullptr)
        return TextInteger(L, texts.mpDialog->GetNumPages());
    return TextNil(L);
}

int luaTextGetCurPage(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    if (texts.mpLegacy != nullptr)
        return TextInteger(L, texts.mpLegacy->GetCurrentPage());
    if (texts.mpDialog != nullptr)
        return TextInteger(L, texts.mpDialog->GetCurrentPage());
    return TextNil(L);
}

// Page starts and ends of the legacy text as laid out; nil outside its page table.
int luaTextGetPageStart(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    const int32_t start = texts.mpLegacy != nullptr ? texts.mpLegacy->GetPageStart(ScriptManager::ToInt32(L, 2)) : -1;
    return start >= 0 ? TextInteger(L, start) : TextNil(L);
}

int luaTextGetPageEnd(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    const int32_t end = texts.mpLegacy != nullptr ? texts.mpLegacy->GetPageEnd(ScriptManager::ToInt32(L, 2)) : -1;
    return end >= 0 ? TextInteger(L, end) : TextNil(L);
}

int luaTextSetCurPage(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    const int32_t page = ScriptManager::ToInt32(L, 2);
    lua_settop(L, 0);
    if (texts.mpLegacy != nullptr)
        texts.mpLegacy->SetCurrentPage(page);
    else if (texts.mpDialog != nullptr)
        texts.mpDialog->SetCurrentPage(page);
    return 0;
}

// The page the reveal has reached becomes the current page, then the controller moves to the
// start of the next one.
int luaTextAdvancePage(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    bool advanced = false;
    if (texts.mpLegacy != nullptr) {
        texts.mpLegacy->SetCurrentPage(texts.mpLegacy->GetPlaybackPage());
        advanced = texts.mpLegacy->AdvancePage();
    } else if (texts.mpDialog != nullptr) {
        texts.mpDialog->SetCurrentPage(texts.mpDialog->GetPageFromTime());
        advanced = texts.mpDialog->AdvancePage();
    }
    lua_settop(L, 0);
    lua_pushboolean(L, advanced ? 1 : 0);
    return 1;
}

int TextMeasure(lua_State* L, bool width) {
    const AgentTexts texts = TextsOf(L);
    String given;
    const bool hasText = TextOptionalString(L, &given);
    if (texts.mpLegacy != nullptr) {
        const String& text = hasText ? given : texts.mpLegacy->GetText();
        const float value = width ? texts.mpLegacy->GetWidth(text) : texts.mpLegacy->GetHeight(text);
        return TextNumber(L, std::fabs(value));
    }
    if (texts.mpDialog != nullptr) {
        Vector2 low, high;
        if (hasText)
            texts.mpDialog->GetExtentsOfText(given, low, high);
        else
            texts.mpDialog->GetExtents(low, high);
        return TextNumber(L, width ? high.x - low.x : high.y - low.y);
    }
    return TextNumber(L, 0.0);
}

int luaTextGetHeight(lua_State* L) { return TextMeasure(L, false); }
int luaTextGetWidth(lua_State* L) { return TextMeasure(L, true); }

int luaTextSetPlaybackController(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    const Ptr<PlaybackController> controller =
        texts.Any() && lua_gettop(L) >= 2 ? ScriptManager::ToController(L, 2) : Ptr<PlaybackController>();
    lua_settop(L, 0);
    if (controller == nullptr)
        return 0;
    if (texts.mpLegacy != nullptr)
        texts.mpLegacy->SetPlaybackController(controller.Get());
    else
        texts.mpDialog->SetPlaybackController(controller.Get());
    return 0;
}

int luaTextCreatePlaybackController(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    if (!texts.Any())
        return TextNil(L);
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(0.0f);
    controller->SetName(Symbol((String("ScriptTextPBC_") + texts.mpAgent->GetName()).c_str()));
    if (texts.mpLegacy != nullptr)
        texts.mpLegacy->SetPlaybackController(controller.Get());
    else
        texts.mpDialog->SetPlaybackController(controller.Get());
    lua_settop(L, 0);
    ScriptManager::PushValue(L, controller.Get(), GetTypeDescription<PlaybackController>());
    return 1;
}

// The lines of the object's own text (agent alone) or of argument 2 (nil lays out the empty
// string); false without a text object.
bool TextLines(lua_State* L, DCArray<String>* pOut) {
    const AgentTexts texts = TextsOf(L);
    const bool own = lua_gettop(L) < 2;
    // An explicit nil lays out the empty string.
    const String given = own ? String() : TextArg(L, 2);
    if (texts.mpLegacy != nullptr) {
        if (own)
            texts.mpLegacy->GetLines(*pOut);
        else
            texts.mpLegacy->SplitLines(given, pOut);
        return true;
    }
    if (texts.mpDialog != nullptr) {
        if (own)
            texts.mpDialog->GetLines(*pOut);
        else
            texts.mpDialog->GetLinesOfText(given, *pOut);
        return true;
    }
    return false;
}

int luaTextGetLines(lua_State* L) {
    DCArray<String> lines;
    if (!TextLines(L, &lines))
        return TextNil(L);
    lua_settop(L, 0);
    lua_createtable(L, lines.GetSize(), 0);
    for (int32_t i = 0; i < lines.GetSize(); ++i) {
        lua_pushstring(L, lines[i].c_str());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaTextGetNumLines(lua_State* L) {
    DCArray<String> lines;
    const bool found = TextLines(L, &lines);
    return TextInteger(L, found ? lines.GetSize() : 0);
}

int luaTextGetLineHeight(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    return TextNumber(L, texts.mpLegacy != nullptr ? texts.mpLegacy->GetLineHeight() : 0.0f);
}

int luaTextRefreshRenderedText(lua_State* L) {
    lua_settop(L, 0);
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    RenderObject_Text::SetTextRefreshFrame(frame);
    RenderObject_Text2::SetTextRefreshFrame(frame);
    return 0;
}

// The dialog text's bounds as drawn: lower corner, then upper; zeros for a legacy text.
int luaTextGetExtents(lua_State* L) {
    const AgentTexts texts = TextsOf(L);
    Vector2 low, high;
    if (texts.mpLegacy == nullptr && texts.mpDialog != nullptr)
        texts.mpDialog->GetExtents(low, high);
    lua_settop(L, 0);
    ScriptManager::PushVector2(L, low);
    ScriptManager::PushVector2(L, high);
    return 2;
}

}  // namespace

/// Showing text on agents. An agent shows text when its property set inherits "module_text.prop" (a
/// flat block of plain text) or "module_text2.prop" (the dialog text, laid out in pages of lines);
/// its settings are "Text ..." keys of the agent, which the setters here store in the agent's own
/// property set, so they never change the agent's class. Start with `TextSet`, `TextSetColor` and
/// `TextSetFont`; pages and lines count from 0 and 1 as each entry says.
KV_SCRIPT_LIBRARY(gScriptLibrary_Text, nullptr);

/// TextRenderEmptyChars(on: bool) -> nothing
/// Sets, for every flat text (module_text.prop) of the game, whether characters whose glyph has no
/// width are still drawn and advance the pen; off at start.
/// Bad: a missing argument counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextRenderEmptyChars", luaTextRenderEmptyChars);
/// TextGet(agent: agent) -> string|nil
/// The agent's text: its key "Text String" (the class's value when the agent has none of its own).
/// Bad: an agent that does not exist, or one without the key, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGet", luaTextGet);
/// TextSet(agent: agent, text: string) -> nothing
/// Sets the text the agent shows (its key "Text String"); a number is taken as its text.
/// Bad: an agent that does not exist changes nothing, quietly; any value other than a string or a
/// number sets "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSet", luaTextSet);
/// TextEnableBackground(agent: agent, on: bool) -> nothing
/// Shows or hides the box drawn behind the agent's text (its key "Text Background").
/// Bad: an agent that does not exist changes nothing, quietly; a missing `on` counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextEnableBackground", luaTextEnableBackground);
/// TextGetBackgroundColor(agent: agent) -> color|nil
/// The colour of the box behind the agent's text (its key "Text Background Color").
/// Bad: an agent that does not exist, or one without the key, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetBackgroundColor", luaTextGetBackgroundColor);
/// TextSetBackgroundColor(agent: agent, color: color) -> nothing
/// Sets the colour of the box behind the agent's text (its key "Text Background Color"). Fields
/// missing from the table count as 0, alpha included.
/// Bad: an agent that does not exist changes nothing, quietly; a value that is not a table reports
/// "Color expected, got <type>" and sets opaque black.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetBackgroundColor", luaTextSetBackgroundColor);
/// TextSetColor(agent: agent, color: color) -> nothing
/// Sets the colour of the agent's text (its key "Text Color"). Fields missing from the table count
/// as 0, alpha included, so {r = 1, g = 1, b = 1} is invisible.
/// Bad: an agent that does not exist changes nothing, quietly; a value that is not a table reports
/// "Color expected, got <type>" and sets opaque black.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetColor", luaTextSetColor);
/// TextSetFont(agent: agent, font: resource) -> nothing
/// Sets the font of the agent's text (its key "Text Font"): a font file of the game's locations
/// ("arial_12.font"; a number is read as its text), a symbol or a handle; the font is loaded at once.
/// Bad: a name with a folder part reports "TextSetFont: the font name '<name>' is not a file of the
/// game's locations"; a font that does not load, or an agent that does not exist, changes nothing,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetFont", luaTextSetFont);
/// TextSetKerning(agent: agent, kerning: number) -> nothing
/// Sets the factor on the advance between characters of the agent's text (its key "Text Kerning"; 1
/// is the font's own spacing).
/// Bad: an agent that does not exist changes nothing; a value that is not a number sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetKerning", luaTextSetKerning);
/// TextGetMinWidth(agent: agent) -> number|nil
/// The smallest width of the agent's text block (its key "Text Min Width").
/// Bad: an agent that does not exist, or one without the key, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetMinWidth", luaTextGetMinWidth);
/// TextSetMinWidth(agent: agent, width: number) -> nothing
/// Sets the smallest width of the agent's text block, in the text's layout units (its key "Text Min
/// Width").
/// Bad: an agent that does not exist changes nothing; a value that is not a number sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetMinWidth", luaTextSetMinWidth);
/// TextSetScale(agent: agent, scale: number) -> nothing
/// Sets the size factor of the agent's text (its key "Text Scale"; 1 is the font's size).
/// Bad: an agent that does not exist changes nothing; a value that is not a number sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetScale", luaTextSetScale);
/// TextSetWidth(agent: agent, width: number) -> nothing
/// Sets the width at which the agent's text wraps, in the text's layout units (its key "Text
/// Width").
/// Bad: an agent that does not exist changes nothing; a value that is not a number sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetWidth", luaTextSetWidth);
/// TextSetHorizAlign(agent: agent, alignment: integer) -> nothing
/// Sets the horizontal alignment of the agent's text (its key "Text Alignment Horizontal"): 1 left,
/// 2 centred, 3 right; 0 none.
/// Bad: an agent that does not exist changes nothing; any other number, or a value that is not a
/// number, sets 0 (none).
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetHorizAlign", luaTextSetHorizAlign);
/// TextSetVertAlign(agent: agent, alignment: integer) -> nothing
/// Sets the vertical alignment of the agent's text (its key "Text Alignment Vertical"): 1 top, 2
/// middle, 3 bottom; 0 none.
/// Bad: an agent that does not exist changes nothing; any other number, or a value that is not a
/// number, sets 0 (none).
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetVertAlign", luaTextSetVertAlign);
/// TextGetNumPages(agent: agent) -> integer|nil
/// How many pages the agent's text is laid out in.
/// Bad: an agent that does not exist, or one that shows no text, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetNumPages", luaTextGetNumPages);
/// TextGetCurPage(agent: agent) -> integer|nil
/// The page of the agent's text that shows now, counted from 0.
/// Bad: an agent that does not exist, or one that shows no text, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetCurPage", luaTextGetCurPage);
/// TextGetPageStart(agent: agent, page: integer) -> integer|nil
/// The index (from 0) of the first character of page `page` (from 0) of a flat text
/// (module_text.prop) as laid out.
/// Bad: a page outside the text, a dialog text, or an agent without a flat text gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetPageStart", luaTextGetPageStart);
/// TextGetPageEnd(agent: agent, page: integer) -> integer|nil
/// The index (from 0) of the last character of page `page` (from 0) of a flat text
/// (module_text.prop) as laid out.
/// Bad: a page outside the text, a dialog text, or an agent without a flat text gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetPageEnd", luaTextGetPageEnd);
/// TextSetCurPage(agent: agent, page: integer) -> nothing
/// Shows page `page` (from 0) of the agent's text.
/// Bad: a page outside the text, or an agent that shows no text, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetCurPage", luaTextSetCurPage);
/// TextAdvancePage(agent: agent) -> bool
/// Makes the page that the text's typing-out has reached the current page, then moves the text's
/// playback controller to the start of the next page; true when it moved.
/// Bad: an agent without a text or a text without a playback controller gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextAdvancePage", luaTextAdvancePage);
/// TextGetHeight(agent: agent, [text: string]) -> number
/// The height of the agent's text, or of `text` laid out as the agent would lay it out, in the
/// text's layout units.
/// Bad: an agent that shows no text gives 0; a number is measured as its text; "", nil and any
/// other value measure the agent's own text.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetHeight", luaTextGetHeight);
/// TextGetWidth(agent: agent, [text: string]) -> number
/// The width of the agent's text, or of `text` laid out as the agent would lay it out, in the
/// text's layout units; for a flat text (module_text.prop) the width of its first line.
/// Bad: an agent that shows no text gives 0; a number is measured as its text; "", nil and any
/// other value measure the agent's own text.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetWidth", luaTextGetWidth);
/// TextSetPlaybackController(agent: agent, controller: controller) -> nothing
/// Makes `controller` drive the agent's text: its time types the text out and pages it.
/// Bad: an agent that shows no text, or nil, changes nothing; a value that is not a script object
/// reports "script object expected, got <type>" and a handle of another type "Controller expected,
/// got a handle to another type"; neither changes anything.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextSetPlaybackController", luaTextSetPlaybackController);
/// TextCreatePlaybackController(agent: agent) -> controller|nil
/// Makes a new playback controller of length 0, named "ScriptTextPBC_<agent>", sets it to drive the
/// agent's text and gives it back; set its length and play it to type the text out.
/// Bad: an agent that does not exist or shows no text gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextCreatePlaybackController", luaTextCreatePlaybackController);
/// TextGetLines(agent: agent, [text: string]) -> table|nil
/// The lines of the agent's text as laid out (wrapped), or of `text` laid out as the agent would
/// lay it out, numbered from 1.
/// Bad: an agent that does not exist or shows no text gives nil; a number is laid out as its
/// text; nil or any other value that is not a string lays out the empty string.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetLines", luaTextGetLines);
/// TextGetNumLines(agent: agent, [text: string]) -> integer
/// How many lines `TextGetLines` would give.
/// Bad: an agent that does not exist or shows no text gives 0; a number is laid out as its
/// text; nil or any other value that is not a string lays out the empty string.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetNumLines", luaTextGetNumLines);
/// TextGetLineHeight(agent: agent) -> number
/// The height of one line of a flat text (module_text.prop), in the text's layout units.
/// Bad: a dialog text, or an agent without a flat text, gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetLineHeight", luaTextGetLineHeight);
/// TextRefreshRenderedText() -> nothing
/// Makes every text of the game build its glyphs again at its next draw, such as after a font or a
/// language has changed.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextRefreshRenderedText", luaTextRefreshRenderedText);
/// TextGetExtents(agent: agent) -> table, table
/// The lower and the upper corner of a dialog text's box as built, times its scale, as two tables
/// {x, y} (world units when the text is placed in the world).
/// Bad: a flat text (module_text.prop) or an agent without a text gives two zero corners.
KV_SCRIPT_FUNCTION(gScriptLibrary_Text, "TextGetExtents", luaTextGetExtents);
