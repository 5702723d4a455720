#pragma once
// SoundData ("wav"): a sound file as a resource. The sound system loads and plays it itself
// (description flag 0x2000000: the asynchronous loader queues nothing for it); it has no
// stored members. The meta core falls back to this type for the audio extensions no other
// type claims (MetaClassDescription::FindByExtension).
#include "meta/TypeDescription.h"

class SoundData {
public:
    bool operator==(const SoundData&) const { return true; }
};

KV_META_CLASS_NAME(SoundData)
KV_META_DECLARE_TYPE(SoundData)
