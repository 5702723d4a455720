#include "online/webapi/ScriptJsonParser.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <lua.hpp>
#include <yajl/yajl_parse.h>

#include "script/runtime/ScriptManager.h"

namespace {

// Script stack room one more value needs: its key, the value and a spare slot.
constexpr int kJsonParseStackRoom = 4;
constexpr const char kJsonParseSymbolPrefix[] = "#symbol:";
constexpr size_t kJsonParseSymbolPrefixLength = sizeof(kJsonParseSymbolPrefix) - 1;

ScriptJsonParser* JsonParseSelf(void* context) {
    return static_cast<ScriptJsonParser*>(context);
}

int JsonParseNull(void* context) {
    ScriptJsonParser* self = JsonParseSelf(context);
    if (!self->ValueStart())
        return 0;
    lua_pushnil(self->GetState());
    return self->ValueEnd() ? 1 : 0;
}

int JsonParseBoolean(void* context, int value) {
    ScriptJsonParser* self = JsonParseSelf(context);
    if (!self->ValueStart())
        return 0;
    lua_pushboolean(self->GetState(), value);
    return self->ValueEnd() ? 1 : 0;
}

// The "C" locale of the number conversion, made once.
locale_t JsonParseNumberLocale() {
    static const locale_t sLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

// Numbers arrive as their raw text and are read as strtod reads them in the "C" locale ('.'
// as the decimal point, whatever the process locale): a magnitude past the double range gives
// an infinity, one below it zero.
int JsonParseNumber(void* context, const char* text, size_t length) {
    ScriptJsonParser* self = JsonParseSelf(context);
    const std::string digits(text, length);
    double value = 0.0;
    if (locale_t locale = JsonParseNumberLocale())
        value = strtod_l(digits.c_str(), nullptr, locale);
    else
        std::from_chars(text, text + length, value);
    if (!self->ValueStart())
        return 0;
    lua_pushnumber(self->GetState(), static_cast<lua_Number>(static_cast<float>(value)));
    return self->ValueEnd() ? 1 : 0;
}

int JsonParseString(void* context, const unsigned char* text, size_t length) {
    return JsonParseSelf(context)->PushString(text, length) ? 1 : 0;
}

int JsonParseStartMap(void* context) {
    return JsonParseSelf(context)->ContainerStart(ScriptJsonParser::eState_Object) ? 1 : 0;
}

int JsonParseMapKey(void* context, const unsigned char* text, size_t length) {
    return JsonParseSelf(context)->PushKey(text, length) ? 1 : 0;
}

int JsonParseEndContainer(void* context) {
    return JsonParseSelf(context)->ContainerEnd() ? 1 : 0;
}

int JsonParseStartArray(void* context) {
    return JsonParseSelf(context)->ContainerStart(ScriptJsonParser::eState_Array) ? 1 : 0;
}

const yajl_callbacks kJsonParseCallbacks = {
    &JsonParseNull,   &JsonParseBoolean,      nullptr, nullptr, &JsonParseNumber,       &JsonParseString,
    &JsonParseStartMap, &JsonParseMapKey, &JsonParseEndContainer, &JsonParseStartArray, &JsonParseEndContainer,
};

bool JsonParseIsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

uint64_t JsonParseHexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

}  // namespace

ScriptJsonParser::ScriptJsonParser(lua_State* L) : mpState(L) {
    mStates.AddElement(eState_Bottom);
    mStates.AddElement(eState_Value);
}

bool ScriptJsonParser::Parse(const String& text) {
    mError = String();
    yajl_handle handle = yajl_alloc(&kJsonParseCallbacks, nullptr, this);
    if (handle == nullptr) {
        mError = "Out of memory";
        return false;
    }
    yajl_config(handle, yajl_allow_comments, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    yajl_status status = yajl_parse(handle, bytes, text.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(handle);
    if (status == yajl_status_ok) {
        yajl_free(handle);
        return true;
    }
    if (mError.empty()) {
        unsigned char* message = yajl_get_error(handle, 1, bytes, text.size());
        mError = message != nullptr ? String(reinterpret_cast<const char*>(message)) : String("Parse Error");
        yajl_free_error(handle, message);
    }
    yajl_free(handle);
    return false;
}

bool ScriptJsonParser::ValueStart() {
    if (!lua_checkstack(mpState, kJsonParseStackRoom)) {
        mError = "JSON value too large for the script stack";
        return false;
    }
    if (Top() == eState_Array) {
        lua_pushnumber(mpState, static_cast<lua_Number>(lua_rawlen(mpState, -1) + 1));
        mStates.AddElement(eState_Value);
    }
    return Top() == eState_Value;
}

void ScriptJsonParser::StoreIntoParent() {
    const int32_t top = Top();
    if (top == eState_Array || top == eState_Object)
        lua_rawset(mpState, -3);
}

bool ScriptJsonParser::ValueEnd() {
    mStates.RemoveElement(mStates.GetSize() - 1);
    StoreIntoParent();
    return true;
}

bool ScriptJsonParser::ContainerStart(State state) {
    if (mDepth >= kMaxDepth) {
        mError = String::Format("JSON nested deeper than %d levels", kMaxDepth);
        return false;
    }
    if (!ValueStart())
        return false;
    ++mDepth;
    lua_newtable(mpState);
    mStates.AddElement(state);
    return true;
}

bool ScriptJsonParser::ContainerEnd() {
    if (mStates.GetSize() < 3)
        return false;
    --mDepth;
    mStates.RemoveElement(mStates.GetSize() - 1);
    mStates.RemoveElement(mStates.GetSize() - 1);
    StoreIntoParent();
    return true;
}

bool ScriptJsonParser::PushKey(const unsigned char* text, size_t length) {
    if (!lua_checkstack(mpState, kJsonParseStackRoom)) {
        mError = "JSON value too large for the script stack";
        return false;
    }
    // Read up to the first NUL byte: only decimal digits make a number key (taken as a
    // signed 32-bit integer, wrapping beyond its range); the empty key is the number 0.
    bool digits = true;
    uint32_t number = 0;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            digits = false;
            break;
        }
        number = number * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (digits)
        lua_pushnumber(mpState, static_cast<lua_Number>(static_cast<int32_t>(number)));
    else
        lua_pushlstring(mpState, reinterpret_cast<const char*>(text), length);
    mStates.AddElement(eState_Value);
    return true;
}

bool ScriptJsonParser::PushString(const unsigned char* text, size_t length) {
    if (!ValueStart())
        return false;
    bool symbol = length >= kJsonParseSymbolPrefixLength &&
                  String(reinterpret_cast<const char*>(text), kJsonParseSymbolPrefixLength) == kJsonParseSymbolPrefix;
    uint64_t value = 0;
    for (size_t i = kJsonParseSymbolPrefixLength; symbol && i < length; ++i) {
        if (!JsonParseIsHexDigit(text[i]))
            symbol = false;
        else
            value = (value << 4) | JsonParseHexValue(text[i]);
    }
    if (symbol)
        ScriptManager::PushSymbol(mpState, Symbol(value));
    else
        lua_pushlstring(mpState, reinterpret_cast<const char*>(text), length);
    return ValueEnd();
}
