// Effect preload packs come with game data and from earlier runs: the reader of their header,
// layout records and entry records. A pack that is taken must hold only what its bytes hold.
#include "FuzzSupport.h"
#include "render/effects/K3EffectPreloadPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    K3EffectPreloadPackContents pack;
    if (!K3EffectPreloadPack::Parse(data, size, "fuzz", &pack))
        return 0;
    if (pack.mEntries.size() * K3EffectPreloadPack::kEntryBytes > size)
        __builtin_trap();  // every entry was read from the input
    for (const K3EffectPreloadEntry& entry : pack.mEntries) {
        if (entry.mEffectType < 0 || entry.mEffectType >= kK3EffectTypeCount)
            __builtin_trap();
        if (entry.mpLayout != nullptr &&
            (entry.mpLayout < pack.mLayouts.data() || entry.mpLayout >= pack.mLayouts.data() + pack.mLayouts.size()))
            __builtin_trap();  // layouts point into the pack's own
    }
    for (const K3EffectCacheLayoutDesc& layout : pack.mLayouts)
        if (layout.mAttributeCount > K3EffectPreloadPack::kMaxAttributes || layout.mBufferCount > K3EffectPreloadPack::kMaxBuffers)
            __builtin_trap();
    return 0;
}
