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
    std::vector<std::pair<uint64_t, MetaClassDescription*>> named;
    {
        CriticalSectionGuard guard(GetMetaCriticalSection());
        for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr;
             desc = desc->mpNext)
            named.emplace_back(desc->mHash.GetCRC(), desc);
    }
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    int32_t shared = 0;
    for (size_t i = 1; i < named.size(); ++i) {
        if (named[i].first == named[i - 1].first) {
            KV_ERROR_MSG("Two type descriptions share the name '%s'; data naming it reaches only one\n",
                         named[i].second->GetCleanTypeName().c_str());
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
