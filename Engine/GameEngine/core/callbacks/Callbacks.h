#pragma once
// Callbacks: the engine's list of callback objects (FunctionBase), called in the order they
// were added. The list owns its callbacks: removing or clearing deletes them. It is a
// circular singly linked list through the callbacks' own links, kept as a pointer to the
// last one (whose link is the first), so it never allocates.
//
// Walks read each callback's link and the list's last callback before calling it: a
// callback may remove itself during its call, and callbacks added during a walk are reached
// in the same walk unless they were added during the call of the last one. A callback must
// not remove or clear other callbacks of the list it is being called from.
//
// No lock: a list belongs to the thread that owns its owner.
// The script callbacks (AddLuaCallback) are defined with the script layer (LUAFunction.cpp):
// only code above it calls them.
#include <cstdint>

class FunctionBase;
class MetaClassDescription;
class String;
struct lua_State;

class Callbacks {
public:
    Callbacks() = default;
    // Clear.
    ~Callbacks();
    Callbacks(const Callbacks&) = delete;
    Callbacks& operator=(const Callbacks&) = delete;

    // The number of callbacks.
    int32_t GetCount() const;
    bool IsEmpty() const { return mpLast == nullptr; }
    // Deletes every callback, first to last, and empties the list.
    void Clear();
    // True when a callback of the list equals `probe` (FunctionBase::Equals).
    bool HasCallback(const FunctionBase* probe) const;
    bool Contains(const FunctionBase* probe) const { return HasCallback(probe); }

    // Appends `callback`; the list owns it from then on. False, with a console message and
    // the caller still owning it, for a null callback or one already in a list.
    bool AddCallback(FunctionBase* callback);
    // Appends a script callback (LUAFunction): the main state's global function `name`, the
    // value at `index` of the main state, or the value at `index` of `L`. True.
    bool AddLuaCallback(const String& name);
    bool AddLuaCallback(int index);
    bool AddLuaCallback(lua_State* L, int index);
    // Removes and deletes the first callback equal to `probe`, which the caller keeps. False
    // when none is equal.
    bool RemoveCallback(const FunctionBase* probe);
    // Removes and deletes every callback bound to `object` (FunctionBase::GetBoundObject) in
    // one walk; answers how many. A null object removes nothing.
    int32_t RemoveCallbacksForObject(const void* object);

    // Calls every callback with the value pointer and its type description; answers how many
    // were called (0 for an empty list).
    int32_t Call(void* argument, MetaClassDescription* type);
    // Calls only the callbacks bound to `object`; answers how many were called and sets
    // *pOutSkipped (when given) when a callback bound to something else was passed over.
    int32_t CallForObject(const void* object, void* argument, MetaClassDescription* type, bool* pOutSkipped);
    // The same for the callbacks bound to a member of `objects` (an ordered set of object
    // pointers with lower_bound); 0 at once, the flag untouched, without a set.
    template <class ObjectSet>
    int32_t CallForObjects(const ObjectSet* objects, void* argument, MetaClassDescription* type, bool* pOutSkipped) {
        if (objects == nullptr)
            return 0;
        return CallMatching(
            [](const void* bound, const void* context) {
                const ObjectSet& set = *static_cast<const ObjectSet*>(context);
                const auto found = set.lower_bound(const_cast<void*>(bound));
                return found != set.end() && *found == bound;
            },
            objects, argument, type, pOutSkipped);
    }
    // The same for the callbacks whose bound object `match` accepts (with `context`).
    int32_t CallMatching(bool (*match)(const void* object, const void* context), const void* context,
                         void* argument, MetaClassDescription* type, bool* pOutSkipped);
    // The same with the four-value call.
    int32_t CallWith4(uint64_t a, uint64_t b, uint64_t c, uint64_t d);

    // The first callback; null for an empty list. With FunctionBase::GetNext this walks the
    // list: the last callback's next is the first again.
    FunctionBase* GetFirst() const;
    FunctionBase* GetLast() const { return mpLast; }

private:
    template <class Visit>
    int32_t Walk(Visit visit);
    // Takes `callback` out of the list; `previous` is the callback before it.
    void Unlink(FunctionBase* previous, FunctionBase* callback);

    FunctionBase* mpLast = nullptr;
};
