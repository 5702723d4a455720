/*
 * Merges three sources into one stream of messages: a quit flag set from signals, a locked queue
 * that other code posts to, and the platform layer's own messages. Peek takes from them in that
 * order, while the waiting functions move a polled platform message to the front of the queue so
 * that Peek returns it next. Filters and idle handlers are plain pointers that the loop does not
 * own, and unlike the queue they are not locked.
 */
#include "app/window/MessageLoop.h"

#include <chrono>

#include "app/window/PlatformLayer.h"

namespace {

// How long WaitMessage blocks on the queue before it looks at the platform layer and the
// signal flag again.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

template <class T>
void RemoveEntry(std::vector<T*>& entries, T* entry) {
    // Slots are set to null rather than erased, so a filter or handler can remove itself while the
    // lists are being walked without shifting the entries behind it.
    for (T*& slot : entries)
        if (slot == entry)
            slot = nullptr;
}

}  // namespace

MessageLoop& MessageLoop::Get() {
    static MessageLoop sLoop;
    return sLoop;
}

void MessageLoop::AddMessageFilter(MessageFilter* filter) {
    if (filter != nullptr)
        mFilters.push_back(filter);
}

void MessageLoop::RemoveMessageFilter(MessageFilter* filter) {
    RemoveEntry(mFilters, filter);
}

void MessageLoop::AddIdleHandler(IdleHandler* handler) {
    if (handler != nullptr)
        mIdleHandlers.push_back(handler);
}

void MessageLoop::RemoveIdleHandler(IdleHandler* handler) {
    RemoveEntry(mIdleHandlers, handler);
}

bool MessageLoop::PreTranslateMessage(AppMessage& message) {
    // Runs from the newest filter to the oldest and stops at the first one that takes the message.
    for (size_t i = mFilters.size(); i-- > 0;) {
        if (i >= mFilters.size())
            continue;  // a filter removed entries behind it
        if (MessageFilter* filter = mFilters[i]; filter != nullptr && filter->PreTranslateMessage(message))
            return true;
    }
    return false;
}

void MessageLoop::RunIdleHandlers() {
    // The size is read again on each step, so a handler added during the pass still runs in it.
    for (size_t i = 0; i < mIdleHandlers.size(); ++i)
        if (IdleHandler* handler = mIdleHandlers[i])
            handler->OnIdle();
}

void MessageLoop::Post(const AppMessage& message) {
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mQueue.push_back(message);
    }
    // Signalled after the lock is released, so the woken thread does not immediately block on it.
    mQueueSignal.notify_one();
}

void MessageLoop::RequestQuitFromSignal() {
    // Just an atomic store, since a signal handler must not take a mutex. WaitMessage therefore
    // notices it at its next slice, not at once.
    sQuitSignalled.store(true, std::memory_order_relaxed);
}

bool MessageLoop::Peek(AppMessage* pOutMessage) {
    // The exchange clears the flag, so one request produces one quit message, ahead of anything
    // queued.
    if (sQuitSignalled.exchange(false, std::memory_order_relaxed)) {
        *pOutMessage = AppMessage{eAppMessage_Quit, 0, 0};
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        if (!mQueue.empty()) {
            *pOutMessage = mQueue.front();
            mQueue.pop_front();
            return true;
        }
    }
    return PlatformLayer::Get().PollMessage(pOutMessage);
}

void MessageLoop::WaitMessage() {
    for (;;) {
        if (sQuitSignalled.load(std::memory_order_relaxed))
            return;
        {
            std::unique_lock<std::mutex> lock(mQueueLock);
            if (!mQueue.empty() || mQueueSignal.wait_for(lock, kWaitSlice, [this] { return !mQueue.empty(); }))
                return;
        }
        AppMessage message;
        // Polled without holding the queue lock, because the mutex is not recursive and a Post
        // made during the poll would deadlock.
        if (PlatformLayer::Get().PollMessage(&message)) {
            std::lock_guard<std::mutex> guard(mQueueLock);
            mQueue.push_front(message);
            return;
        }
    }
}

bool MessageLoop::HasWaitingMessage() {
    // Reads the flag without clearing it, which leaves the quit for Peek to deliver.
    if (sQuitSignalled.load(std::memory_order_relaxed))
        return true;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        if (!mQueue.empty())
            return true;
    }
    AppMessage message;
    if (!PlatformLayer::Get().PollMessage(&message))
        return false;
    std::lock_guard<std::mutex> guard(mQueueLock);
    // Polling has already removed the message from the platform layer, so it is put back here or
    // it would be lost.
    mQueue.push_front(message);
    return true;
}

void MessageLoop::Reset() {
    mFilters.clear();
    mIdleHandlers.clear();
    std::lock_guard<std::mutex> guard(mQueueLock);
    mQueue.clear();
}
