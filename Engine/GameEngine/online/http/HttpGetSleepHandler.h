#pragma once
// The wait of a script thread on one HTTP request (the "AndWait" script functions). Start
// counts the request in flight and queues the transfer on the "HTTP" pool; the thread polls
// the handler each frame and, once the transfer ended, resumes with its results: the reply
// text, or nil, the status code and the error text.
//
// A thread killed while the transfer runs leaves the handler on the orphaned handlers
// (ScriptSleepHandler::AddOrphan), which keep it alive until its work item has ended.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "online/http/HttpRequestData.h"
#include "script/sleep/ScriptSleepHandlerThreaded.h"

class HttpGetSleepHandler : public ScriptSleepHandlerThreaded {
public:
    HttpGetSleepHandler(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                        const Map<String, String>* headers);

    // Counts the request in flight, then queues the work.
    void Start() override;
    // The transfer, then the end of the in-flight count.
    void DoWork() override;
    // One string (the reply) when there is no error and the body is not empty; else nil, the
    // status code (0 when no reply arrived) and the error text.
    void PushResults(lua_State* L) override;

    HttpRequestData mRequest;
};
