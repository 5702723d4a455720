/*
 * Writes a callback's argument into one key of a property set, and compares such callbacks by set
 * and key.
 */
#include "resource/propertyset/PropertyKeyFunction.h"

#include "resource/propertyset/PropertySet.h"

bool PropertyKeyFunction::Equals(const FunctionBase& other) const {
    // The cast gives null for a callback of another class, which then counts as different.
    const auto* same = dynamic_cast<const PropertyKeyFunction*>(&other);
    return same != nullptr && same->mpSet == mpSet && same->mKey == mKey;
}

void PropertyKeyFunction::Call(void* argument, MetaClassDescription* type) {
    if (mpSet != nullptr && argument != nullptr && type != nullptr)
        mpSet->SetKeyValue(mKey, argument, type, true);
}
