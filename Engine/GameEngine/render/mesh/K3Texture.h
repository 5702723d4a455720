#pragma once
// The texture resource as the renderer core uses it: an empty texture (the pools make them),
// creation from a description with the memory category chosen, solid-colour and toon-ramp
// textures, and the streaming state that frame updates drive: the pending load, the request
// counts and stamps, and requests for mip levels. Loading from data arrives with the mesh
// renderer, which streams mips in through OnStreamRequest.
#include <atomic>
#include <cstdint>

#include "render/core/JobOwnerBase.h"
#include "render/dx11/K3Texture_DX11.h"

struct Color;

class K3Texture : public K3Texture_DX11 {
public:
    // How much a streaming request asks for.
    enum MipRequest : int32_t {
        eMipRequest_All = 0,       // every mip level
        eMipRequest_From = 1,      // from the wanted level (rounded to the nearest) down
        eMipRequest_DownTo = 2,    // down to the wanted level
    };

    K3Texture() = default;
    // Takes the texture's entries out of the global request list.
    ~K3Texture() override;

    // Creates the GPU texture: memory category 1 for render targets, 10 otherwise, unless the
    // description names one; every surface counts as requested, required and loaded.
    bool Create(const K3TextureCreateDesc& desc);
    bool HasGpuTexture() const { return HasResource(); }
    // Makes the texture 1 x 1 RGBA8 with one mip and the colour's texel.
    bool CreateSolidColor(const Color& color);
    // Makes the texture 64 x 1 RGBA8 with one mip, from `first` to `second` in `count` bands:
    // every ceil(64 / count) texels the colour grows by (second - first) / (count - 1), or by
    // the whole difference when count < 2.
    bool BuildRamp(const Color& first, const Color& second, int32_t count);

    // Streaming state.
    //
    // A load job is pending.
    bool IsLoadInProgress() const { return !mLoad.IsDone(); }
    // The load job that streams mips in; the loader starts it.
    JobOwnerBase& GetLoad() { return mLoad; }
    // Waits for the pending load.
    void WaitForLoad() { mLoad.Wait(); }
    // Every surface of the texture is loaded on the GPU.
    bool IsFullyStreamed() const;
    // No width, height or format is known yet.
    bool HasNoShape() const { return mWidth == 0 || mHeight == 0 || mSurfaceFormat < 0; }
    // Asks for mip levels; false when the texture refuses.
    bool RequestMipLevels(MipRequest request, float wantedMip);
    void StampLastRequested(uint32_t frame) { mLastRequestedFrame = frame; }
    uint32_t GetLastRequestedFrame() const { return mLastRequestedFrame; }

    std::atomic<int32_t> mFrameRequestCount{0};   // requests queued in frames
    std::atomic<int32_t> mGlobalRequestCount{0};  // entries in the global request list

protected:
    // Streams in the mips from `firstMip` (0 the largest); false refuses the request. The
    // plain texture has nothing to stream from: it accepts and keeps what it has.
    virtual bool OnStreamRequest(uint32_t firstMip) {
        (void)firstMip;
        return true;
    }

private:
    JobOwnerBase mLoad;
    uint32_t mLastRequestedFrame = 0;
};
