/*
 * Ties the class's virtual description query to the hooked type description lookup.
 */
#include "animation/values/KeyframedValueInterface.h"

#include "core/base/TypeDescriptionHook.h"

MetaClassDescription* KeyframedValueInterface::GetDescription() const {
    return GetHookedTypeDescription<KeyframedValueInterface>();
}
