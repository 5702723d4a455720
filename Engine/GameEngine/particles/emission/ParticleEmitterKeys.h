#pragma once
// The emitter module's keys as one table: key text, value type, default, what the key feeds
// and its store rule (applied by the emitter's key callback). The module defaults set holds
// the keys in table order.
#include <cstdint>

#include "core/callbacks/FunctionBase.h"

class MetaClassDescription;
class ParticleEmitter;
class PropertySet;
class Symbol;

struct ParticleEmitterKey {
    // Where a delivered value goes.
    enum Feeds : int32_t { eFeeds_Emitter = 0, eFeeds_State = 1, eFeeds_BucketKey = 2 };

    const char* mpKey;
    MetaClassDescription* (*mpType)();
    void (*mpWriteDefault)(PropertySet& set, const Symbol& key);
    // Applies the value (of type mpType) by the key's store rule.
    void (*mpApply)(ParticleEmitter& emitter, const void* value);
    Feeds mFeeds;
};

class ParticleEmitterKeys {
public:
    // The table, in the defaults set's order.
    static const ParticleEmitterKey* Get(int32_t* pOutCount);
    // The row of `key`; null when the module has no such key.
    static const ParticleEmitterKey* Find(const char* key);
    // A new key callback applying `row` to `emitter` for values of the row's type only.
    static FunctionBase* MakeCallback(ParticleEmitter* emitter, const ParticleEmitterKey* row);
};
