#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/prefs/GamePreferences.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/FrameViews.h"
#include "render/frame/RenderFrameBuild.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderObject_Viewport.h"
#include "scene/SceneTestGame.h"

namespace {

// "hall": its scene agent, "screen" with the viewport module whose own set names the camera
// "Spy" and places the viewport at (0.1, 0.2), the camera agents "Spy" and "Door", and "wall"
// (no camera).
class ViewportTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(RenderObject_Viewport::kModuleFile, 0, &RenderObject_Viewport::CreateForAgent);
        CachedSet("module_scene.prop");
        CachedSet("module_camera.prop");
        RenderObject_Viewport::CreateModuleProps(CachedSet(RenderObject_Viewport::kModuleFile));
        Scene hall;
        hall.mName = "hall";
        AddRecord(hall, "hall", {"module_scene.prop"});
        Scene::AgentInfo* screen = AddRecord(hall, "screen", {RenderObject_Viewport::kModuleFile});
        screen->mAgentSceneProps.SetKeyValue(Symbol("Viewport Origin"), Vector2(0.1f, 0.2f));
        screen->mAgentSceneProps.SetKeyValue(Symbol("Viewport Camera"), Symbol("Spy"));
        AddRecord(hall, "Spy", {"module_camera.prop"});
        AddRecord(hall, "Door", {"module_camera.prop"});
        AddRecord(hall, "wall", {});
        WriteScene(hall, "hall.scene");
        Scene::RequestOpen(ResourceAddress(String("hall.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpHall = Scene::FindActiveScene(Symbol("hall")).Get();
        ASSERT_NE(mpHall, nullptr);
        mpScreen = RenderObject_Viewport::FindForAgent(Find("screen"));
        ASSERT_NE(mpScreen, nullptr);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Viewport::kModuleFile, 0, nullptr);
    }

    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static Camera* CameraOf(const char* agent) { return Find(agent)->GetNode()->GetObjData<Camera>(Symbol()); }

    Scene* mpHall = nullptr;
    RenderObject_Viewport* mpScreen = nullptr;
};

TEST_F(ViewportTest, OneViewportPerAgentTakesItsAgentsKeysFromTheStart) {
    EXPECT_EQ(mpHall->GetViewports(), std::vector<RenderObject_Viewport*>{mpScreen});
    EXPECT_EQ(mpScreen->GetScene(), mpHall);
    EXPECT_EQ(mpScreen->GetAgent(), Find("screen"));
    EXPECT_EQ(RenderObject_Viewport::FindForAgent(Find("wall")), nullptr);
    // The agent's own values, the module's for the rest.
    EXPECT_EQ(mpScreen->mViewportOrigin, Vector2(0.1f, 0.2f));
    EXPECT_EQ(mpScreen->mViewportSize, Vector2(0.2f, 0.2f));
    EXPECT_EQ(mpScreen->mCameraName, Symbol("Spy"));
    EXPECT_TRUE(mpScreen->mbViewportRelative);

    // A second attach keeps the first viewport.
    RenderObject_Viewport::CreateForAgent(Find("screen"), SetHandle(RenderObject_Viewport::kModuleFile));
    EXPECT_EQ(RenderObject_Viewport::FindForAgent(Find("screen")), mpScreen);
    EXPECT_EQ(mpHall->GetViewports().size(), 1u);

    SetKey("screen", "Viewport Size", Vector2(0.5f, 0.25f));
    SetKey("screen", "Viewport Origin", Vector2(0.3f, 0.4f));
    SetKey("screen", "Viewport Relative", false);
    EXPECT_EQ(mpScreen->mViewportSize, Vector2(0.5f, 0.25f));
    EXPECT_EQ(mpScreen->mViewportOrigin, Vector2(0.3f, 0.4f));
    EXPECT_FALSE(mpScreen->mbViewportRelative);

    // The agent's end takes the viewport out of its scene's list.
    ASSERT_TRUE(mpHall->DeleteAgentInfo(Symbol("screen")));
    EXPECT_TRUE(mpHall->GetViewports().empty());
}

TEST_F(ViewportTest, TheCameraIsFoundByNameAndLookedUpAgainWhenItGoes) {
    struct Step {
        const char* mpCameraName;  // null: leave the key as it is
        const char* mpExpected;    // the agent whose camera is found, or null
    };
    const Step steps[] = {
        {nullptr, "Spy"},
        {"wall", nullptr},     // an agent without a camera
        {"nobody", nullptr},   // no such agent; looked for again on every call
        {"Door", "Door"},
        {"Door", "Door"},      // the same name keeps the cached camera
    };
    for (const Step& step : steps) {
        if (step.mpCameraName != nullptr)
            SetKey("screen", "Viewport Camera", Symbol(step.mpCameraName));
        SCOPED_TRACE(step.mpCameraName != nullptr ? step.mpCameraName : "(module)");
        EXPECT_EQ(mpScreen->FindCamera(), step.mpExpected != nullptr ? CameraOf(step.mpExpected) : nullptr);
        EXPECT_EQ(mpScreen->FindCamera(), step.mpExpected != nullptr ? CameraOf(step.mpExpected) : nullptr);
    }
    // The camera's agent goes: nothing is found; an agent of that name made later is found.
    ASSERT_TRUE(mpHall->DeleteAgentInfo(Symbol("Door")));
    EXPECT_EQ(mpScreen->FindCamera(), nullptr);
    mpHall->AgentCreate(String("Door"), SetHandle("module_camera.prop"), Vector3(), Quaternion(), false, false,
                        Map<String, String>());
    ASSERT_NE(Find("Door"), nullptr);
    ASSERT_NE(CameraOf("Door"), nullptr);
    EXPECT_EQ(mpScreen->FindCamera(), CameraOf("Door"));
}

TEST_F(ViewportTest, DefaultsFileAndDescription) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    RenderObject_Viewport::CreateModuleProperties(location);
    PropertySet defaults;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol(RenderObject_Viewport::kModuleFile), &defaults));
    EXPECT_EQ(defaults.GetNumKeys(false), 4);
    EXPECT_EQ(*defaults.GetKeyValue<Vector2>(Symbol("Viewport Origin")), Vector2(0.0f, 0.0f));
    EXPECT_EQ(*defaults.GetKeyValue<Vector2>(Symbol("Viewport Size")), Vector2(0.2f, 0.2f));
    EXPECT_EQ(*defaults.GetKeyValue<Symbol>(Symbol("Viewport Camera")), Symbol("cam_default"));
    EXPECT_TRUE(*defaults.GetKeyValue<bool>(Symbol("Viewport Relative")));

    MetaClassDescription* type = GetTypeDescription<RenderObject_Viewport>();
    std::vector<std::string> names;
    std::vector<MetaClassDescription*> types;
    for (const MetaMemberRecord* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.push_back(m->mpName);
        types.push_back(m->mpMemberDesc);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mViewportOrigin", "mViewportSize", "mbViewportRelative", "mCameraName"}));
    EXPECT_EQ(types, (std::vector<MetaClassDescription*>{GetTypeDescription<Vector2>(), GetTypeDescription<Vector2>(),
                                                         GetTypeDescription<bool>(), GetTypeDescription<Symbol>()}));
    EXPECT_EQ(type->CreateObject(), nullptr);  // made only by the attach routine
}

// One frame's graph on its own heap, with the render scene the viewport's views go into.
struct ViewportFrame {
    ViewportFrame() : mHeap(64 * 1024), mGraph(mHeap, 1, nullptr) {
        K3EffectParameterTables::Initialize();
        mpScene = mGraph.CreateEmptyScene();
    }
    LinearHeap mHeap;
    RenderFrameGraph mGraph;
    RenderScene* mpScene = nullptr;
};

// Frame by frame: the view the viewport gives (its camera's agent, or none) as its camera key
// and the camera agents change. The values the agent held before the viewport was made
// (origin (0.1, 0.2)) and the module's size (0.2, 0.2) place the view from the first frame.
TEST_F(ViewportTest, EachFrameGivesAViewThroughTheNamedCamera) {
    struct Step {
        const char* mpCameraName;  // null: leave the key as it is
        const char* mpDelete;      // an agent deleted before the frame
        const char* mpCreate;      // a camera agent made before the frame
        const char* mpExpected;    // the agent whose camera sees the view; null: no view
    };
    const Step steps[] = {
        {nullptr, nullptr, nullptr, "Spy"},      // the first frame, with the values held before
        {"nobody", nullptr, nullptr, nullptr},   // no such agent: no view
        {nullptr, nullptr, nullptr, nullptr},    // ... and looked for again each frame
        {nullptr, nullptr, "nobody", "nobody"},  // found once it exists
        {"wall", nullptr, nullptr, nullptr},     // an agent without a camera
        {"Door", nullptr, nullptr, "Door"},
        {"Door", nullptr, nullptr, "Door"},      // the same name keeps the cached camera
        {nullptr, "Door", nullptr, nullptr},     // the camera agent deleted: looked up again
        {nullptr, nullptr, "Door", "Door"},      // a new agent of the name is found
    };
    int32_t frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(frame++);
        if (step.mpDelete != nullptr) {
            ASSERT_TRUE(mpHall->DeleteAgentInfo(Symbol(step.mpDelete)));
        }
        if (step.mpCreate != nullptr) {
            mpHall->AgentCreate(String(step.mpCreate), SetHandle("module_camera.prop"), Vector3(), Quaternion(), false,
                                false, Map<String, String>());
            ASSERT_NE(CameraOf(step.mpCreate), nullptr);
        }
        if (step.mpCameraName != nullptr)
            SetKey("screen", "Viewport Camera", Symbol(step.mpCameraName));
        ViewportFrame built;
        ASSERT_NE(built.mpScene, nullptr);
        FrameViews views(built.mGraph, *built.mpScene);
        RenderView* view = mpScreen->AddView(views);
        // The view is made, not added: the builder adds it.
        EXPECT_EQ(built.mGraph.GetViewCount(), 0);
        if (step.mpExpected == nullptr) {
            EXPECT_EQ(view, nullptr);
            continue;
        }
        ASSERT_NE(view, nullptr);
        const RenderViewParams& p = view->mParams;
        EXPECT_EQ(p.mpCamera, CameraOf(step.mpExpected));
        EXPECT_EQ(view->mpScene, built.mpScene);
        EXPECT_EQ(p.mViewType, 6);
        EXPECT_FLOAT_EQ(p.mXFraction, 0.1f);
        EXPECT_FLOAT_EQ(p.mYFraction, 0.2f);
        EXPECT_FLOAT_EQ(p.mWidthFraction, 0.2f);
        EXPECT_FLOAT_EQ(p.mHeightFraction, 0.2f);
        EXPECT_EQ(p.mMinDepth, 0.0f);
        EXPECT_EQ(p.mMaxDepth, 1.0f);
        EXPECT_EQ(p.mBorder, 0);
        EXPECT_EQ(p.mClipPlaneCount, 0u);
        EXPECT_EQ(p.mCasterFlag + p.mStateFlag + p.mEnabled, 3);
        EXPECT_STREQ(view->GetName(), "Viewport screen");
        EXPECT_EQ(view->mpFirstItem, nullptr);  // the frame set-up adds the passes
    }
}

}  // namespace
