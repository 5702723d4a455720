#pragma once
// The abstract base of every engine container (DCArray, Map, Set, List, Deque). Code that does
// not know a container's element type works through it: elements, keys and their type
// descriptions are handed over as untyped pointers and MetaClassDescription pointers, and
// addressed by a zero-based index in the container's own order (storage order, key order,
// front to back).
//
// A container owns a list of modification callbacks. Its own operations notify nobody; the
// notifying wrappers (...AndNotify) call the operation and then every callback. Code acting for
// the user (script container functions, value conversion) uses the wrappers; engine code that
// fills its own containers calls the operations directly.
//
// Copying a container copies its elements only: the callbacks and the script binding stay with
// the object that has them.
#include "core/callbacks/Callbacks.h"
#include "core/text/String.h"

class MetaClassDescription;
struct MetaMemberRecord;

// The meta operation ids that the containers run on their elements and keys (the meta
// layer's numbering).
enum ContainerMetaOperationId : int {
    eContainerOp_StateCrc = 15,
    eContainerOp_ToString = 23,
    eContainerOp_CollectByType = 28,
};

class ContainerInterface {
public:
    // The state of one iteration, owned by the caller. The container allocates the state; the
    // iterator frees it with the container's free function when it is reset or destroyed. A
    // null state (the allocation failed) iterates nothing.
    class Iterator {
    public:
        using FreeFn = void (*)(void* state);

        Iterator() = default;
        Iterator(void* state, FreeFn freeState) : mpState(state), mpfnFree(freeState) {}
        Iterator(Iterator&& other) noexcept;
        Iterator& operator=(Iterator&& other) noexcept;
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // Frees the state with its free function, then clears both.
        ~Iterator() { Release(); }
        void Release();

        void* mpState = nullptr;
        FreeFn mpfnFree = nullptr;
    };

    // No callbacks, not script-bound.
    ContainerInterface() = default;
    // Takes nothing from the source: the copy starts with no callbacks and unbound.
    ContainerInterface(const ContainerInterface&) {}
    // Copies nothing; the target keeps its callbacks and binding.
    ContainerInterface& operator=(const ContainerInterface&) { return *this; }
    // Destroys the wrapping script object when the container is script-bound (through the
    // script runtime's releaser), then every modification callback (ReleaseInterfacePart).
    virtual ~ContainerInterface();

    // ---- Element access ------------------------------------------------------------------
    // The description of the element type (of the value for a map); null while the meta layer
    // has not described it.
    virtual MetaClassDescription* GetElementMetaClassDescription() = 0;
    virtual int GetNumElements() const = 0;
    // The decimal index for unkeyed containers, the key's text for keyed ones; empty text
    // for an index that selects no element.
    virtual String GetElementName(int index) = 0;
    // The element's address, valid until the next change; null for an index that selects none.
    virtual void* GetElement(int index) = 0;

    // ---- Iteration (index-based here; Map and List walk their nodes) ---------------------
    // An iterator on the first element.
    virtual Iterator CreateIterator();
    // Frees the old state and starts again at the first element.
    virtual void ResetIterator(Iterator& iterator);
    virtual bool IteratorAtEnd(const Iterator& iterator);
    // Moves to the next element; true while that is not the end.
    virtual bool IteratorNext(Iterator& iterator);
    virtual String IteratorGetElementName(const Iterator& iterator);
    virtual void* IteratorGetElement(const Iterator& iterator);
    virtual void* IteratorGetKey(const Iterator& iterator);

    // ---- Keys ----------------------------------------------------------------------------
    virtual bool IsKeyed() const { return false; }
    // The key's address; null for unkeyed containers and for an index that selects none.
    virtual void* GetKey(int /*index*/) { return nullptr; }
    virtual MetaClassDescription* GetKeyMetaClassDescription() { return nullptr; }
    virtual bool IsContainer() const { return true; }

    // ---- Changes (none of these notifies) ------------------------------------------------
    // Exposes `count` elements that the caller constructs in place; only DCArray supports it.
    virtual bool AllocateElements(int /*count*/) { return false; }
    // Removes every element from the last index down, notifying after each removal.
    virtual void ClearElements();
    virtual void RemoveElement(int index) = 0;
    // `value` points to an element of the element type, or is null for the default element.
    // Keyed containers place the value by `key` and ignore the index; unkeyed ones ignore
    // the key. `valueType` is passed along and not read.
    virtual void InsertElement(int index, const void* key, const void* value, MetaClassDescription* valueType) = 0;
    virtual void SetElement(int index, const void* key, const void* value, MetaClassDescription* valueType) = 0;

    // ---- The concrete object -------------------------------------------------------------
    // The description of the concrete container type; null while the meta layer has not
    // described it.
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual void* GetConcreteObject() { return this; }

    // ---- Contiguous storage (after the fixed slots) ---------------------------------------
    // Elements lying back to back in iteration order: `mCount` of them, `mStride` bytes apart
    // from `mpFirst`.
    struct ElementRun {
        void* mpFirst = nullptr;
        int mCount = 0;
        int mStride = 0;
    };
    // The elements as one run, so that a walk makes no call per element; false (the run left
    // as it was) for a container whose elements are not contiguous. Valid until the next change.
    virtual bool GetElementRun(ElementRun* /*pRun*/) { return false; }

    // ---- Notifying wrappers --------------------------------------------------------------
    // AllocateElements, then the callbacks only when it answered true.
    bool AllocateElementsAndNotify(int count);
    void ClearElementsAndNotify();
    void RemoveElementAndNotify(int index);
    void InsertElementAndNotify(int index, const void* key, const void* value, MetaClassDescription* valueType);
    void SetElementAndNotify(int index, const void* key, const void* value, MetaClassDescription* valueType);
    // Calls every modification callback in list order with a Ptr<ContainerInterface> to this
    // container and the description shared by all Ptr types.
    void NotifyModified();

    Callbacks& GetModifiedCallbacks() { return mModifiedCallbacks; }
    bool IsScriptBound() const { return mbScriptBound; }

    // ---- Meta operations of the ContainerInterface description ---------------------------
    // The object is the ContainerInterface part of a container; each answers 1 unless said.
    // AttachScript: marks the container as wrapped by a script object.
    static int MetaOperation_ScriptLock(void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // DetachScript: clears the mark.
    static int MetaOperation_ScriptUnlock(void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // CollectByType: runs the element type's CollectByType (or the default) on every element
    // with the same user data; the results are not examined.
    static int MetaOperation_CollectObjectsOfType(void* object, MetaClassDescription* type, MetaMemberRecord* member,
                                                  void* userData);
    // StateCrc: runs the element type's StateCrc (or the default) on every element in
    // iteration order with the same user data. Answers 0 when an element answered 0 or has
    // no description (every element is still visited); an empty container answers 1.
    // Not the first four bytes of each element as they lie in memory: for a String, a handle
    // or a ResourceAddress those are an address, so equal sets would checksum differently
    // from run to run and a changed text would go unseen. For 32-bit values both agree.
    static int MetaOperation_StateCrc(void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // ToString (user data: the String result): containers have no text form; the text is
    // left as it was.
    static int ToString(void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // FromString (user data: the const String text). A keyed container is left as it is (1).
    // An unkeyed container becomes empty, with the callbacks run once, only for a text that
    // holds no element (empty or blanks only); for any other text the elements cannot be made
    // here, so it answers 0 and keeps its contents.
    static int SetFromString(void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // The resolve-concrete entry of the description's lifecycle table: replaces the
    // ContainerInterface pointer at `ppObject` by the concrete object and stores its type in
    // *ppOutType. A null or empty pointer resolves to nothing (*ppOutType null).
    static void MetaResolveConcrete(void** ppObject, MetaClassDescription** ppOutType);

    // What the script runtime does with the script object wrapping a container that is
    // destroyed while script-bound: find it and destroy it.
    using ScriptObjectReleaser = void (*)(ContainerInterface* container);
    // Installed by the script runtime when it starts; null removes it.
    static void SetScriptObjectReleaser(ScriptObjectReleaser releaser);

protected:
    // The teardown of this part: the wrapping script object (when script-bound), then the
    // modification callbacks. Containers whose elements sit in pooled nodes call it first in
    // their destructors, so the interface part is given up before the nodes; it runs once.
    void ReleaseInterfacePart();

    // Index iteration state: allocates an int holding `index`; null when that fails.
    static Iterator MakeIndexIterator(int index);
    // The index held by an index iterator; -1 for a null state.
    static int IteratorIndex(const Iterator& iterator) {
        return iterator.mpState != nullptr ? *static_cast<const int*>(iterator.mpState) : -1;
    }

private:
    Callbacks mModifiedCallbacks;
    bool mbScriptBound = false;
};
