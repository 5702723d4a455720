/*
 * Checks the bookkeeping a render object keeps on itself and in its scene: list position, dirty
 * bits and change counters, ID, counted flags, category and type lookup. An object built with a
 * scene enters that scene's list on construction and leaves it on destruction, so the tests steer
 * the list through object lifetimes alone. Objects built without a scene cover the state that
 * needs none. The ID counter is static and shared by the whole process, so the test that moves it
 * puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "render/core/RenderObjectInterface.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Scene.h"

namespace {

// Copies the list into a vector, so that its order can be compared with a braced list of expected
// pointers.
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
    // The first object added with mode 0 becomes the marker that mode 1 objects are inserted
    // before.
    auto m1 = std::make_unique<RenderObjectInterface>(&scene, 0x1, 0);
    auto p2 = std::make_unique<RenderObjectInterface>(&scene, 0x4, 2);
    auto s1 = std::make_unique<RenderObjectInterface>(&scene, 0x1, 1);
    auto t1 = std::make_unique<RenderObjectInterface>(&scene, 0x2, 0);
    // Traced by insertion: p1; p1 m1; p2 p1 m1; p2 p1 s1 m1; p2 p1 s1 m1 t1. The newer bucket p2
    // therefore stands before p1.
    EXPECT_EQ(RoiListed(scene), (std::vector<RenderObjectInterface*>{p2.get(), p1.get(), s1.get(), m1.get(), t1.get()}));
    // The constructor adds 0x10000 to the category it is given, and a new object starts with all
    // nine dirty bits set.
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
    // t1 is the marker by now and goes while p2 is still listed, which covers losing the marker
    // with no appended object left to take over.
    t1.reset();
    p2.reset();
    EXPECT_TRUE(scene.GetRenderObjects().empty());
}

TEST(RenderObjectInterface, SetDirtyAnswersTheBitsAlreadySetAndCountsByKind) {
    RenderObjectInterface object;
    object.mRenderDirty = 0x20;
    // The answer is the requested bits that were set before the call: 0x21 & 0x20 = 0x20. Kind 2
    // raises both counters.
    EXPECT_EQ(object.SetDirty(0x21, 2), 0x20u);
    EXPECT_EQ(object.mRenderDirty, 0x21u);
    EXPECT_EQ(object.mRenderChangeCount, 1);
    EXPECT_EQ(object.mRenderParamChangeCount, 1);
    EXPECT_EQ(object.SetDirty(0x20, 0), 0x20u);
    EXPECT_EQ(object.mRenderChangeCount, 1);
    EXPECT_EQ(object.mRenderParamChangeCount, 1);
    // Bit 0x100 was clear, so the answer is 0. Kind 1 raises the parameter counter alone, which
    // goes to 2 while the other stays at 1.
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
    // New objects start fully dirty, so the bits are cleared first to let the scene's 0x8 show up
    // alone.
    mesh.ClearAllDirty();
    text.ClearAllDirty();
    scene.MarkRenderDirty(0x8);
    scene.MarkRenderDirty(0x8);  // already pushed this frame
    for (const RenderObjectInterface* object : {&mesh, &text}) {
        EXPECT_EQ(object->mRenderDirty, 0x8u);
        // Two marks but a count of 1: the repeated mark did not reach the objects a second time.
        EXPECT_EQ(object->mRenderChangeCount, 1);
        EXPECT_EQ(object->mRenderParamChangeCount, 1);
    }
}

TEST(RenderObjectInterface, IdsCountFromOneAndSkipZeroOnTheWrap) {
    const uint32_t saved = RenderObjectInterface::GetNextRenderObjectID();
    RenderObjectInterface::SetNextRenderObjectID(1);
    RenderObjectInterface first;
    EXPECT_EQ(first.mRenderObjectID, 1u);
    // The last 32-bit ID is handed out as it is. The next increment wraps to 0, which is skipped,
    // so the following object gets 1.
    RenderObjectInterface::SetNextRenderObjectID(0xFFFFFFFFu);
    RenderObjectInterface last(nullptr, 0x1, 0);
    RenderObjectInterface wrapped;
    EXPECT_EQ(last.mRenderObjectID, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped.mRenderObjectID, 1u);
    RenderObjectInterface::SetNextRenderObjectID(saved);
}

TEST(RenderObjectInterface, CountedFlagsMoveTheSceneCountOncePerObject) {
    Scene scene("objects");
    {
        RenderObjectInterface mesh(&scene, 0x1, 0);
        mesh.SetCountedFlag(0, true);
        mesh.SetCountedFlag(0, true);
        EXPECT_TRUE(scene.HasRenderFlag(0));
        EXPECT_FALSE(scene.HasRenderFlag(1));
        RenderObjectInterface other(&scene, 0x1, 0);
        other.SetCountedFlag(0, true);
        other.SetCountedFlag(0, false);
        // The count goes 1 for mesh, 2 with other, then back to 1. Were this repeated clear
        // counted too, it would reach 0 and the scene would lose the flag mesh still holds.
        other.SetCountedFlag(0, false);
        EXPECT_TRUE(scene.HasRenderFlag(0));
        mesh.SetCountedFlag(2, true);  // no such flag
        EXPECT_EQ(mesh.mSceneCountedFlags, 1u);
    }
    // Destroying the object with flag 0 set lowered the count again.
    EXPECT_FALSE(scene.HasRenderFlag(0));
}

TEST(RenderObjectInterface, CategoryLayerAndMeshView) {
    RenderObjectInterface mesh(nullptr, RenderObjectInterface::kCategoryMesh, 0);
    RenderObjectInterface text(nullptr, RenderObjectInterface::kCategoryText, 0);
    EXPECT_EQ(static_cast<void*>(mesh.AsMesh()), static_cast<void*>(&mesh));
    EXPECT_EQ(text.AsMesh(), nullptr);
    // Clearing the mesh bit in the mask is enough to make AsMesh answer null; mRenderCategory
    // itself keeps 0x1, as the 0x30001 below shows.
    mesh.mRenderCategoryMask &= ~RenderObjectInterface::kCategoryMesh;
    EXPECT_EQ(mesh.AsMesh(), nullptr);
    mesh.SetCategoryFlag(RenderObjectInterface::kCategoryStatic, true);
    EXPECT_EQ(mesh.mRenderCategory, 0x30001u);
    // Several bits can change in one call: 0x30001 without 0x20001 leaves 0x10000.
    mesh.SetCategoryFlag(RenderObjectInterface::kCategoryStatic | RenderObjectInterface::kCategoryMesh, false);
    EXPECT_EQ(mesh.mRenderCategory, 0x10000u);
    mesh.SetRenderLayer(7);
    EXPECT_EQ(mesh.mRenderLayer, 7);
    EXPECT_FALSE(mesh.AcceptsMaterialOverride(nullptr, Handle<PropertySet>()));
    EXPECT_EQ(mesh.GetMetaClassDescription(), GetTypeDescription<RenderObjectInterface>());
}

TEST(RenderObjectInterface, ViewListsWalkTheNewestChunkFirst) {
    RenderView* views[6];
    // Made-up addresses from 0x100 to 0x150, which are compared but never dereferenced.
    for (int i = 0; i < 6; ++i)
        views[i] = reinterpret_cast<RenderView*>(static_cast<uintptr_t>(0x100 + 0x10 * i));
    RenderObjectViewChunk older;
    for (int i = 0; i < 4; ++i)
        older.mpViews[i] = views[i];
    RenderObjectViewChunk newest;
    newest.mpViews[0] = views[4];
    newest.mpViews[1] = views[5];
    newest.mpNext = &older;
    // The 2 counts the used entries of the newest chunk only. Chunks behind it are taken as full,
    // four views each, so the walk gives 2 + 4 = 6.
    const RenderObjectViewList list{&newest, 2};
    std::vector<RenderView*> walked;
    list.ForEach([&](RenderView* view) { walked.push_back(view); });
    EXPECT_EQ(walked, (std::vector<RenderView*>{views[4], views[5], views[0], views[1], views[2], views[3]}));
}

// The render objects' resolve entries give the most derived object and its description, for a
// mesh through its render-object part, which does not start the mesh object.
TEST(RenderObjectInterface, DescriptionsResolveToTheConcreteObject) {
    RenderObject_Mesh mesh(nullptr);
    RenderObjectInterface* part = &mesh;
    // The case with the part proves something only if the two addresses differ, since resolving
    // must then move the pointer as well as change the type.
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(&mesh));
    struct Case {
        void* mpObject;
        MetaClassDescription* mpType;
    };
    const Case cases[] = {
        {part, GetTypeDescription<RenderObjectInterface>()},
        {&mesh, GetTypeDescription<RenderObject_Mesh>()},
    };
    for (const Case& c : cases) {
        // ResolveConcrete overwrites both the pointer and the type, so it works on copies of the
        // case's values.
        void* object = c.mpObject;
        MetaClassDescription* type = c.mpType;
        type->ResolveConcrete(&object, &type);
        EXPECT_EQ(object, static_cast<void*>(&mesh));
        EXPECT_EQ(type, GetTypeDescription<RenderObject_Mesh>());
    }
}
