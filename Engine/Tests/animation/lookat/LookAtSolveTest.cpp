#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/lookat/LookAtSwitches.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralEyes.h"
#include "app/prefs/GamePreferences.h"
#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "containers/ComputedValue.h"

namespace lookat_solve_test {

using Constraint = Procedural_LookAt::Constraint;

Constraint Window(float maxLR, float minLR, float maxUp, float minUp, float offsetLR = 0.0f, float offsetUD = 0.0f) {
    Constraint c;
    c.mMaxLeftRight = maxLR;
    c.mMinLeftRight = minLR;
    c.mMaxUp = maxUp;
    c.mMinUp = minUp;
    c.mLeftRightFixedOffsset = offsetLR;
    c.mUpDownFixedOffsset = offsetUD;
    return c;
}

// Angles and weights worked out by hand: LR = atan2(dx, dz) in degrees, UD = asin(dy / |d|),
// each held in the chosen window, a weight the angle over the window's bound on its side.
TEST(LookAtSolve, AnglesAndWeightsForTargetsAroundTheHost) {
    const std::vector<Constraint> usual = {Window(30, -30, 35, -20)};
    struct Case {
        const char* mWhat;
        Vector3 mDirection;
        std::vector<Constraint> mConstraints;
        bool mbCurrent;
        float mLR, mUD, mLRWeight, mUDWeight;
    };
    const float inside = 26.565051f;  // atan(0.5)
    const Case cases[] = {
        {"no constraints: straight ahead", Vector3(3, 2, 1), {}, true, 0, 0, 0, 0},
        {"no constraints, legacy", Vector3(-3, -2, 1), {}, false, 0, 0, 0, 0},
        {"ahead", Vector3(0, 0, 5), usual, true, 0, 0, 0, 0},
        {"straight behind: the sign of dx is 0", Vector3(0, 0, -5), usual, true, 0, 0, 0, 0},
        {"behind, legacy", Vector3(0, 0, -5), usual, false, 0, 0, 0, 0},
        {"inside the window", Vector3(0.5f, 0, 1), usual, true, inside, 0, inside / 30, 0},
        {"beside, held at the maximum", Vector3(1, 0, 0), usual, true, 30, 0, 1, 0},
        {"beside on the left", Vector3(-1, 0, 0), usual, false, -30, 0, -1, 0},
        {"inside on the left", Vector3(-0.5f, 0, 1), usual, true, -inside, 0, -1 + (30 - inside) / 30, 0},
        {"above", Vector3(0, 1, 1), usual, true, 0, 35, 0, 1},
        {"below", Vector3(0, -1, 1), usual, true, 0, -20, 0, -1},
        {"slightly below", Vector3(0, -0.1f, 1), usual, true, 0, -5.7105932f, 0, -5.7105932f / 20},
        // A fixed offset can carry an angle past its window: the current variant limits the
        // weight, the legacy one does not.
        {"offset past the window", Vector3(1, 0, 0), {Window(30, -30, 35, -20, 10)}, true, 40, 0, 1, 0},
        {"offset past the window, legacy", Vector3(1, 0, 0), {Window(30, -30, 35, -20, 10)}, false, 40, 0, 40.0f / 30, 0},
        // The left-right search stops at the first window that holds the angle; the up-down
        // search goes on, and the last constraint that improved an axis gives the window.
        {"windows per axis", Vector3(0.17632698f, 1.0155f, 1), {Window(30, -30, 0, 0), Window(60, -60, 35, -20)},
         true, 10, 35, 10.0f / 60, 1},
        // Equal bounds ignore the axis; with nothing chosen the host looks ahead.
        {"flat windows", Vector3(1, 1, 1), {Window(0, 0, 0, 0)}, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        LookAtSolveInput input;
        input.mDirection = c.mDirection;
        input.mpConstraints = c.mConstraints.empty() ? nullptr : c.mConstraints.data();
        input.mConstraintCount = int32_t(c.mConstraints.size());
        input.mbCurrentVariant = c.mbCurrent;
        const Procedural_LookAt::Angles out = SolveLookAtAngles(input);
        EXPECT_NEAR(out.mLR, c.mLR, 2e-3f);
        EXPECT_NEAR(out.mUD, c.mUD, 2e-3f);
        EXPECT_NEAR(out.mLRWeight, c.mLRWeight, 1e-4f);
        EXPECT_NEAR(out.mUDWeight, c.mUDWeight, 1e-4f);
    }
}

// A buffer angle of 90 degrees a second over a frame of 0.1 s moves an angle at most 9 degrees
// (current variant only); a frozen scene (step 0) keeps the last angles.
TEST(LookAtSolve, RateLimitStepsFromTheLastAngles) {
    const Constraint usual = Window(30, -30, 35, -20);
    struct Case {
        bool mbCurrent;
        float mStep;
        float mLastLR, mLastUD;
        float mLR, mUD;
    };
    const Case cases[] = {
        {true, 9.0f, 0, 0, 9, 9},       // toward (30, 35)
        {true, 9.0f, 25, 30, 30, 35},   // within a step: reached
        {true, 0.0f, 12, -4, 12, -4},   // frozen
        {false, 9.0f, 0, 0, 30, 35},    // legacy: no limit
    };
    for (const Case& c : cases) {
        LookAtSolveInput input;
        input.mDirection = Vector3(10, 10, 0.1f);
        input.mpConstraints = &usual;
        input.mConstraintCount = 1;
        input.mbCurrentVariant = c.mbCurrent;
        input.mbRateLimited = true;
        input.mStep = c.mStep;
        input.mLastLR = c.mLastLR;
        input.mLastUD = c.mLastUD;
        const Procedural_LookAt::Angles out = SolveLookAtAngles(input);
        EXPECT_NEAR(out.mLR, c.mLR, 1e-4f) << c.mStep << " " << c.mbCurrent;
        EXPECT_NEAR(out.mUD, c.mUD, 1e-4f) << c.mStep << " " << c.mbCurrent;
    }
}

// A cosine that rounds below -1 (a direction almost straight behind with a tiny side part)
// gives a finite angle in both variants.
TEST(LookAtSolve, NearlyBehindStaysFinite) {
    for (bool current : {true, false}) {
        LookAtSolveInput input;
        input.mDirection = Vector3(1e-12f, 0.0f, -3.0f);
        input.mbCurrentVariant = current;
        const Constraint wide = Window(180, -180, 90, -90);
        input.mpConstraints = &wide;
        input.mConstraintCount = 1;
        const Procedural_LookAt::Angles out = SolveLookAtAngles(input);
        EXPECT_FALSE(std::isnan(out.mLR));
        EXPECT_NEAR(out.mLR, 180.0f, 1e-3f);
        EXPECT_FALSE(std::isnan(out.mLRWeight));
    }
}

Quaternion Euler(float x, float y) {
    Quaternion q;
    q.SetEuler(x, y, 0.0f);
    return q;
}

void ExpectQuaternion(const Quaternion& a, const Quaternion& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

// The eyes are held at 40 degrees to the side, 35 up and 20 down.
TEST(LookAtEyes, RotationIsHeldWithinTheLimits) {
    const ProceduralEyes eyes;
    struct Case {
        Vector3 mDirection;
        Quaternion mExpected;
    };
    const Case cases[] = {
        {Vector3(0, 0, 4), Quaternion()},
        {Vector3(100, 0, 1), Euler(0, 0.6981317f)},
        {Vector3(-100, 0, 1), Euler(0, -0.6981317f)},
        {Vector3(0, 100, 1), Euler(-0.6108652f, 0)},
        {Vector3(0, -100, 1), Euler(0.34906584f, 0)},
        {Vector3(0, 0.5f, 1), Euler(-std::asin(0.5f / std::sqrt(1.25f)), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mDirection.y);
        ExpectQuaternion(ComputeEyeRotationFromDirection(c.mDirection, eyes.mMaxLeftRightRadians, eyes.mMaxUpRadians,
                                                         eyes.mMaxDownRadians),
                         c.mExpected);
    }
}

// The first two values ramp in over contributions 0 to 0.1; the third applies the head weight.
// Without a host the rotation is the identity.
TEST(LookAtEyes, ValuesWeighTheirContribution) {
    ProceduralEyes eyes;
    ASSERT_EQ(eyes.mValues.GetSize(), 3);
    // An eye value reached as an animated value reports the look-at value's description.
    for (Procedural_Eyes_Value* value : eyes.mEyeValues)
        EXPECT_EQ(value->GetDescription(), GetTypeDescription<Procedural_LookAt_Value>());
    eyes.mEyeValues[2]->mFixedWeight = eyes.mHeadWeight;
    struct Case {
        float mContribution;
        float mExpected[3];
    };
    const Case cases[] = {
        {0.05f, {0.025f, 0.025f, 0.005f}},
        {0.1f, {0.1f, 0.1f, 0.01f}},
        {0.6f, {0.6f, 0.6f, 0.06f}},
        {0.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            ComputedValue<Transform> out;
            out.mValue.mTrans = Vector3(1, 2, 3);
            eyes.mEyeValues[i]->ComputeValue(&out, nullptr, 0.0f, &c.mContribution);
            EXPECT_NEAR(out.mRotationContribution, c.mExpected[i], 1e-6f) << c.mContribution << " value " << i;
            EXPECT_EQ(out.mContribution, 0.0f);
            EXPECT_EQ(out.mValue.mRot, Quaternion());
            EXPECT_EQ(out.mValue.mTrans, Vector3(1, 2, 3));  // the translation is not written
        }
    }
    // A copy owns values of its own.
    ProceduralEyes copy(eyes);
    ASSERT_EQ(copy.mValues.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy.mEyeValues[i], eyes.mEyeValues[i]);
        EXPECT_EQ(copy.mEyeValues[i]->mpOwner, &copy);
    }
    EXPECT_FALSE(copy.mEyeValues[2]->mbFadeWithContribution);
    EXPECT_EQ(copy.mLength, 1.0f);
}

// The switches follow the user preferences once their callbacks are installed: the stored
// values at once, later changes as they come; after the removal they stay as they are.
TEST(LookAtSwitches, FollowThePreferences) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    LookAt::OnAnimatedLookatsActive(false);
    LookAt::OnDisplayDebugLookatData(false);
    prefs->SetKeyValue(kSymAnimatedLookatsActive, true);
    prefs->SetKeyValue(kSymDisplayDebugLookatData, true);
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(LookAt::IsAnimatedLookatsActive());  // not yet listening
    LookAt::InstallPreferenceCallbacks();
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(LookAt::IsAnimatedLookatsActive());
    EXPECT_TRUE(LookAt::IsDisplayDebugLookatData());
    prefs->SetKeyValue(kSymAnimatedLookatsActive, false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(LookAt::IsAnimatedLookatsActive());
    EXPECT_TRUE(LookAt::IsDisplayDebugLookatData());
    LookAt::RemovePreferenceCallbacks();
    prefs->SetKeyValue(kSymAnimatedLookatsActive, true);
    prefs->SetKeyValue(kSymDisplayDebugLookatData, false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(LookAt::IsAnimatedLookatsActive());
    EXPECT_TRUE(LookAt::IsDisplayDebugLookatData());
    prefs->RemoveKey(kSymAnimatedLookatsActive);
    prefs->RemoveKey(kSymDisplayDebugLookatData);
    LookAt::OnDisplayDebugLookatData(false);
    GameEngine::Shutdown();
}

int32_t gVolumeCalls = 0;
void CountVolumeCall(const void*, MetaClassDescription*) { ++gVolumeCalls; }
void ListenToVolume() {
    if (PropertySet* prefs = GameEngine::GetPreferenceSet()) {
        prefs->SetKeyValue<float>(kSymVolumeMaster, 0.5f);
        GameEngine::AddPreferenceCallback(*prefs, kSymVolumeMaster, &CountVolumeCall);
    }
}

// The start fires each preference callback once, at the end of the game preferences' set-up:
// the look-at switches, registered once the project's settings are in, fire only their own.
TEST(LookAtSwitches, StartFiresEachPreferenceCallbackOnce) {
    Animation_InstallLookAtModule();  // as the program does
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    ASSERT_TRUE(init.Add("GlobalPrefsObject::AttachAll", &ListenToVolume));
    gVolumeCalls = 0;
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(gVolumeCalls, 1);
    init.Remove("GlobalPrefsObject::AttachAll", &ListenToVolume);
    GameEngine::Shutdown();
    init.Remove("GameEngine::CreateLocationsAndLoadProps", &LookAt::InstallPreferenceCallbacks);
    init.Remove("GameEngine::SetUpGamePreferences", &LookAt::InstallPreferenceCallbacks);
    GameEngine::GetShutdownSteps().Remove("GlobalPrefsObject::DetachAll", &LookAt::RemovePreferenceCallbacks);
}

}  // namespace lookat_solve_test
