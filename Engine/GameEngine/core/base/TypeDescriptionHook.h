#pragma once
// Lets core code name the type description of a type without depending on the meta layer,
// which sits above it. The meta layer installs the getter of every type it describes while
// the program starts; in a program without the meta layer Get answers null. Containers report
// their element types this way, bound callbacks their argument type and the console the type
// of its line records.
#include <atomic>
#include <type_traits>

class MetaClassDescription;

template <class T>
class TypeDescriptionHook {
public:
    using Getter = MetaClassDescription* (*)();

    // Installs the getter of T's description (null removes it). Any thread, any time.
    static void Install(Getter getter) { sGetter.store(getter, std::memory_order_release); }
    // T's description, or null while no getter is installed.
    static MetaClassDescription* Get() {
        const Getter getter = sGetter.load(std::memory_order_acquire);
        return getter != nullptr ? getter() : nullptr;
    }

private:
    static inline std::atomic<Getter> sGetter{nullptr};
};

// The description of T as callers name it: references and qualifiers do not count.
template <class T>
MetaClassDescription* GetHookedTypeDescription() {
    return TypeDescriptionHook<std::remove_cvref_t<T>>::Get();
}
