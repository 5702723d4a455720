#include "script_api/online/ScriptEventLogFunctions.h"

#include <algorithm>
#include <vector>

#include <lua.hpp>

#include "app/events/EventStorage.h"
#include "core/eventlog/EventLog.h"
#include "core/text/SymbolTable.h"
#include "core/time/FrameTimer.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"

/// Event logs record what happens in a game (choices made, achievements, telemetry) for the
/// maker's statistics. Each event holds data groups named by tags (`CreateEventLogEvent`
/// writes one); an event log is a named store that keeps the events with one of its tags in an
/// event storage (".estore", in pages), which scripts can query and upload to the web service.
/// A session log is a store in the user's folder named for this run ("session_<boot time>").
/// Start with `EventLogCreate`, `CreateEventLogEvent` and `QueryEventLog`.
KV_SCRIPT_LIBRARY(gScriptLibrary_EventLog, nullptr);

namespace {

// Only a query list that is no table is a script error; the other failures report on no channel.
constexpr const char kScriptEventLogChannel[] = "ScriptError";
constexpr int32_t kScriptEventLogSeverity = 10;

// The values of a tag table as Symbols of their text; keys are ignored.
Set<Symbol> ScriptEventLogTags(lua_State* L, int index) {
    Set<Symbol> tags;
    if (!lua_istable(L, index))
        return tags;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        tags.insert(Symbol(ScriptOnline_ArgText(L, -1)));
        lua_pop(L, 1);
    }
    return tags;
}

// A store name (given the "estore" extension when it has none), a Symbol, or the script object
// of a resource handle; the empty handle for anything else. Nothing is loaded here.
Handle<EventStorage> ScriptEventLogStorage(lua_State* L, int index) {
    EventLog_Flush();  // a storage read by a script holds every event that ended before
    Handle<EventStorage> handle;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return handle;
    if (lua_type(L, index) == LUA_TSTRING) {
        String name(lua_tostring(L, index));
        if (name.GetExtension().empty())
            name.SetExtension("estore");
        // Known by its text, so that a failed load is reported with the name, not a number.
        SymbolTable::RegisterName(name.c_str());
        handle.SetObject(cache->GetHandle(ResourceAddress(name), GetTypeDescription<EventStorage>()).GetHandleObjectInfo());
    } else if (ScriptManager::IsSymbol(L, index)) {
        handle.SetObject(cache->GetHandle(ResourceAddress(ScriptManager::ToSymbol(L, index)),
                                          GetTypeDescription<EventStorage>())
                             .GetHandleObjectInfo());
    } else if (lua_istable(L, index)) {
        HandleBase found = ScriptManager::GetHandle(L, index);
        if (found.GetHandleObjectInfo() != nullptr &&
            found.GetHandleMetaClassDescription() == GetTypeDescription<EventStorage>())
            handle.SetObject(found.GetHandleObjectInfo());
    }
    return handle;
}

// The registered log `name`, or null (also before the registry exists).
Ptr<EventLog_Store> ScriptEventLogFind(const String& name) {
    EventLogStores* stores = EventLogStores::Get();
    return stores != nullptr ? stores->FindStore(name) : Ptr<EventLog_Store>();
}

String ScriptEventLogHandleName(const HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    return info != nullptr ? info->GetObjectNameText() : String("(none)");
}

// A number gives a double item, anything else a Symbol item (both of severity 10).
EventDataItem ScriptEventLogItem(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER)
        return EventDataItem(double(lua_tonumber(L, index)), kScriptEventLogSeverity);
    return EventDataItem(ScriptManager::ToSymbol(L, index), kScriptEventLogSeverity);
}

struct ScriptEventLogQuery {
    Symbol mTag;
    bool mbHasFilter = false;
    EventDataItem mFilter;
};

std::vector<ScriptEventLogQuery> ScriptEventLogQueries(lua_State* L, int index) {
    std::vector<ScriptEventLogQuery> queries;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        ScriptEventLogQuery query;
        if (lua_istable(L, -1)) {
            const int table = lua_gettop(L);
            lua_getfield(L, table, "tag");
            if (!lua_isnil(L, -1))
                query.mTag = ScriptManager::ToSymbol(L, -1);
            lua_pop(L, 1);
            lua_getfield(L, table, "data");
            if (!lua_isnil(L, -1)) {
                query.mFilter = ScriptEventLogItem(L, -1);
                query.mbHasFilter = true;
            }
            lua_pop(L, 1);
        }
        queries.push_back(query);
        lua_pop(L, 1);
    }
    // Ordered by the tag's value; equal tags keep the table's order.
    std::stable_sort(queries.begin(), queries.end(), [](const ScriptEventLogQuery& a, const ScriptEventLogQuery& b) {
        return a.mTag.GetCRC() < b.mTag.GetCRC();
    });
    return queries;
}

bool ScriptEventLogMatches(const EventDataItem& value, const ScriptEventLogQuery& query) {
    return !query.mbHasFilter || value.Equals(query.mFilter);
}

int luaEventLogGetActiveSessionLogName(lua_State* L) {
    lua_settop(L, 0);
    const String name = SessionEventLog::GetLogName(String("session"));
    if (ScriptEventLogFind(name))
        lua_pushstring(L, name.c_str());
    else
        lua_pushnil(L);
    return 1;
}

int luaEventLogActive(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, static_cast<bool>(ScriptEventLogFind(name)));
    return 1;
}

int luaEventLogRemove(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    if (EventLogStores* stores = EventLogStores::Get())
        stores->RemoveStore(name);
    return 0;
}

int luaEventLogAddTags(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    const Set<Symbol> storeTags = ScriptEventLogTags(L, 2);
    const Set<Symbol> keepTags = ScriptEventLogTags(L, 3);
    lua_settop(L, 0);
    if (Ptr<EventLog_Store> store = ScriptEventLogFind(name)) {
        for (const Symbol& tag : storeTags)
            store->mStoreFilter.Include(tag);
        for (const Symbol& tag : keepTags)
            store->mKeepFilter.Include(tag);
    }
    return 0;
}

int luaEventLogCreate(lua_State* L) {
    const int count = lua_gettop(L);
    const String name = ScriptOnline_ArgText(L, 1);
    EventLogStores* stores = EventLogStores::Get();
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (stores == nullptr || cache == nullptr) {
        lua_settop(L, 0);
        ScriptManager::Report(nullptr, "EventLogCreate: event logs are not available\n");
        return 0;
    }
    if (stores->FindStore(SessionEventLog::GetLogName(name))) {
        lua_settop(L, 0);
        ScriptManager::Report(nullptr, "EventLogCreate: '%s' is a session log already\n", name.c_str());
        return 0;
    }
    const Set<Symbol> tags = ScriptEventLogTags(L, 2);
    Handle<EventStorage> storage;
    if (count < 3) {
        String fileName = name;
        fileName.SetExtension("estore");
        auto* object = new EventStorage();
        object->SetName(fileName);
        storage.SetObject(cache->SetCachedObject(ResourceAddress(fileName, ResourceAddress::eScheme_Cache), object,
                                                 GetTypeDescription<EventStorage>())
                              .GetHandleObjectInfo());
    } else {
        storage = ScriptEventLogStorage(L, 3);
        if (storage.GetObject() != nullptr && count >= 4)
            storage->SetPageSize(int32_t(lua_tointeger(L, 4)));
    }
    lua_settop(L, 0);
    if (storage.GetObject() == nullptr) {
        ScriptManager::Report(nullptr, "EventLogCreate: no event store for '%s'\n", name.c_str());
        return 0;
    }
    stores->CreateStore(name, storage, tags, tags);
    return 0;
}

int luaUploadEventLogResource(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    Handle<EventStorage> storage = ScriptEventLogStorage(L, 2);
    lua_settop(L, 0);
    EventLogStores* stores = EventLogStores::Get();
    if (stores == nullptr || storage.GetObject() == nullptr) {
        ScriptManager::Report(nullptr, "UploadEventLogResource: no event store '%s'\n",
                              ScriptEventLogHandleName(storage).c_str());
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, stores->UploadStorage(name, storage, false, false));
    return 1;
}

int luaUploadEventLog(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    EventLogStores* stores = EventLogStores::Get();
    if (stores == nullptr || !stores->FindStore(name)) {
        ScriptManager::Report(nullptr, "UploadEventLog: no event log '%s'\n", name.c_str());
        return 0;
    }
    stores->UploadStore(name, false, false);
    return 0;
}

int luaCreateEventLogEvent(lua_State* L) {
    const int count = lua_gettop(L);
    const Symbol name(ScriptOnline_ArgText(L, 1));
    const bool addTime = count >= 3 && lua_toboolean(L, 3) != 0;
    EventLog_BeginEvent("Engine\\GameEngine\\LuaEventLog", 252);
    if (addTime)
        EventLog_AddFloatData(Symbol("Time"), double(FrameTimer::Get().GetGameTime()), kScriptEventLogSeverity,
                              eDataAdd);
    if (lua_type(L, 2) == LUA_TNUMBER || (lua_type(L, 2) == LUA_TSTRING && lua_isnumber(L, 2)))
        EventLog_AddFloatData(name, double(lua_tonumber(L, 2)), kScriptEventLogSeverity, eDataAdd);
    else
        EventLog_AddSymbolData(name, ScriptManager::ToSymbol(L, 2), kScriptEventLogSeverity, eDataAppend);
    EventLog_EndEvent();
    lua_settop(L, 0);
    return 0;
}

int luaSetUploadEnabled(lua_State* L) {
    const bool enabled = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    if (EventLogUploader* uploader = EventLogUploader::Get())
        uploader->SetEnabled(enabled);
    return 0;
}

int luaProcessLogs(lua_State* L) {
    const bool deferred = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    EventLogUploader* uploader = EventLogUploader::Get();
    lua_pushboolean(L, uploader != nullptr && uploader->ProcessLogs(deferred));
    return 1;
}

int luaQueryEventLog(lua_State* L) {
    std::vector<ScriptEventLogQuery> queries;
    const bool haveQueries = lua_istable(L, 2);
    if (haveQueries)
        queries = ScriptEventLogQueries(L, 2);
    else
        ScriptManager::Report(kScriptEventLogChannel, "QueryEventLog: the queries are not a table\n");
    Handle<EventStorage> storage = ScriptEventLogStorage(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    EventStorage* object = haveQueries ? storage.GetObject() : nullptr;
    if (object == nullptr)
        return 1;
    int row = 0;
    object->VisitEvents([&](const EventLoggerEvent& event) {
        for (const ScriptEventLogQuery& query : queries) {
            const EventDataGroup* group = event.FindGroup(query.mTag);
            for (const EventDataItem* item = group != nullptr ? group->mpFirstItem : nullptr; item != nullptr;
                 item = item->mpNext) {
                if (!ScriptEventLogMatches(*item, query))
                    continue;
                lua_newtable(L);
                lua_pushinteger(L, lua_Integer(uint32_t(event.mEventID)));
                lua_setfield(L, -2, "id");
                ScriptManager::PushSymbol(L, query.mTag);
                lua_setfield(L, -2, "tag");
                if (item->mKind == eDataSymbol)
                    ScriptManager::PushSymbol(L, item->GetSymbol());
                else if (item->mKind == eDataInt || item->mKind == eDataFloat)
                    lua_pushnumber(L, lua_Number(item->AsDouble()));
                else
                    lua_pushnil(L);
                lua_setfield(L, -2, "data");
                lua_rawseti(L, -2, ++row);
            }
        }
    });
    return 1;
}

int luaDeleteAllEventsAfterEvent(lua_State* L) {
    const int count = lua_gettop(L);
    Handle<EventStorage> storage = ScriptEventLogStorage(L, 1);
    const Symbol tag = ScriptManager::ToSymbol(L, 2);
    const EventDataItem wanted = ScriptEventLogItem(L, 3);
    const bool inclusive = count == 4 && lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    EventStorage* object = storage.GetObject();
    if (object == nullptr) {
        ScriptManager::Report(nullptr, "DeleteAllEventsAfterEvent: no event store '%s'\n",
                              ScriptEventLogHandleName(storage).c_str());
        return 0;
    }
    bool found = false;
    uint32_t id = 0;
    object->VisitEvents([&](const EventLoggerEvent& event) {
        if (found)
            return;
        if (const EventDataGroup* group = event.FindGroup(tag); group != nullptr && group->FindItem(wanted) != nullptr) {
            found = true;
            id = uint32_t(event.mEventID);
        }
    });
    if (found)
        object->RemoveEvents(inclusive ? id : id + 1, -1);
    return 0;
}

int luaForceEventLogFlushPage(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    if (Ptr<EventLog_Store> store = ScriptEventLogFind(name)) {
        if (EventStorage* storage = store->GetStorageObject())
            storage->ForceFlushPage();
    }
    return 0;
}

int luaRegisterEventLogForUpload(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    if (EventLogUploader* uploader = EventLogUploader::Get())
        uploader->Register(name);
    lua_pushboolean(L, 1);
    return 1;
}

int luaGetSessionEventLogName(lua_State* L) {
    const String name = SessionEventLog::GetLogName(ScriptOnline_ArgText(L, 1));
    lua_settop(L, 0);
    lua_pushstring(L, name.c_str());
    return 1;
}

int luaCreateSessionEventLog(lua_State* L) {
    const String base = ScriptOnline_ArgText(L, 1);
    const Set<Symbol> storeTags = ScriptEventLogTags(L, 2);
    // Without keep tags the store tags keep the groups too: an empty keep set plus "Time On
    // Boot" would keep nothing but the boot event.
    const bool oneTagSet = lua_isnoneornil(L, 3);
    const Set<Symbol> keepTags = ScriptEventLogTags(L, 3);
    lua_settop(L, 0);
    const bool created = oneTagSet ? SessionEventLog::Create(base, storeTags)
                                   : SessionEventLog::Create(base, storeTags, keepTags);
    if (!created)
        ScriptManager::Report(nullptr, "CreateSessionEventLog: no session log '%s'\n", base.c_str());
    lua_pushboolean(L, created);
    return 1;
}

}  // namespace

/// EventLogGetActiveSessionLogName() -> string|nil
/// The name of this run's session log, "session_<seconds since 1970 at start-up>", when it is
/// registered; nil otherwise (it is not made when the game runs with a command line).
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogGetActiveSessionLogName", luaEventLogGetActiveSessionLogName);
/// EventLogActive(name: string) -> bool
/// Whether an event log named `name` is registered.
/// Bad: a name that is neither a string nor a number is read as "" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogActive", luaEventLogActive);
/// EventLogRemove(name: string) -> nothing
/// Stops and removes the event log `name`; its storage is not saved.
/// Bad: an unknown name removes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogRemove", luaEventLogRemove);
/// EventLogAddTags(name: string, [storeTags: table], [keepTags: table]) -> nothing
/// Adds the values of `storeTags` to the tags whose events the log `name` stores, and those of
/// `keepTags` to the groups it keeps of each stored event. A log with no tags stores everything,
/// so the first tag added narrows it to that tag.
/// Bad: an unknown name changes nothing, quietly; a tags argument that is not a table adds
/// nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogAddTags", luaEventLogAddTags);
/// EventLogCreate(name: string, [tags: table], [storage: resource], [pageSize: integer]) -> nothing
/// Creates the event log `name`, which stores from now on every event with a group named by one
/// of the values of `tags` (every event when there are none) and keeps those groups. Without
/// `storage` its events stay in memory in a new storage "<name>.estore"; with it, they go to
/// that storage (".estore" is added to a name without extension), with pages of `pageSize`
/// bytes when given. A log of the same name is replaced.
/// Bad: a session log of that base name reports "EventLogCreate: '<name>' is a session log
/// already"; a storage that cannot be found reports "EventLogCreate: no event store for
/// '<name>'"; either creates nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogCreate", luaEventLogCreate);
/// UploadEventLogResource(name: string, storage: resource) -> bool
/// Sends every page of the event storage `storage` (written pages and the one collecting) to
/// the web service as documents "elog_<name in lower case>", at once; true when something was
/// sent.
/// Bad: a storage that cannot be found reports "UploadEventLogResource: no event store
/// '<storage>'" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "UploadEventLogResource", luaUploadEventLogResource);
/// UploadEventLog(name: string) -> nothing
/// Sends every page of the event log `name` to the web service, as `UploadEventLogResource`
/// does with its storage, under the document name "elog_<name in lower case>".
/// Bad: an unknown log reports "UploadEventLog: no event log '<name>'" and sends nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "UploadEventLog", luaUploadEventLog);
/// CreateEventLogEvent(tag: string, value: number|string, [addTime: bool = false]) -> nothing
/// Logs one event with the data group `tag` holding `value`: a number, or a string that reads as
/// one, is stored as a number, anything else as a symbol. With `addTime` true the event also
/// gets a group "Time" with the game time in seconds. Every event log whose tags pass it stores
/// it.
/// Bad: a tag that is not a string or number is the empty tag, quietly; a value that is neither
/// a number, a string nor a symbol (a missing one too) reports "Symbol expected, got <type>" on
/// "ScriptError" and is logged as the empty symbol.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "CreateEventLogEvent", luaCreateEventLogEvent);
/// SessionLogUploadSetEnabled(enabled: bool) -> nothing
/// Switches the upload of the registered session logs on or off (see `SessionLogProcess`). The
/// run's own "session" log is registered and switched on at start-up.
/// Bad: `enabled` is read by Lua's truth test (0 counts as true); missing is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SessionLogUploadSetEnabled", luaSetUploadEnabled);
/// SessionLogProcess([deferred: bool = false]) -> bool
/// One upload pass: the session log files of this and earlier runs of every registered name go
/// to the web service (at once, or with the next upload when `deferred` is true); a file whose
/// upload ended is deleted at the next start. Only while uploads are switched on and the
/// machine is online (the check may block, see `PlatformIsConnectedToInternet`). True only when
/// uploads were staged and left waiting.
/// Bad: `deferred` is read by Lua's truth test (0 counts as true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SessionLogProcess", luaProcessLogs);
/// QueryEventLog(storage: resource, queries: table) -> table
/// The data of the events in the event storage `storage` (an event log's name works, as its
/// storage is "<name>.estore") that answer the queries, an array of {tag = ..., [data = ...]}:
/// one row {id = event number, tag = symbol, data = number|symbol} for each item of each
/// event's group `tag` that equals `data` (any item without `data`). Within an event, rows
/// follow the queries ordered by their tag's hash, not their order in the table.
/// Bad: queries that are not a table report "QueryEventLog: the queries are not a table" and
/// give an empty table; a storage that cannot be found gives an empty table quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "QueryEventLog", luaQueryEventLog);
/// DeleteAllEventsAfterEvent(storage: resource, tag: string, value: number|string,
///     [inclusive: bool = false]) -> nothing
/// Finds the first event of the event storage `storage` whose group `tag` holds `value`, and
/// removes every event after it; with `inclusive` true that event too (only when it is the
/// fourth and last argument). Nothing is removed when no event matches.
/// Bad: a storage that cannot be found reports "DeleteAllEventsAfterEvent: no event store
/// '<storage>'" and removes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "DeleteAllEventsAfterEvent", luaDeleteAllEventsAfterEvent);
/// ForceEventLogFlushPage(name: string) -> nothing
/// Ends the page that the event log `name` is collecting (when it holds an event) and writes
/// it, so that the page is complete on disk and in uploads.
/// Bad: an unknown log changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "ForceEventLogFlushPage", luaForceEventLogFlushPage);
/// ProcessLogsForUpload([deferred: bool = false]) -> bool
/// Does the same as `SessionLogProcess`: one upload pass over the registered session logs;
/// true only when uploads were staged and left waiting.
/// Bad: `deferred` is read by Lua's truth test (0 counts as true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "ProcessLogsForUpload", luaProcessLogs);
/// RegisterEventLogForUpload(name: string) -> bool
/// Adds `name` to the session logs that upload passes send: the files "<name>*.estore" of the
/// user's folder, from this run and earlier ones. Always true.
/// Bad: a name that is neither a string nor a number registers "".
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "RegisterEventLogForUpload", luaRegisterEventLogForUpload);
/// SetEventLogUploadEnable(enabled: bool) -> nothing
/// Does the same as `SessionLogUploadSetEnabled`: switches session log uploads on or off.
/// Bad: `enabled` is read by Lua's truth test (0 counts as true); missing is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SetEventLogUploadEnable", luaSetUploadEnabled);
/// GetSessionEventLogName(base: string) -> string
/// The name this run's session log of `base` has: "<base>_<seconds since 1970 at start-up>".
/// Bad: a base that is neither a string nor a number is read as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "GetSessionEventLogName", luaGetSessionEventLogName);
/// CreateSessionEventLog(base: string, [storeTags: table], [keepTags: table]) -> bool
/// Creates (or opens) this run's session log "<base>_<boot time>.estore" in the user's folder
/// and registers it: it stores the events with one of `storeTags` and keeps the groups of
/// `keepTags` (of `storeTags` when `keepTags` is not given; the group "Time On Boot" always,
/// which it logs once). True when it is there.
/// Bad: without a user folder, or when the storage cannot be made, it reports
/// "CreateSessionEventLog: no session log '<base>'" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "CreateSessionEventLog", luaCreateSessionEventLog);
