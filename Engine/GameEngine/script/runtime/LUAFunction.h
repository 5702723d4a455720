#pragma once
// LUAFunction: an engine callback (a FunctionBase of a Callbacks list) that calls a Lua
// function, so that scripts subscribe to the same notifications as engine code. It holds the
// function by a registry reference of the main state. Every live one is listed, so that the
// script runtime can release all of them before the state closes (ReleaseAll); a released
// callback stays in its list and does nothing when called.
//
// LUAPropertyKeyCallback: a Lua callback bound to one key of one property set; called with the
// key (a Symbol) and the key's current value, whether the set calls its key callbacks at once
// or in its deferred delivery pass.
//
// Main thread only.
#include <cstdint>

#include "containers/LinkedList.h"
#include "core/callbacks/FunctionBase.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct lua_State;
class PropertySet;

class LUAFunction : public FunctionBase {
public:
    // No function yet (calls do nothing).
    LUAFunction();
    // The global function `name` of the main state.
    explicit LUAFunction(const String& name);
    // The value at `index` of `L`.
    LUAFunction(lua_State* L, int index);
    ~LUAFunction() override;
    LUAFunction(const LUAFunction&) = delete;
    LUAFunction& operator=(const LUAFunction&) = delete;

    // Equal to another Lua callback holding the same reference or a raw-equal function.
    bool Equals(const FunctionBase& other) const override;
    // The description of LUAFunction itself: reflection reaches a Lua callback by it, but
    // never makes or copies one.
    MetaClassDescription* GetArgumentMetaClassDescription() const override;
    // Calls the function as a script thread with the argument as its one script value.
    void Call(void* argument, MetaClassDescription* type) override;

    // Holds the value at `index` of `L` instead; the reference held before is released.
    void SetFromStack(lua_State* L, int index);
    // Holds the main state's global `name` instead (nothing for an empty name or no global).
    void SetFromName(const String& name);
    // Releases the registry reference; calls then do nothing.
    virtual void Release();
    bool HasFunction() const { return mLuaRef > 0; }
    int GetReference() const { return mLuaRef; }

    // Releases every Lua callback's reference (before the state closes).
    static void ReleaseAll();
    // The live Lua callbacks, oldest first.
    static LUAFunction* GetFirstLive();
    LUAFunction* GetNextLive() const { return mpNext; }
    static int32_t GetCount();

protected:
    // Pushes the held function (nil without one); false without a state or function.
    bool PushFunction(lua_State* L) const;

private:
    friend class LinkedList<LUAFunction>;  // every live Lua callback
    LUAFunction* mpPrev = nullptr;
    LUAFunction* mpNext = nullptr;
    int mLuaRef = -1;
};

class LUAPropertyKeyCallback : public LUAFunction {
public:
    // Calls the value at `index` of `L` (a function, or the name of a global one) for `key` of
    // `pSet`. The set owns the callback once it is added to the key (Add).
    LUAPropertyKeyCallback(PropertySet* pSet, const Symbol& key, lua_State* L, int index);

    // Adds the callback to its key unless an equal one is there, which then keeps the key
    // (this one is deleted). True when this one was added.
    bool Add();
    // Same key of the same set, then the Lua function test.
    bool Equals(const FunctionBase& other) const override;
    // The type the key's value had when the callback was made.
    MetaClassDescription* GetArgumentMetaClassDescription() const override { return mpValueType; }
    // Calls the function with the key and the key's current value.
    void Call(void* argument, MetaClassDescription* type) override;
    // Releases the reference and takes the callback out of its key (which deletes it).
    void Release() override;

    const Symbol& GetKey() const { return mKey; }
    PropertySet* GetPropertySet() const { return mpPropertySet; }

private:
    Symbol mKey;
    MetaClassDescription* mpValueType = nullptr;
    // The set owns its key callbacks, so it outlives this one.
    PropertySet* mpPropertySet = nullptr;
};

KV_META_CLASS_NAME(LUAFunction)
KV_META_DECLARE_TYPE(LUAFunction)
