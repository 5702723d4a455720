#pragma once
// Issues a pass's items on the platform context: each draw item's program, render state and
// scissor, then its draw; each compute item's shader, then its dispatch. Parameter binding is
// the effect code's and is left to it.
#include "render/draw/PassItemLists.h"

class GFXPlatformContext_DX11;

class DevicePassContext final : public PassExecutionContext {
public:
    explicit DevicePassContext(GFXPlatformContext_DX11& context) : mContext(context) {}
    void Draw(const K3RenderInst& item) override;
    void Dispatch(const K3ComputeInst& item) override;

private:
    GFXPlatformContext_DX11& mContext;
};
