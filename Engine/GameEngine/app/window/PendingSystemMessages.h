#pragma once
// System messages: notices of the platform that the game window can show in its
// system-message mode, and the engine's one queue of pending system-message work, which the
// frame driver runs once at the end of every frame, after the updates and the rendering.
//
//     const int32_t id = PendingSystemMessages::Get().Add([] { ShowNotice(); });
//
// Main thread only. The queue lives for the whole process, across engine restarts.
#include <cstdint>
#include <functional>

#include "containers/DCArray.h"
#include "containers/Map.h"

class PendingSystemMessages {
public:
    using Callback = std::function<void()>;

    PendingSystemMessages() = default;
    PendingSystemMessages(const PendingSystemMessages&) = delete;
    PendingSystemMessages& operator=(const PendingSystemMessages&) = delete;

    // The process's queue.
    static PendingSystemMessages& Get();

    // Queues `callback` under a new identifier (from 1, never reused) and answers it.
    int32_t Add(Callback callback);
    // Whether work with `id` waits for the next update.
    bool Contains(int32_t id) const;
    // Runs the queued work in the order it was added; work added meanwhile runs in the same
    // pass. Then empties the queue.
    void Update();
    int32_t GetPendingCount() const { return mOrder.GetSize(); }

private:
    int32_t mNextId = 1;
    Map<int32_t, Callback> mCallbacks;
    DCArray<int32_t> mOrder;
};

// One system message: its text per language index (owned copies) and its settings.
class SystemMessageBase {
public:
    SystemMessageBase() = default;
    SystemMessageBase(int32_t id, int32_t value, float seconds, bool flag)
        : mValue(value), mSeconds(seconds), mId(id), mbFlag(flag) {}
    SystemMessageBase(const SystemMessageBase&) = delete;
    SystemMessageBase& operator=(const SystemMessageBase&) = delete;
    virtual ~SystemMessageBase();

    // What a platform's message does: shown, hidden, updated, answered, asked for its state.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Update() = 0;
    virtual void Answer(int32_t choice) = 0;
    virtual bool IsShowing() const = 0;

    // Copies `text` for the current language (replacing an earlier text).
    void SetText(const char* text);
    // The text of the current language, or null.
    const char* GetText() const;
    // The language index texts are stored under (0 until the localization sets one).
    static void SetCurrentLanguage(int32_t languageIndex);
    static int32_t GetCurrentLanguage();

    int32_t GetId() const { return mId; }
    void SetId(int32_t id) { mId = id; }
    int32_t GetValue() const { return mValue; }
    float GetSeconds() const { return mSeconds; }
    bool GetFlag() const { return mbFlag; }

private:
    Map<int32_t, char*> mTexts;
    int32_t mValue = 1;
    float mSeconds = 5.0f;
    int32_t mId = -1;
    bool mbFlag = true;
};

// The messages of one platform, owned by identifier.
class SystemMessageCollectionBase {
public:
    SystemMessageCollectionBase() = default;
    SystemMessageCollectionBase(const SystemMessageCollectionBase&) = delete;
    SystemMessageCollectionBase& operator=(const SystemMessageCollectionBase&) = delete;
    virtual ~SystemMessageCollectionBase();

    // The message `id`; made through CreateMessage and kept when the collection has none.
    // Null only when the factory makes none.
    SystemMessageBase* Find(int32_t id);
    bool Contains(int32_t id) const { return mMessages.count(id) != 0; }
    int32_t GetCount() const { return static_cast<int32_t>(mMessages.size()); }
    virtual void ResetCounter() { mCounter = 0; }
    int32_t GetCounter() const { return mCounter; }

protected:
    // A new message of this platform for `id`.
    virtual SystemMessageBase* CreateMessage(int32_t id) = 0;

    Map<int32_t, SystemMessageBase*> mMessages;
    int32_t mCounter = 0;
    int32_t* mpValues = nullptr;
};
