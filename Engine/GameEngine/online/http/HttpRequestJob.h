#pragma once
// A request run on a worker of the "HTTP" thread pool, for engine code and the asynchronous
// script functions. When the transfer ended, the completion function (if any) runs on that
// worker with the job, then a call of the script function named by the job (if any) is
// queued for the main thread with the reply text; then the job deletes itself. A job counts
// as an in-flight request from construction to destruction, so HTTP shutdown waits for it.
//
//     auto* job = new HttpRequestJob(url, String(), &OnReply, context, eHttpMethod_POST, body, 600, &headers);
//     HttpRequestJob::Queue(job);
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "online/http/HttpRequestData.h"

class HttpRequestJob;

// On the worker, after the transfer; must not keep the job, which is deleted right after.
using HttpRequestCompletionFn = void (*)(HttpRequestJob* job, void* user);

class HttpRequestJob {
public:
    HttpRequestJob(const String& url, const String& scriptCallback, HttpRequestCompletionFn completion, void* user,
                   HttpMethod method, const String& body, int32_t timeoutSeconds, const Map<String, String>* headers);
    ~HttpRequestJob();
    HttpRequestJob(const HttpRequestJob&) = delete;
    HttpRequestJob& operator=(const HttpRequestJob&) = delete;

    // The work item: runs `job` (an HttpRequestJob*) and deletes it.
    static void Run(void* job);
    // Queues `job` on the "HTTP" pool; without that pool, or when it cannot take the item,
    // runs it here at once. The job is owned by the work from here on.
    static void Queue(HttpRequestJob* job);

    HttpRequestData mRequest;
    HttpRequestCompletionFn mpCompletion;
    String mScriptCallback;
    void* mpUser;
};
