// Value conversion between engine values and Lua: numbers, booleans and strings as Lua
// values, Symbol and Vector3 as userdata with metatables, small math records as tables, other
// described types as userdata copies, and objects held by reference as script-object tables.
#include <cinttypes>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <lua.hpp>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/TRange.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "containers/ContainerInterface.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"
#include "script/runtime/ScriptObject.h"

namespace {

constexpr const char* kValuesScriptError = "ScriptError";
// The written form of a dialog object id: PushDlgObjID puts this prefix before the decimal id and
// ToDlgObjIDOrName recognises ids by it. The length below counts the trailing space and has to
// follow any change of the text, since the digits are read from exactly that offset.
constexpr const char* kDlgIdPrefix = "dlg_id: ";
constexpr size_t kDlgIdPrefixLength = 8;
constexpr const char* kClassField = "__Class";

// Descriptions never move once built, so each getter runs once here: the checks below sit on
// every value a script call passes.
template <class T>
bool IsType(MetaClassDescription* pType) {
    // The description is fetched at the first call for each T and kept for the rest of the run, so
    // a check costs one pointer comparison. Types match by identity: a derived type does not match
    // its base here.
    static MetaClassDescription* const sType = GetTypeDescription<T>();
    return pType == sType;
}

// ---- Forms of the types above the script runtime ----

struct TypeForm {
    // Null marks a free entry. Entries fill from the front and are not removed, so the first null
    // also ends the list for FindTypeForm.
    MetaClassDescription* mpType = nullptr;
    ScriptManager::ValueForm mForm;
};
constexpr int kMostTypeForms = 8;
TypeForm gTypeForms[kMostTypeForms];

// Looks up the form that SetValueForm stored for `pType`, null when there is none. The pointer
// leads into the table itself, so registering the same type again changes the form behind it.
const ScriptManager::ValueForm* FindTypeForm(MetaClassDescription* pType) {
    for (const TypeForm& entry : gTypeForms) {
        if (entry.mpType == nullptr)
            return nullptr;
        if (entry.mpType == pType)
            return &entry.mForm;
    }
    return nullptr;
}

// ---- Table forms ----

using FieldName = ScriptManager::FieldName;

// Leaves one new table on the stack. `fields` and `values` run in parallel and must both hold at
// least `count` entries. The three stack slots are the table, a key and its value.
void PushFloatTable(lua_State* L, const float* values, const FieldName* fields, int count) {
    luaL_checkstack(L, 3, nullptr);
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        ScriptManager::PushFieldName(L, fields[i]);
        lua_pushnumber(L, values[i]);
        lua_rawset(L, -3);
    }
}

// Reads the fields of the table at `index` (missing ones as 0); false (reported) for a non-table.
bool ReadFloatTable(lua_State* L, int index, float* values, const FieldName* fields, int count, const char* what) {
    // Made absolute because the pushes in the loop would shift a relative index such as -1.
    index = lua_absindex(L, index);
    if (!lua_istable(L, index)) {
        ScriptManager::Report(kValuesScriptError, "%s expected, got %s\n", what, luaL_typename(L, index));
        return false;
    }
    luaL_checkstack(L, 2, nullptr);
    for (int i = 0; i < count; ++i) {
        ScriptManager::PushFieldName(L, fields[i]);
        // A plain get, not a raw one, so fields that come from an "__index" metamethod count too.
        // Numeric text is converted and anything else reads as 0: {x = 1, z = "3"} read with kXYZ
        // gives 1, 0, 3.
        lua_gettable(L, index);
        values[i] = static_cast<float>(lua_tonumberx(L, -1, nullptr));
        lua_pop(L, 1);
    }
    return true;
}

// These lists fix which array slot belongs to which field. The Push and To function of a type
// share one list, so its order must agree with the order in which both of them fill or unpack
// their float array.
constexpr FieldName kXYZ[] = {ScriptManager::eField_x, ScriptManager::eField_y, ScriptManager::eField_z};
constexpr FieldName kXY[] = {ScriptManager::eField_x, ScriptManager::eField_y};
constexpr FieldName kXYZW[] = {ScriptManager::eField_x, ScriptManager::eField_y, ScriptManager::eField_z,
                               ScriptManager::eField_w};
constexpr FieldName kRGBA[] = {ScriptManager::eField_r, ScriptManager::eField_g, ScriptManager::eField_b,
                               ScriptManager::eField_a};
constexpr FieldName kMinMax[] = {ScriptManager::eField_min, ScriptManager::eField_max};
// The slots pair with Polar's members in this order: r with mR, yaw with mTheta, pitch with mPhi.
constexpr FieldName kRYawPitch[] = {ScriptManager::eField_r, ScriptManager::eField_yaw, ScriptManager::eField_pitch};

// ---- Userdata helpers ----

// True when the value at `index` is a userdata whose metatable is the registry entry `ref`.
bool HasMetatableRef(lua_State* L, int index, int ref) {
    // Lua's reserved references (LUA_NOREF, LUA_REFNIL) are negative, so a metatable that was not
    // registered matches nothing.
    if (lua_type(L, index) != LUA_TUSERDATA || ref < 0)
        return false;
    index = lua_absindex(L, index);
    if (!lua_getmetatable(L, index))
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // Raw equality compares the two tables by identity and runs no "__eq". Both are popped
    // afterwards, so the stack is left as it was.
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Compares the metatable's address with the remembered one, which saves the registry read that
// HasMetatableRef makes. The type test comes first because other Lua values can have metatables
// too.
bool IsVector3Userdata(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return false;
    const bool same = lua_topointer(L, -1) == ScriptManager::GetVector3MetatableIdentity();
    lua_pop(L, 1);
    return same;
}

// The text form of `pValue` through operation 23; empty when the type has none.
String MetaText(const void* pValue, MetaClassDescription* pType) {
    String text;
    Meta_RunOperation(eMetaOperation_ToString, const_cast<void*>(pValue), pType, nullptr, &text);
    return text;
}

bool MetaFromText(void* pValue, MetaClassDescription* pType, const char* text) {
    String source(text);
    return Meta_RunOperation(eMetaOperation_FromString, pValue, pType, nullptr, &source) == eMetaOp_Succeed;
}

// Stores the Lua number `number` into a numeric value of type `pType`: floating types take it
// as it is, integer types its truncation when that fits their width. Answers false (the value
// unchanged) for other types, NaN, and integers out of range.
template <class T>
bool StoreInteger(double number, void* pValue) {
    // The fraction goes before the range test. For uint8_t, 255.9 becomes 255 and is stored, -0.5
    // becomes zero and is stored, and 256 is refused because 256 < 255 + 1 fails. Both tests are
    // negated comparisons, so NaN, which compares false with everything, is refused as well.
    const double whole = std::trunc(number);
    if (!(whole >= static_cast<double>(std::numeric_limits<T>::min())))
        return false;
    // The largest 64-bit values round up when made doubles: compare below the power of two.
    if (!(whole < static_cast<double>(std::numeric_limits<T>::max()) + 1.0))
        return false;
    // The cast has to follow the range tests, since converting a double that does not fit the
    // integer type is undefined in C++.
    const T value = static_cast<T>(whole);
    std::memcpy(pValue, &value, sizeof(value));
    return true;
}

// Picks the store by the exact described type. The floating types take any number, NaN and
// infinities included; the integer types go through StoreInteger with its range test. The type
// list must stay in step with IsNumericType, whose yes sends a value here.
bool StoreNumber(double number, void* pValue, MetaClassDescription* pType) {
    if (IsType<float>(pType)) {
        *static_cast<float*>(pValue) = static_cast<float>(number);
        return true;
    }
    if (IsType<double>(pType)) {
        *static_cast<double*>(pValue) = number;
        return true;
    }
    if (IsType<int>(pType))
        return StoreInteger<int32_t>(number, pValue);
    if (IsType<unsigned int>(pType))
        return StoreInteger<uint32_t>(number, pValue);
    if (IsType<short>(pType))
        return StoreInteger<int16_t>(number, pValue);
    if (IsType<unsigned short>(pType))
        return StoreInteger<uint16_t>(number, pValue);
    if (IsType<signed char>(pType))
        return StoreInteger<int8_t>(number, pValue);
    if (IsType<unsigned char>(pType))
        return StoreInteger<uint8_t>(number, pValue);
    if (IsType<long>(pType))
        return StoreInteger<int64_t>(number, pValue);
    if (IsType<unsigned long>(pType))
        return StoreInteger<uint64_t>(number, pValue);
    return false;
}

// The value of a numeric type other than float and int32 as a double (64-bit integers beyond
// 2^53 rounded).
double NumberOf(const void* pValue, MetaClassDescription* pType) {
    // PushValueOfAnyType handles int and float before it asks IsNumericType, so those two do not
    // reach the 0.0 at the end. A type added to IsNumericType needs its own line here, or it would
    // be pushed as 0.
    if (IsType<double>(pType))
        return *static_cast<const double*>(pValue);
    if (IsType<unsigned int>(pType))
        return *static_cast<const uint32_t*>(pValue);
    if (IsType<short>(pType))
        return *static_cast<const int16_t*>(pValue);
    if (IsType<unsigned short>(pType))
        return *static_cast<const uint16_t*>(pValue);
    if (IsType<signed char>(pType))
        return *static_cast<const int8_t*>(pValue);
    if (IsType<unsigned char>(pType))
        return *static_cast<const uint8_t*>(pValue);
    if (IsType<long>(pType))
        return static_cast<double>(*static_cast<const int64_t*>(pValue));
    if (IsType<unsigned long>(pType))
        return static_cast<double>(*static_cast<const uint64_t*>(pValue));
    return 0.0;
}

// bool is left out on purpose of the conversions: a Lua number does not convert to a bool, nor a
// Lua boolean to a number.
bool IsNumericType(MetaClassDescription* pType) {
    return IsType<float>(pType) || IsType<double>(pType) || IsType<int>(pType) || IsType<unsigned int>(pType) ||
           IsType<short>(pType) || IsType<unsigned short>(pType) || IsType<signed char>(pType) ||
           IsType<unsigned char>(pType) || IsType<long>(pType) || IsType<unsigned long>(pType);
}

// Whether `value` is one of the enumerators of the type's first member.
bool IsEnumerator(MetaClassDescription* pType, int32_t value) {
    // Walks the linked list of named values. A type without members, or whose first member has no
    // names, has no enumerators, so every number is refused for it.
    const MetaMemberRecord* member = pType->mpFirstMember;
    if (member == nullptr)
        return false;
    for (const MetaValueName* name = member->mpFirstValueName; name != nullptr; name = name->mpNext) {
        if (name->mValue == value)
            return true;
    }
    return false;
}

// ---- "Vector3" metamethods ----

Vector3 CheckVector3(lua_State* L, int arg) {
    const int type = lua_type(L, arg);
    // Booleans and nil skip ToVector3, so they raise the Lua error without a console report first.
    // Other values may be converted: ToVector3 turns text or a table in this argument slot into a
    // Vector3 userdata.
    Vector3* v = (type == LUA_TBOOLEAN || type == LUA_TNIL) ? nullptr : ScriptManager::ToVector3(L, arg);
    if (v == nullptr) {
        const char* message = lua_pushfstring(L, "%s expected, got %s", "Vector3", lua_typename(L, type));
        // luaL_argerror does not return, it unwinds to the protected call around the script. The
        // dereference below is therefore reached only with a vector.
        luaL_argerror(L, arg, message);
    }
    return *v;
}

int luaVector3Index(lua_State* L) {
    Vector3* v = static_cast<Vector3*>(lua_touserdata(L, 1));
    size_t length = 0;
    // The type is tested before the text is taken because lua_tolstring would turn a number key
    // into a string in its stack slot. Keys that are not one of the single letters x, y and z
    // yield no result, which the script sees as nil.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (v == nullptr || key == nullptr || length != 1)
        return 0;
    switch (key[0]) {
    case 'x': lua_pushnumber(L, v->x); return 1;
    case 'y': lua_pushnumber(L, v->y); return 1;
    case 'z': lua_pushnumber(L, v->z); return 1;
    default: return 0;
    }
}

int luaVector3NewIndex(lua_State* L) {
    Vector3* v = static_cast<Vector3*>(lua_touserdata(L, 1));
    size_t length = 0;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (v == nullptr || key == nullptr || length != 1)
        return 0;
    // A value that is no number is stored as 0. The write changes the userdata itself, so all
    // script variables that refer to it see the change: after b = a, setting b.x changes a.x too.
    const float value = static_cast<float>(lua_tonumberx(L, 3, nullptr));
    switch (key[0]) {
    case 'x': v->x = value; break;
    case 'y': v->y = value; break;
    case 'z': v->z = value; break;
    default: break;
    }
    return 0;
}

int luaVector3Add(lua_State* L) {
    // The operands are copied out, so neither is changed by the sum. Either one may be a table or
    // text that converts: (1, 2, 3) + {x = 1} gives (2, 2, 3).
    const Vector3 a = CheckVector3(L, 1);
    const Vector3 b = CheckVector3(L, 2);
    ScriptManager::PushVector3(L, a + b);
    return 1;
}

int luaVector3Sub(lua_State* L) {
    const Vector3 a = CheckVector3(L, 1);
    const Vector3 b = CheckVector3(L, 2);
    ScriptManager::PushVector3(L, a - b);
    return 1;
}

int luaVector3Mul(lua_State* L) {
    // With a number on either side this scales, otherwise it is the dot product: (1, 2, 3) * 2
    // gives the vector (2, 4, 6), while (1, 2, 3) * (4, 5, 6) gives the number 4 + 10 + 18 = 32.
    // The test is on the Lua type, so the text "2" is taken as vector text and not as a scale.
    if (lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 2) == LUA_TNUMBER) {
        const int vectorArg = lua_type(L, 1) == LUA_TNUMBER ? 2 : 1;
        const float scale = static_cast<float>(lua_tonumber(L, vectorArg == 1 ? 2 : 1));
        const Vector3 v = CheckVector3(L, vectorArg);
        ScriptManager::PushVector3(L, Vector3(v.x * scale, v.y * scale, v.z * scale));
        return 1;
    }
    const Vector3 a = CheckVector3(L, 1);
    const Vector3 b = CheckVector3(L, 2);
    lua_pushnumber(L, a.x * b.x + a.y * b.y + a.z * b.z);
    return 1;
}

int luaVector3Unm(lua_State* L) {
    const Vector3 v = CheckVector3(L, 1);
    ScriptManager::PushVector3(L, Vector3(-v.x, -v.y, -v.z));
    return 1;
}

int luaVector3Eq(lua_State* L) {
    // Both sides are checked because Lua may call "__eq" with another kind of userdata on one
    // side. Such a pair is unequal, without an error or report.
    if (!IsVector3Userdata(L, 1) || !IsVector3Userdata(L, 2)) {
        lua_pushboolean(L, false);
        return 1;
    }
    const Vector3 d = *static_cast<Vector3*>(lua_touserdata(L, 1)) - *static_cast<Vector3*>(lua_touserdata(L, 2));
    // Equality with a tolerance: the squared distance is compared, so vectors less than about
    // 0.0001 apart are equal. A difference of 0.00005 in x squares to 2.5e-9 and passes; 0.001
    // squares to 1e-6 and does not.
    lua_pushboolean(L, d.x * d.x + d.y * d.y + d.z * d.z < 1e-8f);
    return 1;
}

int luaVector3ToString(lua_State* L) {
    Vector3* v = IsVector3Userdata(L, 1) ? static_cast<Vector3*>(lua_touserdata(L, 1)) : nullptr;
    if (v == nullptr)
        return 0;
    const String text = MetaText(v, GetTypeDescription<Vector3>());
    lua_pushlstring(L, text.c_str(), text.length());
    return 1;
}

// ---- "SymbolMetaTable" metamethods ----

int luaSymbolEq(lua_State* L) {
    // Lua calls "__eq" only when both operands are userdata (or both tables), so comparing a
    // symbol with a plain string is false without coming here, although ToSymbol would accept the
    // string.
    lua_pushboolean(L, ScriptManager::ToSymbol(L, -2) == ScriptManager::ToSymbol(L, -1));
    return 1;
}

int luaSymbolConcat(lua_State* L) {
    // The right operand must be a real string; a number or another symbol there raises a Lua
    // error. The left goes through ToSymbol, and the result is a new symbol, leaving the operand
    // unchanged.
    luaL_checktype(L, 2, LUA_TSTRING);
    ScriptManager::PushSymbol(L, ScriptManager::ToSymbol(L, 1).Concatenated(lua_tostring(L, 2)));
    return 1;
}

int luaSymbolToString(lua_State* L) {
    const String text = ScriptManager::ToSymbol(L, 1).AsString();
    lua_pushfstring(L, "symbol: \"%s\"", text.c_str());
    return 1;
}

// ---- Script-object metamethods ----

ScriptObject* BindingOfTable(lua_State* L, int index) {
    // Answers the binding stored in the table under the script-object key, or null for a
    // non-table, a table without the key, or a cleared userdata. Unlike ToScriptObject it reports
    // nothing. The key is read raw so that an "__index" metamethod cannot supply it.
    if (!lua_istable(L, index))
        return nullptr;
    index = lua_absindex(L, index);
    ScriptManager::PushScriptObjectKey(L);
    lua_rawget(L, index);
    ScriptObject* binding = nullptr;
    if (void* data = lua_touserdata(L, -1))
        binding = *static_cast<ScriptObject**>(data);
    lua_pop(L, 1);
    return binding;
}

int luaScriptObjectToString(lua_State* L) {
    if (!ScriptManager::IsScriptObject(L, 1))
        return 0;
    ScriptObject* binding = BindingOfTable(L, 1);
    if (binding == nullptr)
        return 0;  // deleted: its userdata was cleared
    String name("unknown script object");
    if (binding->GetObject() != nullptr && binding->GetType() != nullptr) {
        // Emptied before the operation runs, so that a type that gives no name is noticed by the
        // test below and gets the general name instead of the "unknown" text, which stands for a
        // binding without an object or type.
        name = String();
        Meta_RunOperation(eMetaOperation_GetName, binding->GetObject(), binding->GetType(), nullptr, &name);
        if (name.empty())
            name = String("K3 Object");
    }
    lua_pushfstring(L, "\"%s\"", name.c_str());
    return 1;
}

// Runs when Lua collects the userdata whose block holds the ScriptObject pointer. The slot is
// nulled before the delete so that nothing reading the block later meets a dangling pointer, and a
// slot cleared earlier makes this do nothing. MarkCollected comes before the delete, so the
// destructor already sees the mark.
int luaGarbageCollectedScriptObject(lua_State* L) {
    void* data = lua_touserdata(L, 1);
    ScriptObject* binding = data != nullptr ? *static_cast<ScriptObject**>(data) : nullptr;
    if (binding != nullptr) {
        *static_cast<ScriptObject**>(data) = nullptr;
        binding->MarkCollected();
        delete binding;
    }
    return 0;
}

// ---- Class userdata ----

// The 16-aligned object inside a class userdata.
void* AlignedObject(void* block) {
    // Rounds up to the next multiple of 16: a block at 0x1008 gives 0x1010, one at 0x1010 stays.
    // The shift is at most 15 bytes, which is why PushValueAsUserdata asks for 15 more than the
    // class size. Lua does not move a userdata, so later calls find the same address.
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15));
}

// Class userdata's "__gc": the copy's destructor runs when Lua collects it.
int luaClassUserdataGc(lua_State* L) {
    MetaClassDescription* pType = ScriptManager::GetUserdataClass(L, 1);
    void* block = lua_touserdata(L, 1);
    if (pType != nullptr && block != nullptr)
        pType->DestroyObject(AlignedObject(block));
    return 0;
}

// Pushes the class metatable of `pType`, creating it on first use.
void PushClassMetatable(lua_State* L, MetaClassDescription* pType) {
    // The registry holds one metatable per class, keyed by the address of its description. One
    // value is left on the stack whether the metatable was found or built now.
    luaL_checkstack(L, 3, nullptr);
    lua_rawgetp(L, LUA_REGISTRYINDEX, pType);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    // GetUserdataClass reads this field back, and through it the collector hook and ToValue learn
    // which class a userdata holds.
    lua_pushlightuserdata(L, pType);
    lua_setfield(L, -2, kClassField);
    // Must be in place before the metatable is first given to a userdata: Lua marks an object for
    // finalization when the metatable is set, and one set without "__gc" would leave the copy's
    // destructor uncalled.
    lua_pushcfunction(L, luaClassUserdataGc);
    lua_setfield(L, -2, "__gc");
    // Duplicated because lua_rawsetp pops the value it stores; the other copy is the result for
    // the caller.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, pType);
}

}  // namespace

// ---- Metatable set-up ----

void ScriptValueMetatables::SetVector3Fields(lua_State* L, int metatable) {
    const luaL_Reg fields[] = {
        {"__index", luaVector3Index}, {"__newindex", luaVector3NewIndex}, {"__add", luaVector3Add},
        {"__sub", luaVector3Sub},     {"__mul", luaVector3Mul},           {"__unm", luaVector3Unm},
        {"__eq", luaVector3Eq},       {"__tostring", luaVector3ToString}, {nullptr, nullptr},
    };
    // luaL_setfuncs fills the table on top of the stack, so the metatable is copied there first;
    // that lets `metatable` be any valid index.
    lua_pushvalue(L, metatable);
    luaL_setfuncs(L, fields, 0);
    lua_pop(L, 1);
}

void ScriptValueMetatables::SetEngineFields(lua_State* L, int metatable, ScriptManager::EngineMetatable which) {
    lua_pushvalue(L, metatable);
    switch (which) {
    case ScriptManager::eMeta_ScriptObject:
    case ScriptManager::eMeta_PropertySet:
    case ScriptManager::eMeta_Agent:
    case ScriptManager::eMeta_Container:
        // The four kinds share this text form, and three of them then get further fields of their
        // own. Those calls receive the metatable's absolute index and have to leave the stack as
        // they found it, since the pop at the end removes just the copy made above.
        lua_pushcfunction(L, luaScriptObjectToString);
        lua_setfield(L, -2, "__tostring");
        if (which == ScriptManager::eMeta_PropertySet)
            ScriptObjectAccess::SetPropertySetFields(L, lua_gettop(L));
        else if (which == ScriptManager::eMeta_Container)
            ScriptObjectAccess::SetContainerFields(L, lua_gettop(L));
        else if (which == ScriptManager::eMeta_Agent)
            ScriptObjectAccess::SetAgentFields(L, lua_gettop(L));
        break;
    case ScriptManager::eMeta_ContainerIterator:
        ScriptObjectAccess::SetContainerIteratorFields(L, lua_gettop(L));
        break;
    case ScriptManager::eMeta_Symbol: {
        const luaL_Reg fields[] = {
            {"__eq", luaSymbolEq}, {"__concat", luaSymbolConcat}, {"__tostring", luaSymbolToString}, {nullptr, nullptr},
        };
        luaL_setfuncs(L, fields, 0);
        break;
    }
    case ScriptManager::eMeta_GarbageCollectedScriptObject:
        lua_pushcfunction(L, luaGarbageCollectedScriptObject);
        lua_setfield(L, -2, "__gc");
        break;
    default:
        break;
    }
    lua_pop(L, 1);
}

// Ends the bindings through ScriptObject's own list of them, which this file does not keep.
void ScriptObjects::DestroyAll() {
    ScriptObject::DestroyAll();
}

// ---- PushValue / ToValue ----

// A float, the most common result of an engine function, takes the short way, without the
// frame of the whole conversion.
Ptr<ScriptObject> ScriptManager::PushValue(lua_State* L, const void* pValue, MetaClassDescription* pType) {
    if (pValue != nullptr && IsType<float>(pType)) {
        luaL_checkstack(L, 1, nullptr);
        lua_pushnumber(L, *static_cast<const float*>(pValue));
        return nullptr;
    }
    return PushValueOfAnyType(L, pValue, pType);
}

Ptr<ScriptObject> ScriptManager::PushValueOfAnyType(lua_State* L, const void* pValue, MetaClassDescription* pType) {
    luaL_checkstack(L, 1, nullptr);
    // A null value or type becomes nil instead of pushing nothing, so a caller that counts results
    // still finds one. The returned binding is set for things held by reference and null for
    // things pushed as plain values or copies.
    if (pValue == nullptr || pType == nullptr) {
        lua_pushnil(L);
        return nullptr;
    }
    if (IsType<int>(pType)) {
        lua_pushinteger(L, *static_cast<const int32_t*>(pValue));
    } else if (IsType<float>(pType)) {
        lua_pushnumber(L, *static_cast<const float*>(pValue));
    } else if (IsType<bool>(pType)) {
        lua_pushboolean(L, *static_cast<const bool*>(pValue));
    } else if (IsNumericType(pType)) {
        // Integers of 64 bits go out as Lua numbers through a double, so 9007199254740993 (2^53 +
        // 1) arrives as 9007199254740992.
        lua_pushnumber(L, static_cast<lua_Number>(NumberOf(pValue, pType)));
    } else if (IsType<String>(pType)) {
        const String& text = *static_cast<const String*>(pValue);
        lua_pushlstring(L, text.c_str(), text.length());
    } else if (IsType<Vector3>(pType)) {
        PushVector3(L, *static_cast<const Vector3*>(pValue));
    } else if (IsType<Vector2>(pType)) {
        PushVector2(L, *static_cast<const Vector2*>(pValue));
    } else if (IsType<Color>(pType)) {
        PushColor(L, *static_cast<const Color*>(pValue));
    } else if (IsType<Quaternion>(pType)) {
        PushQuaternion(L, *static_cast<const Quaternion*>(pValue));
    } else if (IsType<TRange<float>>(pType)) {
        PushRange(L, *static_cast<const TRange<float>*>(pValue));
    } else if (IsType<Polar>(pType)) {
        PushPolar(L, *static_cast<const Polar*>(pValue));
    } else if (const ValueForm* form = FindTypeForm(pType); form != nullptr && form->mpPush != nullptr) {
        // Registered forms come after the core types above and before the flag tests below. A form
        // thus overrides what a type's container, handle or enumeration flag would do, but it
        // cannot replace the conversion of, say, a Color.
        form->mpPush(L, pValue);
    } else if (IsType<PropertySet>(pType)) {
        // A property set is pushed through its handle, so its binding is found under the handle's
        // HandleObjectInfo and not under the address of the set.
        const Handle<PropertySet> handle = const_cast<PropertySet*>(static_cast<const PropertySet*>(pValue))->GetHandle();
        PushHandle(L, handle);
        return GetScriptObject(handle.GetHandleObjectInfo());
    } else if (IsType<Symbol>(pType)) {
        PushSymbol(L, *static_cast<const Symbol*>(pValue));
    } else if (pType->HasFlag(kMetaClass_Container)) {
        // Bound as its ContainerInterface part, which the container's destruction releases.
        void* pContainer = pType->OffsetToBase(const_cast<void*>(pValue), GetTypeDescription<ContainerInterface>());
        // Binds the container in place, without a copy, so what a script changes through the table
        // changes the engine's container. The address of the base part is the key under which the
        // binding is found again; if there is no such part the value's own address serves.
        Ptr<ScriptObject> binding =
            GetOrCreateScriptObject(pContainer != nullptr ? pContainer : const_cast<void*>(pValue),
                                    GetTypeDescription<ContainerInterface>());
        binding->PushTable(L);
        return binding;
    } else if (pType->HasFlag(kMetaClass_ScriptEnum)) {
        // A script enumeration's value is its text, laid out as a String. Its type also carries
        // the enumeration flag, whose integer form would be the text's storage.
        const String& text = *static_cast<const String*>(pValue);
        lua_pushlstring(L, text.c_str(), text.length());
    } else if (pType->HasFlag(kMetaClass_Handle)) {
        const HandleBase& handle = *static_cast<const HandleBase*>(pValue);
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        // A handle without a record, or whose object pointer is null, becomes nil, so scripts can
        // test for it with a plain comparison.
        if (info == nullptr || handle.GetHandleObjectPointer() == nullptr) {
            lua_pushnil(L);
            return nullptr;
        }
        PushHandle(L, handle);
        return GetScriptObject(info);
    } else if (pType->FindOperation(eMetaOperation_AttachScript) != nullptr) {
        // Bound by address and not copied: pushing the same object again finds the existing
        // binding.
        Ptr<ScriptObject> binding = GetOrCreateScriptObject(const_cast<void*>(pValue), pType);
        binding->PushTable(L);
        return binding;
    } else if (pType->HasFlag(kMetaClass_EnumWrapper)) {
        // Takes the first four bytes of the wrapper as the enumerator's integer. The copy avoids
        // reading the wrapper through a pointer of another type.
        int32_t value = 0;
        std::memcpy(&value, pValue, sizeof(value));
        lua_pushinteger(L, value);
    } else {
        // What is left is copied into Lua. A script's changes stay in that copy, and the engine's
        // value may go away while the script still holds it.
        PushValueAsUserdata(L, pValue, pType);
    }
    return nullptr;
}

// A float, the most common argument of an engine function, takes the short way, without the
// frame of the whole conversion: a number, or text Lua reads as one, as the long way has it.
bool ScriptManager::ToValue(lua_State* L, int index, void* pValue, MetaClassDescription* pType) {
    if (pValue != nullptr && IsType<float>(pType)) {
        int isNumber = 0;
        const lua_Number number = lua_tonumberx(L, index, &isNumber);
        if (isNumber != 0) {
            *static_cast<float*>(pValue) = static_cast<float>(static_cast<double>(number));
            return true;
        }
    }
    // Reached for a float when the Lua value does not read as a number. The long way can still
    // succeed, for instance with a script-object table bound to a float.
    return ToValueOfAnyType(L, index, pValue, pType);
}

bool ScriptManager::ToValueOfAnyType(lua_State* L, int index, void* pValue, MetaClassDescription* pType) {
    // `pValue` must point to a live object of `pType`: the branches below assign to it or destroy
    // it before building the new one in its place. The answer false means that the Lua value has
    // no conversion to the type; nil is such a case for all types.
    if (pValue == nullptr || pType == nullptr)
        return false;
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        if (!IsType<bool>(pType))
            return false;
        *static_cast<bool*>(pValue) = lua_toboolean(L, index) != 0;
        return true;
    case LUA_TNUMBER:
        if (IsNumericType(pType)) {
            // Range rules are StoreNumber's: 3.7 into an int stores 3, while -1 into an unsigned
            // int or 300 into an unsigned char answers false and leaves the value alone.
            return StoreNumber(static_cast<double>(lua_tonumber(L, index)), pValue, pType);
        } else if (IsType<String>(pType)) {
            *static_cast<String*>(pValue) = String(lua_tostring(L, index));
        } else if (pType->HasFlag(kMetaClass_EnumWrapper)) {
            const int32_t value = static_cast<int32_t>(lua_tointegerx(L, index, nullptr));
            // Only numbers that name an enumerator are taken, so a script cannot put an unlisted
            // integer into an enumeration this way.
            if (!IsEnumerator(pType, value))
                return false;
            std::memcpy(pValue, &value, sizeof(value));
        } else {
            return false;
        }
        return true;
    case LUA_TSTRING:
        if (IsType<String>(pType)) {
            // The length is passed along because a Lua string may contain zero bytes, which a
            // plain C string would end at.
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            *static_cast<String*>(pValue) = String(text, length);
            return true;
        }
        // Text becomes a number only when Lua reads it as one ("seven" is no number, not 0),
        // and a bool only from "true" or "false".
        if (IsNumericType(pType)) {
            int isNumber = 0;
            const lua_Number number = lua_tonumberx(L, index, &isNumber);
            return isNumber != 0 && StoreNumber(static_cast<double>(number), pValue, pType);
        }
        if (IsType<bool>(pType)) {
            const char* text = lua_tostring(L, index);
            // The match is exact, so "True" and "1" are refused. Once it holds, the first letter
            // is enough to tell the two words apart.
            if (std::strcmp(text, "true") != 0 && std::strcmp(text, "false") != 0)
                return false;
            *static_cast<bool*>(pValue) = text[0] == 't';
            return true;
        }
        return MetaFromText(pValue, pType, lua_tostring(L, index));
    case LUA_TTABLE: {
        // Script objects are tables too, so they are recognised before the field tables below;
        // otherwise a bound object passed for a vector would be read as x, y and z fields.
        if (IsScriptObject(L, index)) {
            Ptr<ScriptObject> binding = ToScriptObject(L, index, true);
            if (!binding || binding->GetObject() == nullptr)
                return false;
            void* pObject = binding->GetObject();
            MetaClassDescription* pObjectType = binding->GetType();
            // Replaces both the pointer and the type by those of the concrete object, so a binding
            // made through a base type can still match the exact type asked for. The handle tests
            // further down use the binding's own type again.
            pObjectType->ResolveConcrete(&pObject, &pObjectType);
            if (pObjectType == pType) {
                // Replaces the value in place: the old object is destroyed and a copy of the bound
                // one is built in the same storage. That storage must not be the bound object
                // itself, which would then be gone before the copy.
                pType->DestroyObject(pValue);
                pType->CopyConstructObject(pValue, pObject);
                return true;
            }
            if (pType->HasFlag(kMetaClass_Handle) && IsType<HandleObjectInfo>(binding->GetType())) {
                // A wanted handle is pointed at the record the script object stands for; this
                // branch does not ask for the resource to be loaded.
                static_cast<HandleBase*>(pValue)->SetObject(static_cast<HandleObjectInfo*>(binding->GetObject()));
                return true;
            }
            if (const ValueForm* form = FindTypeForm(pType);
                form != nullptr && form->mpFromHandleRecord != nullptr && IsType<HandleObjectInfo>(binding->GetType()))
                return form->mpFromHandleRecord(static_cast<HandleObjectInfo*>(binding->GetObject()), pValue);
            if (IsType<String>(pType)) {
                *static_cast<String*>(pValue) = MetaText(pObject, pObjectType);
                return true;
            }
            if (IsType<HandleObjectInfo>(binding->GetType())) {
                HandleObjectInfo* info = static_cast<HandleObjectInfo*>(binding->GetObject());
                // A script object for a resource, passed where the resource's value is wanted. The
                // resource is loaded here if needed, so a conversion can cause a load, and its
                // object is copied. A record of another type, or one without an object after the
                // load, answers false.
                if (info->mpDescription == pType) {
                    info->EnsureIsLoaded();
                    if (info->mpObject != nullptr) {
                        pType->DestroyObject(pValue);
                        pType->CopyConstructObject(pValue, info->mpObject);
                        return true;
                    }
                }
            }
            return false;
        }
        if (IsType<Vector3>(pType)) {
            // Reads the fields directly rather than through ToVector3, which would replace the
            // script's table in its stack slot by a userdata.
            float v[3];
            if (!ReadFloatTable(L, index, v, kXYZ, 3, "Vector3"))
                return false;
            *static_cast<Vector3*>(pValue) = Vector3(v[0], v[1], v[2]);
            return true;
        }
        if (IsType<Vector2>(pType))
            return ToVector2(L, index, static_cast<Vector2*>(pValue));
        if (IsType<Color>(pType))
            return ToColor(L, index, static_cast<Color*>(pValue));
        if (IsType<Quaternion>(pType))
            return ToQuaternion(L, index, static_cast<Quaternion*>(pValue));
        if (IsType<TRange<float>>(pType))
            return ToRange(L, index, static_cast<TRange<float>*>(pValue));
        if (IsType<Polar>(pType))
            return ToPolar(L, index, static_cast<Polar*>(pValue));
        return false;
    }
    case LUA_TUSERDATA:
        if (IsVector3Userdata(L, index)) {
            const Vector3* v = static_cast<const Vector3*>(lua_touserdata(L, index));
            if (IsType<Vector3>(pType)) {
                *static_cast<Vector3*>(pValue) = *v;
                return true;
            }
            // A vector given for a Vector2 drops its z: (1, 2, 3) becomes (1, 2).
            if (IsType<Vector2>(pType)) {
                static_cast<Vector2*>(pValue)->x = v->x;
                static_cast<Vector2*>(pValue)->y = v->y;
                return true;
            }
            return false;
        }
        if (IsSymbol(L, index)) {
            // A symbol converts to a Symbol and nothing else; for a String parameter it answers
            // false.
            if (!IsType<Symbol>(pType))
                return false;
            *static_cast<Symbol*>(pValue) = ToSymbol(L, index);
            return true;
        }
        // The class must be the same description, with no conversion between related classes.
        // `pType` is not null here, so userdata without a class, for which GetUserdataClass
        // answers null, cannot match.
        if (GetUserdataClass(L, index) == pType) {
            pType->DestroyObject(pValue);
            pType->CopyConstructObject(pValue, GetUserdataObject(L, index));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Clamps where StoreInteger refuses: 1e12 gives INT32_MAX, -1e12 gives INT32_MIN, and 3.9 is cut
// to 3. NaN gives 0, and so does a value that is no number, which Lua reads as 0. The limits are
// tested before the cast, which is undefined for a double out of range.
int32_t ScriptManager::ToInt32(lua_State* L, int index) {
    const double number = static_cast<double>(lua_tonumber(L, index));
    if (!(number == number))
        return 0;
    if (number <= -2147483648.0)
        return INT32_MIN;
    if (number >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(number);
}

String ScriptManager::ToString(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return String(text, length);
    }
    // Through tostring in protected mode: a failing "__tostring" gives the empty text.
    luaL_checkstack(L, 3, nullptr);
    // The conversion can run script code and raise errors, so it is done inside a C function under
    // lua_pcall. It works on a copy of the value, so a number argument remains a number in its
    // slot. Values without "__tostring" get Lua's usual text, such as "nil" or "true".
    lua_pushcfunction(L, [](lua_State* S) -> int {
        luaL_tolstring(S, 1, nullptr);
        return 1;
    });
    lua_pushvalue(L, index);
    String result;
    // With one result asked for, the call leaves one value on the stack on success and on failure
    // alike (the text or the error), so the single pop below fits both. The status is tested first
    // because an error message is a string too.
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        result = String(text, length);
    }
    lua_pop(L, 1);
    return result;
}

bool ScriptManager::IsString(lua_State* L, int index) {
    // Follows Lua's own rule, under which numbers count as strings because they convert. Code that
    // must tell the two apart has to test lua_type.
    return lua_isstring(L, index) != 0;
}

const char* ScriptManager::ToCString(lua_State* L, int index) {
    // The text belongs to Lua and lasts as long as the string value is kept there, so copy it
    // before popping. A number is turned into a string in its stack slot, and a value that is
    // neither string nor number gives null.
    return lua_tolstring(L, index, nullptr);
}

// ---- Symbols ----

bool ScriptManager::IsSymbol(lua_State* L, int index) {
    return HasMetatableRef(L, index, GetEngineMetatableReference(eMeta_Symbol));
}

Symbol ScriptManager::ToSymbol(lua_State* L, int index) {
    // Text names the symbol, and a number is used by its text, which lua_tostring writes back into
    // the stack slot; a key being walked with lua_next should therefore not be passed here
    // directly. Anything else that is no symbol userdata is reported and answers the default
    // Symbol.
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        return Symbol(lua_tostring(L, index));
    if (IsSymbol(L, index)) {
        uint64_t crc = 0;
        std::memcpy(&crc, lua_touserdata(L, index), sizeof(crc));
        return Symbol(crc);
    }
    Report(kValuesScriptError, "Symbol expected, got %s\n", lua_typename(L, type));
    return Symbol();
}

void ScriptManager::PushSymbol(lua_State* L, const Symbol& symbol) {
    luaL_checkstack(L, 2, nullptr);
    // The userdata holds just the 64-bit CRC, which ToSymbol copies back. Each push makes a new
    // userdata, so two pushes of one symbol are equal through "__eq" but are different keys in a
    // Lua table.
    const uint64_t crc = symbol.GetCRC();
    std::memcpy(lua_newuserdata(L, sizeof(crc)), &crc, sizeof(crc));
    lua_rawgeti(L, LUA_REGISTRYINDEX, GetEngineMetatableReference(eMeta_Symbol));
    lua_setmetatable(L, -2);
}

// ---- Vector3 ----

void ScriptManager::PushVector3(lua_State* L, const Vector3& value) {
    luaL_checkstack(L, 2, nullptr);
    // The block is three bare floats that other functions here read as a Vector3, so Vector3 must
    // keep x, y and z as its leading floats in this order.
    float* v = static_cast<float*>(lua_newuserdata(L, 3 * sizeof(float)));
    v[0] = value.x;
    v[1] = value.y;
    v[2] = value.z;
    lua_rawgeti(L, LUA_REGISTRYINDEX, GetVector3MetatableReference());
    lua_setmetatable(L, -2);
}

Vector3* ScriptManager::ToVector3(lua_State* L, int index) {
    index = lua_absindex(L, index);
    // Text and tables are converted and the result takes the place of the original in the stack
    // slot. That slot keeps the userdata alive for the returned pointer, which is good only while
    // the value stays there. Changes made through the pointer reach a vector userdata the script
    // passed, but not a table it passed.
    if (lua_isstring(L, index)) {
        Vector3 value;
        MetaFromText(&value, GetTypeDescription<Vector3>(), lua_tostring(L, index));
        PushVector3(L, value);
        lua_replace(L, index);
    } else if (lua_istable(L, index)) {
        float v[3];
        ReadFloatTable(L, index, v, kXYZ, 3, "Vector3");
        PushVector3(L, Vector3(v[0], v[1], v[2]));
        lua_replace(L, index);
    }
    if (IsVector3Userdata(L, index))
        return static_cast<Vector3*>(lua_touserdata(L, index));
    Report(kValuesScriptError, "Vector3 expected, got %s\n", luaL_typename(L, index));
    return nullptr;
}

bool ScriptManager::IsVector3(lua_State* L, int index) {
    return IsVector3Userdata(L, index);
}

bool ScriptManager::ReadVector3(lua_State* L, int index, Vector3* pOut) {
    // Copies the vector out, so the result outlives the stack slot. As with ToVector3, text or a
    // table in the slot has been replaced afterwards. On failure, which ToVector3 reports, `pOut`
    // is unchanged.
    const Vector3* v = ToVector3(L, index);
    if (v == nullptr)
        return false;
    *pOut = *v;
    return true;
}

// ---- Table forms ----

void ScriptManager::PushVector2(lua_State* L, const Vector2& value) {
    const float v[] = {value.x, value.y};
    PushFloatTable(L, v, kXY, 2);
}

bool ScriptManager::ToVector2(lua_State* L, int index, Vector2* pOut) {
    // Tested before the table read, which would report a userdata as an error. The vector's z is
    // dropped.
    if (IsVector3Userdata(L, index)) {
        const Vector3* v = static_cast<const Vector3*>(lua_touserdata(L, index));
        pOut->x = v->x;
        pOut->y = v->y;
        return true;
    }
    float v[2];
    if (!ReadFloatTable(L, index, v, kXY, 2, "Vector2"))
        return false;
    pOut->x = v[0];
    pOut->y = v[1];
    return true;
}

void ScriptManager::PushColor(lua_State* L, const Color& value) {
    const float v[] = {value.r, value.g, value.b, value.a};
    PushFloatTable(L, v, kRGBA, 4);
}

bool ScriptManager::ToColor(lua_State* L, int index, Color* pOut) {
    float v[4];
    // A missing component is 0, alpha included: {r = 1, g = 0.5} gives the color (1, 0.5, 0, 0). A
    // table meant to be opaque must state its alpha.
    if (!ReadFloatTable(L, index, v, kRGBA, 4, "Color"))
        return false;
    pOut->r = v[0];
    pOut->g = v[1];
    pOut->b = v[2];
    pOut->a = v[3];
    return true;
}

void ScriptManager::PushQuaternion(lua_State* L, const Quaternion& value) {
    const float v[] = {value.x, value.y, value.z, value.w};
    PushFloatTable(L, v, kXYZW, 4);
}

bool ScriptManager::ToQuaternion(lua_State* L, int index, Quaternion* pOut) {
    // Text goes through the type's own text form; a table needs its fields, and a missing w is 0
    // as the others are.
    if (lua_type(L, index) == LUA_TSTRING)
        return MetaFromText(pOut, GetTypeDescription<Quaternion>(), lua_tostring(L, index));
    float v[4];
    if (!ReadFloatTable(L, index, v, kXYZW, 4, "Quaternion"))
        return false;
    pOut->x = v[0];
    pOut->y = v[1];
    pOut->z = v[2];
    pOut->w = v[3];
    return true;
}

void ScriptManager::PushRange(lua_State* L, const TRange<float>& value) {
    const float v[] = {value.min, value.max};
    PushFloatTable(L, v, kMinMax, 2);
}

bool ScriptManager::ToRange(lua_State* L, int index, TRange<float>* pOut) {
    float v[2];
    if (!ReadFloatTable(L, index, v, kMinMax, 2, "Range"))
        return false;
    pOut->min = v[0];
    pOut->max = v[1];
    return true;
}

void ScriptManager::PushPolar(lua_State* L, const Polar& value) {
    const float v[] = {value.mR, value.mTheta, value.mPhi};
    PushFloatTable(L, v, kRYawPitch, 3);
}

bool ScriptManager::ToPolar(lua_State* L, int index, Polar* pOut) {
    float v[3];
    if (!ReadFloatTable(L, index, v, kRYawPitch, 3, "Polar"))
        return false;
    pOut->mR = v[0];
    pOut->mTheta = v[1];
    pOut->mPhi = v[2];
    return true;
}

void ScriptManager::SetValueForm(MetaClassDescription* pType, const ValueForm& form) {
    // A null type must not be stored, because a null entry means free and would end the search in
    // FindTypeForm.
    if (pType == nullptr)
        return;
    for (TypeForm& entry : gTypeForms) {
        // Takes the entry of the same type or the first free one, whichever comes first. As there
        // are no gaps, a type already listed is met before any free entry and its form is
        // replaced, not listed twice.
        if (entry.mpType == nullptr || entry.mpType == pType) {
            entry.mpType = pType;
            entry.mForm = form;
            return;
        }
    }
    // Reached when all kMostTypeForms entries belong to other types. The form is dropped, and
    // values of this type take the general conversions.
    ConsolePrintf("Script values: no room for the form of another type\n");
}

// ---- Dialog ids and attachment kinds ----

void ScriptManager::PushDlgObjID(lua_State* L, uint64_t id) {
    // The id 42 becomes "dlg_id: 42". Text keeps all 64 bits, where a double would round ids above
    // 2^53. The longest case is 8 prefix characters, 20 digits and the final zero, 29 bytes in
    // all.
    char text[32];
    std::snprintf(text, sizeof(text), "%s%" PRIu64, kDlgIdPrefix, id);
    lua_pushstring(L, text);
}

bool ScriptManager::ToDlgObjIDOrName(lua_State* L, int index, uint64_t* pOutId, Symbol* pOutName) {
    *pOutId = 0;
    *pOutName = Symbol();
    // Both outputs are reset above, so on success the caller reads the one that was filled:
    // "dlg_id: 42" gives the id 42, while "door", a symbol or the number 7 (as the text "7") gives
    // a name. Other types answer false without a report.
    if (lua_type(L, index) == LUA_TNUMBER) {
        // A number names the object of its text; the argument itself stays a number.
        lua_pushvalue(L, index);
        *pOutName = Symbol(lua_tostring(L, -1));
        lua_pop(L, 1);
        return true;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* text = lua_tostring(L, index);
        if (std::strncmp(text, kDlgIdPrefix, kDlgIdPrefixLength) == 0) {
            *pOutId = std::strtoull(text + kDlgIdPrefixLength, nullptr, 10);
            return true;
        }
        // Empty text names nothing, so it is refused and not turned into a symbol.
        if (text[0] == '\0')
            return false;
        *pOutName = Symbol(text);
        return true;
    }
    if (IsSymbol(L, index)) {
        *pOutName = ToSymbol(L, index);
        return true;
    }
    return false;
}

int ScriptManager::ToAttachmentKind(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, index);
        // Answers the kind plus one, which leaves 0 free for failure: 0 gives 1 and 3 gives 4. A
        // fraction such as 2.5 matches none of the four and is reported, as is the text "2", since
        // the test above wants a real number.
        if (n == 0 || n == 1 || n == 2 || n == 3)
            return static_cast<int>(n) + 1;
    }
    Report(kValuesScriptError, "attachment kind 0 to 3 expected, got %s\n", luaL_typename(L, index));
    return 0;
}

// ---- Class userdata ----

void ScriptManager::PushValueAsUserdata(lua_State* L, const void* pValue, MetaClassDescription* pType) {
    luaL_checkstack(L, 2, nullptr);
    void* block = lua_newuserdata(L, pType->mClassSize + 15);
    // The copy is built before the metatable is set. Until then the block has no "__gc", so the
    // collector cannot run a destructor on storage that holds no object yet.
    pType->CopyConstructObject(AlignedObject(block), pValue);
    PushClassMetatable(L, pType);
    lua_setmetatable(L, -2);
}

MetaClassDescription* ScriptManager::GetUserdataClass(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    // The class is known from the metatable's field, put there by PushClassMetatable. A metatable
    // without it, or with something other than a light userdata in it, gives null.
    lua_getfield(L, -1, kClassField);
    MetaClassDescription* pType =
        lua_islightuserdata(L, -1) ? static_cast<MetaClassDescription*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 2);
    return pType;
}

void* ScriptManager::GetUserdataObject(lua_State* L, int index) {
    if (GetUserdataClass(L, index) == nullptr)
        return nullptr;
    // The pointer leads into memory Lua owns, so it is good only while the userdata is still
    // referenced there.
    return AlignedObject(lua_touserdata(L, index));
}

// ---- Script objects ----

bool ScriptManager::IsScriptObject(lua_State* L, int index) {
    if (!lua_istable(L, index))
        return false;
    index = lua_absindex(L, index);
    PushScriptObjectKey(L);
    lua_rawget(L, index);
    // Tests for the userdata, not for a live binding: the table of a deleted script object still
    // answers true. Callers must therefore check the binding they then fetch for null.
    const bool result = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    return result;
}

Ptr<ScriptObject> ScriptManager::ToScriptObject(lua_State* L, int index, bool allowPlainTable) {
    const int type = lua_type(L, index);
    // Nil is an accepted way of passing no object and gives null without a report.
    if (type == LUA_TNIL)
        return nullptr;
    if (type != LUA_TTABLE) {
        Report(kValuesScriptError, "script object expected, got %s\n", lua_typename(L, type));
        return nullptr;
    }
    index = lua_absindex(L, index);
    PushScriptObjectKey(L);
    lua_rawget(L, index);
    const int keyType = lua_type(L, -1);
    ScriptObject* binding = nullptr;
    // The userdata holds a pointer to the binding, null once the object was deleted. A table
    // without the key is silent with `allowPlainTable` and reported otherwise; a key holding
    // something other than a userdata is reported in both cases.
    if (keyType == LUA_TUSERDATA)
        binding = *static_cast<ScriptObject**>(lua_touserdata(L, -1));
    else if (keyType != LUA_TNIL || !allowPlainTable)
        Report(kValuesScriptError, "table is no script object\n");
    lua_pop(L, 1);
    return binding;
}

Ptr<ScriptObject> ScriptManager::GetScriptObject(const void* pObject) {
    return ScriptObject::Find(pObject);
}

Ptr<ScriptObject> ScriptManager::GetOrCreateScriptObject(void* pObject, MetaClassDescription* pType) {
    if (pObject == nullptr)
        return nullptr;
    // Bindings are found by address alone. One that exists is returned with the type it was made
    // with, and `pType` matters only when a new one is created.
    if (ScriptObject* existing = ScriptObject::Find(pObject))
        return existing;
    return new ScriptObject(pObject, pType);
}

void ScriptManager::DestroyScriptObject(ScriptObject* pScriptObject) {
    delete pScriptObject;
}
