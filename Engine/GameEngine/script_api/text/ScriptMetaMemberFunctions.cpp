#include "script_api/text/ScriptMetaMemberFunctions.h"

#include <lua.hpp>

#include <cstddef>
#include <cstring>
#include <vector>

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

/// Reading and writing the members of engine objects by name, for objects a script holds as script
/// objects (a chore, a playback controller, a resource handle, which is loaded on demand). Member
/// names are those of the object's type description, such as "mName" or "mLength", and are matched
/// exactly, case included.
KV_SCRIPT_LIBRARY(gScriptLibrary_MetaMembers, nullptr);

namespace {

// The address and type of the member named by argument 2 of the object of argument 1.
struct ScriptMetaMemberFound {
    void* mpAddress = nullptr;
    MetaClassDescription* mpType = nullptr;
};

ScriptMetaMemberFound scriptMetaFindMember(lua_State* L) {
    ScriptMetaMemberFound found;
    if (lua_isnoneornil(L, 1)) {
        ScriptManager::Report("ScriptError", "script object expected, got nil\n");
        return found;
    }
    Ptr<ScriptObject> binding = ScriptManager::ToScriptObject(L, 1, false);  // reports the rest
    if (!binding)
        return found;
    void* object = binding->GetObject();
    MetaClassDescription* type = binding->GetType();
    if (object == nullptr || type == nullptr)
        return found;
    if (type == GetTypeDescription<HandleObjectInfo>()) {
        HandleObjectInfo* info = static_cast<HandleObjectInfo*>(object);
        object = info->GetHandleObject();  // loads on demand
        type = info->mpDescription;
        if (object == nullptr || type == nullptr)
            return found;
    }
    if (lua_type(L, 2) != LUA_TSTRING)
        return found;
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    for (MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if (member->mpName != nullptr && std::strlen(member->mpName) == length &&
            std::memcmp(member->mpName, name, length) == 0) {
            found.mpAddress = static_cast<char*>(object) + member->mOffset;
            found.mpType = member->mpMemberDesc;
            return found;
        }
    }
    return found;
}

// MetaDescribedObjectGetMember(object, name) -> the member's value, or nil.
int luaMetaDescribedObjectGetMember(lua_State* L) {
    const ScriptMetaMemberFound member = scriptMetaFindMember(L);
    lua_settop(L, 0);
    if (member.mpAddress == nullptr || member.mpType == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, member.mpAddress, member.mpType);
    return 1;
}

// Converts the value at `index` into a fresh object of the member's type and only then
// replaces the member with it: a conversion that fails half-way (text into a vector) leaves
// the member as it was. Types without a lifecycle are converted in place, as before.
bool scriptMetaStoreMember(lua_State* L, int index, const ScriptMetaMemberFound& member) {
    // Text is no vector: the general conversion would read "abc" as (0, 0, 0).
    if (lua_type(L, index) == LUA_TSTRING &&
        (member.mpType == GetTypeDescription<Vector3>() || member.mpType == GetTypeDescription<Vector2>() ||
         member.mpType == GetTypeDescription<Quaternion>() || member.mpType == GetTypeDescription<Color>()))
        return false;
    const MetaLifecycleTable* life = member.mpType->mpLifecycle;
    if (life == nullptr || life->mpConstruct == nullptr || life->mpCopyConstruct == nullptr ||
        life->mpDestroy == nullptr || member.mpType->mClassSize == 0)
        return ScriptManager::ToValue(L, index, member.mpAddress, member.mpType);
    std::vector<std::max_align_t> storage((member.mpType->mClassSize + sizeof(std::max_align_t) - 1) /
                                          sizeof(std::max_align_t));
    void* value = storage.data();
    life->mpCopyConstruct(value, member.mpAddress);
    const bool converted = ScriptManager::ToValue(L, index, value, member.mpType);
    if (converted) {
        life->mpDestroy(member.mpAddress);
        life->mpCopyConstruct(member.mpAddress, value);
    }
    life->mpDestroy(value);
    return converted;
}

// MetaDescribedObjectSetMember(object, name, value): stores the value into the member.
int luaMetaDescribedObjectSetMember(lua_State* L) {
    const ScriptMetaMemberFound member = scriptMetaFindMember(L);
    if (member.mpAddress == nullptr || member.mpType == nullptr) {
        ScriptManager::Report("ScriptError", "MetaDescribedObjectSetMember: no member %s\n",
                              ScriptManager::ToString(L, 2).c_str());
    } else if (lua_gettop(L) < 3 || !scriptMetaStoreMember(L, 3, member)) {
        // The member keeps its value: a value of another kind, or a number it cannot hold.
        ScriptManager::Report("ScriptError", "MetaDescribedObjectSetMember: %s cannot be set from %s\n",
                              ScriptManager::ToString(L, 2).c_str(), luaL_typename(L, 3));
    }
    lua_settop(L, 0);
    return 0;
}

}  // namespace

/// MetaDescribedObjectGetMember(object: any, member: string) -> any
/// The value of the member named `member` of the engine object, as a script value; nil when the
/// type has no such member.
/// Bad: nil reports "script object expected, got nil", another value that is not a script object
/// reports "script object expected, got <type>" (or "table is no script object"); each gives nil. A
/// member name that is not a string gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_MetaMembers, "MetaDescribedObjectGetMember", luaMetaDescribedObjectGetMember);
/// MetaDescribedObjectSetMember(object: any, member: string, value: any) -> nothing
/// Stores `value` in the member named `member` of the engine object. The value is converted to the
/// member's type first, and the member changes only when the whole conversion succeeds (text is
/// never taken for a vector, quaternion or colour).
/// Bad: an unknown member reports "MetaDescribedObjectSetMember: no member <member>" and a value
/// that does not convert, or a missing one, reports "MetaDescribedObjectSetMember: <member> cannot
/// be set from <type>"; the member keeps its value. A value that is not a script object is reported
/// as for `MetaDescribedObjectGetMember`, then as an unknown member.
KV_SCRIPT_FUNCTION(gScriptLibrary_MetaMembers, "MetaDescribedObjectSetMember", luaMetaDescribedObjectSetMember);
