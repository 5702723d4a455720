#include "voice/VoiceAnimatedValueTypes.h"

#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "voice/LanguageRes.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceData.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/phonemes/PhonemeTable.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/StartupTypeRegistration.h"

// Phoneme keys are not blended and a higher layer does not replace them: the lowest layer
// reached keeps its key (the lip-sync track beneath other animation stays in charge).
template <>
struct MixRules<PhonemeKey> : PickMixRules<PhonemeKey, MixPick::eNever> {};

namespace {

// Whether a language line a chore plays has voice data (loaded on demand): the sound test of
// chores counts lines without it as silent.
bool VoiceLineHasVoiceData(void* object, MetaClassDescription* type) {
    if (object == nullptr)
        return false;
    if (type == GetTypeDescription<LanguageResource>())
        return static_cast<LanguageResource*>(object)->mhVoiceData.GetHandleObjectPointer() != nullptr;
    if (type == GetTypeDescription<LanguageRes>())
        return static_cast<LanguageRes*>(object)->mhVoiceData.GetHandleObjectPointer() != nullptr;
    return false;
}

// With its value types a phoneme key gets a mixer (operation 7) and a computed value
// (operation 48), so chores can key lip sync.
void RegisterPhonemeKeyValues() {
    RegisterAnimatedValueType<PhonemeKey>();
    RegisterMixerCreation<PhonemeKey>();
    RegisterComputedValueCreation<PhonemeKey>();
}

// The compressed track of phoneme keys, described here where PhonemeKey is known: naming its
// getter installs it, and the keyed-value row of PhonemeKey builds it there.
[[maybe_unused]] MetaClassDescription* (*const kPhonemeKeyTrack)() = &GetTypeDescription<CompressedKeys<PhonemeKey>>;
[[maybe_unused]] MetaClassDescription* (*const kPhonemeTableTrack)() =
    &GetTypeDescription<CompressedKeys<Handle<PhonemeTable>>>;

}  // namespace

void Voice_ProvideAnimatedValueTypes() {
    ChoreResource::SetVoiceDataQuery(&VoiceLineHasVoiceData);
    Meta_ProvideHandleMixer("AudioData", &RegisterHandleMixer<AudioData>);
    Meta_ProvideHandleMixer("LanguageResource", &RegisterHandleMixer<LanguageResource>);
    Meta_ProvideHandleMixer("VoiceData", &RegisterHandleMixer<VoiceData>);
    Meta_ProvideHandleMixer("LanguageDatabase", &RegisterHandleMixer<LanguageDatabase>);
    Meta_ProvideAnimatedValueType("PhonemeKey", &RegisterPhonemeKeyValues);
    Meta_ProvideHandleMixer("PhonemeTable", &RegisterHandleMixer<PhonemeTable>);
    Meta_ProvideAnimatedValueType("Handle<PhonemeTable>", &RegisterAnimatedValueType<Handle<PhonemeTable>>);
}

void Voice_ProvideStartupRows() {
    using Entries = Map<Symbol, PhonemeTable::PhonemeEntry>;
    using NamedEntries = Map<String, PhonemeTable::PhonemeEntry>;
    constexpr MetaStartupTable kGameTypes = MetaStartupTable::eGameTypes;
    Meta_ProvideStartupRow(kGameTypes, "PhonemeTable", &Meta_RequestType<PhonemeTable>);
    Meta_ProvideStartupRow(kGameTypes, "Map<Symbol,PhonemeTable::PhonemeEntry>", &Meta_RequestType<Entries>);
    constexpr MetaStartupTable kContainers = MetaStartupTable::eContainers;
    Meta_ProvideStartupRow(kContainers, "Map<String,PhonemeTable::PhonemeEntry>", &Meta_RequestType<NamedEntries>);
    Meta_ProvideStartupRow(kContainers, "Map<Symbol,PhonemeTable::PhonemeEntry>", &Meta_RequestType<Entries>);
}

Ptr<AnimationValueInterfaceBase> Voice_MakePhonemeTrack(const Symbol& name, int kind, const float* times,
                                                        const PhonemeKey* keys, int count) {
    auto* track = new KeyframedValue<PhonemeKey>();
    track->mName = name;
    track->SetType(kind);
    for (int i = 0; i < count; ++i)
        track->AddSample(times[i], keys[i], eTangentStepped);
    return Ptr<AnimationValueInterfaceBase>(track);
}
