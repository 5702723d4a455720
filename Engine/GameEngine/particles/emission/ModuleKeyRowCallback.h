#pragma once
// ModuleKeyRowCallback: the key callback of one row of a module's key table (the emitter's and
// the vfx group's). It applies the delivered value to its object through the row; a key written
// with a value of another type than the row's is ignored.
#include "core/callbacks/FunctionBase.h"

class MetaClassDescription;

// Row has mpType() (the value's description) and mpApply(Owner&, const void* value).
template <class Owner, class Row>
class ModuleKeyRowCallback final : public FunctionBase {
public:
    ModuleKeyRowCallback(Owner* owner, const Row* row) : mpOwner(owner), mpRow(row) {}

    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const ModuleKeyRowCallback*>(&other);
        return same != nullptr && same->mpOwner == mpOwner && same->mpRow == mpRow;
    }
    void* GetBoundObject() const override { return mpOwner; }
    MetaClassDescription* GetArgumentMetaClassDescription() const override { return mpRow->mpType(); }
    void Call(void* argument, MetaClassDescription* type) override {
        if (argument != nullptr && type == mpRow->mpType())
            mpRow->mpApply(*mpOwner, argument);
    }

private:
    Owner* mpOwner;
    const Row* mpRow;
};
