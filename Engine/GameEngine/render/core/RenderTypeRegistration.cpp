/*
 * Gets the descriptions of the render types built ahead of their first use by asking for each one
 * once. Control passes first to the mesh unit, then through four groups that differ only in
 * subject: containers and handles, state blocks, fonts, overlays.
 */
#include "render/core/RenderTypeRegistration.h"

#include "core/math/numbers/TRange.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"
#include "render/overlay/ParticleSprite.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

void Render_RegisterTypes() {
    Render_RegisterMeshTypes();
    // The pack is folded over the comma operator, so descriptions are requested left to right and
    // the returned pointers are dropped.
    RenderDescribeTypes<Map<String, float>, Map<Symbol, Symbol>, Set<Handle<PropertySet>>, SArray<TRange<float>, 3>,
                        BitSetBase<1>, BitSetBase<2>, Handle<D3DMesh>, Handle<K3Texture>, HandleLock<PropertySet>>();
    RenderDescribeTypes<K3RenderStateBlock, K3SamplerStateBlock>();
    RenderDescribeTypes<Font, Font::GlyphInfo, FontPageArray, Map<uint32_t, Font::GlyphInfo>, Handle<Font>>();
    RenderDescribeTypes<K3OverlayData, Handle<K3OverlayData>, ParticleSprite, Handle<ParticleSprite>, BlendMode>();
}
