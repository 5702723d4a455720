#include "sound/registration/SoundStartupRows.h"

#include "meta/ContainerDescriptions.h"
#include "meta/StartupTypeRegistration.h"
#include "resource/handles/FileName.h"
#include "sound/SoundTypes.h"

void Sound_ProvideStartupRows() {
    constexpr MetaStartupTable kGameTypes = MetaStartupTable::eGameTypes;
    Meta_ProvideStartupRow(kGameTypes, "FileName<SoundEventBankDummy>", &Meta_RequestType<FileName<SoundEventBankDummy>>);
    Meta_ProvideStartupRow(kGameTypes, "SoundReverbPreset", &Meta_RequestType<SoundReverbPreset>);
    Meta_ProvideStartupRow(kGameTypes, "SoundReverbDefinition", &Meta_RequestType<SoundReverbDefinition>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSnapshot::Snapshot", &Meta_RequestType<SoundBusSnapshot::Snapshot>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSnapshot::SnapshotSuite",
                           &Meta_RequestType<SoundBusSnapshot::SnapshotSuite>);

    constexpr MetaStartupTable kContainers = MetaStartupTable::eContainers;
    Meta_ProvideStartupRow(kContainers, "DCArray<FileName<SoundEventBankDummy>>",
                           &Meta_RequestType<DCArray<FileName<SoundEventBankDummy>>>);
}
