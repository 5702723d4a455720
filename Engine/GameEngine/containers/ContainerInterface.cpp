/*
 * Default behaviour for containers reached by index. An iterator owns a heap-held position, and
 * walking and clearing are built on the container's own count, access and removal methods. The
 * notifying wrappers make a change and then call the modified callbacks. The meta operations take
 * the container as an untyped pointer and set its script flag, run an element operation over that
 * same iteration, or empty it from a blank text.
 */
#include "containers/ContainerInterface.h"

#include <atomic>

#include "core/base/MetaOperationHook.h"
#include "core/base/Ptr.h"
#include "core/base/TypeDescriptionHook.h"

class PtrBase;

namespace {

std::atomic<ContainerInterface::ScriptObjectReleaser> gScriptObjectReleaser{nullptr};

// Matches the `new int` in MakeIndexIterator; an iterator holding another kind of state needs its
// own free function.
void FreeIndexState(void* state) { delete static_cast<int*>(state); }

// True for a text that holds nothing but blanks, tabs and line breaks.
bool IsBlankText(const String& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    // An empty text has no character to fail on, so it counts as blank.
    return true;
}

// Runs operation `operationId` of the element type on every element in iteration order;
// answers 0 when an element (or its missing description) answered 0, else 1.
int RunOnEveryElement(ContainerInterface& container, int operationId, void* userData) {
    if (container.GetNumElements() <= 0)
        return 1;
    int result = 1;
    ContainerInterface::Iterator iterator = container.CreateIterator();
    while (!container.IteratorAtEnd(iterator)) {
        MetaClassDescription* elementType = container.GetElementMetaClassDescription();
        void* element = container.IteratorGetElement(iterator);
        // A failing element lowers the result but does not end the walk, so later elements still
        // get the operation.
        if (MetaOperationHook::Run(operationId, element, elementType, nullptr, userData) == 0)
            result = 0;
        if (!container.IteratorNext(iterator))
            break;
    }
    return result;
}

}  // namespace

// ---- Iterator -----------------------------------------------------------------------------

ContainerInterface::Iterator::Iterator(Iterator&& other) noexcept : mpState(other.mpState), mpfnFree(other.mpfnFree) {
    // Emptying the source leaves the state with one owner; otherwise both iterators would free it.
    other.mpState = nullptr;
    other.mpfnFree = nullptr;
}

ContainerInterface::Iterator& ContainerInterface::Iterator::operator=(Iterator&& other) noexcept {
    // Without this test, moving an iterator onto itself would free its state and leave it empty.
    if (this != &other) {
        Release();
        mpState = other.mpState;
        mpfnFree = other.mpfnFree;
        other.mpState = nullptr;
        other.mpfnFree = nullptr;
    }
    return *this;
}

void ContainerInterface::Iterator::Release() {
    if (mpfnFree != nullptr)
        mpfnFree(mpState);
    // With both pointers null, a second Release does nothing.
    mpState = nullptr;
    mpfnFree = nullptr;
}

// ---- Lifecycle ----------------------------------------------------------------------------

ContainerInterface::~ContainerInterface() { ReleaseInterfacePart(); }

void ContainerInterface::ReleaseInterfacePart() {
    if (mbScriptBound) {
        // Dropped before the releaser runs, so a repeated or nested call does not release the
        // script object twice.
        mbScriptBound = false;
        // The acquire load pairs with the release store in SetScriptObjectReleaser, so whatever
        // the installing thread wrote before the store is visible to the releaser. With none
        // installed, only the flag is dropped.
        const ScriptObjectReleaser releaser = gScriptObjectReleaser.load(std::memory_order_acquire);
        if (releaser != nullptr)
            releaser(this);
    }
    mModifiedCallbacks.Clear();
}

void ContainerInterface::SetScriptObjectReleaser(ScriptObjectReleaser releaser) {
    gScriptObjectReleaser.store(releaser, std::memory_order_release);
}

// ---- Index iteration ----------------------------------------------------------------------

ContainerInterface::Iterator ContainerInterface::MakeIndexIterator(int index) {
    int* state = new int(index);
    return state != nullptr ? Iterator(state, &FreeIndexState) : Iterator();
}

ContainerInterface::Iterator ContainerInterface::CreateIterator() { return MakeIndexIterator(0); }

// Takes a whole new state instead of setting the old index to 0, so an iterator that was moved
// from can be used again too.
void ContainerInterface::ResetIterator(Iterator& iterator) { iterator = CreateIterator(); }

bool ContainerInterface::IteratorAtEnd(const Iterator& iterator) {
    const int index = IteratorIndex(iterator);
    // The count is read at each call, so an iterator at index 3 is at the end as soon as the
    // container shrinks to 3 elements.
    return index < 0 || index >= GetNumElements();
}

bool ContainerInterface::IteratorNext(Iterator& iterator) {
    if (iterator.mpState == nullptr)
        return false;
    int& index = *static_cast<int*>(iterator.mpState);
    // The index moves even past the last element: with 3 elements, the step from 2 stores 3 and
    // answers false, and IteratorAtEnd then agrees.
    ++index;
    return index < GetNumElements();
}

String ContainerInterface::IteratorGetElementName(const Iterator& iterator) {
    return IteratorAtEnd(iterator) ? String() : GetElementName(IteratorIndex(iterator));
}

void* ContainerInterface::IteratorGetElement(const Iterator& iterator) {
    return IteratorAtEnd(iterator) ? nullptr : GetElement(IteratorIndex(iterator));
}

void* ContainerInterface::IteratorGetKey(const Iterator& iterator) {
    return IteratorAtEnd(iterator) ? nullptr : GetKey(IteratorIndex(iterator));
}

// ---- Changes ------------------------------------------------------------------------------

void ContainerInterface::ClearElements() {
    // Going down from the last index keeps the indices still to be visited valid when a removal
    // closes the gap.
    for (int index = GetNumElements() - 1; index >= 0; --index) {
        RemoveElement(index);
        NotifyModified();
    }
}

MetaClassDescription* ContainerInterface::GetMetaClassDescription() {
    return GetHookedTypeDescription<ContainerInterface>();
}

// ---- Notifying wrappers -------------------------------------------------------------------

bool ContainerInterface::AllocateElementsAndNotify(int count) {
    const bool allocated = AllocateElements(count);
    // A failed allocation stays silent; the wrappers below notify without asking whether anything
    // changed.
    if (allocated)
        NotifyModified();
    return allocated;
}

void ContainerInterface::ClearElementsAndNotify() {
    ClearElements();
    // Comes on top of the calls ClearElements makes: with the version above, three elements give
    // four notifications, and an empty container gives one.
    NotifyModified();
}

void ContainerInterface::RemoveElementAndNotify(int index) {
    RemoveElement(index);
    NotifyModified();
}

void ContainerInterface::InsertElementAndNotify(int index, const void* key, const void* value,
                                                MetaClassDescription* valueType) {
    InsertElement(index, key, value, valueType);
    NotifyModified();
}

void ContainerInterface::SetElementAndNotify(int index, const void* key, const void* value,
                                             MetaClassDescription* valueType) {
    SetElement(index, key, value, valueType);
    NotifyModified();
}

void ContainerInterface::NotifyModified() {
    // The callbacks receive the address of this local pointer, which is valid only during the
    // call; one that needs the container later must copy the Ptr, not keep the address.
    Ptr<ContainerInterface> self(this);
    mModifiedCallbacks.Call(&self, GetHookedTypeDescription<Ptr<PtrBase>>());
}

// ---- Meta operations ----------------------------------------------------------------------

int ContainerInterface::MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    // This flag is what makes ReleaseInterfacePart call the releaser; after an unlock the
    // container is destroyed without that call.
    static_cast<ContainerInterface*>(object)->mbScriptBound = true;
    return 1;
}

int ContainerInterface::MetaOperation_ScriptUnlock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    static_cast<ContainerInterface*>(object)->mbScriptBound = false;
    return 1;
}

int ContainerInterface::MetaOperation_CollectObjectsOfType(void* object, MetaClassDescription*, MetaMemberRecord*,
                                                           void* userData) {
    // The walk's result is dropped, so this answers 1 even when an element answered 0, unlike
    // MetaOperation_StateCrc.
    RunOnEveryElement(*static_cast<ContainerInterface*>(object), eContainerOp_CollectByType, userData);
    return 1;
}

int ContainerInterface::MetaOperation_StateCrc(void* object, MetaClassDescription*, MetaMemberRecord*, void* userData) {
    return RunOnEveryElement(*static_cast<ContainerInterface*>(object), eContainerOp_StateCrc, userData);
}

// Answers success without writing any text to the user data.
int ContainerInterface::ToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return 1; }

int ContainerInterface::SetFromString(void* object, MetaClassDescription*, MetaMemberRecord*, void* userData) {
    ContainerInterface& container = *static_cast<ContainerInterface*>(object);
    // A keyed container reports success and keeps its elements, whatever the text.
    if (container.IsKeyed())
        return 1;
    const String* text = static_cast<const String*>(userData);
    // Only a null or blank text is accepted, and it empties the container; a text such as "1 2"
    // answers 0 and changes nothing.
    if (text != nullptr && !IsBlankText(*text))
        return 0;
    container.ClearElements();
    container.NotifyModified();
    return 1;
}

void ContainerInterface::MetaResolveConcrete(void** ppObject, MetaClassDescription** ppOutType) {
    MetaClassDescription* type = nullptr;
    if (ppObject != nullptr && *ppObject != nullptr) {
        // The cast does not adjust the address, so *ppObject must point at the ContainerInterface
        // part of the object, which need not be where the whole object starts.
        ContainerInterface* container = static_cast<ContainerInterface*>(*ppObject);
        *ppObject = container->GetConcreteObject();
        // Asked through `container`, because *ppObject now holds the concrete object's address.
        // With no object, the type answered is null.
        type = container->GetMetaClassDescription();
    }
    if (ppOutType != nullptr)
        *ppOutType = type;
}
