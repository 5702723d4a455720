/*
 * Binds the resource framer to Lua: scripts call these functions to register descriptions, create
 * sets and locations, load and unload resources, and quit. Each binding reads its arguments from
 * the Lua stack, hands the work to the framer, the set requests, the locations or the engine, and
 * returns how many results it pushed. The bodies are private to this unit; the
 * ResourceFramerFunctions members forward to them, so C++ callers and scripts get the same
 * behaviour. The registrations at the end link the bodies into four libraries, whose functions
 * enter a state when Register is called on them.
 */
#include "script/framer/ResourceFramerFunctions.h"

#include <cmath>

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/runtime/ScriptBaseFunctions.h"
#include "script/runtime/ScriptManager.h"
#include "script/framer/ResourceFramer.h"
#include "script/framer/ResourceSetRequests.h"

// All four are nameless, so their functions become Lua globals. They stand outside the unnamed
// namespace because other units refer to them as extern.
KV_SCRIPT_LIBRARY(gScriptLibrary_Engine, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_Resources, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceSets, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceLocations, nullptr);

namespace {

using Configuration = ResourceFramer::ResourceLocationConfiguration;

// A number is accepted too, and lua_tolstring then turns the stack slot itself into a string.
// Values with no text form, such as nil or a table, give an empty String.
String ArgText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? String(text, length) : String();
}

// The texts of the values of the table at `index` (keys ignored); empty for a non-table.
Set<String> TextSet(lua_State* L, int index) {
    Set<String> texts;
    if (!lua_istable(L, index))
        return texts;
    // The pushes below shift relative indices: -1 would soon mean the key instead of the table.
    index = lua_absindex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // lua_isstring is true for numbers as well, so the value 7 enters the set as "7".
        // Converting the value in its slot is harmless; doing so to the key would upset lua_next.
        if (lua_isstring(L, -1))
            texts.insert(ArgText(L, -1));
        // Drops the value and keeps the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    return texts;
}

// Reads one key of a description table into the configuration; unknown keys are ignored.
void ReadConfigurationField(lua_State* L, const char* key, int value, Configuration* config) {
    // Each table pairs a script key with a member pointer, one table for each field type. A new
    // field of the configuration needs a row here, or its key is ignored.
    struct TextField { const char* mpKey; String Configuration::*mpField; };
    static const TextField kTextFields[] = {
        {"name", &Configuration::name},
        {"setName", &Configuration::setName},
        {"descriptionFilenameOverride", &Configuration::descriptionFilenameOverride},
        {"logicalName", &Configuration::logicalName},
        {"logicalDestination", &Configuration::logicalDestination},
        {"localDir", &Configuration::localDir},
        {"enableMode", &Configuration::enableMode},
        {"version", &Configuration::version},
        {"gameDataName", &Configuration::gameDataName},
        {"gameDataEnableMode", &Configuration::gameDataEnableMode},
    };
    struct IntField { const char* mpKey; int32_t Configuration::*mpField; };
    static const IntField kIntFields[] = {
        {"priority", &Configuration::priority},
        {"descriptionPriority", &Configuration::descriptionPriority},
        {"gameDataPriority", &Configuration::gameDataPriority},
    };
    struct BoolField { const char* mpKey; bool Configuration::*mpField; };
    static const BoolField kBoolFields[] = {
        {"localDirIncludeBase", &Configuration::localDirIncludeBase},
        {"localDirRecurse", &Configuration::localDirRecurse},
    };
    struct SetField { const char* mpKey; Set<String> Configuration::*mpField; };
    static const SetField kSetFields[] = {
        {"localDirIncludeOnly", &Configuration::localDirIncludeOnly},
        {"localDirExclude", &Configuration::localDirExclude},
        {"gameDataArchives", &Configuration::gameDataArchives},
    };
    const String name(key);
    for (const TextField& field : kTextFields) {
        if (name == field.mpKey)
            config->*field.mpField = ArgText(L, value);
    }
    for (const IntField& field : kIntFields) {
        // A value that cannot be read as an integer gives 0, while numeric text such as "12" gives
        // 12.
        if (name == field.mpKey)
            config->*field.mpField = static_cast<int32_t>(lua_tointegerx(L, value, nullptr));
    }
    for (const BoolField& field : kBoolFields) {
        // Lua's own truth rule applies: only false and nil are false, so a script that writes 0
        // switches the option on.
        if (name == field.mpKey)
            config->*field.mpField = lua_toboolean(L, value) != 0;
    }
    for (const SetField& field : kSetFields) {
        if (name == field.mpKey)
            config->*field.mpField = TextSet(L, value);
    }
}

int luaRegisterResourceDescriptionWithEngine(lua_State* L) {
    // Starts from the defaults, so keys the table leaves out keep them. An argument that is no
    // table adds a configuration made of defaults only.
    Configuration config;
    if (lua_istable(L, 1)) {
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            // The type is tested before lua_tostring, because converting a numeric key in place
            // would break the walk. The value is passed by its absolute index, the top of the
            // stack, which stays right while the reader pushes more.
            if (lua_type(L, -2) == LUA_TSTRING)
                ReadConfigurationField(L, lua_tostring(L, -2), lua_gettop(L), &config);
            lua_pop(L, 1);
        }
    }
    // AddConfiguration stores a copy, so the local may go out of scope. Without a framer the
    // description is dropped silently.
    if (ResourceFramer* framer = ResourceFramer::Get())
        framer->AddConfiguration(config);
    return 0;
}

// A set or location name: a string or a Symbol.
Symbol ArgName(lua_State* L, int index) {
    // A missing argument or nil becomes the empty Symbol without reaching ToSymbol.
    return lua_isnoneornil(L, index) ? Symbol() : ScriptManager::ToSymbol(L, index);
}

int luaResourceSetCreate(lua_State* L) {
    const Symbol name = ArgName(L, 1);
    // A missing name and an empty string both end the call quietly; the string is recognised by
    // its length.
    if (name == Symbol() || (lua_type(L, 1) == LUA_TSTRING && lua_rawlen(L, 1) == 0))
        return 0;
    const int count = lua_gettop(L);
    const int32_t priority = static_cast<int32_t>(lua_tointegerx(L, 2, nullptr));
    // Only a left-out third argument means dynamic. ResourceSetCreate("a", 5) makes a dynamic set,
    // while an explicit nil in third place counts as an argument and reads as false. The fourth
    // and fifth are false when absent.
    const bool dynamic = count < 3 ? true : lua_toboolean(L, 3) != 0;
    GetResourceSetRequests().CreateSet(name, priority, dynamic, lua_toboolean(L, 4) != 0, lua_toboolean(L, 5) != 0);
    return 0;
}

int luaResourceSetMapLocation(lua_State* L) {
    GetResourceSetRequests().MapLocation(ArgName(L, 1), ArgName(L, 2), ArgName(L, 3));
    return 0;
}

int luaResourceSetEnable(lua_State* L) {
    int32_t priority = 0;
    // Only a real number counts as a priority; the text "5" does not. Null tells EnableSet that
    // none was given, which differs from a priority of 0.
    const bool hasPriority = lua_type(L, 2) == LUA_TNUMBER;
    if (hasPriority)
        priority = static_cast<int32_t>(lua_tointeger(L, 2));
    GetResourceSetRequests().EnableSet(ArgName(L, 1), hasPriority ? &priority : nullptr);
    return 0;
}

int luaResourceCreateLogicalLocation(lua_State* L) {
    const Symbol name = ArgName(L, 1);
    // Asking for a name that exists already changes nothing, so several descriptions can create
    // the same location.
    if (!ResourceLogicalLocation::Find(name))
        new ResourceLogicalLocation(name);  // registered by its constructor; DestroyAll frees it
    return 0;
}

int luaResourceExistsLogicalLocation(lua_State* L) {
    lua_pushboolean(L, ResourceLogicalLocation::Find(ScriptManager::ToSymbol(L, 1)) ? 1 : 0);
    return 1;
}

int luaResourceCreateConcreteDirectoryLocation(lua_State* L) {
    const Symbol name = ArgName(L, 1);
    // An existing location of this name counts as success, whatever folder it stands for; the
    // second argument is not looked at then.
    if (ResourceConcreteLocation::Find(name)) {
        lua_pushboolean(L, true);
        return 1;
    }
    lua_pushboolean(L, ResourceConcreteLocation_Directory::Create(name, ArgText(L, 2), false) ? 1 : 0);
    return 1;
}

// (location name, archive file name, name of the location holding it, mode word): an archive
// location over the file. Only "mem" starts with a cache mode; "hddsync" and "hddasync" take
// effect through the archive's own cache-mode function. The word is a name like the others, so
// "MEM" is "mem".
int luaResourceCreateConcreteArchiveLocation(lua_State* L) {
    // The count is tested first, so the mode argument is read only when it was passed. Any word
    // other than "mem" starts without a cache.
    const int32_t mode = lua_gettop(L) >= 4 && ArgName(L, 4) == Symbol("mem")
                             ? ResourceLocation_KVArchive::eCacheMode_Memory
                             : ResourceLocation_KVArchive::eCacheMode_None;
    const Symbol name = ArgName(L, 1);
    // Unlike the directory version, an existing name is reported here. This function returns no
    // value in any case, so a script learns of a failure only by asking for the location
    // afterwards.
    if (ResourceConcreteLocation::Find(name)) {
        ConsolePrintf("Archive location %s exists already\n", ScriptManager::ToString(L, 1).c_str());
        return 0;
    }
    Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::Find(ArgName(L, 3));
    if (!holder) {
        ConsolePrintf("No location %s holds archives\n", ScriptManager::ToString(L, 3).c_str());
        return 0;
    }
    const String archive = ArgText(L, 2);
    // The archive is opened through the holding location rather than from a path, so its name is
    // resolved inside that location.
    Ptr<DataStream> stream = holder->OpenStream(Symbol(archive), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!stream) {
        ConsolePrintf("Cannot open the archive %s\n", archive.c_str());
        return 0;
    }
    ResourceLocation_KVArchive::Create(name, stream, mode);
    return 0;
}

// The name of the concrete location that holds the addressed resource as a Symbol (names are
// kept as Symbols; concatenating text continues the Symbol), or nil.
int luaResourceResolveAddressToConcreteLocationID(lua_State* L) {
    // Works in two steps: the address is resolved to a concrete one, then the location part of
    // that address is looked up. An address without a location part, or with one that has no
    // scheme, leaves `location` null and ends in the nil answer.
    const ResourceAddress concrete = ResourceAddress(ArgText(L, 1)).ResolveConcrete();
    const ResourceAddress* locationAddress = concrete.GetLocationAddress();
    Ptr<ResourceConcreteLocation> location;
    if (locationAddress != nullptr && locationAddress->GetScheme() != ResourceAddress::eScheme_None)
        location = ResourceConcreteLocation::FindByAddress(*locationAddress);
    const String text = ArgText(L, 1);
    // The text was copied before the stack is cleared, since Lua may collect the string once
    // nothing refers to it.
    lua_settop(L, 0);
    if (!location) {
        ConsolePrintf("ResourceResolveAddressToConcreteLocationID: no location holds '%s'\n", text.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushSymbol(L, location->GetName());
    return 1;
}

int luaResourceAddressGetResourceName(lua_State* L) {
    const String text = ArgText(L, 1);
    // Only takes the address text apart; the resource need not exist.
    const String name = ResourceAddressString(text).GetResourceName();
    lua_settop(L, 0);
    if (name.empty()) {
        ConsolePrintf("ResourceAddressGetResourceName: '%s' names no resource\n", text.c_str());
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, name.c_str(), name.length());
    return 1;
}

// Shared by two script names below.
int luaReturnFalse(lua_State* L) {
    lua_pushboolean(L, false);
    return 1;
}

// Print(...): the game's own messages (the framer's "Cannot apply set" lines among them) go
// to the console on the script output channel, whatever print does in this build.
int luaPrintToConsole(lua_State* L) {
    return ScriptBaseFunctions::PrintArgumentsToConsole(L);
}

// SetDoPostUpdateScriptCall(on): each frame calls the global "EnginePostUpdate" while on.
int luaSetDoPostUpdateScriptCall(lua_State* L) {
    GameEngine::SetDoPostUpdateScriptCall(lua_toboolean(L, 1) != 0);
    return 0;
}

// EngineQuit([exitCode]): the main loop ends after this frame and the program exits with
// `exitCode` (0 when absent). Anything but a whole number in the int range is reported and
// quits with 1: a script that asks to quit with a wrong code has failed.
// EngineQuit(code): asks the engine to quit with the exit code (0 without one); hands back its
// arguments.
int luaEngineQuit(lua_State* L) {
    int exitCode = 0;
    if (!lua_isnoneornil(L, 1)) {
        const double number = static_cast<double>(lua_tonumber(L, 1));
        // The type test is needed because lua_tonumber also accepts text, so "3" would pass as 3.
        // The floor test refuses 2.5 and also NaN, which equals nothing; infinity passes it and is
        // caught by the range. The cast below is defined only for a number within that range.
        if (lua_type(L, 1) != LUA_TNUMBER || number != std::floor(number) || number < -2147483648.0 ||
            number > 2147483647.0) {
            ScriptManager::Report("ScriptError", "EngineQuit: whole-number exit code expected, got %s\n",
                                  ScriptManager::ToString(L, 1).c_str());
            exitCode = 1;
        } else {
            exitCode = static_cast<int>(number);
        }
    }
    // Reached with a wrong code too: the report does not stop the quit, it only makes the code 1.
    GameEngine::RequestQuit(exitCode);
    // Its arguments come back, as scripts that chain the call expect.
    return lua_gettop(L);
}

// The resource a "res" argument names: a handle's script object, or a name with its
// extension (the extension gives the type). An empty handle for anything else.
HandleBase FramerResourceArgument(lua_State* L, int index) {
    // A table is taken for a handle's script object.
    if (lua_type(L, index) == LUA_TTABLE)
        return ScriptManager::GetHandle(L, index);
    // The strict type test keeps lua_tostring from turning a number into a resource name.
    const char* text = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
    if (text == nullptr)
        return HandleBase();
    const String name(text);
    const String extension = name.GetExtension();
    // A name without an extension, or with one no type claims, leaves the handle empty. The
    // callers then treat it like any other resource they cannot find.
    MetaClassDescription* type = extension.empty() ? nullptr : MetaClassDescription::FindByExtension(extension.c_str());
    HandleBase handle;
    if (type != nullptr)
        handle.SetObject(ResourceAddress(Symbol(text)), type);
    return handle;
}

// Load(res) -> the resource's script object, loaded now; nil (reported) when it cannot be.
int luaResourcesLoad(lua_State* L) {
    // The description is made first, because AnswerLoad clears the stack before it may need it for
    // a message.
    const String described = ScriptManager::ToString(L, 1);
    return ResourceFramerFunctions::AnswerLoad(L, FramerResourceArgument(L, 1), described);
}

// Unload(res): the object goes unless it is locked; the record stays cached.
int luaUnload(lua_State* L) {
    // Taken before the stack is cleared, as in Load.
    const String described = ScriptManager::ToString(L, 1);
    return ResourceFramerFunctions::AnswerUnload(L, FramerResourceArgument(L, 1), described);
}

}  // namespace

// This and the other one-line members give C++ code access to the bodies in the unnamed namespace;
// they take their arguments from the Lua stack like any lua_CFunction.
int ResourceFramerFunctions::Print(lua_State* L) {
    return luaPrintToConsole(L);
}

int ResourceFramerFunctions::EngineQuit(lua_State* L) {
    return luaEngineQuit(L);
}

int ResourceFramerFunctions::SetDoPostUpdateScriptCall(lua_State* L) {
    return luaSetDoPostUpdateScriptCall(L);
}

// Takes a handle already resolved, so the caller decides how the argument is read. It must not be
// called while stack values are still needed: everything on the stack is dropped, and the object
// or nil is the one result.
int ResourceFramerFunctions::AnswerLoad(lua_State* L, HandleBase handle, const String& described) {
    lua_settop(L, 0);
    // An empty handle is caught by the first test, so the object pointer is asked only of a handle
    // that has a record.
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetHandleObjectPointer() == nullptr) {
        ConsolePrintf("Load: the resource %s cannot be loaded\n", described.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, handle);
    return 1;
}

int ResourceFramerFunctions::AnswerUnload(lua_State* L, HandleBase handle, const String& described) {
    lua_settop(L, 0);
    HandleObjectCache* cache = HandleObjectCache::Get();
    // The tests run left to right: an empty handle or one that is not loaded ends silently, as
    // there is nothing to unload. The message appears when the resource is loaded and there is no
    // cache to ask, or the cache declines.
    if (handle.GetHandleObjectInfo() != nullptr && handle.IsLoaded() && (cache == nullptr || !cache->UnloadHandle(handle)))
        ConsolePrintf("Unload: the resource %s stays loaded\n", described.c_str());
    return 0;
}

int ResourceFramerFunctions::Load(lua_State* L) {
    return luaResourcesLoad(L);
}

int ResourceFramerFunctions::Unload(lua_State* L) {
    return luaUnload(L);
}

int ResourceFramerFunctions::ResourceResolveAddressToConcreteLocationID(lua_State* L) {
    return luaResourceResolveAddressToConcreteLocationID(L);
}

int ResourceFramerFunctions::ResourceAddressGetResourceName(lua_State* L) {
    return luaResourceAddressGetResourceName(L);
}

int ResourceFramerFunctions::RegisterResourceDescriptionWithEngine(lua_State* L) {
    return luaRegisterResourceDescriptionWithEngine(L);
}

int ResourceFramerFunctions::ResourceSetCreate(lua_State* L) {
    return luaResourceSetCreate(L);
}

int ResourceFramerFunctions::ResourceSetMapLocation(lua_State* L) {
    return luaResourceSetMapLocation(L);
}

int ResourceFramerFunctions::ResourceSetEnable(lua_State* L) {
    return luaResourceSetEnable(L);
}

int ResourceFramerFunctions::ResourceCreateConcreteDirectoryLocation(lua_State* L) {
    return luaResourceCreateConcreteDirectoryLocation(L);
}

int ResourceFramerFunctions::ResourceCreateConcreteArchiveLocation(lua_State* L) {
    return luaResourceCreateConcreteArchiveLocation(L);
}

int ResourceFramerFunctions::ResourceCreateLogicalLocation(lua_State* L) {
    return luaResourceCreateLogicalLocation(L);
}

int ResourceFramerFunctions::ResourceExistsLogicalLocation(lua_State* L) {
    return luaResourceExistsLogicalLocation(L);
}

// Registration runs from the last-declared node back, so within this library "Load" is entered
// last and wins over an earlier global of that name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Resources, "Load", luaResourcesLoad);
KV_SCRIPT_FUNCTION(gScriptLibrary_Resources, "Unload", luaUnload);

// Both names lead to the same routine, but each gets its own entry function from the macro, so a
// script comparing them finds them different.
KV_SCRIPT_FUNCTION(gScriptLibrary_Engine, "IsToolBuild", luaReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Engine, "IsToolBuildRaw", luaReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Engine, "Print", luaPrintToConsole);
KV_SCRIPT_FUNCTION(gScriptLibrary_Engine, "EngineQuit", luaEngineQuit);
KV_SCRIPT_FUNCTION(gScriptLibrary_Engine, "SetDoPostUpdateScriptCall", luaSetDoPostUpdateScriptCall);

KV_SCRIPT_FUNCTION(gScriptLibrary_Resources, "ResourceResolveAddressToConcreteLocationID",
                   luaResourceResolveAddressToConcreteLocationID);
KV_SCRIPT_FUNCTION(gScriptLibrary_Resources, "ResourceAddressGetResourceName", luaResourceAddressGetResourceName);

// The name is what scripts call, so changing the text breaks them, while the C++ function can be
// renamed freely.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSets, "RegisterResourceDescriptionWithEngine",
                   luaRegisterResourceDescriptionWithEngine);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSets, "ResourceSetCreate", luaResourceSetCreate);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSets, "ResourceSetMapLocation", luaResourceSetMapLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSets, "ResourceSetEnable", luaResourceSetEnable);

KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocations, "ResourceCreateConcreteDirectoryLocation",
                   luaResourceCreateConcreteDirectoryLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocations, "ResourceCreateConcreteArchiveLocation",
                   luaResourceCreateConcreteArchiveLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocations, "ResourceCreateLogicalLocation",
                   luaResourceCreateLogicalLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocations, "ResourceExistsLogicalLocation",
                   luaResourceExistsLogicalLocation);
