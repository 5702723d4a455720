/*
 * Hooks a ModificationCounter into a container's modified callbacks through a CountingCallback,
 * which stores what each call passes.
 */
#include "ContainerTestTypes.h"

#include "core/callbacks/FunctionBase.h"

// Records each call in its counter.
class CountingCallback : public FunctionBase {
public:
    explicit CountingCallback(ModificationCounter* counter) : mpCounter(counter) {}
    bool Equals(const FunctionBase& other) const override {
        // The cast gives null for other callback classes, so only two callbacks feeding the same
        // counter are equal.
        const CountingCallback* same = dynamic_cast<const CountingCallback*>(&other);
        return same != nullptr && same->mpCounter == mpCounter;
    }
    void Call(void* argument, MetaClassDescription* type) override {
        ++mpCounter->mCount;
        // The argument points to a Ptr holding the container, not to the container itself.
        mpCounter->mpLastContainer = static_cast<Ptr<ContainerInterface>*>(argument)->Get();
        mpCounter->mpLastType = type;
    }

private:
    // A plain pointer: the counter must still exist whenever the container notifies.
    ModificationCounter* mpCounter;
};

ModificationCounter::ModificationCounter(ContainerInterface& container) {
    container.GetModifiedCallbacks().AddCallback(new CountingCallback(this));
}
