/*
 * Turns pass items into calls on the platform context. Items with a variant are handed whole to
 * K3EffectCache together with this context; the others bind their own program, tell the bind cache
 * about it if there is one, and are then issued and counted here.
 */
#include "render/draw/DevicePassContext.h"

#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/params/ParameterBindCache.h"

void DevicePassContext::Draw(const K3RenderInst& item) {
    // The early return also skips the count below, which covers directly issued items.
    if (item.mpVariant != nullptr) {
        K3EffectCache::IssueDraw(item, *this);
        return;
    }
    if (item.mpProgram != nullptr)
        mContext.BindPlatformProgram(item.mpProgram);
    if (mpBindCache != nullptr)
        mpBindCache->SetProgram(item.mpProgram, false);
    mContext.ApplyRenderState(item.mRenderState.mData.GetData(), item.mScissor);
    GFXDrawItem draw;
    draw.mPrimitiveType = item.mPrimitiveType;
    draw.mPrimitiveCount = item.mPrimitiveCount;
    draw.mStart = item.mFirst;
    // A count of 0 still draws one instance; 5 stays 5.
    draw.mInstanceCount = item.mInstanceCount > 0 ? item.mInstanceCount : 1;
    draw.mpVertex = item.mpVertex;
    mContext.Draw(draw);
    ++mCounters.mDraws;
}

void DevicePassContext::Dispatch(const K3ComputeInst& item) {
    if (item.mpVariant != nullptr) {
        K3EffectCache::IssueDispatch(item, *this);
        return;
    }
    if (item.mpShader != nullptr)
        mContext.BindPlatformComputeProgram(item.mpShader);
    if (mpBindCache != nullptr)
        mpBindCache->SetProgram(item.mpShader, true);
    mContext.Dispatch(item.mGroups[0], item.mGroups[1], item.mGroups[2]);
    ++mCounters.mDispatches;
}
