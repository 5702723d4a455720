/*
 * Holds stateless helpers that work only on what the caller passes in: a back end callback, a path
 * lookup, the listener update, parameter name tests and wave searches. Calls that need the studio
 * system test it for null first, so they also work on a context whose back end is not running. The
 * wave lookups return pointers into the caller's collection rather than copies.
 */
#include "sound/services/SoundBackendServices.h"

#include <cstdio>
#include <string>

#include "sound/SoundBackendSystem.h"
#include "sound/SoundMemory.h"

int32_t SoundBackendServices::SystemCallback(SoundBackendSystem* system, uint32_t type) {
    if (type == eSoundCallback_DeviceListChanged || type == eSoundCallback_DeviceLost) {
        // With no driver there is no index 0 to select, so the selection is left alone.
        if (system != nullptr && system->GetNumDrivers() > 0)
            system->SetDriver(0);
    } else if (type == eSoundCallback_MemoryAllocationFailed) {
        SoundMemory::SetAllocationFailed();
    }
    return 0;
}

// The null test comes first in the condition, so a context without a studio system never reaches
// the lookup.
String SoundBackendServices::LookupStudioPath(const SoundSystemInternal::AudioThread::Context& context,
                                             const SoundBackendGuid& guid) {
    std::string path;
    if (context.mpStudioSystem == nullptr || !context.mpStudioSystem->LookupPath(guid, &path))
        return String();
    return String(path.c_str());
}

void SoundBackendServices::UpdateListener(SoundSystemInternal::AudioThread::Context& context,
                                          const SoundSystemInternal::AudioThread::ListenerPayload& listener) {
    // The context is filled before the back end is tested, so the listener is kept even when none
    // is running, and before the channels are placed again, because their placement depends on it.
    context.mListenerPosition = listener.mPosition;
    context.mListenerOrientation = listener.mOrientation;
    context.mbListenerUseReferencePoint = listener.mbUseReferencePoint != 0;
    context.mListenerReferencePoint = listener.mReferencePoint;
    // The orientation turns the two local axes into world directions; an identity orientation
    // gives forward (0, 0, 1) and up (0, 1, 0).
    const Vector3 forward = listener.mOrientation * Vector3{0.0f, 0.0f, 1.0f};
    const Vector3 up = listener.mOrientation * Vector3{0.0f, 1.0f, 0.0f};
    if (context.mpStudioSystem != nullptr)
        context.mpStudioSystem->SetListener({listener.mPosition.x, listener.mPosition.y, listener.mPosition.z}, {},
                                            {forward.x, forward.y, forward.z}, {up.x, up.y, up.z});
    // Where a sound is given to the back end depends on the listener once it uses its
    // reference point: every channel is placed again from its own position.
    for (auto& pair : context.mChannels)
        pair.second->Reapply3DPosition();
}

bool SoundBackendServices::IsTriggerParameterName(const Symbol& name) {
    return name == kStopTrigger || name == kLangResTrigger;
}

bool SoundBackendServices::IsRandomizableParameter(const SoundBackendParameterDescription& parameter) {
    // The type is tested first, so a Symbol is made from the name only for parameters of type 0.
    if (parameter.mType != 0)
        return false;
    return !IsTriggerParameterName(Symbol(parameter.mpName));
}

Symbol SoundBackendServices::WaveNameSymbol(const Symbol& name, uint32_t number) {
    if (!name.IsEmpty())
        return name;
    // The longest result, "4294967295.wav", takes 15 bytes with its terminator and fits. An empty
    // name with number 7 gives "7.wav".
    char text[24];
    std::snprintf(text, sizeof(text), "%u.wav", number);
    return Symbol(text);
}

// The bank is a hint, not a filter: a wave missing from the named bank is still looked for in all
// the others. The result points into the collection, so it must not be used after its entry is
// removed.
const SoundBankWaveMapEntry* SoundBackendServices::FindWaveEntry(const SoundWaveMapCollection& collection,
                                                                 const Symbol& bank, const Symbol& wave) {
    auto findIn = [&wave](const std::vector<SoundWaveTable>& maps) -> const SoundBankWaveMapEntry* {
        for (const SoundWaveTable& map : maps) {
            auto found = map.find(wave);
            if (found != map.end())
                return &found->second;
        }
        return nullptr;
    };
    if (!bank.IsEmpty()) {
        auto found = collection.find(bank);
        if (found != collection.end()) {
            if (const SoundBankWaveMapEntry* entry = findIn(found->second))
                return entry;
        }
    }
    // When several banks hold the same wave, the first one in the collection's order wins.
    for (const auto& entry : collection) {
        if (const SoundBankWaveMapEntry* found = findIn(entry.second))
            return found;
    }
    return nullptr;
}

// Returning a pointer keeps an unknown wave (null) apart from a known wave whose stored length is
// 0.
const float* SoundBackendServices::FindWaveLength(const SoundWaveMapCollection& collection, const Symbol& bank,
                                                  const Symbol& wave) {
    const SoundBankWaveMapEntry* entry = FindWaveEntry(collection, bank, wave);
    return entry != nullptr ? &entry->fLengthSeconds : nullptr;
}
