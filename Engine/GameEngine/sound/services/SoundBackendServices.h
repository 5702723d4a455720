#pragma once
// Small services that the audio thread and the sound front end share: the back end's system
// callback, the listener that "UpdateListener" sets, the reserved event parameter names and the
// naming and length lookup of waves in the banks' wave maps.
#include <cstdint>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "sound/SoundBackendTypes.h"
#include "sound/audio/AudioThread.h"
#include "sound/banks/SoundBankWaveMapEntry.h"

class SoundBackendSystem;
struct SoundBackendGuid;

class SoundBackendServices {
public:
    // The reserved trigger parameters of events.
    static constexpr Symbol kStopTrigger{"Stop Trigger"};
    static constexpr Symbol kLangResTrigger{"LangRes Trigger"};

    // Device list changed or device lost: selects device 0 when there is any; memory failure:
    // raises the sound memory's failure flag. Answers 0 whatever happened.
    static int32_t SystemCallback(SoundBackendSystem* system, uint32_t type);

    // The path of an event, snapshot or bus of the loaded banks by its GUID; the empty text
    // when no bank knows it or the back end is not running.
    static String LookupStudioPath(const SoundSystemInternal::AudioThread::Context& context,
                                   const SoundBackendGuid& guid);

    // Stores the listener in the context and hands it to the back end: forward is the
    // orientation applied to (0, 0, 1), up to (0, 1, 0), velocity 0; then every channel of the
    // context's map, in map order, is placed again from its stored position.
    static void UpdateListener(SoundSystemInternal::AudioThread::Context& context,
                               const SoundSystemInternal::AudioThread::ListenerPayload& listener);

    static bool IsTriggerParameterName(const Symbol& name);
    // A game-controlled parameter (type 0) whose name is not a reserved trigger.
    static bool IsRandomizableParameter(const SoundBackendParameterDescription& parameter);

    // `name` when it is not empty, else the Symbol of "<number>.wav".
    static Symbol WaveNameSymbol(const Symbol& name, uint32_t number);
    // The entry of `wave`: first in the wave maps of `bank` (when given and known), then in
    // every bank in order; null when no wave map has it.
    static const float* FindWaveLength(const SoundWaveMapCollection& collection, const Symbol& bank,
                                       const Symbol& wave);
    // The whole entry (length and the file of the bank that holds the wave), found the same way.
    static const SoundBankWaveMapEntry* FindWaveEntry(const SoundWaveMapCollection& collection, const Symbol& bank,
                                                      const Symbol& wave);
};
