#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include "render/core/RenderObjectInterface.h"
#include "scene/world/Scene.h"

namespace {

std::vector<RenderObjectInterface*> RoiListed(const Scene& scene) {
    const std::list<RenderObjectInterface*>& listed = scene.GetRenderObjects();
    return {listed.begin(), listed.end()};
}

}  // namespace

TEST(RenderObjectInterface, ListedInItsSceneByModeUntilDestroyed) {
    Scene scene("objects");
    RenderObjectInterface unlisted;
    EXPECT_TRUE(scene.GetRenderObjects().empty());

    // Buckets go to the front, skinned meshes before the first appended object.
    auto p1 = std::make_unique<RenderObjectInterface>(&scene, 0x4, 2);
    auto m1 = std::make_unique<RenderObjectInterface>(&scene, 0x1, 0);
    auto p2 = std::make_unique<RenderObjectInterface>(&scene, 0x4, 2);
    auto s1 = std::make_unique<RenderObjectInterface>(&scene, 0x1, 1);
    auto t1 = std::make_unique<RenderObjectInterface>(&scene, 0x2, 0);
    EXPECT_EQ(RoiListed(scene), (std::vector<RenderObjectInterface*>{p2.get(), p1.get(), s1.get(), m1.get(), t1.get()}));
    EXPECT_EQ(m1->mRenderCategory, 0x10001u);
    EXPECT_EQ(m1->mRenderDirty, 0x1FFu);
    EXPECT_EQ(m1->mpScene, &scene);

    // Destroying the marker moves it on: a later skinned mesh goes before the text object.
    m1.reset();
    auto s2 = std::make_unique<RenderObjectInterface>(&scene, 0x1, 1);
    EXPECT_EQ(RoiListed(scene), (std::vector<RenderObjectInterface*>{p2.get(), p1.get(), s1.get(), s2.get(), t1.get()}));
    p1.reset();
    s1.reset();
    s2.reset();
    t1.reset();
    p2.reset();
    EXPECT_TRUE(scene.GetRenderObjects().empty());
}

TEST(RenderObjectInterface, SetDirtyAnswersTheBitsAlreadySetAndCountsByKind) {
    RenderObjectInterface object;
    object.mRenderDirty = 0x20;
    EXPECT_EQ(object.SetDirty(0x21, 2), 0x20u);
    EXPECT_EQ(object.mRenderDirty, 0x21u);
    EXPECT_EQ(object.mRenderChangeCount, 1);
    EXPECT_EQ(object.mRenderParamChangeCount, 1);
    EXPECT_EQ(object.SetDirty(0x20, 0), 0x20u);
    EXPECT_EQ(object.mRenderChangeCount, 1);
    EXPECT_EQ(object.mRenderParamChangeCount, 1);
    EXPECT_EQ(object.SetDirty(0x100, 1), 0u);
    EXPECT_EQ(object.mRenderChangeCount, 1);
    EXPECT_EQ(object.mRenderParamChangeCount, 2);
    object.ClearDirty(0x21);
    EXPECT_EQ(object.mRenderDirty, 0x100u);
    object.ClearAllDirty();
    EXPECT_EQ(object.mRenderDirty, 0u);
}

TEST(RenderObjectInterface, SceneWideMarksReachTheSceneObjects) {
    Scene scene("objects");
    RenderObjectInterface mesh(&scene, 0x1, 0);
    RenderObjectInterface text(&scene, 0x2, 0);
    mesh.ClearAllDirty();
    text.ClearAllDirty();
    scene.MarkRenderDirty(0x8);
    scene.MarkRenderDirty(0x8);  // already pushed this frame
    for (const RenderObjectInterface* object : {&mesh, &text}) {
        EXPECT_EQ(object->mRenderDirty, 0x8u);
        EXPECT_EQ(object->mRenderChangeCount, 1);
        EXPECT_EQ(object->mRenderParamChangeCount, 1);
    }
}
