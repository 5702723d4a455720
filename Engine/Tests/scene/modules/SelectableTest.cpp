/*
 * Checks how box volumes attached to agents are picked, hidden by blockers and outlined on screen,
 * and how two sibling modules follow their keys. SetUp registers the attach routines and fills the
 * module property sets first; OpenScene then writes a scene to a file and opens it, so that agents
 * get their modules by naming those sets as parents. Tests move agents with Place and change
 * values with SetKey, then query through static functions. The attach routines and the display
 * size are set through static calls, so TearDown has to undo them. The last fixture opens no
 * scene: it writes the default files to a folder and reads them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/prefs/GamePreferences.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "core/math/colour/Color.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/containers/SetDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/modules/AfterEffect.h"
#include "scene/modules/PathTo.h"
#include "scene/SceneTestGame.h"
#include "scene/modules/Selectable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/CoreValueTypes.h"

namespace {

// These corners serve twice: as the hand-made box of the segment test and as the default extents
// the module is expected to give an agent, both live and in its written file.
const Vector3 kUnitMin(-0.5f, -0.5f, -0.5f);
const Vector3 kUnitMax(0.5f, 0.5f, 0.5f);

// The segment test against the unit box around the origin, by hand: a start inside is 0, an
// end inside 1, otherwise the fraction at which the segment enters; 2 is a miss.
TEST(SelectableSegment, EntersTheBoxWhereItsFaceIsCrossed) {
    const BoundingBox box{kUnitMin, kUnitMax};
    struct Case {
        Vector3 a, b;
        float t;
    };
    // The diagonal row, worked through: z runs from -10 to 10 and meets -0.5 after 9.5 of 20, so t
    // = 0.475; x and y are then -1 + 2 * 0.475 = -0.05, well within the face. The row that passes
    // above stays at y = 0.75, beyond the box's 0.5.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 10}, 0.0f},            // start inside
        {{0, 0, -10}, {0, 0, 0.25f}, 1.0f},       // end inside
        {{0, 0, -10.5f}, {0, 0, 9.5f}, 0.5f},     // through the -z face at 10 of 20
        {{-2.5f, 0, 0}, {1.5f, 0, 0}, 0.5f},      // through the -x face
        {{0, 4.5f, 0}, {0, -5.5f, 0}, 0.4f},      // through the +y face
        {{-10, 0.75f, 0}, {10, 0.75f, 0}, 2.0f},  // passes above
        {{2, 2, 2}, {3, 3, 3}, 2.0f},             // both ends on the same sides
        {{-1, -1, -10}, {1, 1, 10}, 0.475f},      // diagonally through the -z face
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Selectable::IntersectSegment(box, c.a, c.b), c.t, 1e-5f)
            << c.a.x << "," << c.a.y << "," << c.a.z << " to " << c.b.x << "," << c.b.y << "," << c.b.z;
}

// "yard" (render priority 1): its scene agent, the camera "Cam" at the origin looking along +Z
// and selectable agents placed by the tests. The game view is 1280 x 720.
class SelectableTest : public SceneTestGame {
protected:
    // The routines and the module sets must be in place before a test opens a scene, because
    // agents there name the module files as parents and take both their modules and their default
    // keys from them.
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        AgentModuleAttach::SetRoutine(PathTo::kModuleFile, 0, &PathTo::CreateForAgent);
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, &AfterEffect::AttachToAgent);
        Selectable::InstallAgentQueries();
        // At this size pixel (640, 360) and logical position (0.5, 0.5) are the same point, so the
        // tests can put one question to both kinds of query.
        DisplaySettings::SetFullscreenSize(Vector2(1280.0f, 720.0f));
        PropertySet& cameraModule = CachedSet("module_camera.prop");
        // The expected outline height further down uses the vertical half angle of 22.5 degrees
        // that belongs to this value, so the two have to change together.
        cameraModule.SetKeyValue(Symbol("Field of View"), 60.0f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Near"), 0.1f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Far"), 1000.0f);
        cameraModule.SetKeyValue(Symbol("Cull Objects"), true);
        CachedSet("module_scene.prop");
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));
        PathTo::CreateModuleProps(CachedSet(PathTo::kModuleFile));
        AfterEffect::CreateModuleProps(CachedSet(AfterEffect::kModuleFile));
    }

    // What SetUp installed through static calls would outlast the fixture object, so a later test
    // in the same program would find these routines and this screen size still set.
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(PathTo::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, nullptr);
        DisplaySettings::Reset();
    }

    // A module file among mParents gives the agent that module. The list only refers to an array
    // made for the call it is written in, so a spec must not be kept after OpenScene returns.
    struct AgentSpec {
        const char* mpName;
        std::initializer_list<const char*> mParents;
        bool mbGameSelectable = true;
    };

    // Opens (or adds) scene `name` with its scene agent, a camera "<prefix>Cam" and `agents`,
    // activates the camera and gives the scene `priority`.
    Scene* OpenScene(const char* name, const char* camera, std::initializer_list<AgentSpec> agents,
                     int32_t priority, bool add) {
        // This local scene is just the source of the file. The running scene is another object,
        // looked up by name once it is open, and that is the one returned.
        Scene scene;
        scene.mName = name;
        AddRecord(scene, name, {"module_scene.prop"});
        AddRecord(scene, camera, {"module_camera.prop"});
        for (const AgentSpec& spec : agents) {
            Scene::AgentInfo* info = AddRecord(scene, spec.mpName, spec.mParents);
            // The key is written just for the exceptions; other agents inherit true from the
            // module's defaults. Stored in the agent's own scene properties, it is already there
            // when the module is created.
            if (!spec.mbGameSelectable)
                info->mAgentSceneProps.SetKeyValue(Symbol("Game Selectable"), false);
        }
        const std::string file = std::string(name) + ".scene";
        // The file has to exist before the request below, which refers to the scene by this file
        // name alone.
        WriteScene(scene, file);
        if (add)
            Scene::RequestAdd(ResourceAddress(String(file.c_str())), SceneScript(), Scene::kDefaultAgentPriority, true,
                              false);
        else
            Scene::RequestOpen(ResourceAddress(String(file.c_str())), SceneScript(), Scene::kDefaultAgentPriority);
        // The scene is looked up after two frames have run since the request, not straight after
        // the call.
        Frame();
        Frame();
        Scene* opened = Scene::FindActiveScene(Symbol(name)).Get();
        // The ASSERT macros of GoogleTest need a function returning void, so a missing scene is
        // reported with EXPECT and the null is returned by hand.
        EXPECT_NE(opened, nullptr);
        if (opened == nullptr)
            return nullptr;
        opened->SetRenderPriority(priority);
        // The camera is an object held by the agent's node. Its scene's picking rays start from
        // it, so it is activated before any test asks a question.
        Camera* cam = Find(camera)->GetNode()->GetObjData<Camera>(Symbol());
        EXPECT_NE(cam, nullptr);
        if (cam != nullptr)
            cam->Activate();
        return opened;
    }

    // The agent must exist, since the result of Find is used unchecked.
    static void Place(const char* agent, const Vector3& position) {
        Find(agent)->GetNode()->SetWorldPosition(position, true);
        EngineFrameCounters::AdvanceFrame();  // outlines are cached per frame
    }

    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        // Three steps in order: store the value, deliver the pending key callbacks so that the
        // module takes it over, then start a new frame so that an outline made from the old box is
        // not reused.
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
        EngineFrameCounters::AdvanceFrame();
    }

    // Joins the agents' names in list order, so comparing one string checks both which modules are
    // in the list and where they stand.
    static std::string Names() {
        std::string out;
        for (Selectable* module = Selectable::GetFirst(); module != nullptr; module = module->GetNext())
            out += (out.empty() ? "" : " ") + std::string(module->GetAgent()->GetName().c_str());
        return out;
    }

    static std::string NameOf(const Selectable* module) {
        return module != nullptr ? std::string(module->GetAgent()->GetName().c_str()) : "none";
    }
    // A dynamic_cast gives null for a null pointer as well as for an object that is not an Agent,
    // so both come out as "none".
    static std::string NameOf(WeakPointerID* agent) {
        Agent* found = dynamic_cast<Agent*>(agent);
        return found != nullptr ? std::string(found->GetName().c_str()) : "none";
    }
};

TEST_F(SelectableTest, TheListKeepsBlockersFirstAndFollowsGameSelectable) {
    // "Blocker_gate" does not begin with "blocker": it is an ordinary module.
    OpenScene("yard", "Cam",
              {{"crate", {Selectable::kModuleFile}},
               {"blocker_wall", {Selectable::kModuleFile}},
               {"barrel", {Selectable::kModuleFile}},
               {"Blocker_gate", {Selectable::kModuleFile}},
               {"ghost", {Selectable::kModuleFile}, false},
               {"plain", {}}},
              1, false);
    EXPECT_EQ(Selectable::GetCount(), 5);
    // The selectable modules stand in the reverse of the order they are given above, as inserting
    // at the front would leave them, with the blocker ahead. "ghost" starts out not selectable and
    // stands last.
    EXPECT_EQ(Names(), "blocker_wall Blocker_gate barrel crate ghost");
    EXPECT_EQ(Selectable::FindForAgent(Find("plain")), nullptr);

    // Switching a module off moves it to the very end, behind "ghost", and being a blocker does
    // not exempt it.
    SetKey("blocker_wall", "Game Selectable", false);
    EXPECT_EQ(Names(), "Blocker_gate barrel crate ghost blocker_wall");
    // Switching a module on moves it to the front. With the blocker still switched off, nothing
    // stands ahead of "ghost".
    SetKey("ghost", "Game Selectable", true);
    EXPECT_EQ(Names(), "ghost Blocker_gate barrel crate blocker_wall");
    // Back on, the blocker goes ahead of "ghost", which had taken the front in the meantime.
    SetKey("blocker_wall", "Game Selectable", true);
    EXPECT_EQ(Names(), "blocker_wall ghost Blocker_gate barrel crate");
    SetKey("ghost", "Game Selectable", true);  // unchanged: stays where it is
    EXPECT_EQ(Names(), "blocker_wall ghost Blocker_gate barrel crate");
}

TEST_F(SelectableTest, KeysReachTheBoxAndAnInvertedAxisIsWidened) {
    OpenScene("yard", "Cam", {{"crate", {Selectable::kModuleFile}}}, 1, false);
    Selectable* crate = Selectable::FindForAgent(Find("crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetBoundingBox().mMin, kUnitMin);
    EXPECT_EQ(crate->GetBoundingBox().mMax, kUnitMax);
    EXPECT_TRUE(crate->IsGameSelectable());
    EXPECT_EQ(crate->mSelectionOrder, 0);
    SetKey("crate", "Extents Max", Vector3(2, 3, 4));
    EXPECT_EQ(crate->GetBoundingBox().mMax, Vector3(2, 3, 4));
    SetKey("crate", "Extents Min", 7);  // a value of another type is ignored
    EXPECT_EQ(crate->GetBoundingBox().mMin, kUnitMin);

    // A module made for an agent whose stored box is inverted on y and thinner than 0.001 on z
    // is widened on those two axes only.
    Scene* yard = Scene::FindActiveScene(Symbol("yard")).Get();
    // The box is stored before the agent is created, so this reaches the check made when the
    // module is set up, whereas SetKey above changes a module that already exists.
    Scene::AgentInfo* info = AddRecord(*yard, "flat", {Selectable::kModuleFile});
    info->mAgentSceneProps.SetKeyValue(Symbol("Extents Min"), Vector3(0, 1, 0));
    info->mAgentSceneProps.SetKeyValue(Symbol("Extents Max"), Vector3(1, -1, 0.0005f));
    yard->CreateAgent(info, false);
    Frame();
    Selectable* flat = Selectable::FindForAgent(Find("flat"));
    ASSERT_NE(flat, nullptr);
    // On a widened axis the maximum becomes the minimum plus 0.001: y gives 1 + 0.001 = 1.001 and
    // z gives 0 + 0.001. On x the stored 1 is already far enough from 0 and stays.
    EXPECT_EQ(flat->GetBoundingBox().mMax.x, 1.0f);
    EXPECT_NEAR(flat->GetBoundingBox().mMax.y, 1.001f, 1e-6f);
    EXPECT_NEAR(flat->GetBoundingBox().mMax.z, 0.001f, 1e-7f);
}

TEST_F(SelectableTest, PicksTheNearestVolumeUnderAPosition) {
    OpenScene("yard", "Cam",
              {{"crate", {Selectable::kModuleFile}},
               {"barrel", {Selectable::kModuleFile}},
               {"ghost", {Selectable::kModuleFile}, false}},
              1, false);
    // All three stand on the view axis, so depth and flags alone decide between them. Their near
    // faces lie at 9.5, 19.5 and 4.5.
    Place("crate", Vector3(0, 0, 10));
    Place("barrel", Vector3(0, 0, 20));
    Place("ghost", Vector3(0, 0, 5));
    // Logical rays end at depth 500: the crate's -z face at 9.5 is entered at 9.5 / 500.
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "crate");
    // With the third argument false, modules that are not game selectable count too, and "ghost"
    // is the nearest.
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, false, nullptr)), "ghost");
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.9f, 0.5f, true, nullptr)), "none");
    // Hits come nearest first. mDistance is the fraction of the ray covered, not a length: the
    // barrel's face at 19.5 gives 19.5 / 500 = 0.039.
    const std::vector<Selectable::Hit> hits = Selectable::CollectAtLogicalScreenPos(0.5f, 0.5f, true, nullptr);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(NameOf(hits[0].mpAgent), "crate");
    EXPECT_NEAR(hits[0].mDistance, 9.5f / 500.0f, 1e-6f);
    EXPECT_EQ(NameOf(hits[1].mpAgent), "barrel");
    EXPECT_NEAR(hits[1].mDistance, 19.5f / 500.0f, 1e-6f);
    EXPECT_EQ(Selectable::CollectAtLogicalScreenPos(0.5f, 0.5f, false, nullptr).size(), 3u);
    // Pixel rays: the centre of the game view, and a pixel far to the side.
    EXPECT_EQ(NameOf(Selectable::PickAtScreenPos(640, 360, true, nullptr)), "crate");
    EXPECT_EQ(NameOf(Selectable::PickAtScreenPos(10, 360, true, nullptr)), "none");
    Selectable* crate = Selectable::FindForAgent(Find("crate"));
    EXPECT_TRUE(crate->HitTest(640, 360));
    EXPECT_TRUE(crate->HitTestLogical(0.5f, 0.5f));
    // Logical y = 0.1 is 0.8 of the way from the centre to the edge of the view. At depth 9.5 that
    // is 0.8 * 9.5 * tan(22.5 degrees), about 3.1 units off the axis, while the crate reaches 0.5.
    EXPECT_FALSE(crate->HitTestLogical(0.5f, 0.1f));

    // A hidden agent, a hidden scene or a scene that takes no input is never picked.
    Find("crate")->SetHidden(true);
    // Hiding the crate lets the ray go on to the next volume, so the barrel answers instead of
    // nothing.
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "barrel");
    Find("crate")->SetHidden(false);
    Scene* yard = Scene::FindActiveScene(Symbol("yard")).Get();
    yard->mbInputEnabled = false;
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "none");
    yard->mbInputEnabled = true;
    Scene other;
    // The last argument limits the pick to one scene, and null means no limit. This empty scene
    // owns none of the agents, so nothing qualifies although the crate lies under the position.
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, &other)), "none");
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, yard)), "crate");

    // The camera inside a volume: the logical query picks it at distance 0, the pixel query
    // never does.
    Place("barrel", Vector3(0, 0, 0.2f));
    // Moved to z = 0.2, the barrel spans -0.3 to 0.7 and so encloses the camera at the origin. The
    // pixel query passes over it and finds the crate behind.
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "barrel");
    EXPECT_EQ(NameOf(Selectable::PickAtScreenPos(640, 360, true, nullptr)), "crate");
}

TEST_F(SelectableTest, TheWindowPickersAnswerThroughTheModules) {
    OpenScene("yard", "Cam", {{"crate", {Selectable::kModuleFile}}, {"barrel", {Selectable::kModuleFile}}}, 1, false);
    Place("crate", Vector3(0, 0, 10));
    // At x = 3 the barrel spans 2.5 to 3.5, clear of the ray through the centre of the view, so
    // just the crate is found there.
    Place("barrel", Vector3(3, 0, 10));
    Agent* crate = Find("crate");
    Agent* barrel = Find("barrel");
    EXPECT_EQ(NameOf(GetAgentAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "crate");
    EXPECT_TRUE(IsAgentAtLogicalScreenPos(crate, 0.5f, 0.5f));
    EXPECT_FALSE(IsAgentAtLogicalScreenPos(barrel, 0.5f, 0.5f));
    EXPECT_TRUE(IsAgentAtScreenPos(crate, 640, 360));
    EXPECT_FALSE(IsAgentAtLogicalScreenPos(Find("Cam"), 0.5f, 0.5f));  // no module
    EXPECT_EQ(GetAgentsAtLogicalScreenPos(0.5f, 0.5f, nullptr).size(), 1u);
    // Without a game window nothing lies under a pixel or a cursor.
    EXPECT_EQ(GetAgentAtScreenPos(640, 360, true), nullptr);
    // The fixture opens no game window, and the cursor query depends on one, while
    // IsAgentAtScreenPos above answers for a given pixel without it.
    EXPECT_FALSE(IsAgentUnderCursor(crate, 0));
}

TEST_F(SelectableTest, TheSceneOfHigherPriorityWinsOverANearerHit) {
    OpenScene("yard", "Cam", {{"crate", {Selectable::kModuleFile}}}, 1, false);
    // Adding instead of opening keeps "yard" active beside "attic", each with a camera of its own,
    // so one screen position can hit volumes in both scenes.
    OpenScene("attic", "AtticCam", {{"lamp", {Selectable::kModuleFile}}}, 2, true);
    Place("crate", Vector3(0, 0, 10));
    Place("lamp", Vector3(0, 0, 40));
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "lamp");
    EXPECT_EQ(NameOf(Selectable::PickAtScreenPos(640, 360, true, nullptr)), "lamp");
    // Priority is compared before distance: the lamp at 40 beat the crate at 10 by 2 to 1. With 3
    // the crate's scene leads, and the change takes effect without another frame.
    Scene::FindActiveScene(Symbol("yard"))->SetRenderPriority(3);
    EXPECT_EQ(NameOf(Selectable::PickAtLogicalScreenPos(0.5f, 0.5f, true, nullptr)), "crate");
    EXPECT_EQ(NameOf(Selectable::PickAtScreenPos(640, 360, true, nullptr)), "crate");
}

TEST_F(SelectableTest, ABlockerInFrontHidesAnAgentAndOneBehindDoesNot) {
    OpenScene("yard", "Cam", {{"crate", {Selectable::kModuleFile}}, {"blocker", {Selectable::kModuleFile}}}, 1, false);
    // The wall is 6 by 6 and 1 thick. The bare name "blocker" is enough to make its agent a
    // blocker.
    SetKey("blocker", "Extents Min", Vector3(-3, -3, -0.5f));
    SetKey("blocker", "Extents Max", Vector3(3, 3, 0.5f));
    Place("crate", Vector3(0, 0, 10));
    struct Case {
        Vector3 mBlocker;
        bool mbOccluded;
    };
    // Offset divided by depth shows what is covered. At z = 5 the wall reaches at least 3 / 5.5 =
    // 0.55 to either side, while the crate needs 0.5 / 9.5 = 0.05. Moved to x = 8, the wall begins
    // at 5 / 5.5 = 0.91, far from the crate.
    const Case cases[] = {
        {{0, 0, 5}, true},     // the wall between the camera and the crate
        {{0, 0, 30}, false},   // behind the crate
        {{8, 0, 5}, false},    // beside the line of sight: the crate's outline is not covered
        {{0, 0, -20}, false},  // behind the camera: outside the view
    };
    for (const Case& c : cases) {
        Place("blocker", c.mBlocker);
        EXPECT_EQ(Selectable::IsOccluded(Find("crate")), c.mbOccluded) << c.mBlocker.x << " " << c.mBlocker.z;
    }
    Place("blocker", Vector3(0, 0, 5));
    // A blocker does not hide itself, although its own outline covers it completely.
    EXPECT_FALSE(Selectable::IsOccluded(Find("blocker")));
    Find("blocker")->SetHidden(true);
    // SetHidden is called directly and not through Place or SetKey, so the frame is advanced by
    // hand to make the occlusion test work from fresh outlines.
    EngineFrameCounters::AdvanceFrame();
    EXPECT_FALSE(Selectable::IsOccluded(Find("crate")));
    Find("crate")->SetHidden(true);
    EXPECT_TRUE(Selectable::IsOccluded(Find("crate")));  // hidden counts as occluded
    EXPECT_FALSE(Selectable::IsOccluded(Find("Cam")));     // no module
}

TEST_F(SelectableTest, TheOutlineIsTheHullOfTheProjectedBox) {
    OpenScene("yard", "Cam", {{"crate", {Selectable::kModuleFile}}}, 1, false);
    Place("crate", Vector3(0, 0, 10));
    Selectable* crate = Selectable::FindForAgent(Find("crate"));
    const std::vector<Selectable::OutlinePoint> outline = crate->GetScreenOutline();
    // Seen straight on, the near face's four corners hide the far face: a square around the
    // centre of the view whose half-height is 0.5 / 9.5 of the half view at depth 9.5.
    ASSERT_EQ(outline.size(), 4u);
    // In numbers: 0.5 / 9.5 = 0.0526, divided by tan(22.5 degrees) = 0.4142, is 0.127 of the half
    // view. Logical y covers the whole view from 0 to 1, so halving gives about 0.064. The far
    // corners, at 0.5 / 10.5 = 0.0476, fall inside that square.
    const float halfHeight = 0.5f * (0.5f / 9.5f) / std::tan(0.3926991f);  // vertical half angle 22.5
    for (const Selectable::OutlinePoint& p : outline) {
        EXPECT_NEAR(std::fabs(p.y - 0.5f), halfHeight, 1e-4f);
        // The depth of an outline point is in world units along the view, unlike the distance of a
        // hit, which is a fraction of its ray.
        EXPECT_NEAR(p.depth, 9.5f, 1e-4f);
    }
    // Behind the camera the box has no outline at all, so callers must be ready for an empty list.
    Place("crate", Vector3(0, 0, -10));
    EXPECT_TRUE(crate->GetScreenOutline().empty());
}

TEST_F(SelectableTest, PathToAndAfterEffectMirrorTheirKeys) {
    // An agent may name several module files as parents, and "walker" gets a module from both of
    // them.
    OpenScene("yard", "Cam",
              {{"walker", {PathTo::kModuleFile, AfterEffect::kModuleFile}}, {"statue", {}}}, 1, false);
    PathTo* path = PathTo::FindForAgent(Find("walker"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(PathTo::FindForAgent(Find("statue")), nullptr);
    EXPECT_TRUE(path->mEnablePathing);
    EXPECT_EQ(path->mDistanceTraveled, 0.0f);
    EXPECT_EQ(path->mMaxPathLength, 1000.0f);
    EXPECT_EQ(path->mRadius, 0.5f);
    EXPECT_EQ(path->mUseDir, Vector3(0, 0, 1));
    SetKey("walker", "Walk Radius", 2.0f);
    EXPECT_EQ(path->mRadius, 2.0f);
    SetKey("walker", "Max Path Length", 12.5f);
    SetKey("walker", "Enable Pathing", false);
    SetKey("walker", "Use Direction", Vector3(1, 0, 0));
    SetKey("walker", "Distance Traveled", 3.0f);
    SetKey("walker", "Enable Path To (script-enforced)", false);
    EXPECT_EQ(path->mMaxPathLength, 12.5f);
    EXPECT_FALSE(path->mEnablePathing);
    EXPECT_EQ(path->mUseDir, Vector3(1, 0, 0));
    EXPECT_EQ(path->mDistanceTraveled, 3.0f);
    // The radius set earlier is still 2, so the changes to the other keys did not disturb it or
    // bring back its default of 0.5.
    EXPECT_EQ(path->mRadius, 2.0f);

    AfterEffect* effect = AfterEffect::FindForAgent(Find("walker"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(AfterEffect::GetCount(), 1);
    // With "walker" as the sole agent of this module, the head of the module list must be its
    // effect.
    EXPECT_EQ(AfterEffect::GetFirst(), effect);
    EXPECT_FALSE(effect->mSelectable);
    SetKey("walker", "Selectable", true);
    EXPECT_TRUE(effect->mSelectable);
    EXPECT_EQ(AfterEffect::FindForAgent(Find("statue")), nullptr);
}

// The defaults files as written into a folder, read back key by key.
class ModuleDefaultsFileTest : public SceneTestGame {};

TEST_F(ModuleDefaultsFileTest, EachModuleWritesItsDefaults) {
    // The modules write into this location and the lambda below reads from it again, so the values
    // checked come from the files and not from the sets in memory.
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    Selectable::CreateModuleProperties(location);
    PathTo::CreateModuleProperties(location);
    AfterEffect::WriteModuleDefaults(location);
    Camera::CreateModuleProperties(location);
    auto load = [&](const char* name, PropertySet* out) {
        return GameEngine::ReadPropertySetFile(*location, Symbol(name), out);
    };
    PropertySet s;
    ASSERT_TRUE(load(Selectable::kModuleFile, &s));
    // The exact counts make an added or dropped default fail here, even where its key is not
    // checked by name. That matters most for the camera, of whose 46 keys a handful are sampled.
    EXPECT_EQ(s.GetNumKeys(false), 5);
    EXPECT_EQ(*s.GetKeyValue<Vector3>(Symbol("Extents Min")), kUnitMin);
    EXPECT_EQ(*s.GetKeyValue<Vector3>(Symbol("Extents Max")), kUnitMax);
    EXPECT_EQ(*s.GetKeyValue<Color>(Symbol("Selection Color")), Color(1, 1, 0, 1));
    EXPECT_TRUE(*s.GetKeyValue<bool>(Symbol("Game Selectable")));
    EXPECT_FALSE(*s.GetKeyValue<bool>(Symbol("Selectable force draw")));

    PropertySet p;
    ASSERT_TRUE(load(PathTo::kModuleFile, &p));
    EXPECT_EQ(p.GetNumKeys(false), 6);
    EXPECT_TRUE(*p.GetKeyValue<bool>(Symbol("Enable Path To (script-enforced)")));
    EXPECT_TRUE(*p.GetKeyValue<bool>(Symbol("Enable Pathing")));
    EXPECT_EQ(*p.GetKeyValue<float>(Symbol("Distance Traveled")), 0.0f);
    EXPECT_EQ(*p.GetKeyValue<float>(Symbol("Max Path Length")), 1000.0f);
    EXPECT_EQ(*p.GetKeyValue<float>(Symbol("Walk Radius")), 0.5f);
    EXPECT_EQ(*p.GetKeyValue<Vector3>(Symbol("Use Direction")), Vector3(0, 0, 1));

    PropertySet a;
    ASSERT_TRUE(load(AfterEffect::kModuleFile, &a));
    EXPECT_EQ(a.GetNumKeys(false), 1);
    EXPECT_FALSE(*a.GetKeyValue<bool>(Symbol("Selectable")));

    PropertySet c;
    ASSERT_TRUE(load("module_camera.prop", &c));
    EXPECT_EQ(c.GetNumKeys(false), 46);
    EXPECT_EQ(*c.GetKeyValue<float>(Symbol("Field of View")), 60.0f);
    // The written default is 0.01; the 0.1 used by the picking tests is put in place by their own
    // SetUp.
    EXPECT_EQ(*c.GetKeyValue<float>(Symbol("Clip Plane - Near")), 0.01f);
    EXPECT_EQ(*c.GetKeyValue<float>(Symbol("Depth Of Field Coverage Boost")), 1.5f);
    EXPECT_EQ(*c.GetKeyValue<Color>(Symbol("FX Color Tint")), Color(1, 0, 0, 1));
    EXPECT_EQ(c.GetKeyValue<EnumDepthOfFieldType>(Symbol("Depth Of Field Type"))->mVal,
              EnumDepthOfFieldType::eDepthOfFieldType_Default);
    EXPECT_TRUE(c.GetKeyValue<Set<Symbol>>(Symbol("Exclude Agents"))->empty());
    EXPECT_FALSE(c.HasKey(Symbol("Audio Reverb Override"), false));
}

}  // namespace
