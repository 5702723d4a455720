/*
 * Queued work is held twice, as a list of identifiers in order and a map from identifier to
 * callback; a pass walks the list, looks each callback up and then empties both. Message texts are
 * engine-heap copies stored under the language index that is current when they are set or read. A
 * collection builds each message at the first request for it and deletes them all with itself.
 */
#include "app/window/PendingSystemMessages.h"

#include <cstring>
#include <utility>

#include "core/memory/EngineHeap.h"

namespace {
int32_t sCurrentLanguage = 0;
}  // namespace

PendingSystemMessages& PendingSystemMessages::Get() {
    // Lives until the process ends: it outlives every engine pass.
    static PendingSystemMessages* spQueue = new PendingSystemMessages();
    return *spQueue;
}

int32_t PendingSystemMessages::Add(Callback callback) {
    const int32_t id = mNextId++;
    mOrder.AddElement(id);
    mCallbacks[id] = std::move(callback);
    return id;
}

bool PendingSystemMessages::Contains(int32_t id) const {
    return mCallbacks.count(id) != 0;
}

void PendingSystemMessages::Update() {
    // The count is read again after each call: work added by a callback runs in this pass.
    for (int32_t i = 0; i < mOrder.GetSize(); ++i) {
        Callback* callback = mCallbacks.FindValue(mOrder[i]);
        if (callback != nullptr && *callback) {
            Callback call = *callback;  // the map may grow while it runs
            call();
        }
    }
    // Both are emptied only after the walk, so Contains still answers true for an item while its
    // own callback runs.
    mOrder.Truncate(0);
    mCallbacks.clear();
}

SystemMessageBase::~SystemMessageBase() {
    for (auto& entry : mTexts)
        EngineHeap::Free(entry.second);
    mTexts.clear();
}

void SystemMessageBase::SetText(const char* text) {
    const size_t size = std::strlen(text != nullptr ? text : "") + 1;
    char* copy = static_cast<char*>(EngineHeap::Alloc(size, 8));
    if (copy == nullptr)
        return;
    // Null is stored as an empty text. The copy is complete before the old text is freed, so
    // `text` may be the pointer GetText returned, and a failed allocation leaves the old text in
    // place.
    std::memcpy(copy, text != nullptr ? text : "", size);
    char*& slot = mTexts[sCurrentLanguage];
    EngineHeap::Free(slot);
    slot = copy;
}

const char* SystemMessageBase::GetText() const {
    auto found = mTexts.find(sCurrentLanguage);
    return found != mTexts.end() ? found->second : nullptr;
}

void SystemMessageBase::SetCurrentLanguage(int32_t languageIndex) {
    sCurrentLanguage = languageIndex;
}

int32_t SystemMessageBase::GetCurrentLanguage() {
    return sCurrentLanguage;
}

SystemMessageCollectionBase::~SystemMessageCollectionBase() {
    for (auto& entry : mMessages)
        delete entry.second;
    mMessages.clear();
    delete[] mpValues;
}

SystemMessageBase* SystemMessageCollectionBase::Find(int32_t id) {
    if (SystemMessageBase** found = mMessages.FindValue(id))
        return *found;
    SystemMessageBase* message = CreateMessage(id);
    // A failed creation is not stored, so the next Find for this id asks the factory again.
    if (message == nullptr)
        return nullptr;
    message->SetId(id);
    mMessages[id] = message;
    return message;
}
