#include "animation/values/KeyframedValueInterface.h"

#include "core/TypeDescriptionHook.h"

MetaClassDescription* KeyframedValueInterface::GetDescription() const {
    return GetHookedTypeDescription<KeyframedValueInterface>();
}
