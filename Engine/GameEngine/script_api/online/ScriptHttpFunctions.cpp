#include "script_api/online/ScriptHttpFunctions.h"

#include <lua.hpp>

#include "containers/Map.h"
#include "containers/Set.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "online/http/HttpGetSleepHandler.h"
#include "online/http/HttpRequestJob.h"
#include "online/webapi/NetworkAPI.h"
#include "online/webapi/NetworkResourceManager.h"
#include "online/webapi/ScriptJsonParser.h"
#include "online/webapi/ScriptJsonWriter.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"
#include "script_api/resource/ScriptResourceArguments.h"

/// Web requests and the maker's web service documents. A request either calls a global script
/// function with the reply text when it ends (the `...Async` functions) or blocks the calling
/// script thread until the reply is there (the `...AndWait` functions, which must run in a
/// thread); either way the game keeps running, and every request has a time-out (30 seconds
/// unless given). `HttpParseJson` and `HttpToJson` turn JSON text into script values and back;
/// the document functions move named JSON documents to and from the web service. Start with
/// `HttpGetAndWait` and `HttpParseJson`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Http, nullptr);

namespace {

constexpr int32_t kScriptHttpDefaultTimeout = 30;
constexpr const char kScriptHttpErrorChannel[] = "ScriptError";

// Where a request function reads its arguments (0: not read).
struct ScriptHttpLayout {
    HttpMethod mMethod;
    int mCallback;
    int mTimeout;
    int mBody;
    int mHeaders;
    int mEngineHeaders;  // argument count from which the engine headers are added; 0 never
};

void ScriptHttpReadHeaders(lua_State* L, int index, Map<String, String>& headers) {
    if (!lua_istable(L, index))
        return;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        headers[ScriptOnline_ArgText(L, -2)] = ScriptOnline_ArgText(L, -1);
        lua_pop(L, 1);
    }
}

// Reads a request's arguments; false (a script error reported) when there is no URL.
bool ScriptHttpReadRequest(lua_State* L, const ScriptHttpLayout& layout, const char* function, String* pOutUrl,
                           String* pOutCallback, String* pOutBody, int32_t* pOutTimeout,
                           Map<String, String>* pOutHeaders) {
    const int count = lua_gettop(L);
    if (count == 0) {
        ScriptManager::Report(kScriptHttpErrorChannel, "%s: no URL given\n", function);
        return false;
    }
    *pOutUrl = ScriptOnline_ArgText(L, 1);
    *pOutTimeout = kScriptHttpDefaultTimeout;
    if (layout.mTimeout != 0 && layout.mTimeout <= count)
        *pOutTimeout = ScriptManager::ToInt32(L, layout.mTimeout);  // NaN or huge: no undefined cast
    if (layout.mCallback != 0)
        *pOutCallback = ScriptOnline_ArgText(L, layout.mCallback);
    if (layout.mBody != 0)
        *pOutBody = ScriptOnline_ArgText(L, layout.mBody);
    if (layout.mHeaders != 0 && layout.mHeaders <= count)
        ScriptHttpReadHeaders(L, layout.mHeaders, *pOutHeaders);
    if (layout.mEngineHeaders != 0 && count >= layout.mEngineHeaders)
        NetworkAPI::AddRequestHeaders(*pOutHeaders, *pOutUrl);
    return true;
}

int ScriptHttpAsync(lua_State* L, const ScriptHttpLayout& layout, const char* function) {
    String url, callback, body;
    int32_t timeout = kScriptHttpDefaultTimeout;
    Map<String, String> headers;
    const bool ok = ScriptHttpReadRequest(L, layout, function, &url, &callback, &body, &timeout, &headers);
    lua_settop(L, 0);
    if (ok)
        HttpRequestJob::Queue(
            new HttpRequestJob(url, callback, nullptr, nullptr, layout.mMethod, body, timeout, &headers));
    return 0;
}

// Starts the waiting request of the arguments (the stack cleared); null without a URL. A
// function of its own: the request's texts and headers end here, before the caller yields
// (a yield leaves by a long jump, which runs no destructor).
HttpGetSleepHandler* ScriptHttpStartWaiting(lua_State* L, const ScriptHttpLayout& layout, const char* function) {
    String url, callback, body;
    int32_t timeout = kScriptHttpDefaultTimeout;
    Map<String, String> headers;
    const bool ok = ScriptHttpReadRequest(L, layout, function, &url, &callback, &body, &timeout, &headers);
    lua_settop(L, 0);
    if (!ok)
        return nullptr;
    auto* handler = new HttpGetSleepHandler(url, layout.mMethod, body, timeout, &headers);
    handler->Start();
    return handler;
}

int ScriptHttpAndWait(lua_State* L, const ScriptHttpLayout& layout, const char* function) {
    HttpGetSleepHandler* handler = ScriptHttpStartWaiting(L, layout, function);
    lua_pushnil(L);
    if (handler == nullptr)
        return 1;
    // Outside a script thread the handler is orphaned (kept until its work ended) and the call
    // returns at once.
    ScriptManager::SleepOnHandler(L, handler);
    return ScriptManager::YieldForWait(L, function);
}

//                                              method            callback timeout body headers engine
constexpr ScriptHttpLayout kHttpGetAsync{eHttpMethod_GET, 2, 3, 0, 4, 5};
constexpr ScriptHttpLayout kHttpPostAsync{eHttpMethod_POST, 2, 3, 4, 5, 6};
constexpr ScriptHttpLayout kHttpDeleteAsync{eHttpMethod_DELETE, 2, 3, 4, 5, 6};
constexpr ScriptHttpLayout kHttpGetAndWait{eHttpMethod_GET, 0, 2, 0, 3, 4};
constexpr ScriptHttpLayout kHttpPostAndWait{eHttpMethod_POST, 0, 3, 2, 4, 5};
constexpr ScriptHttpLayout kHttpDeleteAndWait{eHttpMethod_DELETE, 0, 3, 2, 4, 5};
constexpr ScriptHttpLayout kHttpSignedGetAsync{eHttpMethod_GET, 2, 3, 0, 0, 0};
constexpr ScriptHttpLayout kHttpSignedPostAsync{eHttpMethod_POST, 2, 3, 4, 0, 0};
constexpr ScriptHttpLayout kHttpSignedGetAndWait{eHttpMethod_GET, 0, 2, 0, 0, 0};
constexpr ScriptHttpLayout kHttpSignedPostAndWait{eHttpMethod_POST, 0, 3, 2, 0, 0};

int luaHttpGetAsync(lua_State* L) { return ScriptHttpAsync(L, kHttpGetAsync, "HttpGetAsync"); }
int luaHttpPostAsync(lua_State* L) { return ScriptHttpAsync(L, kHttpPostAsync, "HttpPostAsync"); }
int luaHttpDeleteAsync(lua_State* L) { return ScriptHttpAsync(L, kHttpDeleteAsync, "HttpDeleteAsync"); }
int luaHttpGetAndWait(lua_State* L) { return ScriptHttpAndWait(L, kHttpGetAndWait, "HttpGetAndWait"); }
int luaHttpPostAndWait(lua_State* L) { return ScriptHttpAndWait(L, kHttpPostAndWait, "HttpPostAndWait"); }
int luaHttpDeleteAndWait(lua_State* L) { return ScriptHttpAndWait(L, kHttpDeleteAndWait, "HttpDeleteAndWait"); }
int luaHttpSignedGetAsync(lua_State* L) { return ScriptHttpAsync(L, kHttpSignedGetAsync, "HttpSignedGetAsync"); }
int luaHttpSignedPostAsync(lua_State* L) { return ScriptHttpAsync(L, kHttpSignedPostAsync, "HttpSignedPostAsync"); }
int luaHttpSignedGetAndWait(lua_State* L) {
    return ScriptHttpAndWait(L, kHttpSignedGetAndWait, "HttpSignedGetAndWait");
}
int luaHttpSignedPostAndWait(lua_State* L) {
    return ScriptHttpAndWait(L, kHttpSignedPostAndWait, "HttpSignedPostAndWait");
}

// HttpGetLastError() -> "" (no error text is kept for scripts).
int luaHttpGetLastError(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

// GetKelvaneApplicationID() -> "".
int luaGetKelvaneApplicationID(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

// HttpParseJson(text) -> the value, or nil.
int luaHttpParseJson(lua_State* L) {
    const String text = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    if (text.empty()) {
        ScriptManager::Report(kScriptHttpErrorChannel, "HttpParseJson: no JSON text given\n");
        lua_pushnil(L);
        return 1;
    }
    ScriptJsonParser parser(L);
    if (!parser.Parse(text)) {
        lua_settop(L, 0);
        ScriptManager::Report(kScriptHttpErrorChannel, "HttpParseJson: %s\n", parser.mError.c_str());
        lua_pushnil(L);
    }
    return 1;
}

// HttpToJson(value) -> its JSON text ("null" without an argument).
int luaHttpToJson(lua_State* L) {
    String text("null");
    if (lua_gettop(L) >= 1) {
        ScriptJsonWriter writer;
        text = writer.ToJson(L, 1);
    }
    lua_settop(L, 0);
    lua_pushlstring(L, text.c_str(), text.size());
    return 1;
}

// The manager, or null with a script error naming `function`.
NetworkResourceManager* ScriptHttpManager(const char* function) {
    NetworkResourceManager* manager = NetworkResourceManager::Get();
    if (manager == nullptr)
        ScriptManager::Report(kScriptHttpErrorChannel, "%s: no network resource manager\n", function);
    return manager;
}

// The manager for an operation on the object of `handle`; null, with a script error, when the
// handle names no resource or there is no manager.
NetworkResourceManager* ScriptHttpManagerFor(const HandleBase& handle, const String& name, const char* function) {
    if (handle.GetHandleObjectInfo() == nullptr) {
        ScriptManager::Report(kScriptHttpErrorChannel, "%s: no resource for '%s'\n", function, name.c_str());
        return nullptr;
    }
    return ScriptHttpManager(function);
}

// UploadCachedObjectToServer(resource, document name [, keep pending])
int luaUploadCachedObjectToServer(lua_State* L) {
    const int count = lua_gettop(L);
    // A name finds or makes the record, so a resource nothing has loaded yet is loaded for it.
    const HandleBase handle = ScriptResourceArguments::ToHandle(L, 1, nullptr);
    const String name = ScriptOnline_ArgText(L, 2);
    const bool deferred = count >= 3 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (NetworkResourceManager* manager = ScriptHttpManagerFor(handle, name, "UploadCachedObjectToServer"))
        manager->UploadCachedObjectToServer(handle, name, deferred, nullptr, nullptr);
    return 0;
}

// UploadPendingObjectsToServer()
int luaUploadPendingObjectsToServer(lua_State* L) {
    lua_settop(L, 0);
    if (NetworkResourceManager* manager = ScriptHttpManager("UploadPendingObjectsToServer"))
        manager->UploadPendingObjectsToServer(nullptr, nullptr);
    return 0;
}

// SerializeDownloadedObject(resource, document name)
int luaSerializeDownloadedObject(lua_State* L) {
    // A name finds or makes the record, so a resource nothing has loaded yet is loaded for it.
    const HandleBase handle = ScriptResourceArguments::ToHandle(L, 1, nullptr);
    const String name = ScriptOnline_ArgText(L, 2);
    lua_settop(L, 0);
    if (NetworkResourceManager* manager = ScriptHttpManagerFor(handle, name, "SerializeDownloadedObject"))
        manager->SerializeDownloadedObject(handle, name, true);
    return 0;
}

// DownloadDocumentRetrieve(document name) -> the text, or nil.
int luaDownloadDocumentRetrieve(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    String text;
    NetworkResourceManager* manager = ScriptHttpManager("DownloadDocumentRetrieve");
    if (manager != nullptr && manager->RetrieveDocument(text, name, true)) {
        lua_pushlstring(L, text.c_str(), text.size());
        return 1;
    }
    ScriptManager::Report(kScriptHttpErrorChannel, "DownloadDocumentRetrieve: no document '%s'\n", name.c_str());
    lua_pushnil(L);
    return 1;
}

// The batch callback of DownloadDocumentsFromServer: queues the script's callback with true,
// or false and the error text. `user` is a heap copy of the function name.
void ScriptHttpDownloadDone(const Set<Ptr<NetworkResourceInfo>>& infos, const String& error, void* user) {
    (void)infos;
    auto* name = static_cast<String*>(user);
    auto* call = new QueuedScriptCall(*name);
    const bool success = error.empty();
    call->AddArgument(&success, GetTypeDescription<bool>());
    if (!success)
        call->AddArgument(&error, GetTypeDescription<String>());
    ScriptManager::QueueCall(call);
    delete name;
}

// DownloadDocumentsFromServer(callback name [, table of document names])
int luaDownloadDocumentsFromServer(lua_State* L) {
    const String callback = ScriptOnline_ArgText(L, 1);
    Set<String> names;
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            const String name = ScriptOnline_ArgText(L, -1);
            if (!name.empty())
                names.insert(name);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    NetworkResourceManager* manager = ScriptHttpManager("DownloadDocumentsFromServer");
    if (manager == nullptr)
        return 0;
    // The callback copies its arguments on a worker through these descriptions: made here.
    GetTypeDescription<bool>();
    GetTypeDescription<String>();
    if (callback.empty())
        manager->DownloadDocumentsFromServer(names, nullptr, nullptr);
    else
        manager->DownloadDocumentsFromServer(names, &ScriptHttpDownloadDone, new String(callback));
    return 0;
}

// Drops what the object cache holds at `address` so that the new set can take its place.
void ScriptHttpReleaseCached(HandleObjectCache* cache, const ResourceAddress& address) {
    HandleBase old = cache->FindHandle(address);
    if (old.GetHandleObjectInfo() == nullptr)
        return;
    if (old.IsLoaded())
        cache->UnloadHandle(old);
    if (!old.IsLoaded())
        cache->FlushHandle(old);
}

// SaveDownloadedDocumentAsPropertySet(document name, resource name) -> true or false
int luaSaveDownloadedDocumentAsPropertySet(lua_State* L) {
    const String name = ScriptOnline_ArgText(L, 1);
    const String resourceName = ScriptOnline_ArgText(L, 2);
    lua_settop(L, 0);
    const ResourceAddress address(resourceName, ResourceAddress::eScheme_Cache);
    const int32_t scheme = address.GetScheme();
    NetworkResourceManager* manager = ScriptHttpManager("SaveDownloadedDocumentAsPropertySet");
    HandleObjectCache* cache = HandleObjectCache::Get();
    bool ok = false;
    if (scheme == ResourceAddress::eScheme_None || scheme == ResourceAddress::eScheme_Locator) {
        ScriptManager::Report(kScriptHttpErrorChannel, "SaveDownloadedDocumentAsPropertySet: bad resource '%s'\n",
                              resourceName.c_str());
    } else if (manager != nullptr && cache != nullptr && manager->HasDocument(name, false)) {
        Ptr<ResourceConcreteLocation> location;
        if (scheme != ResourceAddress::eScheme_Cache) {
            const ResourceAddress* parent = address.GetLocationAddress();
            location = parent != nullptr ? ResourceConcreteLocation::FindByAddress(*parent) : nullptr;
        }
        if (scheme != ResourceAddress::eScheme_Cache && !location) {
            ScriptManager::Report(kScriptHttpErrorChannel, "SaveDownloadedDocumentAsPropertySet: no location for '%s'\n",
                                  resourceName.c_str());
        } else {
            auto* set = new PropertySet();
            if (!manager->LoadDocumentIntoPropertySet(set, name, true)) {
                delete set;
            } else {
                ScriptHttpReleaseCached(cache, address);
                HandleBase handle = cache->SetCachedObject(address, set, GetTypeDescription<PropertySet>());
                if (scheme == ResourceAddress::eScheme_Cache) {
                    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
                        info->SetNonPurgable(true);
                    ok = handle.GetHandleObjectInfo() != nullptr;
                } else {
                    ok = handle.Save();
                }
            }
        }
    } else {
        ScriptManager::Report(kScriptHttpErrorChannel, "SaveDownloadedDocumentAsPropertySet: no document '%s'\n",
                              name.c_str());
    }
    lua_pushboolean(L, ok ? 1 : 0);
    return 1;
}

}  // namespace

// Declared in the order of the library's name table.
/// HttpGetLastError() -> string
/// Always "": no error text is kept. A failed `...AndWait` request gives its error among its
/// results instead.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpGetLastError", luaHttpGetLastError);
/// HttpGetAsync(url: string, callback: string, [timeout: number = 30], [headers: table],
///     [identify: any]) -> nothing
/// Sends a GET request and returns at once. When it ends, the global function named `callback`
/// is called on the main thread with the reply text; on any failure (no reply, an error status)
/// with "". `timeout` is in seconds (0 or less: 30); `headers` maps header names to values. With
/// a fifth argument (any value), the engine's identification headers are added when `url` is on
/// the web service's own address.
/// Bad: no argument at all reports "HttpGetAsync: no URL given" and sends nothing; a callback
/// that is not a string (a function, say) or "" calls nothing; a callback name that is no global
/// function reports "Global '<name>' is no function" when the reply arrives.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpGetAsync", luaHttpGetAsync);
/// HttpPostAsync(url: string, callback: string, [timeout: number = 30], [body: string],
///     [headers: table], [identify: any]) -> nothing
/// Sends a POST request with `body` (as JSON unless `headers` sets "Content-Type") and returns
/// at once; when it ends, the global function named `callback` is called on the main thread with
/// the reply text, or "" on any failure. `timeout` is in seconds (0 or less: 30). With a sixth
/// argument (any value), the engine's identification headers are added when `url` is on the web
/// service's own address.
/// Bad: no argument at all reports "HttpPostAsync: no URL given" and sends nothing; a callback
/// that is not a string or is "" calls nothing; a body that is neither a string nor a number is
/// sent as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpPostAsync", luaHttpPostAsync);
/// HttpDeleteAsync(url: string, callback: string, [timeout: number = 30], [body: string],
///     [headers: table], [identify: any]) -> nothing
/// Sends a DELETE request with `body` and returns at once; when it ends, the global function named
/// `callback` is called on the main thread with the reply text, or "" on any failure. The request
/// follows a redirect only to its own scheme, host and port; a redirect elsewhere is not followed
/// and ends it as a failure. Arguments as `HttpPostAsync`.
/// Bad: no argument at all reports "HttpDeleteAsync: no URL given" and sends nothing; a callback
/// that is not a string or is "" calls nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpDeleteAsync", luaHttpDeleteAsync);
/// HttpGetAndWait(url: string, [timeout: number = 30], [headers: table],
///     [identify: any]) -> string|nil, number, string
/// Sends a GET request and blocks the calling script thread until it ends, at most `timeout`
/// seconds (0 or less: 30); it must run in a thread. Gives the reply text; on a failure, nil, the
/// HTTP status (0 when no reply came) and the error text (such as "Http Status: 404; <reply>").
/// With a fourth argument (any value), the engine's identification headers are added when `url`
/// is on the web service's own address.
/// Bad: no argument at all reports "HttpGetAndWait: no URL given" and gives nil at once; called
/// outside a script thread it prints "HttpGetAndWait outside a script thread does not wait" and
/// gives nothing at once, while the request still runs to its end.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpGetAndWait", luaHttpGetAndWait);
/// HttpPostAndWait(url: string, [body: string], [timeout: number = 30],
///     [headers: table], [identify: any]) -> string|nil, number, string
/// Sends a POST request with `body` (as JSON unless `headers` sets "Content-Type") and blocks the
/// calling script thread until it ends, at most `timeout` seconds (0 or less: 30); it must run in
/// a thread. Gives the reply text, or nil, the HTTP status (0 when no reply came) and the error
/// text. Note the order: the body comes before the time-out here.
/// Bad: no argument at all reports "HttpPostAndWait: no URL given" and gives nil at once;
/// called outside a script thread it prints "HttpPostAndWait outside a script thread does not wait" and
/// gives nothing at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpPostAndWait", luaHttpPostAndWait);
/// HttpDeleteAndWait(url: string, [body: string], [timeout: number = 30], [headers: table],
///     [identify: any]) -> string|nil, number, string
/// Sends a DELETE request with `body` and blocks the calling script thread until it ends, at most
/// `timeout` seconds; it must run in a thread. The request follows a redirect only to its own
/// scheme, host and port; a redirect elsewhere is not followed and gives nil, its 3xx status and
/// "Http Status: <status>; <reply>". Results and arguments as `HttpPostAndWait`.
/// Bad: no argument at all reports "HttpDeleteAndWait: no URL given" and gives nil at once;
/// called outside a script thread it prints "HttpDeleteAndWait outside a script thread does not wait" and
/// gives nothing at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpDeleteAndWait", luaHttpDeleteAndWait);
/// HttpParseJson(text: string) -> any
/// The script value of the JSON `text`: objects and arrays become tables, numbers become script
/// numbers, object keys made only of digits become number keys. A null inside an array leaves no
/// entry, so later elements move down ([1,null,3] gives {1, 3}). Comments are allowed.
/// Bad: "" or a value that is not a string or number reports "HttpParseJson: no JSON text given"
/// and gives nil; text that does not parse (or nests deeper than 100) reports "HttpParseJson:
/// <parse error>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpParseJson", luaHttpParseJson);
/// HttpToJson(value: any) -> string
/// `value` as compact JSON text: a table whose keys are 1, 2, 3... in order becomes an array,
/// any other table an object (number keys written as text); numbers print like "%g" (1000000
/// gives "1e+06"). Gives "null" without an argument.
/// Bad: a table key that is neither a string nor a number (true, say), or a number that is
/// not finite (1/0), anywhere in `value` gives "". Functions, threads, a table met a second
/// time (a cycle or a shared table) and nesting deeper than 100 are written as null.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpToJson", luaHttpToJson);
/// UploadCachedObjectToServer(resource: resource, document: string, [later: bool = false]) -> nothing
/// Writes the object of `resource` (a property set, say; loaded first when nothing has loaded it)
/// as JSON and sends it to the web service as the document named `document`; with `later` true it waits until
/// `UploadPendingObjectsToServer`. Returns at once; the script hears nothing of the outcome. A
/// send that fails as a whole keeps the document for the next send.
/// Bad: a resource that is not there reports "UploadCachedObjectToServer: no resource for
/// '<document>'"; one that cannot be loaded prints "Network resources: no object to upload for
/// '<name>'"; either sends nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "UploadCachedObjectToServer", luaUploadCachedObjectToServer);
/// UploadPendingObjectsToServer() -> nothing
/// Sends every document staged by `UploadCachedObjectToServer(..., true)` (and any left from a
/// failed send) to the web service in one request, and returns at once. Does nothing when none
/// is staged.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "UploadPendingObjectsToServer", luaUploadPendingObjectsToServer);
/// SerializeDownloadedObject(resource: resource, document: string) -> nothing
/// Reads the downloaded document `document` (see `DownloadDocumentsFromServer`) into the object
/// of `resource` (loaded first when nothing has loaded it), as JSON written by `UploadCachedObjectToServer`; the document is then
/// used up. A document that does not read stays for another try, and the object, which may be
/// half overwritten, is unloaded so that it reloads from its own resource.
/// Bad: a resource that is not there reports "SerializeDownloadedObject: no resource for
/// '<document>'"; a document that was not downloaded prints "Network resources: no record of
/// '<document>'"; either changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "SerializeDownloadedObject", luaSerializeDownloadedObject);
/// SaveDownloadedDocumentAsPropertySet(document: string, resource: string) -> bool
/// Makes a property set from the downloaded JSON document `document` and gives it the resource
/// name `resource`, replacing what was cached there: a plain name ("scores.prop") is kept in
/// memory only, never unloaded; a name with a location ("<User>/scores.prop") is saved there.
/// True when done; the document is then used up.
/// Bad: an empty or unusable resource name reports "SaveDownloadedDocumentAsPropertySet: bad
/// resource '<name>'"; an unknown location reports "... no location for '<name>'"; a document
/// that was not downloaded reports "... no document '<name>'"; each gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "SaveDownloadedDocumentAsPropertySet", luaSaveDownloadedDocumentAsPropertySet);
/// DownloadDocumentRetrieve(document: string) -> string|nil
/// The text of the downloaded document `document` (see `DownloadDocumentsFromServer`), without
/// its final line ends; the document is then used up, so a second call gives nil.
/// Bad: a document that was not downloaded reports "DownloadDocumentRetrieve: no document
/// '<document>'" (after "Network resources: no record of '<document>'") and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "DownloadDocumentRetrieve", luaDownloadDocumentRetrieve);
/// DownloadDocumentsFromServer(callback: string, [names: table]) -> nothing
/// Asks the web service for the documents named by the values of `names` (all it holds for the
/// player without `names`) and returns at once; each document that arrives is kept until read by
/// `DownloadDocumentRetrieve`, `SerializeDownloadedObject` or
/// `SaveDownloadedDocumentAsPropertySet`. Then the global function `callback` is called on the
/// main thread with true, or with false and the error text when the request failed. The time-out
/// is 600 seconds.
/// Bad: a callback that is not a string or is "" calls nothing; a `names` that is not a table
/// asks for every document; without the network resource manager it reports
/// "DownloadDocumentsFromServer: no network resource manager" and sends nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "DownloadDocumentsFromServer", luaDownloadDocumentsFromServer);
/// GetKelvaneApplicationID(...) -> string
/// Always "" here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "GetKelvaneApplicationID", luaGetKelvaneApplicationID);
/// HttpSignedGetAsync(url: string, callback: string, [timeout: number = 30]) -> nothing
/// Sends a GET request as `HttpGetAsync` does, without headers of the script's: it adds no
/// identification headers either, whatever its name says. When it ends, the global function
/// named `callback` is called on the main thread with the reply text, or "" on any failure.
/// Bad: no argument at all reports "HttpSignedGetAsync: no URL given" and sends nothing; a
/// callback that is not a string or is "" calls nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpSignedGetAsync", luaHttpSignedGetAsync);
/// HttpSignedPostAsync(url: string, callback: string, [timeout: number = 30], [body: string]) -> nothing
/// Sends a POST request with `body` as `HttpPostAsync` does, without headers of the script's and
/// without identification headers, whatever its name says. When it ends, the global function
/// named `callback` is called on the main thread with the reply text, or "" on any failure.
/// Bad: no argument at all reports "HttpSignedPostAsync: no URL given" and sends nothing; a
/// callback that is not a string or is "" calls nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpSignedPostAsync", luaHttpSignedPostAsync);
/// HttpSignedGetAndWait(url: string, [timeout: number = 30]) -> string|nil, number, string
/// Sends a GET request and blocks the calling script thread until it ends, as `HttpGetAndWait`
/// does, with no identification headers whatever its name says; it must run in a thread. Gives
/// the reply text, or nil, the HTTP status (0 when no reply came) and the error text.
/// Bad: no argument at all reports "HttpSignedGetAndWait: no URL given" and gives nil at once;
/// called outside a script thread it prints "HttpSignedGetAndWait outside a script thread does not wait" and
/// gives nothing at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpSignedGetAndWait", luaHttpSignedGetAndWait);
/// HttpSignedPostAndWait(url: string, [body: string], [timeout: number = 30]) -> string|nil, number, string
/// Sends a POST request with `body` and blocks the calling script thread until it ends, as
/// `HttpPostAndWait` does, with no identification headers whatever its name says; it must run in
/// a thread. Gives the reply text, or nil, the HTTP status and the error text.
/// Bad: no argument at all reports "HttpSignedPostAndWait: no URL given" and gives nil at once;
/// called outside a script thread it prints "HttpSignedPostAndWait outside a script thread does not wait" and
/// gives nothing at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Http, "HttpSignedPostAndWait", luaHttpSignedPostAndWait);
