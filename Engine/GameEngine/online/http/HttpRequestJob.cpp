/*
 * Carries one request to a pool worker and hands the reply to a native callback, a script function
 * or both. Queue passes the job to Run, which performs the transfer, notifies and deletes the job,
 * so it must come from new.
 */
#include "online/http/HttpRequestJob.h"

#include "core/threads/ThreadPool.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/ScriptManager.h"

HttpRequestJob::HttpRequestJob(const String& url, const String& scriptCallback, HttpRequestCompletionFn completion,
                               void* user, HttpMethod method, const String& body, int32_t timeoutSeconds,
                               const Map<String, String>* headers)
    : mRequest(url, method, body, timeoutSeconds, headers),
      mpCompletion(completion),
      mScriptCallback(scriptCallback),
      mpUser(user) {
    HttpPendingRequestBegin();
}

HttpRequestJob::~HttpRequestJob() {
    HttpPendingRequestEnd();
}

void HttpRequestJob::Run(void* pJob) {
    auto* job = static_cast<HttpRequestJob*>(pJob);
    // The result is dropped: both callbacks follow a failed transfer too, so a completion must
    // check mResponse itself.
    job->mRequest.Perform();
    if (job->mpCompletion != nullptr)
        job->mpCompletion(job, job->mpUser);
    if (!job->mScriptCallback.empty()) {
        // Comes after the completion, which therefore sees the body before it is reduced.
        job->mRequest.ResolveItemResponse();
        auto* call = new QueuedScriptCall(job->mScriptCallback);
        const String body = job->mRequest.mResponse.mBody;
        call->AddArgument(&body, GetTypeDescription<String>());
        ScriptManager::QueueCall(call);
    }
    delete job;
}

void HttpRequestJob::Queue(HttpRequestJob* job) {
    if (job == nullptr)
        return;
    // The worker copies the reply through the String description: made here, on the queuing
    // thread, not first on a worker.
    if (!job->mScriptCallback.empty())
        GetTypeDescription<String>();
    ThreadPool* pool = ThreadPool::GetPool(ThreadPool::kHttpPool);
    // Either way Run deletes the job, so the caller must not touch it after Queue.
    if (pool == nullptr || !pool->QueueWorkItem(&HttpRequestJob::Run, job))
        Run(job);
}
