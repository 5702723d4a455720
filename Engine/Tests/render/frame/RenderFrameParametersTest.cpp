// The frame and scene layers of a frame graph's parameters: the frame's target samplers as
// stored group words, and the scene values, post and brush values read from a game scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/target/FrameRenderTargets.h"

TEST(RenderFrameParameters, FrameTargetsAsSamplers) {
    K3EffectParameterTables::Initialize();
    LinearHeap heap(64 * 1024);
    FrameRenderTargets uses(heap, 1280, 720, 1.0f);
    RenderFrameGraph graph(heap, 1, nullptr);
    ASSERT_TRUE(graph.BuildFrameParameters());
    const K3EffectParameterGroup* group = graph.GetFrameGroup();
    ASSERT_NE(group, nullptr);
    // No game data: no lookup textures, only the eight frame targets 52-59, each read (kind 5),
    // headers padded to 8 words, payloads of 4 words from word 8.
    ASSERT_EQ(group->mEntryCount, 8);
    EXPECT_EQ(group->mBlockWords, 8 + 8 * 4);
    const std::vector<uint32_t> headers(group->mpBlock, group->mpBlock + 8);
    EXPECT_EQ(headers, (std::vector<uint32_t>{0x00080534u, 0x000C0535u, 0x00100536u, 0x00140537u, 0x00180538u,
                                              0x001C0539u, 0x0020053Au, 0x0024053Bu}));
    const std::vector<uint32_t> targets = {3, 7, 8, 3, 4, 5, 10, 11};
    for (int32_t i = 0; i < 8; ++i) {
        const uint32_t* payload = group->GetPayload(i);
        EXPECT_EQ(payload[0], 0u) << i;  // default sampler state
        EXPECT_EQ(payload[2], targets[size_t(i)]) << i;
        EXPECT_EQ(payload[3], i == 3 ? 2u : 0u) << i;  // the stencil view of the depth buffer
    }

    // Every scene, view and pass made afterwards inherits the frame layer.
    RenderScene* scene = graph.CreateEmptyScene();
    RenderView* view = graph.CreateView(scene, RenderViewParams());
    RenderPass* pass = view->AddPass(RenderPassParams(), uses);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->mPassParams.FindGroup(56), group);
    EXPECT_TRUE(pass->mPassParams.Provides(59));
    EXPECT_FALSE(pass->mPassParams.Provides(77));
}
