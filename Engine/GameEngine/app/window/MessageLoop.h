#pragma once
// The program's message loop object: the queue of messages for the main thread, the message
// filters (asked last-registered first) and the idle handlers (called first to last). Other
// parts of the shell add filters and handlers; the main loop walks them. Removing a filter or
// handler leaves an empty entry, which the walks skip, so removal during a walk is safe.
//
// Any thread may post. A signal handler may ask for the quit message (RequestQuitFromSignal):
// it only sets a lock-free flag, which the next Peek turns into the quit message.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "app/window/AppMessage.h"

class MessageFilter {
public:
    // True when the filter consumed the message.
    virtual bool PreTranslateMessage(AppMessage& message) = 0;

protected:
    ~MessageFilter() = default;
};

class IdleHandler {
public:
    // Called once per main-loop pass after the messages are pumped.
    virtual void OnIdle() = 0;

protected:
    ~IdleHandler() = default;
};

class MessageLoop {
public:
    MessageLoop() = default;
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The program's one message loop object.
    static MessageLoop& Get();

    void AddMessageFilter(MessageFilter* filter);
    void RemoveMessageFilter(MessageFilter* filter);
    void AddIdleHandler(IdleHandler* handler);
    void RemoveIdleHandler(IdleHandler* handler);

    // Offers the message to the filters, last registered first; true at the first that
    // consumes it.
    bool PreTranslateMessage(AppMessage& message);
    // Calls each idle handler first to last; the count is read again after each call, so a
    // handler added during the walk is called in the same walk.
    void RunIdleHandlers();

    // Appends a message to the queue. Any thread.
    void Post(const AppMessage& message);
    void PostQuit() { Post(AppMessage{eAppMessage_Quit, 0, 0}); }
    // Async-signal-safe: the next Peek returns the quit message.
    static void RequestQuitFromSignal();
    // Takes the next message: the quit message when a signal asked for it, else the oldest
    // queued message, else the next one from the platform layer. False when none waits.
    bool Peek(AppMessage* pOutMessage);
    // Blocks until a message may be waiting (queued, asked for by a signal, or from the
    // platform layer).
    void WaitMessage();
    // Whether a message waits, without taking it (one from the platform layer is moved to the
    // front of the queue).
    bool HasWaitingMessage();

    // Drops every queued message, filter and handler (tests, and the end of the program).
    void Reset();

private:
    std::vector<MessageFilter*> mFilters;
    std::vector<IdleHandler*> mIdleHandlers;
    std::mutex mQueueLock;
    std::condition_variable mQueueSignal;
    std::deque<AppMessage> mQueue;
    static inline std::atomic<bool> sQuitSignalled{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};
