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
        if (code >= 512 && code <= 527)
            return InputPushBool(L, RawInput::HasJoystick());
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

KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputGetInputCodeName", luaInputGetInputCodeName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "IsJoystickXbox", luaIsJoystickXbox);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperIsActive", luaInputMapperIsActive);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperGetActiveMapperNames", luaInputMapperGetActiveMapperNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperActivate", luaInputMapperActivate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeactivate", luaInputMapperDeactivate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeactivateAll", luaInputMapperDeactivateAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperAddHandler", luaInputMapperAddHandler);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperRemoveHandler", luaInputMapperRemoveHandler);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperClear", luaInputMapperClear);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperAddEvent", luaInputMapperAddEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperDeleteEvent", luaInputMapperDeleteEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetInput", luaInputMapperSetInput);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetEvent", luaInputMapperSetEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPlatformSupportsEvent", luaInputPlatformSupportsEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetCallback", luaInputMapperSetCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperSetControllerOverride", luaInputMapperSetControllerOverride);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputMapperQueueEvent", luaInputMapperQueueEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPCIsVKeyPressed", luaInputPCIsVKeyPressed);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputPCMouseButtonsAreSwapped", luaInputPCMouseButtonsAreSwapped);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputEnableNunchuk", luaInputReadAndIgnore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSetVibration", luaInputReadAndIgnore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleControllerIsConnected", luaInputNever);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleGameControllerSetConnectedCallback", luaInputReadAndIgnore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "AppleGameControllerSetDisconnectedCallback", luaInputReadAndIgnore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasJoystick", luaInputHasJoystick);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsJoystick", luaInputAlways);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasKeyboard", luaInputAlways);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsKeyboard", luaInputAlways);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasTouch", luaInputNever);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsTouch", luaInputNever);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputHasMouse", luaInputAlways);
KV_SCRIPT_FUNCTION(gScriptLibrary_Input, "InputSupportsMouse", luaInputAlways);
