#pragma once
// What the platform, mail, social, console-user and registry functions share: reading text
// and flags the way the runtime's string conversion and truth test do, the fixed answers of
// functions that serve other platforms, script callbacks given as a function or a global
// function's name, and the wait check of functions that may leave their script thread waiting.
#include "core/text/String.h"

struct lua_State;
class LuaReference;

namespace ScriptPlatformArguments {

// Argument `index` as text: strings as they are, numbers as their text, anything else (or a
// missing argument) the empty text.
String ToText(lua_State* L, int index);
// Argument `index` by the truth test; false when missing.
bool ToFlag(lua_State* L, int index);

// A callback argument: a function, or the name of a global function (the function it holds
// now). Anything else is refused: reported on "ScriptError" naming `function`, and false.
bool ToCallback(lua_State* L, int index, const char* function, LuaReference* pOut);
// Calls the callback with the single argument true, protected (an error is reported and
// dropped), and leaves its results on the stack; answers how many it left.
int CallWithTrue(lua_State* L, const LuaReference& callback);

// The end of a function that may leave the calling script thread waiting: yields with no
// values when the thread waits, otherwise returns the `results` on the stack.
int FinishOrWait(lua_State* L, int results);

// Fixed answers: the stack is cleared, then the value (if any) is pushed.
int AnswerNothing(lua_State* L);
int AnswerFalse(lua_State* L);
int AnswerTrue(lua_State* L);
int AnswerNil(lua_State* L);
int AnswerZero(lua_State* L);
int AnswerEmptyText(lua_State* L);
int AnswerEmptyTable(lua_State* L);
int AnswerText(lua_State* L, const char* text);

}  // namespace ScriptPlatformArguments
