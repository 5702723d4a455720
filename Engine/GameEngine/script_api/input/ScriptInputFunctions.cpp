#include "script_api/input/ScriptInputFunctions.h"

#include <lua.hpp>

#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "app/input/RawInput.h"
#include "app/services/KVPlatform.h"
#include "app/window/PlatformLayer.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "window/NativeWindow.h"

/// Input codes, the devices there are, and input mappers: resources (".imap") that map an input
/// code and event kind (0 pressed, begun or moved; 1 released or ended) to the name of a script
/// function, called with an event table {code, type, x, y, controller, agent, agentName} while the
/// mapper is active. Each call runs as a script thread, so the function may wait (Sleep,
/// WaitForNextFrame, the `...AndWait` functions); an error in it ends that call without a message. Start with `InputMapperAddEvent` and `InputMapperActivate`, or
/// `InputMapperAddHandler` to route a mapper's calls to a table of functions. A mapper argument is
/// its resource name (".imap" added when there is no extension), a symbol or its handle; one that
/// names no loadable mapper makes the call do nothing.
///
/// Codes are the engine's input codes (Engine/GameEngine/app/input/InputCodes.cpp; keyboard keys
/// use the desktop virtual-key numbers, and `InputGetInputCodeName` names any code). The common
/// ones:
///
/// | input | code |
/// |---|---|
/// | letters A-Z | 65-90 |
/// | digits 0-9 | 48-57 |
/// | Return (the Enter key) | 13 |
/// | Escape | 27 |
/// | Space Bar | 32 |
/// | Left, Up, Right, Down | 37, 38, 39, 40 |
/// | Mouse Left, Right, Middle Button | 816, 817, 770 |
/// | Mouse Wheel Up, Down | 801, 802 |
/// | Mouse Move | 784 |
/// | Abstract Confirm (left click or controller A) | 768 |
/// | Abstract Cancel (right click or controller B) | 769 |
KV_SCRIPT_LIBRARY(gScriptLibrary_Input, nullptr);

namespace {

constexpr const char* kInputScriptError = "ScriptError";

// The mapper argument 1 names, loaded; null when there is none.
InputMapper* InputMapperArgument(lua_State* L) {
    Handle<InputMapper> handle = ScriptWorldArguments::ToResourceHandle<InputMapper>(L, 1);
    return handle.GetObject();
}

int32_t InputInt(lua_State* L, int index) {
    return ScriptManager::ToInt32(L, index);
}

String InputText(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? String(lua_tostring(L, index)) : String();
}

int InputPushBool(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int luaInputGetInputCodeName(lua_State* L) {
    const int32_t code = InputInt(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, GetInputCodeName(code).c_str());
    return 1;
}

int luaIsJoystickXbox(lua_State* L) {
    return InputPushBool(L, RawInput::HasJoystick() && RawInput::IsJoystickXbox());
}

int luaInputMapperIsActive(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    return InputPushBool(L, mapper != nullptr && mapper->IsActive());
}

int luaInputMapperGetActiveMapperNames(lua_State* L) {
    lua_settop(L, 0);
    DCArray<InputMapper*> active;
    InputMapper::GetActiveMappers(active);
    lua_createtable(L, active.GetSize(), 0);
    for (int32_t i = 0; i < active.GetSize(); ++i) {
        lua_pushstring(L, active[i]->mName.c_str());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaInputMapperActivate(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    const bool active = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    InputMapper::SetActive(mapper, active);
    return 0;
}

int luaInputMapperDeactivate(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    lua_settop(L, 0);
    InputMapper::SetActive(mapper, false);
    return 0;
}

int luaInputMapperDeactivateAll(lua_State* L) {
    lua_settop(L, 0);
    DCArray<InputMapper*> active;
    InputMapper::GetActiveMappers(active);
    for (int32_t i = 0; i < active.GetSize(); ++i)
        InputMapper::SetActive(active[i], false);
    return 0;
}

int luaInputMapperAddHandler(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    if (mapper == nullptr || lua_isnoneornil(L, 2)) {
        lua_settop(L, 0);
        ScriptManager::Report(kInputScriptError, "InputMapperAddHandler: %s\n",
                              mapper == nullptr ? "no input mapper" : "no handler");
        return 0;
    }
    lua_settop(L, 2);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    InputMapper::AddHandler(mapper, reference);
    return 0;
}

int luaInputMapperRemoveHandler(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    if (mapper == nullptr || lua_gettop(L) < 2) {
        lua_settop(L, 0);
        return 0;
    }
    int found = LUA_NOREF;
    for (int32_t reference : mapper->GetHandlers()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        const bool same = lua_rawequal(L, -1, 2) != 0;
        lua_pop(L, 1);
        if (same) {
            found = reference;
            break;
        }
    }
    lua_settop(L, 0);
    if (found == LUA_NOREF)
        return 0;
    InputMapper::RemoveHandler(mapper, found);  // releases the reference
    return 0;
}

int luaInputMapperClear(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    lua_settop(L, 0);
    while (mapper != nullptr && mapper->mMappedEvents.GetSize() > 0)
        InputMapper::RemoveMapping(mapper, mapper->mMappedEvents.GetSize() - 1);
    return 0;
}

int luaInputMapperAddEvent(lua_State* L) {
    const int count = lua_gettop(L);
    InputMapper* mapper = InputMapperArgument(L);
    int32_t code = 0;
    int32_t type = 0;
    String function;
    int32_t controller = -1;
    if (count >= 2 && count <= 5) {
        code = InputInt(L, 2);
        if (count >= 3)
            type = InputInt(L, 3);
        if (count >= 4)
            function = InputText(L, 4);
        if (count == 5)
            controller = InputInt(L, 5);
    }
    lua_settop(L, 0);
    const int32_t index = mapper != nullptr ? InputMapper::AddMapping(mapper, code, type, function, controller) : -1;
    if (index < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, index);
    return 1;
}

int luaInputMapperDeleteEvent(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    int32_t index = InputInt(L, 2);
    lua_settop(L, 0);
    if (mapper == nullptr || index < 0 || mapper->mMappedEvents.GetSize() == 0)
        return 0;
    if (index >= mapper->mMappedEvents.GetSize())
        index = mapper->mMappedEvents.GetSize() - 1;
    InputMapper::RemoveMapping(mapper, index);
    return 0;
}

int luaInputMapperSetInput(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    const int32_t index = InputInt(L, 2);
    const int32_t code = InputInt(L, 3);
    lua_settop(L, 0);
    InputMapper::SetMappingInputCode(mapper, index, code);
    return 0;
}

int luaInputMapperSetEvent(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    const int32_t index = InputInt(L, 2);
    const int32_t type = InputInt(L, 3);
    lua_settop(L, 0);
    InputMapper::SetMappingEvent(mapper, index, type);
    return 0;
}

int luaInputPlatformSupportsEvent(lua_State* L) {
    const int32_t code = ScriptManager::ToInt32(L, 1);
    PlatformInputMapper* platform = PlatformInputMapper::Get();
    if (platform == nullptr)
        return InputPushBool(L, false);
    if (code < 4096 && platform->IsInputCodeMapped(code)) {
        if (code >= 512 && code <= 527) {
            // The platform knows which buttons its controller has (the triggers of some layouts).
            KVPlatform* services = KVPlatform::Get();
            return InputPushBool(L, RawInput::HasJoystick() && (services == nullptr || services->SupportsInputEvent(code)));
        }
        return InputPushBool(L, !(code >= 1280 && code <= 1305));
    }
    if (code >= 1024 && code <= 1026)
        return InputPushBool(L, RawInput::HasJoystick());
    return InputPushBool(L, code == 784);
}

int luaInputMapperSetCallback(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    const int32_t index = InputInt(L, 2);
    const String function = InputText(L, 3);
    lua_settop(L, 0);
    InputMapper::SetMappingScriptFunction(mapper, index, function);
    return 0;
}

int luaInputMapperSetControllerOverride(lua_State* L) {
    InputMapper* mapper = InputMapperArgument(L);
    const int32_t index = InputInt(L, 2);
    int32_t controller = InputInt(L, 3);
    lua_settop(L, 0);
    if (controller < -1)
        controller = -1;
    InputMapper::SetMappingControllerOverride(mapper, index, controller);
    return 0;
}

int luaInputMapperQueueEvent(lua_State* L) {
    const int count = lua_gettop(L);
    const int32_t code = InputInt(L, 1);
    const int32_t type = InputInt(L, 2);
    Agent* agent = count >= 3 ? ScriptManager::GetAgent(L, 3) : nullptr;
    const int32_t controller =
        count >= 4 ? ScriptManager::ToInt32(L, 4) : ScriptInputFunctions::kDefaultQueuedController;
    lua_settop(L, 0);
    if (code < 1 || code > 1305)
        return 0;
    float x = 0.0f;
    float y = 0.0f;
    if (!PlatformLayer::Get().GetCursorNormalizedPos(&x, &y))
        x = y = 0.0f;
    PostInputEvent(code, type, x, y, agent, controller);
    return 0;
}

int luaInputPCIsVKeyPressed(lua_State* L) {
    const int32_t code = VirtualKeyToInputCode(InputInt(L, 1));
    KVPlatform* platform = KVPlatform::Get();
    return InputPushBool(L, code != 0 && platform != nullptr && platform->IsVirtualKeyPressed(code));
}

int luaInputPCMouseButtonsAreSwapped(lua_State* L) {
    return InputPushBool(L, NativeWindow::AreMouseButtonsSwapped());
}

int luaInputReadAndIgnore(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaInputHasJoystick(lua_State* L) {
    return InputPushBool(L, RawInput::HasJoystick());
}

int luaInputAlways(lua_State* L) {
    return InputPushBool(L, true);
}

int luaInputNever(lua_State* L) {
    return InputPushBool(L, false);
}

}  // namespace

/// InputGetInputCodeName(code: integer) -> string
/// The display name of an input code, such as "A", "Escape" or "Mouse Left Button"; when platform
/// inputs produce the code, their names follow in brackets ("Mouse Left Button (Left Click)").
/// Bad: a code without a name gives " - UNKNOWN - "; a missing or non-number code counts as 0 and
/// gives "None".
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputGetInputCodeName", luaInputGetInputCodeName);
/// IsJoystickXbox() -> bool
/// True when the game controller opened at start-up is an Xbox controller; false without one.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "IsJoystickXbox", luaIsJoystickXbox);
/// InputMapperIsActive(mapper: resource) -> bool
/// True from the moment the mapper is activated (also before it joins the active list at the next
/// input update) until it is deactivated.
/// Bad: a mapper that cannot be found or loaded gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperIsActive", luaInputMapperIsActive);
/// InputMapperGetActiveMapperNames() -> table
/// The names of the active mappers, in the order they receive events (from 1). A mapper activated
/// this frame is missing until the next input update moves it to the active list.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperGetActiveMapperNames", luaInputMapperGetActiveMapperNames);
/// InputMapperActivate(mapper: resource, [active: bool = true]) -> nothing
/// Activates the mapper, or deactivates it when `active` is false or nil (a number, 0 too,
/// activates). An activated mapper joins the active list at the next input update, behind the
/// mappers already active, and is kept loaded while active. Deactivating drops the mapper's
/// handler tables too.
/// Bad: a mapper that cannot be found or loaded does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperActivate", luaInputMapperActivate);
/// InputMapperDeactivate(mapper: resource) -> nothing
/// Deactivates the mapper at once: it receives no more events and forgets its handler tables (its
/// event mappings stay).
/// Bad: a mapper that cannot be found or loaded does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeactivate", luaInputMapperDeactivate);
/// InputMapperDeactivateAll() -> nothing
/// Deactivates every mapper of the active list. A mapper activated this frame, still waiting for
/// the next input update, stays active.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeactivateAll", luaInputMapperDeactivateAll);
/// InputMapperAddHandler(mapper: resource, handler: table) -> nothing
/// Attaches a handler table: from now on each of the mapper's events calls
/// `handler[functionName](handler, event)` instead of the global function the mapping names
/// (a table without that field fails only its own call, without a message). The first handler
/// activates the mapper. The same table added twice is held and called twice. A handler that
/// switches the mapper off is the last one called for that event.
/// Bad: a mapper that cannot be found reports "InputMapperAddHandler: no input mapper"; a missing
/// or nil handler reports "InputMapperAddHandler: no handler"; neither adds anything. A value
/// that is not a table is held but never called.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperAddHandler", luaInputMapperAddHandler);
/// InputMapperRemoveHandler(mapper: resource, handler: table) -> nothing
/// Lets go of one hold of `handler` (the same table, compared raw). When the last handler goes,
/// the mapper is deactivated.
/// Bad: a mapper that cannot be found, a missing handler or one the mapper does not hold does
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperRemoveHandler", luaInputMapperRemoveHandler);
/// InputMapperClear(mapper: resource) -> nothing
/// Removes every event mapping of the mapper; it stays active or inactive as it was.
/// Bad: a mapper that cannot be found or loaded does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperClear", luaInputMapperClear);
/// InputMapperAddEvent(mapper: resource, code: integer, [kind: integer = 0], [function: string = ""],
/// [controller: integer = -1]) -> integer|nil
/// Appends a mapping of input code `code` and event kind `kind` (0 pressed, 1 released) to the
/// global function named `function` (stored as given: write "OnKey", not "OnKey()"; "<AGENT>" in
/// it becomes the event's agent name with spaces as underscores), and gives its index (from 0).
/// The function gets one event table: `code` and `type` (the mapping's), `x` and `y` (the pointer
/// in window fractions 0 to 1 for mouse events, 0 for keys), `controller` (this call's
/// `controller` unless it is -1, else the sender's: -1 for keyboard and mouse), `agent` (the table
/// of the agent under the pointer for mouse buttons, else nil) and `agentName` ("" without).
/// Bad: a mapper that cannot be found gives nil; a non-number code or kind counts as 0 and a
/// `function` that is not a string as ""; with one argument or with six or more, a mapping of
/// code 0 is added and nothing else is read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperAddEvent", luaInputMapperAddEvent);
/// InputMapperDeleteEvent(mapper: resource, index: integer) -> nothing
/// Removes the mapping at `index` (from 0); the mappings after it move down by one.
/// Bad: an index past the end removes the last mapping; a negative index, an empty mapper or a
/// mapper that cannot be found does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeleteEvent", luaInputMapperDeleteEvent);
/// InputMapperSetInput(mapper: resource, index: integer, code: integer) -> nothing
/// Changes the input code of the mapping at `index` (from 0).
/// Bad: an index outside the mappings or a mapper that cannot be found does nothing, quietly; a
/// non-number code counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetInput", luaInputMapperSetInput);
/// InputMapperSetEvent(mapper: resource, index: integer, kind: integer) -> nothing
/// Changes the event kind of the mapping at `index` (from 0): 0 pressed, 1 released.
/// Bad: an index outside the mappings or a mapper that cannot be found does nothing, quietly; a
/// non-number kind counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetEvent", luaInputMapperSetEvent);
/// InputPlatformSupportsEvent(code: integer) -> bool
/// Whether this platform produces events of input code `code` through its own input mapping: true
/// for Mouse Left and Right Button (816, 817), Abstract Confirm and Cancel (768, 769) and Mouse
/// Move (784); the controller buttons, direction pad, sticks and triggers (512-527, 1024-1026)
/// only with a controller, and the triggers as buttons (520, 521) only on a Logitech-layout
/// controller. Every other code, the keyboard's and the other mouse codes included,
/// gives false.
/// Bad: a non-number code counts as 0 and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPlatformSupportsEvent", luaInputPlatformSupportsEvent);
/// InputMapperSetCallback(mapper: resource, index: integer, function: string) -> nothing
/// Makes the mapping at `index` (from 0) call the function named `function`; the name is cut at
/// its last "(", so "OnKey(self, event)" calls OnKey.
/// Bad: an index outside the mappings or a mapper that cannot be found does nothing, quietly; a
/// `function` that is not a string clears the name, so the mapping calls nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetCallback", luaInputMapperSetCallback);
/// InputMapperSetControllerOverride(mapper: resource, index: integer, controller: integer) -> nothing
/// Makes the events of the mapping at `index` (from 0) report controller `controller` in their
/// event table, whatever device sent them; -1 removes the override.
/// Bad: a controller below -1 counts as -1; an index outside the mappings or a mapper that cannot
/// be found does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetControllerOverride", luaInputMapperSetControllerOverride);
/// InputMapperQueueEvent(code: integer, kind: integer, [agent: agent], [controller: integer = 4]) -> nothing
/// Queues a made-up input event as if the player had pressed (`kind` 0) or released (1) input
/// `code`; the active mappers receive it at the next input update, or in the same pass when
/// queued from a mapped function. Its x and y are the cursor's position in window fractions (0 to
/// 1; 0 when unknown) and its agent `agent`.
/// Bad: a code outside 1 to 1305 is dropped, quietly; an agent that does not exist leaves the
/// event without agent; nothing is queued while the game's input is off (as while a system
/// message shows).
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperQueueEvent", luaInputMapperQueueEvent);
/// InputPCIsVKeyPressed(virtualKey: integer) -> bool
/// Whether a key or mouse button is held now, by its desktop virtual-key number: the keyboard
/// keys use their input code numbers (65 for A), 1, 2 and 4 are the left, right and middle mouse
/// buttons.
/// Bad: a number that names no key here (the Windows keys 91-93 included) gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPCIsVKeyPressed", luaInputPCIsVKeyPressed);
/// InputPCMouseButtonsAreSwapped() -> bool
/// Whether the desktop swaps the left and right mouse buttons; always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPCMouseButtonsAreSwapped", luaInputPCMouseButtonsAreSwapped);
/// InputEnableNunchuk(enable: bool) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputEnableNunchuk", luaInputReadAndIgnore);
/// InputSetVibration(...) -> nothing
/// Controller vibration: does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSetVibration", luaInputReadAndIgnore);
/// AppleControllerIsConnected() -> bool
/// Does nothing here; kept so that games that call it run. Always false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleControllerIsConnected", luaInputNever);
/// AppleGameControllerSetConnectedCallback(function: function) -> nothing
/// Does nothing here; kept so that games that call it run. The function is never called.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleGameControllerSetConnectedCallback", luaInputReadAndIgnore);
/// AppleGameControllerSetDisconnectedCallback(function: function) -> nothing
/// Does nothing here; kept so that games that call it run. The function is never called.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleGameControllerSetDisconnectedCallback", luaInputReadAndIgnore);
/// InputHasJoystick() -> bool
/// True when a game controller was found and opened at start-up; one plugged in later is not
/// seen.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasJoystick", luaInputHasJoystick);
/// InputSupportsJoystick() -> bool
/// Whether this platform can use a game controller: always true.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsJoystick", luaInputAlways);
/// InputHasKeyboard() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasKeyboard", luaInputAlways);
/// InputSupportsKeyboard() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsKeyboard", luaInputAlways);
/// InputHasTouch() -> bool
/// Always false here: there is no touch input.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasTouch", luaInputNever);
/// InputSupportsTouch() -> bool
/// Always false here: there is no touch input.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsTouch", luaInputNever);
/// InputHasMouse() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasMouse", luaInputAlways);
/// InputSupportsMouse() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsMouse", luaInputAlways);
