#include "render/defaults/DefaultRenderResources.h"

#include <vector>

#include "core/console/ConsoleBase.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/K3GFXBuffer.h"
#include "render/mesh/K3GFXVertexState.h"

namespace defaultrenderresources {

Ptr<K3GFXVertexState> gVertexStates[DefaultRenderResources::kVertexStateCount];
Ptr<K3GFXBuffer> gQuadIndices;

constexpr int32_t kIndexFormat16 = 16;  // R16_UINT
constexpr int32_t kCornerFormat = 3;    // dynamic vertex format 3: TEXCOORD float2

Ptr<K3GFXBuffer> MakeQuadIndices() {
    std::vector<uint16_t> indices(DefaultRenderResources::kQuadIndexCount);
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = DefaultRenderResources::QuadIndex(i);
    Ptr<K3GFXBuffer> buffer(new K3GFXBuffer());
    buffer->mFlags = eGFXBuffer_Index;
    buffer->mElementFormat = kIndexFormat16;
    buffer->mElementCount = uint32_t(indices.size());
    if (!buffer->Upload(buffer->mElementCount, indices.data())) {
        ConsolePrintf("Renderer: the quad index list could not be made\n");
        return nullptr;
    }
    return buffer;
}

Ptr<K3GFXVertexState> MakeCorners() {
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(kCornerFormat, elements);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    K3GFXBuffer* buffer = state->AddVertexBuffer(4, elements, uint32_t(count), 0, 0);
    if (!buffer || !buffer->Upload(4, kCorners)) {
        ConsolePrintf("Renderer: default vertex state 3 could not be made\n");
        return nullptr;
    }
    state->mVertexCountPerInstance = 4;
    return state;
}

}  // namespace defaultrenderresources

uint16_t DefaultRenderResources::QuadIndex(uint32_t i) {
    static const uint16_t kCorner[6] = {0, 1, 2, 2, 3, 0};
    return uint16_t((i / 6) * 4 + kCorner[i % 6]);
}

void DefaultRenderResources::Initialise() {
    using namespace defaultrenderresources;
    if (!gQuadIndices)
        gQuadIndices = MakeQuadIndices();
    if (!gVertexStates[3])
        gVertexStates[3] = MakeCorners();
    DynamicDrawDataCache::SetQuadIndexBuffer(gQuadIndices.Get());
    DynamicDrawDataCache::SetInstanceStreamState(gVertexStates[3].Get());
}

void DefaultRenderResources::Shutdown() {
    using namespace defaultrenderresources;
    DynamicDrawDataCache::SetQuadIndexBuffer(nullptr);
    DynamicDrawDataCache::SetInstanceStreamState(nullptr);
    for (Ptr<K3GFXVertexState>& state : gVertexStates)
        state = nullptr;
    gQuadIndices = nullptr;
}

K3GFXVertexState* DefaultRenderResources::GetDefaultVertexState(int32_t index, uint32_t frameNumber) {
    if (index < 0 || index >= kVertexStateCount)
        return nullptr;
    K3GFXVertexState* state = defaultrenderresources::gVertexStates[index].Get();
    if (state)
        state->SetLastUsedFrame(frameNumber);
    return state;
}

K3GFXBuffer* DefaultRenderResources::GetQuadIndexBuffer() { return defaultrenderresources::gQuadIndices.Get(); }
