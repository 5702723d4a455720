#include "meta/MetaRegistration.h"

#include "core/base/MetaOperationHook.h"
#include "meta/ContainerInterfaceDescription.h"
#include "meta/MetaOperation.h"
#include "meta/PointerTypes.h"
#include "meta/StartupTypeRegistration.h"

void Meta_RegisterAllTypes() {
    // The operations of the intrinsic and animatable value types, before any game type asks
    // for them; then the game types in their fixed order; then the resource handles, keyed
    // values and containers.
    Meta_RunStartupRows(MetaStartupTable::eSetUps);
    Meta_RunStartupRows(MetaStartupTable::eGameTypes);
    Meta_RunStartupRows(MetaStartupTable::eLaterSetUps);

    GetTypeDescription<Ptr<PtrBase>>();
    GetTypeDescription<ContainerInterface>();

    // The type description hooks are installed while the program starts
    // (MetaTypeHookInstaller); the containers' element walks need the runner as well.
    MetaOperationHook::Install(&Meta_RunOperation);
}
