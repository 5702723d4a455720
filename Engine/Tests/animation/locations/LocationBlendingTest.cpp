#include <gtest/gtest.h>

#include "animation/locations/LocationBlending.h"
#include "animation/values/KeyframedValue.h"
#include "app/prefs/GamePreferences.h"

namespace {

LocationInfo At(const char* agent, const char* node, const Vector3& position) {
    LocationInfo location;
    location.mAttachmentAgent = String(agent);
    location.mAttachmentNode = node[0] != '\0' ? Symbol(node) : Symbol();
    location.mInitialLocalTransform = Transform(Quaternion::kIdentity, position);
    return location;
}

// Sets the simplified-blending flag for one scope.
class SimplifiedBlending {
public:
    explicit SimplifiedBlending(bool on) : mbWas(LocationBlending::IsSimplifiedBlending()) { LocationBlending::SetSimplifiedBlending(on); }
    ~SimplifiedBlending() { LocationBlending::SetSimplifiedBlending(mbWas); }

private:
    bool mbWas;
};

}  // namespace

TEST(LocationInfo, DefaultDifferenceAndScale) {
    const LocationInfo none;
    EXPECT_TRUE(none.mAttachmentAgent.empty());
    EXPECT_EQ(none.mAttachmentNode, Symbol());
    EXPECT_EQ(none.mInitialLocalTransform, Transform());
    EXPECT_EQ(LocationBlending::Difference(At("a", "n", Vector3(1, 2, 3)), At("b", "", Vector3())), none);
    const LocationInfo scaled = LocationBlending::Scale(none, 3.0f);
    EXPECT_EQ(scaled.mInitialLocalTransform.mRot, Quaternion(0, 0, 0, 3));
    EXPECT_EQ(scaled.mInitialLocalTransform.mTrans, Vector3());
    const LocationInfo kept = LocationBlending::Scale(At("a", "n", Vector3(1, 2, 3)), 2.0f);
    EXPECT_EQ(kept.mAttachmentAgent, String("a"));
    EXPECT_EQ(kept.mInitialLocalTransform.mTrans, Vector3(2, 4, 6));
}

TEST(LocationInfo, SimplifiedBlending) {
    SimplifiedBlending simplified(true);
    const LocationInfo a = At("guide", "hand", Vector3(0, 0, 0));
    const LocationInfo b = At("guide", "hand", Vector3(4, 0, 0));
    EXPECT_EQ(LocationBlending::Blend(a, b, 0.0f).mInitialLocalTransform.mTrans, Vector3(0, 0, 0));
    EXPECT_EQ(LocationBlending::Blend(a, b, 1.0f).mInitialLocalTransform.mTrans, Vector3(4, 0, 0));
    EXPECT_EQ(LocationBlending::Blend(a, b, 0.25f).mInitialLocalTransform.mTrans, Vector3(1, 0, 0));
    // Different attachments switch at the middle, agent and node included.
    const LocationInfo other = At("boat", "", Vector3(9, 9, 9));
    EXPECT_EQ(LocationBlending::Blend(a, other, 0.49f), a);
    EXPECT_EQ(LocationBlending::Blend(a, other, 0.5f), other);
    // Curves answer the default location.
    EXPECT_EQ(LocationBlending::CatmullRom(a, b, a, b, 0.5f), LocationInfo());
    EXPECT_EQ(LocationBlending::CatmullRomDerivative(a, b, a, b, 0.5f), LocationInfo());

    // A keyframed track through a curve yields the default location.
    KeyframedValue<LocationInfo> track;
    track.AddSample(0.0f, a, eTangentSmooth);
    track.AddSample(1.0f, b, eTangentSmooth);
    ComputedValue<LocationInfo> out;
    const float weight = 1.0f;
    track.ComputeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue, LocationInfo());
}

TEST(LocationInfo, WorldBlendingOfUnattachedLocations) {
    SimplifiedBlending world(false);
    // Unattached locations (an agent name that names no agent counts as unattached) blend
    // their transforms as world transforms and keep the first one's attachment.
    const LocationInfo a = At("nobody here", "", Vector3(0, 0, 0));
    const LocationInfo b = At("", "", Vector3(0, 8, 0));
    const LocationInfo blended = LocationBlending::Blend(a, b, 0.25f);
    EXPECT_EQ(blended.mAttachmentAgent, String("nobody here"));
    EXPECT_EQ(blended.mInitialLocalTransform.mTrans, Vector3(0, 2, 0));
    // The curve over evenly spaced points is a line and keeps P1's attachment.
    const LocationInfo p0 = At("", "", Vector3(-1, 0, 0));
    const LocationInfo p1 = At("first", "", Vector3(0, 0, 0));
    const LocationInfo p2 = At("", "", Vector3(1, 0, 0));
    const LocationInfo p3 = At("", "", Vector3(2, 0, 0));
    const LocationInfo curve = LocationBlending::CatmullRom(p0, p1, p2, p3, 0.5f);
    EXPECT_EQ(curve.mAttachmentAgent, String("first"));
    EXPECT_NEAR(curve.mInitialLocalTransform.mTrans.x, 0.5f, 1e-6f);
    EXPECT_EQ(LocationBlending::CatmullRomDerivative(p0, p1, p2, p3, 0.0f).mInitialLocalTransform.mTrans, Vector3(1, 0, 0));
}

// The switch is the preference the engine keeps: its value, as the preference callback stores
// it, decides how attachments blend.
TEST(LocationInfo, TheSimplifiedBlendingPreferenceDecidesTheBlend) {
    EnginePreferenceValues& preferences = GetEnginePreferenceValues();
    const bool was = preferences.mbUseSimplifiedLocationInfoBlending;
    preferences.mbUseSimplifiedLocationInfoBlending = true;
    const LocationInfo half = LocationBlending::Blend(At("a", "n", Vector3()), At("b", "", Vector3(4, 0, 0)), 0.5f);
    EXPECT_EQ(half.mAttachmentAgent, String("b"));  // different attachments switch at 0.5
    preferences.mbUseSimplifiedLocationInfoBlending = false;
    EXPECT_FALSE(LocationBlending::IsSimplifiedBlending());
    preferences.mbUseSimplifiedLocationInfoBlending = was;
}
