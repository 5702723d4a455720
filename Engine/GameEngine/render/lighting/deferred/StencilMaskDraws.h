#pragma once
// The stencil marks that keep a light's deferred shadow to the pixels of its light groups: a
// group with a stencil bit of its own is tested by that bit, one without by its identifier in
// bits b to 4 (b: the frame's one-hot bit count). Each mark is a copy of the light's template
// draw that sets bit 7 on the covered pixels of the light's groups; the first mark also clears
// it on the others. The marks take consecutive sort keys from the template's, and its
// parameters when it has its own (a light volume's), else the pass's.
#include <cstdint>

class FrameLightingData;
class RenderPass;
struct K3RenderInst;

// One "Stencil Mask" draw for the groups with bits of their own, then one "Stencil ID" draw
// per group with an identifier, for groups 0 to 5 of `groupMask`. Answers the next free sort
// key (the template's when no draw was added).
uint64_t AddStencilMaskDraws(const FrameLightingData& record, RenderPass& pass, const K3RenderInst& templ,
                             uint32_t groupMask);
