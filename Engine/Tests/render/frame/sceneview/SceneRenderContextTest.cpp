// Scene render contexts: which render objects take part, the settings a context keeps, views
// handed to objects in chunks of four past the camera's exclusions, and the set-up order by
// render layer with hidden scenes last.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "containers/Set.h"
#include "core/memory/LinearHeap.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace scene_render_context_test {

std::vector<RenderView*> ViewsOf(const SceneRenderObjectEntry& entry) {
    std::vector<RenderView*> views;
    entry.mViews.ForEach([&views](RenderView* view) { views.push_back(view); });
    return views;
}

TEST(SceneRenderContext, EntriesSettingsAndViews) {
    LinearHeap heap(16 * 1024);
    Scene scene("harbour");
    scene.mRenderLayer = 4;
    scene.mRenderSettings.mbAfterEffectsEnabled = true;  // but no camera
    scene.mRenderSettings.mbFXAntiAliasing = true;
    auto shown = std::make_unique<RenderObjectInterface>(&scene, 0x1, 0);
    auto hiddenByMask = std::make_unique<RenderObjectInterface>(&scene, 0x1, 0);
    hiddenByMask->mRenderCategoryMask = ~RenderObjectInterface::kCategoryVisible;
    auto notVisible = std::make_unique<RenderObjectInterface>(&scene, 0x2, 0);
    notVisible->SetCategoryFlag(RenderObjectInterface::kCategoryVisible, false);
    auto excluded = std::make_unique<RenderObjectInterface>(&scene, 0x2, 0);
    shown->mName = Symbol("boat");
    excluded->mName = Symbol("gull");

    // Baked lighting at the options' level.
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures) RenderFeatures::Create();
    const int32_t savedLevel = RenderFeatures::GetTechniqueLevel();
    RenderFeatures::SetTechniqueLevel(0);
    SceneRenderContext context;
    SceneRenderOptions options;
    options.mTechniqueLevel = 0;
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_EQ(context.mSceneObjectCount, 4);
    ASSERT_EQ(context.mEntryCount, 2);
    EXPECT_EQ(context.mpEntries[0].mpObject, shown.get());
    EXPECT_EQ(context.mpEntries[1].mpObject, excluded.get());
    EXPECT_EQ(context.mpEntries[0].mValue, -1);
    EXPECT_EQ(context.mRenderLayer, 4);
    EXPECT_EQ(context.mSceneName, Symbol("harbour"));
    EXPECT_FALSE(context.mbAfterEffects);
    EXPECT_TRUE(context.mbResolveWanted);
    EXPECT_FALSE(context.mbBakedLighting);  // level 0 without "LightEnv Bake Enabled"
    options.mTechniqueLevel = 1;
    RenderFeatures::SetTechniqueLevel(1);
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_TRUE(context.mbBakedLighting);
    // A hidden scene is built at level 0 whatever the renderer's: baked only with its "LightEnv
    // Bake Enabled" and the "bakelit" feature of the options.
    options.mTechniqueLevel = 0;
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_FALSE(context.mbBakedLighting);
    scene.mRenderSettings.mbLightEnvBakeEnabled = true;
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_FALSE(context.mbBakedLighting);
    options.mbBakeLitFeature = true;
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_TRUE(context.mbBakedLighting);
    options.mTechniqueLevel = 1;
    options.mbAllowBakedLighting = false;
    ASSERT_TRUE(BuildSceneRenderContext(context, scene, options, heap));
    EXPECT_FALSE(context.mbBakedLighting);
    RenderFeatures::SetTechniqueLevel(savedLevel);
    if (ownFeatures) RenderFeatures::Destroy();

    Camera camera;
    Set<Symbol> names;
    names.insert(Symbol("gull"));
    camera.SetExcludeAgents(names);
    context.mpCamera = &camera;
    std::vector<RenderView*> views;
    for (intptr_t i = 1; i <= 6; ++i) {
        views.push_back(reinterpret_cast<RenderView*>(i * 16));
        ASSERT_TRUE(context.AddViewToObjects(views.back(), heap));
    }
    // The newest chunk first: views 5 and 6, then the full chunk of 1 to 4.
    const std::vector<RenderView*> expected = {views[4], views[5], views[0], views[1], views[2], views[3]};
    EXPECT_EQ(ViewsOf(context.mpEntries[0]), expected);
    EXPECT_EQ(context.mpEntries[0].mViews.mNewestCount, 2);
    EXPECT_TRUE(ViewsOf(context.mpEntries[1]).empty());
}

TEST(SceneRenderContext, OrderByRenderLayerThenHidden) {
    struct Case {
        std::vector<int32_t> layers;  // the ids are the positions in the scene list
        int32_t visible;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {{5, -1}, 2, {1, 0}},
        {{0, 3, 0, -2, 3}, 5, {3, 0, 2, 1, 4}},
        {{7, 1, -5}, 2, {1, 0, 2}},  // the hidden scene stays last whatever its layer
        {{2}, 1, {0}},
    };
    for (const Case& c : cases) {
        std::vector<SceneRenderContext> contexts(c.layers.size());
        for (size_t i = 0; i < c.layers.size(); ++i) {
            contexts[i].mRenderLayer = c.layers[i];
            contexts[i].mEntryCount = static_cast<int32_t>(i);
        }
        OrderSceneRenderContexts(contexts.data(), c.visible);
        std::vector<int32_t> order;
        for (const SceneRenderContext& context : contexts) order.push_back(context.mEntryCount);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace scene_render_context_test
