#include "render/overlay/K3OverlayObject.h"
#include "render/overlay/RenderOverlays.h"

// Drawing arrives with the screen drawing of the renderer's debug family.
void K3OverlayObject_Background::Draw(RenderPass*, const K3OverlayDrawArgs&) {}
void K3OverlayObject_Sprite::Draw(RenderPass*, const K3OverlayDrawArgs&) {}
void K3OverlayObject_Text::Draw(RenderPass*, const K3OverlayDrawArgs&) {}
void RenderOverlays::DrawFade(::RenderPass*, float, const PassTargets&) {}
