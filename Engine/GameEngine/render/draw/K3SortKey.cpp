/*
 * Packs group, layer, depth and tie-break fields into one 64-bit integer, so that a plain unsigned
 * compare orders items by the highest differing field. The helpers clamp or mask a value and shift
 * it into place. The builders then OR the results together, which works because the fields do not
 * overlap.
 */
#include "render/draw/K3SortKey.h"

#include <algorithm>

namespace k3sortkey {

constexpr int kLayerShift = 46;

// The view depth clamped to 0..200 and scaled to 0..1; negative and NaN count as 0.
float ScaledDepth(float depth) {
    // The negated test also catches NaN, which fails every ordered comparison and could not be
    // converted to an integer later.
    if (!(depth > 0.0f))
        return 0.0f;
    return std::min(depth, 200.0f) * 0.005f;
}

// The bias keeps negative layers below positive ones in an unsigned compare: -1 becomes 32767 and
// 0 becomes 32768.
uint64_t Layer(int32_t layer) { return uint64_t(std::clamp(layer, -32768, 32767) + 32768) << kLayerShift; }

uint64_t Group(int32_t group) { return uint64_t(uint32_t(group) & 3u) << 62; }

uint64_t SubOrder(int32_t subOrder) { return uint64_t(std::clamp(subOrder, 0, 1023)) << 26; }

uint64_t FineDepth(float depth) { return (uint64_t(int32_t(ScaledDepth(depth) * 4095.0f)) & 0xFFCu) << 34; }

}  // namespace k3sortkey

uint64_t MakeSortKeyBackToFront(int32_t group, int32_t layer, int32_t subOrder, float depth) {
    // Inverted so that far items get small values: depth 200 gives 0, depth 0 gives 1023.
    const uint64_t depthField = uint64_t(int32_t((1.0f - k3sortkey::ScaledDepth(depth)) * 1023.0f)) & 1023u;
    return k3sortkey::Group(group) | k3sortkey::Layer(layer) | depthField << 36 | k3sortkey::SubOrder(subOrder);
}

uint64_t MakeSortKeyNoDepth(int32_t group, int32_t layer, int32_t subOrder) {
    return k3sortkey::Group(group) | k3sortkey::Layer(layer) | uint64_t(1023) << 36 | k3sortkey::SubOrder(subOrder);
}

uint64_t MakeSortKeyDepthOnly(float depth) {
    return (uint64_t(int32_t(k3sortkey::ScaledDepth(depth) * 1023.0f)) & 1023u) << 36;
}

uint64_t MakeSortKeyFrontToBack(int32_t group, int32_t layer, float depth, uint32_t identityA, uint64_t identityB) {
    return k3sortkey::Group(group) | k3sortkey::Layer(layer) | k3sortkey::FineDepth(depth) |
           uint64_t((identityA >> 8) & 0x3FFFFu) << 18 | ((identityB >> 8) & 0x3FFFFu);
}

uint64_t MakeSortKeyWithId(bool opaque, int32_t layer, bool blend, float depth, uint64_t identity) {
    uint64_t key = k3sortkey::Layer(layer) | k3sortkey::FineDepth(depth) | identity;
    if (opaque)
        key |= uint64_t(1) << 63;
    if (!blend)
        key |= uint64_t(1) << 62;
    return key;
}

int32_t GetSortKeyLayer(uint64_t key) { return int32_t((key >> 46) & 0xFFFFu) - 32768; }
