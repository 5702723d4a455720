#include "online/webapi/ScriptJsonWriter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <lua.hpp>
#include <yajl/yajl_gen.h>

#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

namespace {

// Keys of an array may differ from their position by this much (the 32-bit float epsilon).
constexpr double kJsonWriteArrayKeyTolerance = 1.1920929e-7;
constexpr int kJsonWriteStackRoom = 4;

}  // namespace

ScriptJsonWriter::ScriptJsonWriter() : mpGenerator(yajl_gen_alloc(nullptr)) {}

ScriptJsonWriter::~ScriptJsonWriter() {
    if (mpGenerator != nullptr)
        yajl_gen_free(mpGenerator);
}

String ScriptJsonWriter::ToJson(lua_State* L, int index) {
    mResult = String();
    mVisited.clear();
    mbRefused = false;
    if (mpGenerator == nullptr)
        return mResult;
    const int absolute = lua_absindex(L, index);
    WriteValue(L, absolute, 0);
    const unsigned char* buffer = nullptr;
    size_t length = 0;
    if (!mbRefused && yajl_gen_get_buf(mpGenerator, &buffer, &length) == yajl_gen_status_ok && buffer != nullptr)
        mResult = String(reinterpret_cast<const char*>(buffer), length);
    yajl_gen_clear(mpGenerator);
    yajl_gen_reset(mpGenerator, nullptr);
    mVisited.clear();
    return mResult;
}

void ScriptJsonWriter::WriteNumber(double value) {
    if (!std::isfinite(value)) {
        mbRefused = true;  // JSON has no form for it
        return;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%g", value);
    if (length > 0)
        yajl_gen_number(mpGenerator, text, static_cast<size_t>(length));
}

void ScriptJsonWriter::WriteString(const char* text, size_t length) {
    yajl_gen_string(mpGenerator, reinterpret_cast<const unsigned char*>(text), length);
}

void ScriptJsonWriter::WriteValue(lua_State* L, int index, int32_t depth) {
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        yajl_gen_bool(mpGenerator, lua_toboolean(L, index));
        return;
    case LUA_TNUMBER:
        WriteNumber(static_cast<double>(static_cast<float>(lua_tonumber(L, index))));
        return;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        WriteString(text, length);
        return;
    }
    case LUA_TTABLE:
        WriteTable(L, index, depth);
        return;
    case LUA_TUSERDATA:
        if (ScriptManager::IsSymbol(L, index)) {
            char text[32];
            const int length = std::snprintf(text, sizeof(text), "#symbol:%016" PRIX64,
                                             ScriptManager::ToSymbol(L, index).GetCRC());
            WriteString(text, static_cast<size_t>(length));
            return;
        }
        break;
    default:
        break;
    }
    yajl_gen_null(mpGenerator);
}

void ScriptJsonWriter::WriteKey(lua_State* L, int index, bool* pOutWritten) {
    *pOutWritten = true;
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        WriteString(text, length);
    } else if (lua_type(L, index) == LUA_TNUMBER) {
        // JSON keys are strings: a number key is written as its text.
        char text[32];
        const int length = std::snprintf(text, sizeof(text), "%g", static_cast<double>(static_cast<float>(lua_tonumber(L, index))));
        WriteString(text, static_cast<size_t>(length));
    } else {
        *pOutWritten = false;
        mbRefused = true;
    }
}

void ScriptJsonWriter::WriteTable(lua_State* L, int index, int32_t depth) {
    if (ScriptManager::IsScriptObject(L, index)) {
        Ptr<ScriptObject> object = ScriptManager::ToScriptObject(L, index, false);
        if (object && object->GetObject() != nullptr)
            WriteString("#scriptObject:1", 15);
        else
            yajl_gen_null(mpGenerator);
        return;
    }
    const void* identity = lua_topointer(L, index);
    if (depth >= kMaxDepth || mVisited.find(identity) != mVisited.end() || !lua_checkstack(L, kJsonWriteStackRoom)) {
        yajl_gen_null(mpGenerator);
        return;
    }
    mVisited.insert(identity);
    const bool array = IsArrayTable(L, index);
    if (array)
        yajl_gen_array_open(mpGenerator);
    else
        yajl_gen_map_open(mpGenerator);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int value = lua_gettop(L);
        bool keyWritten = true;
        // A member whose value JSON cannot hold (an infinity, not a number) refuses the text; it
        // is not begun, as its key alone would leave the generator waiting for a value.
        if (!array && lua_type(L, value) == LUA_TNUMBER && !std::isfinite(static_cast<float>(lua_tonumber(L, value)))) {
            keyWritten = false;
            mbRefused = true;
        } else if (!array)
            WriteKey(L, value - 1, &keyWritten);
        if (keyWritten)
            WriteValue(L, value, depth + 1);
        lua_pop(L, 1);
    }
    if (array)
        yajl_gen_array_close(mpGenerator);
    else
        yajl_gen_map_close(mpGenerator);
}

bool ScriptJsonWriter::IsArrayTable(lua_State* L, int index) {
    const int table = lua_absindex(L, index);
    if (!lua_checkstack(L, kJsonWriteStackRoom))
        return false;
    double position = 1.0;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        // A string key counts when the runtime reads it as a number; lua_tonumberx leaves the
        // key itself as it is, so the traversal goes on safely.
        int isNumber = 0;
        const double key = static_cast<double>(lua_tonumberx(L, -2, &isNumber));
        if (!isNumber || std::fabs(key - position) > kJsonWriteArrayKeyTolerance) {
            lua_pop(L, 2);
            return false;
        }
        position += 1.0;
        lua_pop(L, 1);
    }
    return true;
}
