#pragma once
// A typed global variable bound to a key of the user's preferences: constructed statically
// with its category, key and default, it joins the global list of preference objects (and its
// category's list). At start-up BindAll reads every object's key from the preferences set and
// subscribes to later changes of it; a changed value is stored and the object's change
// function called. WriteToPrefs stores the value back into a set. At shutdown ReleaseAll
// removes the subscriptions. Values of another type than the object's are ignored.
#include <cstdint>
#include <type_traits>

#include "core/callbacks/FunctionBase.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

namespace globalprefsobject {
struct Lists;
}

class GlobalPrefsObjectBase {
public:
    static constexpr int32_t kCategoryCount = 5;

    GlobalPrefsObjectBase(int32_t category, const char* key);
    virtual ~GlobalPrefsObjectBase();
    GlobalPrefsObjectBase(const GlobalPrefsObjectBase&) = delete;
    GlobalPrefsObjectBase& operator=(const GlobalPrefsObjectBase&) = delete;

    const Symbol& GetKey() const { return mKey; }
    int32_t GetCategory() const { return mCategory; }
    GlobalPrefsObjectBase* GetNext() const { return mpNext; }
    GlobalPrefsObjectBase* GetNextInCategory() const { return mpNextInCategory; }

    // Reads the key (parents searched): a value of the object's type that differs is stored and
    // the change function called. Then subscribes to later changes of the key in `prefs`.
    virtual void Bind(PropertySet& prefs) = 0;
    // Stores the value into the key of `prefs` (created when absent); an equal value is left.
    virtual void WriteToPrefs(PropertySet& prefs) const = 0;
    // Gives back what the value holds when the object is released (a handle's reference).
    virtual void ReleaseValue() {}

    static GlobalPrefsObjectBase* GetFirst();
    static GlobalPrefsObjectBase* GetFirstInCategory(int32_t category);
    // Bind of every object, in list order.
    static void BindAll(PropertySet& prefs);
    // Removes every object's subscription from `prefs` and releases its value. A later BindAll
    // (after a restart) binds every object again, once. The objects stay listed at a final
    // shutdown as well: emptied lists would leave a later engine run in the same process with
    // objects that never follow the preferences, and the exit unlinks them anyway.
    static void ReleaseAll(PropertySet& prefs);

private:
    // Makes the forward links of every object that joined since the last walk.
    static globalprefsobject::Lists& LinkForward();

    GlobalPrefsObjectBase* mpPrev = nullptr;
    GlobalPrefsObjectBase* mpNext = nullptr;
    GlobalPrefsObjectBase* mpPrevInCategory = nullptr;
    GlobalPrefsObjectBase* mpNextInCategory = nullptr;
    int32_t mCategory;
    Symbol mKey;
};

template <class T>
class GlobalPrefsObject final : public GlobalPrefsObjectBase {
public:
    using ChangeFunction = void (*)(T* pValue);

    GlobalPrefsObject(int32_t category, const char* key, T defaultValue, ChangeFunction onChange = nullptr)
        : GlobalPrefsObjectBase(category, key), mValue(defaultValue), mpOnChange(onChange) {}

    const T& Get() const { return mValue; }
    // Sets the value without telling anyone (tests and start-up defaults).
    void Set(const T& value) { mValue = value; }

    void Bind(PropertySet& prefs) override {
        if (const T* stored = prefs.GetKeyValue<T>(GetKey(), true))
            OnKeyChanged(*stored);
        prefs.AddKeyCallback(GetKey(), new KeyCallback(this));
    }

    void ReleaseValue() override {
        if constexpr (std::is_base_of_v<HandleBase, T>)
            mValue = T();
    }

    void WriteToPrefs(PropertySet& prefs) const override {
        const T* stored = prefs.GetKeyValue<T>(GetKey(), false);
        if (stored == nullptr || !(*stored == mValue))
            prefs.SetKeyValue(GetKey(), mValue);
    }

private:
    // The subscription: calls back with the key's new value when it is of type T.
    class KeyCallback final : public FunctionBase {
    public:
        explicit KeyCallback(GlobalPrefsObject* owner) : mpOwner(owner) {}
        bool Equals(const FunctionBase& other) const override {
            const KeyCallback* same = dynamic_cast<const KeyCallback*>(&other);
            return same != nullptr && same->mpOwner == mpOwner;
        }
        void* GetBoundObject() const override { return static_cast<GlobalPrefsObjectBase*>(mpOwner); }
        MetaClassDescription* GetArgumentMetaClassDescription() const override { return GetTypeDescription<T>(); }
        void Call(void* argument, MetaClassDescription* type) override {
            if (argument != nullptr && type == GetTypeDescription<T>())
                mpOwner->OnKeyChanged(*static_cast<const T*>(argument));
        }

    private:
        GlobalPrefsObject* mpOwner;
    };

    void OnKeyChanged(const T& value) {
        if (value == mValue)
            return;
        mValue = value;
        if (mpOnChange != nullptr)
            mpOnChange(&mValue);
    }

    T mValue;
    ChangeFunction mpOnChange;
};
