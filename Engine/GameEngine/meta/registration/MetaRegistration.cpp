#include "meta/registration/MetaRegistration.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/MetaOperationHook.h"
#include "core/console/ErrorMacros.h"
#include "os/sync/CriticalSection.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "meta/registration/StartupTypeRegistration.h"

int32_t Meta_ReportSharedTypeNames() {
    // The list's name index counts the descriptions of each name, so only the descriptions of a
    // shared name are looked for in the list (a walk of all of them, spread over the program's
    // data, took a tenth of a millisecond of every start).
    std::vector<uint64_t> sharedCrcs = MetaClassDescription::GetSharedNameCrcs();
    std::sort(sharedCrcs.begin(), sharedCrcs.end());
    int32_t shared = 0;
    for (uint64_t crc : sharedCrcs) {
        std::vector<MetaClassDescription*> sharing;
        {
            CriticalSectionGuard guard(GetMetaCriticalSection());
            for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr;
                 desc = desc->mpNext)
                if (desc->mHash.GetCRC() == crc)
                    sharing.push_back(desc);
        }
        for (size_t i = 1; i < sharing.size(); ++i) {
            KV_ERROR_MSG("Two type descriptions share the name '%s'; data naming it reaches only one\n",
                         sharing[i]->GetCleanTypeName().c_str());
            ++shared;
        }
    }
    return shared;
}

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
