#pragma once
// What the deferred light passes draw for each entry once the frame's grid jobs are done:
// which entries draw at all, the tile quads of an apply draw, the light-group stencil draws
// that precede a light's first apply draw, and the stencil-clearing second draw of cascades.
//
// Stencil layout, shared with the deferred shadow application of the same frame: bits 0 to
// b-1 are the first b light groups' own bits, bits b to 4 the identifier of a group beyond
// them, bit 5 static shadow and bit 7 the scratch bit marking the pixels the current light
// may touch.
#include <cstdint>

#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/state/K3RenderStateBlock.h"

class Camera;
class FrameRenderTargets;
class ShadowGridResult;

constexpr uint32_t kDeferredLightScratchBit = 0x80;
constexpr uint32_t kDeferredLightIdentifierTopBit = 0x10;  // identifiers end below bit 5

// Lays out list `listIndex`'s apply passes in the frame's view. List 0: in occlusion mode a
// "Clear occlusion" pass first (once a frame), then per entry its shadow view nested in the
// view and its pass "Apply Deferred Light <light name>" into the occlusion target; otherwise
// the shadow views go to the head of the frame's views and the passes draw into the HDR back
// buffer. List 1 draws in the view's "Main_Alpha" pass (slot 6). False without a view.
bool AddDeferredLightPasses(FrameRenderTargets& targets, DeferredLightFrame& frame, int32_t listIndex,
                            bool occlusionMode);

// Primitive kinds of the apply draw.
constexpr int32_t kDeferredLightTriangleList = 4, kDeferredLightTriangleStrip = 5;

struct DeferredLightDrawShape {
    int32_t mPrimitiveType = kDeferredLightTriangleStrip;
    int32_t mPrimitiveCount = 2;
    int32_t mVertexLimit = 4;
};

// A strip of two triangles over the full-screen quad for no tiles; else an indexed list of
// two triangles per tile quad.
DeferredLightDrawShape GetDeferredLightDrawShape(int32_t tiles);

// Writes the quads of the tiles whose depth range meets [nearDepth, farDepth], four vertices
// of (x, y, z, u, v) each in clip space, row 0 at the bottom; z is the projected depth of the
// nearer of the tile's start and nearDepth. Writes at most `maxTiles` quads; returns how many.
int32_t WriteShadowTileQuads(float* pOutVertices, int32_t maxTiles, const ShadowGridResult& result, Camera& camera,
                             float nearDepth, float farDepth);

// The light-group stencil draws for one light: with `memberOf[i]` for each of the scene's
// `groupCount` groups and b = min(groupCount, stencilGroups), one mask draw over the light's
// own bits (reference 0x80) when it is in any of the first b groups, then one identifier draw
// per later group it is in. With `codes` (the groups' layer codes), b = stencilGroups and the
// codes say the bits: a code below 1 << b joins the mask, a larger one is an identifier drawn
// once however many of the light's groups share it; groups without a code have no pixels.
// Returns the number of states written (at most `maxDraws`).
int32_t BuildLightGroupStencilStates(K3RenderStateBlock* pOut, int32_t maxDraws, const bool* memberOf, int32_t groupCount,
                                     int32_t stencilGroups, float splitDepth, const uint32_t* codes = nullptr);
// Where the scene's draws wrote no group codes into the stencil (a view without a depth
// pre-pass), the one mark of a light in any group: bit 7 on every pixel something was drawn at
// (nearer than the split depth for cascades, else nearer than the far plane). A quad at
// `markDepth` draws it.
K3RenderStateBlock MakeDrawnPixelsStencilState(float splitDepth, float* pMarkDepth);
// The stencil read mask of a group identifier: bits b to 4.
uint32_t GetGroupIdentifierReadMask(int32_t stencilGroups);

// The apply state with colour writes off and the scratch bit cleared where the draw passes.
K3RenderStateBlock MakeStencilClearingState(const K3RenderStateBlock& applyState);

// Per entry of a frame: whether it draws, how many tiles, and whether its light's stencil
// draws go into its pass (the first of consecutive entries of one light).
struct DeferredLightDrawPlan {
    DeferredLightEntry* mpEntry = nullptr;
    bool mbDraws = false;
    bool mbStencilDraws = false;
    int32_t mTiles = 0;
    DeferredLightDrawShape mShape;
};

// Plans list 0 then list 1 (call after the frame's counter has been waited on). An entry
// whose shadow view has no draws (and that has no texture), or whose result covers no tile,
// draws nothing and its shadow view is disabled. `hasCasterDraws` answers for a shadow view.
// Returns the plans written (at most `maxPlans`); `pDrawnPerList` gets the drawn counts.
int32_t PlanDeferredLightDraws(DeferredLightFrame& frame, bool (*hasCasterDraws)(RenderView* view),
                               DeferredLightDrawPlan* pOut, int32_t maxPlans, int32_t (&pDrawnPerList)[2]);
// In occlusion mode the "Clear occlusion" pass runs only when no list-0 light drew.
inline bool IsClearOcclusionNeeded(const int32_t (&drawnPerList)[2]) { return drawnPerList[0] == 0; }
