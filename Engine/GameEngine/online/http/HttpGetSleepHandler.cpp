#include "online/http/HttpGetSleepHandler.h"

#include <lua.hpp>

#include "core/threads/ThreadPool.h"

HttpGetSleepHandler::HttpGetSleepHandler(const String& url, HttpMethod method, const String& body,
                                         int32_t timeoutSeconds, const Map<String, String>* headers)
    : ScriptSleepHandlerThreaded(ThreadPool::kHttpPool), mRequest(url, method, body, timeoutSeconds, headers) {}

void HttpGetSleepHandler::Start() {
    HttpPendingRequestBegin();
    ScriptSleepHandlerThreaded::Start();
}

void HttpGetSleepHandler::DoWork() {
    mRequest.Perform();
    HttpPendingRequestEnd();
}

void HttpGetSleepHandler::PushResults(lua_State* L) {
    HttpResponse& response = mRequest.mResponse;
    if (response.mError.empty() && !response.mBody.empty()) {
        mRequest.ResolveItemResponse();
        lua_pushlstring(L, response.mBody.c_str(), response.mBody.size());
        return;
    }
    lua_pushnil(L);
    lua_pushnumber(L, static_cast<lua_Number>(response.mStatusCode < 0 ? 0 : response.mStatusCode));
    lua_pushlstring(L, response.mError.c_str(), response.mError.size());
}
