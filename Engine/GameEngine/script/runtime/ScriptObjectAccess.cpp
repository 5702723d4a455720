// What script-object tables do: property sets read and written through their table's keys,
// containers indexed, grown and iterated, and handles taken from script arguments.
#include <lua.hpp>

#include "containers/ContainerInterface.h"
#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "app/prefs/GamePreferences.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"
#include "script/runtime/ScriptObject.h"

namespace {

// The first argument given to Report: "ScriptError" goes with failed reads, writes and inserts,
// while "ScriptOutput" is used for the message about a missing property.
constexpr const char* kObjectAccessScriptError = "ScriptError";
constexpr const char* kObjectAccessScriptOutput = "ScriptOutput";

// A private copy of the agent hooks, replaced as a whole by SetAgentAccess. Its pointers are
// tested before use, so agent lookups answer null while no hooks are set.
ScriptManager::AgentAccess gAgentAccess;

// Bits of a property set's stored flags: a script assigned one of its keys. Sets left out of save
// games (0x200), runtime sets (0x10) and agent property sets (0x80) are not marked.
constexpr int32_t kChangedByScript = 0x100;
constexpr int32_t kNotMarkedByScript = eNotSavedWithGame | eRuntime | 0x80;

// One of the excluded bits is enough to leave the set unmarked: a set that is both runtime and
// otherwise savable gets no mark.
void MarkChangedByScript(PropertySet& set) {
    if ((set.mPropertyFlags.mFlags & kNotMarkedByScript) == 0)
        set.mPropertyFlags.mFlags |= kChangedByScript;
}

// The counted pointer is a temporary, so the raw pointer outlives the count it held. That works
// because the count never deletes a script object; deletion is explicit. Do not keep the result
// across code that may destroy script objects.
ScriptObject* BindingAt(lua_State* L, int index) {
    if (!ScriptManager::IsScriptObject(L, index))
        return nullptr;
    return ScriptManager::ToScriptObject(L, index, false).Get();
}

// Null for a value that is not a script object, for one whose object has been let go, and for a
// wrapped object of another type. Callers can therefore pass any script argument without testing
// it first.
HandleObjectInfo* HandleRecordAt(lua_State* L, int index) {
    ScriptObject* binding = BindingAt(L, index);
    if (binding == nullptr || binding->GetObject() == nullptr ||
        binding->GetType() != GetTypeDescription<HandleObjectInfo>())
        return nullptr;
    return static_cast<HandleObjectInfo*>(binding->GetObject());
}

// The property set of the handle record wrapped by the table at `index`, loaded on demand.
PropertySet* PropertySetAt(lua_State* L, int index) {
    HandleObjectInfo* info = HandleRecordAt(L, index);
    // The described type is tested before loading, so asking this of a record for some other
    // resource does not load it.
    if (info == nullptr || info->mpDescription != GetTypeDescription<PropertySet>())
        return nullptr;
    info->EnsureIsLoaded();
    // The object may still be null after the load. It is passed on as null, and the metamethods
    // below treat that as having no set.
    return static_cast<PropertySet*>(info->mpObject);
}

// The container wrapped by the table at `index`, directly or through a handle record.
ContainerInterface* ContainerAt(lua_State* L, int index) {
    ScriptObject* binding = BindingAt(L, index);
    if (binding == nullptr || binding->GetObject() == nullptr)
        return nullptr;
    // A directly wrapped container is bound under the interface's own type, so its pointer needs
    // no adjustment. The handle case below holds a pointer to the concrete object instead.
    if (binding->GetType() == GetTypeDescription<ContainerInterface>())
        return static_cast<ContainerInterface*>(binding->GetObject());
    if (binding->GetType() == GetTypeDescription<HandleObjectInfo>()) {
        HandleObjectInfo* info = static_cast<HandleObjectInfo*>(binding->GetObject());
        info->EnsureIsLoaded();
        // Tested after the load, since loading may leave the record without an object.
        // OffsetToBase is needed because the container interface need not sit at the start of the
        // concrete type; a plain cast from void* would then give a wrong address.
        if (info->mpObject != nullptr && info->mpDescription != nullptr &&
            info->mpDescription->HasFlag(kMetaClass_Container))
            return static_cast<ContainerInterface*>(
                info->mpDescription->OffsetToBase(info->mpObject, GetTypeDescription<ContainerInterface>()));
    }
    return nullptr;
}

// ---- "PropertySetMetaTable" ----

int luaPropertySetIndex(lua_State* L) {
    // Returning no results makes the indexing expression nil in Lua, so a table that reaches no
    // set, or a key that yields no symbol, reads as nil without a message.
    PropertySet* set = PropertySetAt(L, 1);
    if (set == nullptr)
        return 0;
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    if (key == Symbol())
        return 0;
    // Asks for a report on a missing key and passes stack position 2, so that the message shows
    // the key as the script spelled it and not the name looked up from the symbol.
    ScriptManager::PushPropertyValue(L, set, key, true, 2);
    return 1;
}

int luaPropertySetNewIndex(lua_State* L) {
    PropertySet* set = PropertySetAt(L, 1);
    // Without a set the key stays a default symbol, so the single test below covers both a missing
    // set and an unusable key. The value to store is at stack position 3, the key at 2.
    const Symbol key = set != nullptr ? ScriptManager::ToSymbol(L, 2) : Symbol();
    if (key != Symbol())
        ScriptManager::SetPropertyValue(L, set, key, 3, 2);
    return 0;
}

// ---- "ContainerMetaTable" ----

int luaContainerSize(lua_State* L) {
    // Nil, not zero, answers for a table that no longer reaches a container, so a script can tell
    // that apart from an empty one.
    ContainerInterface* container = ContainerAt(L, 1);
    if (container == nullptr)
        lua_pushnil(L);
    else
        lua_pushinteger(L, container->GetNumElements());
    return 1;
}

// Scripts call this as container:insert(value), or container:insert(key, value) when the container
// is keyed; position 1 is the container table itself.
int luaContainerInsert(lua_State* L) {
    ContainerInterface* container = ContainerAt(L, 1);
    // This nil also fills the first unused argument position. After container:insert() on an
    // unkeyed container it sits at position 2, is read as the value, and makes ContainerInsert add
    // a default-constructed element.
    lua_pushnil(L);  // the result unless the container grows
    if (container == nullptr)
        return 1;
    const int before = container->GetNumElements();
    if (container->IsKeyed())
        ScriptManager::ContainerInsert(L, 1, -1, 3, 2);
    else
        ScriptManager::ContainerInsert(L, 1, -1, 2, -1);
    // Success is judged by growth alone. A value that could not be read, or a keyed insert that
    // replaced an existing entry, leaves the count as it was, and the nil pushed earlier is
    // returned.
    if (container->GetNumElements() <= before)
        return 1;
    // With 3 elements before the insert, the element at position 3 is handed back.
    ScriptManager::PushValue(L, container->GetElement(before), container->GetElementMetaClassDescription());
    return 1;
}

// The iteration record the iterator's userdata points to.
struct IterationState {
    ContainerInterface::Iterator mIterator;
};

// Lua frees the userdata block itself, but that block holds just a pointer; the iteration record
// behind it is on the C++ heap and has to be deleted here.
int luaContainerIteratorGc(lua_State* L) {
    IterationState** slot = static_cast<IterationState**>(lua_touserdata(L, 1));
    if (slot != nullptr && *slot != nullptr) {
        // Clearing the slot makes a second run harmless and makes luaContainerIteratorNext stop if
        // it is ever called afterwards.
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

int luaContainerIteratorNext(lua_State* L) {
    // The container is resolved again from its table at each step, so a loop whose container was
    // let go in the meantime ends instead of following an old pointer. Holding the table as an
    // upvalue also keeps Lua from collecting it while the closure is reachable.
    ContainerInterface* container = ContainerAt(L, lua_upvalueindex(1));
    IterationState** slot = static_cast<IterationState**>(lua_touserdata(L, lua_upvalueindex(2)));
    // Returning no values is what ends a generic for loop.
    if (container == nullptr || slot == nullptr || *slot == nullptr || container->IteratorAtEnd((*slot)->mIterator))
        return 0;
    ContainerInterface::Iterator& iterator = (*slot)->mIterator;
    int results = 0;
    // A keyed container gives key and element per step, an unkeyed one gives the element alone, so
    // the loop variables differ between the two kinds.
    if (container->IsKeyed()) {
        ScriptManager::PushValue(L, container->IteratorGetKey(iterator), container->GetKeyMetaClassDescription());
        ++results;
    }
    ScriptManager::PushValue(L, container->IteratorGetElement(iterator), container->GetElementMetaClassDescription());
    // Advances only after key and element have been pushed, because both are read through the
    // current position.
    container->IteratorNext(iterator);
    return results + 1;
}

int luaContainerIterator(lua_State* L) {
    ContainerInterface* container = ContainerAt(L, 1);
    if (container == nullptr)
        return 0;
    // The table is pushed first and the userdata second, and lua_pushcclosure takes them in that
    // order: they become upvalues 1 and 2, as luaContainerIteratorNext expects.
    lua_pushvalue(L, 1);
    IterationState** slot = static_cast<IterationState**>(lua_newuserdata(L, sizeof(IterationState*)));
    *slot = new IterationState{container->CreateIterator()};
    // The metatable that carries the finaliser is attached once the slot has been filled, so the
    // finaliser cannot meet an uninitialised pointer.
    lua_rawgeti(L, LUA_REGISTRYINDEX,
                ScriptManager::GetEngineMetatableReference(ScriptManager::eMeta_ContainerIterator));
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, luaContainerIteratorNext, 2);
    return 1;
}

// The three method names are matched before any element, so a string-keyed container with an
// element under "size", "insert" or "iterator" does not give that element through indexing.
int luaContainerIndex(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) {
        const String key(lua_tostring(L, 2));
        if (key == "size") {
            lua_pushcfunction(L, luaContainerSize);
            return 1;
        }
        if (key == "insert") {
            lua_pushcfunction(L, luaContainerInsert);
            return 1;
        }
        if (key == "iterator") {
            lua_pushcfunction(L, luaContainerIterator);
            return 1;
        }
        ContainerInterface* container = ContainerAt(L, 1);
        // Other strings are looked up only when the container's key type is String; for a
        // container with different keys a string index gives nil.
        if (container == nullptr || !container->IsKeyed() ||
            container->GetKeyMetaClassDescription() != GetTypeDescription<String>())
            return 0;
        // A linear search by position, so each string lookup costs time in proportion to the
        // number of elements.
        for (int i = 0; i < container->GetNumElements(); ++i) {
            const String* elementKey = static_cast<const String*>(container->GetKey(i));
            if (elementKey != nullptr && *elementKey == key) {
                ScriptManager::PushValue(L, container->GetElement(i), container->GetElementMetaClassDescription());
                return 1;
            }
        }
        return 0;
    }
    ContainerInterface* container = ContainerAt(L, 1);
    if (container == nullptr || lua_type(L, 2) != LUA_TNUMBER)
        return 0;
    int isInteger = 0;
    const lua_Integer index = lua_tointegerx(L, 2, &isInteger);
    // Numbers are zero-based positions, not Lua's usual one-based ones, and apply to keyed
    // containers too. With 3 elements, 0 to 2 give an element, while 3 and -1 give nil.
    if (index < 0 || index >= container->GetNumElements())
        return 0;
    ScriptManager::PushValue(L, container->GetElement(static_cast<int>(index)),
                             container->GetElementMetaClassDescription());
    return 1;
}

// Assigning container[k] = v is dropped silently. The table thus gains no plain field that would
// hide later lookups from __index; elements are added through insert.
int luaIgnoreNewIndex(lua_State*) {
    return 0;
}

// ---- "AgentMetaTable" ----

PropertySet* AgentProperties(Agent* agent) {
    // Accepts a null agent, so callers can pass on the result of a lookup without testing it.
    return agent != nullptr && gAgentAccess.mpGetProperties != nullptr ? gAgentAccess.mpGetProperties(agent) : nullptr;
}

int luaAgentIndex(lua_State* L) {
    // Fixes the stack at table and key, so the positions used below hold whatever the call passed.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // The lookup must be raw: an ordinary one on a missing field would call this metamethod again
    // without end.
    lua_rawget(L, 1);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);
    Agent* agent = ScriptManager::GetAgent(L, 1);
    if (agent == nullptr) {
        ScriptManager::Report(kObjectAccessScriptError, "The agent of this table no longer exists\n");
        lua_pushnil(L);
        return 1;
    }
    PropertySet* props = AgentProperties(agent);
    if (props == nullptr)
        return 0;
    // "mProps" gives the property set itself, not a property of that name.
    if (lua_type(L, 2) == LUA_TSTRING && String(lua_tostring(L, 2)) == "mProps") {
        ScriptManager::PushValue(L, props, GetTypeDescription<PropertySet>());
        // Key and value are copied because rawset pops both; the original value stays on top as
        // the result. With the entry stored in the table, later reads of "mProps" find it directly
        // and no longer reach this function.
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, 1);
        return 1;
    }
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    // A key the agent's properties lack reads as nil without a message, unlike a read through a
    // property set's own table.
    if (!props->HasKey(key, true))
        return 0;
    ScriptManager::PushPropertyValue(L, props, key, false);
    return 1;
}

int luaAgentNewIndex(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, 1);
    // A field already present in the table is simply rewritten there. The agent is not looked up
    // in that case, so such fields stay writable after the agent has gone.
    const bool rawField = !lua_isnil(L, -1);
    lua_pop(L, 1);
    Agent* agent = rawField ? nullptr : ScriptManager::GetAgent(L, 1);
    PropertySet* props = AgentProperties(agent);
    if (!rawField && agent == nullptr) {
        ScriptManager::Report(kObjectAccessScriptError, "The agent of this table no longer exists\n");
        return 0;
    }
    // Only strings and symbols can name a property; a number or other key goes straight to the
    // table.
    if (props != nullptr && (lua_type(L, 2) == LUA_TSTRING || ScriptManager::IsSymbol(L, 2))) {
        const Symbol key = ScriptManager::ToSymbol(L, 2);
        // A known property is written to the set and leaves no raw field behind, so later reads
        // and writes of it still come through the metamethods. An unknown name becomes an ordinary
        // field of the table: agent.foo = 3 with no property "foo" stores 3 in the table alone.
        if (props->HasKey(key, true)) {
            ScriptManager::SetPropertyValue(L, props, key, 3);
            return 0;
        }
    }
    // Relies on the key and value being the top two stack entries, which the lua_settop at the
    // start and the balanced pushes ensure.
    lua_rawset(L, 1);
    return 0;
}

// Installed by InstallContainerReleaser. Deleting the script object also clears the back-pointer
// in its cell, so a script that still holds the table reaches no container.
void ReleaseContainerBinding(ContainerInterface* container) {
    if (ScriptObject* binding = ScriptObject::Find(container)) {
        binding->ClearObject();  // the container is going: no detach on it
        delete binding;
    }
}

// Reads a temporary of `type` from the value at `index`; null (and nothing to free) on failure.
struct Temporary {
    // Owns one value of a type known only at run time: raw storage of the type's size, constructed
    // in place on creation, then destroyed and freed at the end of the scope, early returns
    // included.
    MetaClassDescription* mpType;
    void* mpValue;
    explicit Temporary(MetaClassDescription* type) : mpType(type), mpValue(::operator new(type->mClassSize)) {
        type->ConstructObject(mpValue);
    }
    ~Temporary() {
        mpType->DestroyObject(mpValue);
        ::operator delete(mpValue);
    }
    // A copy would destroy and free the same storage a second time.
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
};

}  // namespace

// The metatable index must be absolute, here and in the other functions that fill metatables: once
// the function is pushed, -1 would mean the function and not the metatable.
void ScriptObjectAccess::SetPropertySetFields(lua_State* L, int metatable) {
    lua_pushcfunction(L, luaPropertySetIndex);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, luaPropertySetNewIndex);
    lua_setfield(L, metatable, "__newindex");
}

void ScriptObjectAccess::SetAgentFields(lua_State* L, int metatable) {
    lua_pushcfunction(L, luaAgentIndex);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, luaAgentNewIndex);
    lua_setfield(L, metatable, "__newindex");
}

void ScriptObjectAccess::SetContainerFields(lua_State* L, int metatable) {
    lua_pushcfunction(L, luaContainerIndex);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, luaIgnoreNewIndex);
    lua_setfield(L, metatable, "__newindex");
}

void ScriptObjectAccess::InstallContainerReleaser() {
    ContainerInterface::SetScriptObjectReleaser(&ReleaseContainerBinding);
    // A resource deleted from its location lets go of the script object that wraps its
    // record: a script still holding the table reaches nothing, and the record can go.
    HandleObjectCache::Hooks hooks = HandleObjectCache::GetHooks();
    hooks.mpDetachScriptObject = [](HandleObjectInfo* info) {
        if (ScriptObject* binding = ScriptObject::Find(info))
            binding->ReleaseObject();
    };
    // The cache's forced sweeps and its low-memory check first let the scripts drop what
    // they no longer reach.
    hooks.mpCollectGarbage = [] { ScriptManager::CollectGarbage(ScriptManager::eGC_Full); };
    // The current hooks are fetched, two members are changed and the whole set is installed again,
    // so the remaining hooks are carried over.
    HandleObjectCache::InstallHooks(&hooks);
}

void ScriptObjectAccess::SetContainerIteratorFields(lua_State* L, int metatable) {
    lua_pushcfunction(L, luaContainerIteratorGc);
    lua_setfield(L, metatable, "__gc");
}

ScriptManager::EngineMetatable ScriptObjectAccess::MetatableFor(void* pObject, MetaClassDescription* pType) {
    // The null test matters while no agent access is set: the agent type is then null too, and an
    // object without a type would otherwise be taken for an agent.
    if (pType != nullptr && pType == gAgentAccess.mpAgentType)
        return ScriptManager::eMeta_Agent;
    if (pType == GetTypeDescription<ContainerInterface>() || (pType != nullptr && pType->HasFlag(kMetaClass_Container)))
        return ScriptManager::eMeta_Container;
    // A handle record gets its metatable from the type it describes, not from its own. The record
    // is not loaded for this; its description is enough.
    if (pType == GetTypeDescription<HandleObjectInfo>() && pObject != nullptr) {
        MetaClassDescription* objectType = static_cast<HandleObjectInfo*>(pObject)->mpDescription;
        if (objectType == GetTypeDescription<PropertySet>())
            return ScriptManager::eMeta_PropertySet;
        if (objectType != nullptr && objectType->HasFlag(kMetaClass_Container))
            return ScriptManager::eMeta_Container;
    }
    return ScriptManager::eMeta_ScriptObject;
}

bool ScriptObjectAccess::UseAgentMetatables() {
    return GetEnginePreferenceValues().mbUseAgentMetatables;
}

// Fills the same raw "mProps" entry that luaAgentIndex would otherwise add on first read. The
// table index must be absolute because key and value are pushed before the store, and the store is
// raw so that it does not enter luaAgentNewIndex.
void ScriptObjectAccess::StoreAgentProps(lua_State* L, int table, void* pAgent) {
    PropertySet* props = AgentProperties(static_cast<Agent*>(pAgent));
    if (props == nullptr)
        return;
    luaL_checkstack(L, 2, nullptr);
    lua_pushliteral(L, "mProps");
    ScriptManager::PushValue(L, props, GetTypeDescription<PropertySet>());
    lua_rawset(L, table);
}

// The hooks are copied, so the caller's structure need not outlive the call. Null puts back the
// empty hooks.
void ScriptManager::SetAgentAccess(const AgentAccess* access) {
    gAgentAccess = access != nullptr ? *access : AgentAccess();
}

Agent* ScriptManager::GetAgentFromScriptObject(lua_State* L, int index) {
    ScriptObject* binding = BindingAt(L, index);
    // Without the test for a null agent type, a handle record that has no description would match
    // it further down and its object would be cast to an agent.
    if (binding == nullptr || binding->GetObject() == nullptr || gAgentAccess.mpAgentType == nullptr)
        return nullptr;
    if (binding->GetType() == gAgentAccess.mpAgentType)
        return static_cast<Agent*>(binding->GetObject());
    if (binding->GetType() == GetTypeDescription<HandleObjectInfo>()) {
        HandleObjectInfo* info = static_cast<HandleObjectInfo*>(binding->GetObject());
        if (info->mpDescription == gAgentAccess.mpAgentType) {
            info->EnsureIsLoaded();
            return static_cast<Agent*>(info->mpObject);
        }
    }
    return nullptr;
}

Agent* ScriptManager::GetAgent(lua_State* L, int index) {
    const int type = lua_type(L, index);
    // Strings, numbers and symbols are names for the lookup hook; a table is accepted only if it
    // wraps an agent or a handle to one. Other values give null.
    if (type == LUA_TSTRING || type == LUA_TNUMBER || IsSymbol(L, index))
        return gAgentAccess.mpFindAgent != nullptr ? gAgentAccess.mpFindAgent(ToSymbol(L, index)) : nullptr;
    if (type == LUA_TTABLE)
        return GetAgentFromScriptObject(L, index);
    return nullptr;
}

void ScriptManager::PushHandle(lua_State* L, const HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr) {
        lua_pushnil(L);
        return;
    }
    // The script object wraps the record and not the resource behind it, so handles that share a
    // record push the same table, and the resource need not be loaded yet.
    GetOrCreateScriptObject(info, GetTypeDescription<HandleObjectInfo>())->PushTable(L);
}

// Accepts a resource name, a symbol or a table that wraps a handle record. A value of another
// kind, or a missing cache, gives an empty handle, and nothing is reported.
HandleBase ScriptManager::GetHandle(lua_State* L, int index) {
    HandleBase handle;
    if (lua_type(L, index) == LUA_TSTRING) {
        // Parsed by the resource system's address rules: only names its locations resolve.
        const ResourceAddress address{String(lua_tostring(L, index))};
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            handle = cache->FindHandle(address);
    } else if (IsSymbol(L, index)) {
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            handle = cache->FindHandle(ResourceAddress(ToSymbol(L, index)));
    } else if (HandleObjectInfo* info = HandleRecordAt(L, index)) {
        handle.SetObject(info);
    }
    return handle;
}

void ScriptManager::PushPropertyValue(lua_State* L, PropertySet* pSet, const Symbol& key, bool reportMissing,
                                      int keyIndex) {
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    // With a null set the search is skipped and info stays null, so the call is answered like a
    // missing key: reported if asked for, and nil pushed.
    if (pSet != nullptr)
        pSet->FindKeyInfo(key, &info, &owner, PropertySet::eFindSearchParents);
    if (info == nullptr || !info->mValue.HasValue()) {
        // Asked for, an absent key is told as a key without a value is: a field read of a key
        // the set lacks is most often a misspelt name.
        if (reportMissing) {
            // A keyIndex of 0 means there is no script-side spelling, as 0 is not a valid Lua
            // stack position; the name then comes from the symbol table.
            const String name = keyIndex != 0 && lua_type(L, keyIndex) == LUA_TSTRING ? String(lua_tostring(L, keyIndex))
                                                                                      : SymbolTable::NameOf(key);
            Report(kObjectAccessScriptOutput, "No property %s\n", name.c_str());
        }
        lua_pushnil(L);
        return;
    }
    PushValue(L, info->mValue.GetData(), info->mValue.GetType());
    // The script may change a container in place: the key is kept local and the owner hears of
    // changes (its modified mark). Key callbacks run only on an explicit report or a write.
    if (owner != nullptr)
        owner->HandOutContainerKey(info);
}

void ScriptManager::SetPropertyValue(lua_State* L, PropertySet* pSet, const Symbol& key, int index, int keyIndex) {
    if (pSet == nullptr)
        return;
    // Reports name the key as the script wrote it.
    const auto keyName = [&] {
        return keyIndex != 0 && lua_type(L, keyIndex) == LUA_TSTRING ? String(lua_tostring(L, keyIndex))
                                                                     : SymbolTable::NameOf(key);
    };
    if (!pSet->HasKey(key, true)) {
        // Nothing is stored, but a script that sets a key its set lacks has a fault worth seeing.
        const String name = keyName();
        HandleObjectInfo* record = pSet->GetHandleInfo();
        const String setName = record != nullptr ? record->GetObjectNameText() : String("an unnamed set");
        ConsolePrintf("Property %s is not in %s: nothing set\n", name.c_str(), setName.c_str());
        return;
    }
    // Marked before the value is looked at, so an assignment of nil marks the set too although it
    // changes no value.
    MarkChangedByScript(*pSet);
    // Nil neither removes the key nor resets it; the stored value stays.
    if (lua_isnil(L, index))
        return;
    MetaClassDescription* type = pSet->GetKeyValueType(key);
    if (type == nullptr)
        return;
    // The script value is converted to the key's present type, in a temporary. A failed conversion
    // therefore leaves the stored value untouched, and a script cannot change a property's type by
    // assigning to it.
    Temporary value(type);
    if (ToValue(L, index, value.mpValue, type))
        pSet->SetKeyValue(key, value.mpValue, type, true);
    else
        Report(kObjectAccessScriptError, "Cannot set property %s to %s\n", keyName().c_str(),
               ToString(L, index).c_str());
}

// An argument position of -1 means that the argument is absent, so positions must be given as
// positive stack indices, not relative to the top.
void ScriptManager::ContainerInsert(lua_State* L, int containerIndex, int indexArgument, int valueArgument,
                                    int keyArgument) {
    ContainerInterface* container = ContainerAt(L, containerIndex);
    if (container == nullptr)
        return;
    MetaClassDescription* elementType = container->GetElementMetaClassDescription();
    MetaClassDescription* keyType = container->GetKeyMetaClassDescription();
    if (elementType == nullptr)
        return;
    int index = indexArgument >= 0 ? static_cast<int>(lua_tointegerx(L, indexArgument, nullptr)) : -1;
    // Kept apart from index because -1 is ambiguous there: it stands both for no index argument
    // and for a script that really passed -1. The first appends, the second is reported.
    const bool hasIndex = indexArgument >= 0;
    Temporary element(elementType);
    // A missing or nil value is not an error: the default-constructed element is used. This return
    // comes before the key is allocated, so nothing is left to free.
    if (!lua_isnoneornil(L, valueArgument) && !ToValue(L, valueArgument, element.mpValue, elementType)) {
        Report(kObjectAccessScriptError, "Cannot insert %s into a container of %s\n", ToString(L, valueArgument).c_str(),
               elementType->mpTypeInfoName);
        return;
    }
    const void* key = nullptr;
    // On the heap because a key is not needed in every call. It has to live until the container
    // call is done, since key points into it.
    Temporary* keyValue = nullptr;
    if (keyArgument >= 0 && keyType != nullptr) {
        keyValue = new Temporary(keyType);
        if (ToValue(L, keyArgument, keyValue->mpValue, keyType))
            key = keyValue->mpValue;
        else
            Report(kObjectAccessScriptError, "Cannot read the key %s\n", ToString(L, keyArgument).c_str());
    } else if (keyArgument >= 0 && !hasIndex && lua_type(L, keyArgument) == LUA_TNUMBER) {
        // For a container without keys, a number given as key serves as a position. With 3
        // elements, 1 replaces element 1, 3 appends and 5 is reported; a negative number appends,
        // as hasIndex is false.
        index = static_cast<int>(lua_tointeger(L, keyArgument));
    } else if (keyArgument >= 0) {
        Report(kObjectAccessScriptError, "The container takes no key\n");
    }
    // With 3 elements and an explicit index: -1 is reported, 0 to 2 replace that element, 3
    // appends if there is no key, and 4 is reported.
    const int count = container->GetNumElements();
    if (hasIndex && index < 0) {
        Report(kObjectAccessScriptError, "Container index %d out of range\n", index);
    } else if (index < 0 && !hasIndex && keyArgument < 0) {
        container->InsertElementAndNotify(count, key, element.mpValue, elementType);
    } else if (index < 0) {
        container->InsertElementAndNotify(count, key, element.mpValue, elementType);
    } else if (index < count) {
        container->SetElementAndNotify(index, key, element.mpValue, elementType);
    } else if (index == count && key == nullptr) {
        container->InsertElementAndNotify(count, key, element.mpValue, elementType);
    } else {
        Report(kObjectAccessScriptError, "Container index %d out of range\n", index);
    }
    delete keyValue;
}

ContainerInterface* ScriptManager::ToContainer(lua_State* L, int index) {
    // May load the resource when the table wraps a handle record, as ContainerAt does.
    return ContainerAt(L, index);
}

void ScriptManager::ContainerRemove(lua_State* L, int containerIndex, int positionArgument) {
    ContainerInterface* container = ContainerAt(L, containerIndex);
    if (container == nullptr)
        return;
    // Checked here, not left to the container: given a position past its end an array drops
    // its last element, which a script asking for a missing one never means.
    const lua_Number position = lua_type(L, positionArgument) == LUA_TNUMBER ? lua_tonumber(L, positionArgument) : -1;
    // Compared as a floating-point number before the cast, so a huge value is refused instead of
    // overflowing int. The negated form also refuses NaN, for which both comparisons are false,
    // and the -1 that stands for a non-number. A fraction within range is cut: 2.5 of 3 elements
    // removes element 2.
    if (!(position >= 0 && position < container->GetNumElements())) {
        Report(kObjectAccessScriptError, "Container index %s out of range\n", ToString(L, positionArgument).c_str());
        return;
    }
    container->RemoveElementAndNotify(static_cast<int>(position));
}
