/*
 * Hands the start-up type registration one row for each listed sound type: the table it belongs
 * to, its name as text and the address of the Meta_RequestType instantiation for it. Nothing is
 * requested here, since only function addresses are passed on. The types themselves go to the
 * game-type table first, and the arrays, maps and sets built around sound types go to the
 * container table after them.
 */
#include "sound/registration/SoundStartupRows.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "resource/handles/FileName.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundTypes.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"

void Sound_ProvideStartupRows() {
    constexpr MetaStartupTable kGameTypes = MetaStartupTable::eGameTypes;
    // The text and the template argument are written separately and the compiler does not compare
    // them, so renaming or replacing a type means changing both by hand.
    Meta_ProvideStartupRow(kGameTypes, "FileName<SoundEventBankDummy>", &Meta_RequestType<FileName<SoundEventBankDummy>>);
    Meta_ProvideStartupRow(kGameTypes, "SoundAmbience::AmbienceDefinition",
                           &Meta_RequestType<SoundAmbience::AmbienceDefinition>);
    Meta_ProvideStartupRow(kGameTypes, "SoundReverbPreset", &Meta_RequestType<SoundReverbPreset>);
    Meta_ProvideStartupRow(kGameTypes, "SoundReverbDefinition", &Meta_RequestType<SoundReverbDefinition>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSnapshot::Snapshot", &Meta_RequestType<SoundBusSnapshot::Snapshot>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSnapshot::SnapshotSuite",
                           &Meta_RequestType<SoundBusSnapshot::SnapshotSuite>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSystem::BusDescription", &Meta_RequestType<SoundBusSystem::BusDescription>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBusSystem::BusHolder", &Meta_RequestType<SoundBusSystem::BusHolder>);
    Meta_ProvideStartupRow(kGameTypes, "SoundBankWaveMap", &Meta_RequestType<SoundBankWaveMap>);
    Meta_ProvideStartupRow(kGameTypes, "SoundEventBankMap", &Meta_RequestType<SoundEventBankMap>);
    Meta_ProvideStartupRow(kGameTypes, "FootSteps::FootstepBank", &Meta_RequestType<FootSteps::FootstepBank>);
    Meta_ProvideStartupRow(kGameTypes, "Footsteps2::FootstepBank", &Meta_RequestType<Footsteps2::FootstepBank>);

    constexpr MetaStartupTable kContainers = MetaStartupTable::eContainers;
    // Container names are plain text too, written without a space after a comma even where the C++
    // argument beside them has one.
    Meta_ProvideStartupRow(kContainers, "DCArray<FileName<SoundEventBankDummy>>",
                           &Meta_RequestType<DCArray<FileName<SoundEventBankDummy>>>);
    Meta_ProvideStartupRow(kContainers, "Map<Symbol,SoundBankWaveMapEntry>",
                           &Meta_RequestType<Map<Symbol, SoundBankWaveMapEntry>>);
    Meta_ProvideStartupRow(kContainers, "Set<FileName<SoundEventBankDummy>>",
                           &Meta_RequestType<Set<FileName<SoundEventBankDummy>>>);
    // The argument here is the alias BankMap while the text spells the map out, so a change to the
    // alias in the FootSteps or Footsteps2 header does not carry over to the name.
    Meta_ProvideStartupRow(kContainers, "Map<Symbol,FootSteps::FootstepBank>", &Meta_RequestType<FootSteps::BankMap>);
    Meta_ProvideStartupRow(kContainers, "Map<Symbol,Footsteps2::FootstepBank>", &Meta_RequestType<Footsteps2::BankMap>);
}
