#include "script_api/online/ScriptEventLogFunctions.h"

#include <algorithm>
#include <vector>

#include <lua.hpp>

#include "app/events/EventStorage.h"
#include "core/eventlog/EventLog.h"
#include "core/time/FrameTimer.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_EventLog, nullptr);

namespace {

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
        ScriptManager::Report(kScriptEventLogChannel, "EventLogCreate: event logs are not available\n");
        return 0;
    }
    if (stores->FindStore(SessionEventLog::GetLogName(name))) {
        lua_settop(L, 0);
        ScriptManager::Report(kScriptEventLogChannel, "EventLogCreate: '%s' is a session log already\n", name.c_str());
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
        ScriptManager::Report(kScriptEventLogChannel, "EventLogCreate: no event store for '%s'\n", name.c_str());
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
        ScriptManager::Report(kScriptEventLogChannel, "UploadEventLogResource: no event store '%s'\n",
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
        ScriptManager::Report(kScriptEventLogChannel, "UploadEventLog: no event log '%s'\n", name.c_str());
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
        ScriptManager::Report(kScriptEventLogChannel, "DeleteAllEventsAfterEvent: no event store '%s'\n",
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
    const Set<Symbol> keepTags = ScriptEventLogTags(L, 3);
    lua_settop(L, 0);
    const bool created = SessionEventLog::Create(base, storeTags, keepTags);
    if (!created)
        ScriptManager::Report(kScriptEventLogChannel, "CreateSessionEventLog: no session log '%s'\n", base.c_str());
    lua_pushboolean(L, created);
    return 1;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogGetActiveSessionLogName", luaEventLogGetActiveSessionLogName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogActive", luaEventLogActive);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogRemove", luaEventLogRemove);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogAddTags", luaEventLogAddTags);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "EventLogCreate", luaEventLogCreate);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "UploadEventLogResource", luaUploadEventLogResource);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "UploadEventLog", luaUploadEventLog);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "CreateEventLogEvent", luaCreateEventLogEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SessionLogUploadSetEnabled", luaSetUploadEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SessionLogProcess", luaProcessLogs);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "QueryEventLog", luaQueryEventLog);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "DeleteAllEventsAfterEvent", luaDeleteAllEventsAfterEvent);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "ForceEventLogFlushPage", luaForceEventLogFlushPage);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "ProcessLogsForUpload", luaProcessLogs);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "RegisterEventLogForUpload", luaRegisterEventLogForUpload);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "SetEventLogUploadEnable", luaSetUploadEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "GetSessionEventLogName", luaGetSessionEventLogName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EventLog, "CreateSessionEventLog", luaCreateSessionEventLog);
