// Affector groups turn their enabled affectors into per-kind records: checked against values
// worked by hand from the affectors' node transforms and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/math/vectors/Quaternion.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/ListDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "scene/base/Node.h"
#include "support/engine/LayoutTestSupport.h"

// An affector on a node of its own (no agent, no registry), enabled, of `type`, moved to
// `position` with `rotation`, its block refreshed by one update.
struct GroupTestAffector {
    GroupTestAffector(int32_t type, const Vector3& position, const Quaternion& rotation = Quaternion()) {
        mpNode = Node::Create();
        mpNode->AddListener(&mAffector);
        mpNode->SetLocalTransform(Transform(rotation, position));
        EnumParticleAffectorType kind;
        kind.mVal = type;
        mAffector.SetType(kind);
        mAffector.SetEnabled(true);
        mAffector.Update();
    }
    ~GroupTestAffector() { mAffector.Detach(); }

    Ptr<Node> mpNode;
    ParticleAffector mAffector;
};

static Quaternion GroupTestTurnAboutX(float radians) {
    Quaternion q;
    q.SetEuler(radians, 0.0f, 0.0f);
    return q;
}

static void ExpectNear3(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(ParticleAffectorGroup, EmptyGroupLeavesAClearedViewClear) {
    ParticleAffectorGroup group(nullptr, Symbol("empty"));
    GroupTestAffector disabled(EnumParticleAffectorType::eAttractor, Vector3(1, 2, 3));
    disabled.mAffector.SetEnabled(false);
    group.AddAffector(&disabled.mAffector);
    group.Rebuild();
    ParticleAffectorParams view;
    group.GetParams(&view);
    EXPECT_EQ(view.mForce, Vector3());
    EXPECT_EQ(view.mpAttractors, nullptr);
    EXPECT_EQ(view.mAttractorCount, 0u);
    EXPECT_EQ(view.mpKillCounters, nullptr);
    EXPECT_EQ(view.mKillCounterCount, 0u);
}

TEST(ParticleAffectorGroup, ForcesSumAlongTheirAxes) {
    // +z of the first node is world +z; the second is turned half a turn about x: world -z.
    GroupTestAffector up(EnumParticleAffectorType::eForce, Vector3());
    up.mAffector.SetForceStrength(1.0f);
    GroupTestAffector down(EnumParticleAffectorType::eForce, Vector3(), GroupTestTurnAboutX(float(M_PI)));
    down.mAffector.SetForceStrength(2.0f);
    down.mAffector.Update();
    ParticleAffectorGroup group(nullptr, Symbol("forces"));
    group.AddAffector(&up.mAffector);
    group.AddAffector(&down.mAffector);
    group.Rebuild();
    ExpectNear3(group.GetForce(), Vector3(0.0f, 0.0f, -1.0f));
}

TEST(ParticleAffectorGroup, RecordsOfEveryKind) {
    GroupTestAffector attractor(EnumParticleAffectorType::eAttractor, Vector3(1, 2, 3));
    attractor.mAffector.SetAttractorStrength(4.0f);
    attractor.mAffector.SetAttractorLifeDrain(0.5f);
    attractor.mAffector.SetAttractorMaxDistance(0.0f);  // inverted as 1e-6
    GroupTestAffector plane(EnumParticleAffectorType::eKillPlane, Vector3(0, 0, 2));
    GroupTestAffector collisionPlane(EnumParticleAffectorType::eCollisionPlane, Vector3(0, 0, 3));
    collisionPlane.mAffector.SetColliderBounce(-1.0f);  // stored as 0 in the record
    collisionPlane.mAffector.SetColliderLifeDrain(0.25f);
    GroupTestAffector box(EnumParticleAffectorType::eCollisionBox, Vector3(5, 0, 0));
    box.mAffector.SetColliderSize(Vector3(1, 2, 3));
    box.mAffector.SetColliderBounce(-3.0f);
    GroupTestAffector cylinder(EnumParticleAffectorType::eCollisionCylinder, Vector3(0, 5, 0));
    cylinder.mAffector.SetColliderSize(Vector3(2, 2, 1));
    cylinder.mAffector.SetColliderBounce(0.5f);
    GroupTestAffector unknown(9, Vector3());  // contributes nothing

    ParticleAffectorGroup group(nullptr, Symbol("all"));
    for (GroupTestAffector* a : {&attractor, &plane, &collisionPlane, &box, &cylinder, &unknown})
        group.AddAffector(&a->mAffector);
    group.Rebuild();

    ASSERT_EQ(group.GetAttractors().GetSize(), 1);
    const ParticleAttractorParams& a = group.GetAttractors()[0];
    EXPECT_EQ(a.mPosition, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(a.mInvMaxDistance, 1e6f);
    EXPECT_EQ(a.mStrength, 4.0f);
    EXPECT_EQ(a.mLifeDrain, 0.5f);

    ASSERT_EQ(group.GetKillPlanes().GetSize(), 1);
    EXPECT_EQ(group.GetKillPlanes()[0].mNormal, Vector3(0, 0, -1));  // behind the +z side
    EXPECT_EQ(group.GetKillPlanes()[0].mOffset, 2.0f);
    EXPECT_EQ(group.GetKillPlanes()[0].mCounterIndex, 0u);
    ASSERT_EQ(group.GetKillCounters().GetSize(), 1);
    EXPECT_EQ(group.GetKillCounters()[0], 0u);

    ASSERT_EQ(group.GetCollisionPlanes().GetSize(), 1);
    EXPECT_EQ(group.GetCollisionPlanes()[0].mNormal, Vector3(0, 0, -1));
    EXPECT_EQ(group.GetCollisionPlanes()[0].mOffset, 3.0f);
    EXPECT_EQ(group.GetCollisionPlanes()[0].mBounce, 0.0f);
    EXPECT_EQ(group.GetCollisionPlanes()[0].mLifeDrain, 0.25f);

    ASSERT_EQ(group.GetCollisionBoxes().GetSize(), 1);
    const ParticleCollisionBoxParams& b = group.GetCollisionBoxes()[0];
    EXPECT_EQ(b.mPosition, Vector3(5, 0, 0));
    EXPECT_EQ(b.mWorldMatrix[3][0], 5.0f);
    EXPECT_EQ(b.mSize, Vector3(1, 2, 3));
    EXPECT_EQ(b.mBounce, 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&group.GetCollisionBoxes()[0]) % 16, 0u);

    ASSERT_EQ(group.GetCylinders().GetSize(), 1);
    EXPECT_EQ(group.GetCylinders()[0].mBounce, 0.5f);
    EXPECT_EQ(group.GetCylinders()[0].mSize, Vector3(2, 2, 1));

    ParticleAffectorParams view;
    group.GetParams(&view);
    EXPECT_EQ(view.mpAttractors, &group.GetAttractors()[0]);
    EXPECT_EQ(view.mAttractorCount, 1u);
    EXPECT_EQ(view.mKillPlaneCount, 1u);
    EXPECT_EQ(view.mCollisionBoxCount, 1u);
    EXPECT_EQ(view.mCylinderCount, 1u);
    EXPECT_EQ(view.mpUniformSpheres, nullptr);
}

TEST(ParticleAffectorGroup, SpheresAreUniformOnlyForExactlyEqualRadii) {
    struct Case {
        Vector3 mSize;
        bool mbUniform;
    };
    const Case cases[] = {
        {Vector3(1, 1, 1), true},
        {Vector3(1, 1, 2), false},
        {Vector3(1, 1.0000001f, 1), false},
    };
    for (const Case& c : cases) {
        GroupTestAffector sphere(EnumParticleAffectorType::eCollisionSphere, Vector3());
        sphere.mAffector.SetColliderSize(c.mSize);
        // (1, 1.0000001, 1) moves less than the key threshold from the default (1, 1, 1) of a
        // module set, but this affector starts at zero size, so the value is taken.
        ASSERT_EQ(sphere.mAffector.GetBlock().mColliderSize, c.mSize);
        ParticleAffectorGroup group(nullptr, Symbol("spheres"));
        group.AddAffector(&sphere.mAffector);
        group.Rebuild();
        EXPECT_EQ(group.GetUniformSpheres().GetSize(), c.mbUniform ? 1 : 0);
        EXPECT_EQ(group.GetNonUniformSpheres().GetSize(), c.mbUniform ? 0 : 1);
    }
}

TEST(ParticleAffectorGroup, KillBoxes) {
    { // Kill outside: six outward planes, a counter 0 each.
      GroupTestAffector box(EnumParticleAffectorType::eKillBox, Vector3(10, 0, 0));
      box.mAffector.SetKillVolumeExtents(Vector3(1, 2, 3));
      box.mAffector.SetKillVolumeKillInside(false);
      ParticleAffectorGroup group(nullptr, Symbol("outside"));
      group.AddAffector(&box.mAffector);
      group.Rebuild();
      ASSERT_EQ(group.GetKillPlanes().GetSize(), 6);
      const Vector3 normals[6] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
      const float offsets[6] = {-2, -2, 9, -11, -3, -3};  // -(n . corner A)
      for (int i = 0; i < 6; ++i) {
          ExpectNear3(group.GetKillPlanes()[i].mNormal, normals[i]);
          EXPECT_NEAR(group.GetKillPlanes()[i].mOffset, offsets[i], 1e-5f) << i;
          EXPECT_EQ(group.GetKillPlanes()[i].mCounterIndex, uint32_t(i));
      }
      ASSERT_EQ(group.GetKillCounters().GetSize(), 6);
      for (int i = 0; i < 6; ++i)
          EXPECT_EQ(group.GetKillCounters()[i], 0u);
    }
    { // Kill inside, then a kill plane: seven planes on counters 0 x 6 and 1; counters [5, 0].
      GroupTestAffector box(EnumParticleAffectorType::eKillBox, Vector3());
      box.mAffector.SetKillVolumeExtents(Vector3(1, 1, 1));
      box.mAffector.SetKillVolumeKillInside(true);
      GroupTestAffector plane(EnumParticleAffectorType::eKillPlane, Vector3());
      ParticleAffectorGroup group(nullptr, Symbol("inside"));
      group.AddAffector(&box.mAffector);
      group.AddAffector(&plane.mAffector);
      group.Rebuild();
      ASSERT_EQ(group.GetKillPlanes().GetSize(), 7);
      for (int i = 0; i < 6; ++i)
          EXPECT_EQ(group.GetKillPlanes()[i].mCounterIndex, 0u);
      EXPECT_EQ(group.GetKillPlanes()[6].mCounterIndex, 1u);
      ExpectNear3(group.GetKillPlanes()[0].mNormal, Vector3(0, -1, 0));  // inward
      ASSERT_EQ(group.GetKillCounters().GetSize(), 2);
      EXPECT_EQ(group.GetKillCounters()[0], 5u);
      EXPECT_EQ(group.GetKillCounters()[1], 0u);
    }
    { // Extents (0, 1, 1): the x faces collapse to zero normals whose test always holds, so
      // a kill-outside box kills every particle.
      GroupTestAffector box(EnumParticleAffectorType::eKillBox, Vector3());
      box.mAffector.SetKillVolumeExtents(Vector3(0, 1, 1));
      box.mAffector.SetKillVolumeKillInside(false);
      ParticleAffectorGroup group(nullptr, Symbol("flat"));
      group.AddAffector(&box.mAffector);
      group.Rebuild();
      ASSERT_EQ(group.GetKillPlanes().GetSize(), 6);
      const Vector3 samples[] = {{0, 0, 0}, {5, 5, 5}, {-3, 0.5f, 0.5f}};
      for (const Vector3& p : samples) {
          bool killed = false;
          for (const ParticleKillPlaneParams& plane : group.GetKillPlanes())
              killed = killed || (Vector3::Dot(plane.mNormal, p) + plane.mOffset >= 0.0f &&
                                  group.GetKillCounters()[int(plane.mCounterIndex)] == 0);
          EXPECT_TRUE(killed);
      }
    }
}

// A kill box first makes a capacity below 6 up to 6 (planes, and counters when each plane has
// its own); past that the arrays grow by their own rules: planes by max(4, capacity), counters
// by max(10, capacity).
TEST(ParticleAffectorGroup, KillBoxesMakeRoomForSixPlanes) {
    const struct {
        bool mbPlaneFirst;
        bool mbKillInside;
        int mPlaneCapacity;
        int mCounterCapacity;
    } cases[] = {{false, false, 6, 6}, {false, true, 6, 10}, {true, false, 12, 10}};
    for (const auto& c : cases) {
        GroupTestAffector plane(EnumParticleAffectorType::eKillPlane, Vector3());
        GroupTestAffector box(EnumParticleAffectorType::eKillBox, Vector3());
        box.mAffector.SetKillVolumeExtents(Vector3(1, 1, 1));
        box.mAffector.SetKillVolumeKillInside(c.mbKillInside);
        ParticleAffectorGroup group(nullptr, Symbol("room"));
        if (c.mbPlaneFirst)
            group.AddAffector(&plane.mAffector);
        group.AddAffector(&box.mAffector);
        group.Rebuild();
        EXPECT_EQ(group.GetKillPlanes().GetSize(), c.mbPlaneFirst ? 7 : 6);
        EXPECT_EQ(group.GetKillPlanes().GetCapacity(), c.mPlaneCapacity) << c.mbPlaneFirst << c.mbKillInside;
        EXPECT_EQ(group.GetKillCounters().GetCapacity(), c.mCounterCapacity) << c.mbPlaneFirst << c.mbKillInside;
    }
}

// A turned kill box in 32-bit floats: the quaternion (0, 0, 0.6, 0.8) gives the axes X =
// (0.28, 0.96, 0) and Y = (-0.96, 0.28, 0) (each to its float), and every corner is the centre
// plus a e.x X, plus b e.y Y, plus c e.z Z, in that order. The +Y face of the box at (3, 0, 0)
// with extents (0.5, 1.5, 2) then has the normal (-0.960000157, 0.279999763, 0) and the offset
// 1.38000035; summing the axes before adding the centre gives (-0.960000038, 0.279999971, 0)
// and 1.38.
TEST(ParticleAffectorGroup, TurnedKillBoxCornersFromTheCentreOut) {
    GroupTestAffector box(EnumParticleAffectorType::eKillBox, Vector3(3, 0, 0), Quaternion{0.0f, 0.0f, 0.6f, 0.8f});
    box.mAffector.SetKillVolumeExtents(Vector3(0.5f, 1.5f, 2.0f));
    box.mAffector.SetKillVolumeKillInside(false);
    box.mAffector.Update();
    const Matrix4& m = box.mAffector.GetBlock().mWorldMatrix;
    ASSERT_EQ(m[0][0], 0.279999971f);
    ASSERT_EQ(m[0][1], 0.960000038f);
    ASSERT_EQ(m[1][0], -0.960000038f);
    ParticleAffectorGroup group(nullptr, Symbol("turned"));
    group.AddAffector(&box.mAffector);
    group.Rebuild();
    ASSERT_EQ(group.GetKillPlanes().GetSize(), 6);
    const ParticleKillPlaneParams& top = group.GetKillPlanes()[0];
    EXPECT_EQ(top.mNormal.x, -0.960000157f);
    EXPECT_EQ(top.mNormal.y, 0.279999763f);
    EXPECT_EQ(top.mNormal.z, 0.0f);
    EXPECT_EQ(top.mOffset, 1.38000035f);
}

TEST(ParticleAffectorGroup, MembershipAndRebuildKeepStorage) {
    GroupTestAffector attractor(EnumParticleAffectorType::eAttractor, Vector3());
    ParticleAffectorGroup group(nullptr, Symbol("twice"));
    group.AddAffector(&attractor.mAffector);
    group.AddAffector(&attractor.mAffector);  // no check: two entries
    EXPECT_EQ(group.GetAffectors().size(), 2u);
    group.Rebuild();
    EXPECT_FALSE(group.IsDirty());
    EXPECT_EQ(group.GetAttractors().GetSize(), 2);
    const ParticleAttractorParams* storage = &group.GetAttractors()[0];
    group.Rebuild();  // clean: nothing
    EXPECT_EQ(group.GetRebuildCount(), 1);
    group.RemoveAffector(&attractor.mAffector);  // removes both
    EXPECT_TRUE(group.GetAffectors().empty());
    EXPECT_TRUE(group.IsDirty());
    group.Rebuild();
    EXPECT_EQ(group.GetAttractors().GetSize(), 0);
    group.AddAffector(&attractor.mAffector);
    group.Rebuild();
    EXPECT_EQ(&group.GetAttractors()[0], storage);  // capacity kept: no allocation
}

// The member list is a described List of affector references: generic container code sees
// its count and its description with the list operations.
TEST(ParticleAffectorGroup, AffectorListIsDescribed) {
    GroupTestAffector force(EnumParticleAffectorType::eForce, Vector3());
    ParticleAffectorGroup group(nullptr, Symbol("listed"));
    group.AddAffector(&force.mAffector);
    group.AddAffector(&force.mAffector);
    using Members = std::remove_cvref_t<decltype(group.GetAffectors())>;
    const ContainerInterface& members = group.GetAffectors();
    EXPECT_EQ(members.GetNumElements(), 2);
    MetaClassDescription* type = GetTypeDescription<Members>();
    EXPECT_STREQ(type->mpTypeInfoName, "class List<class Ptr<class ParticleAffector> >");
    EXPECT_NE(type->GetFlags() & 0x100u, 0u);
    EXPECT_EQ(layouttest::OperationIds(type), (std::vector<int32_t>{74, 75, 9, 15}));
    EXPECT_EQ(GetElementTypeDescription<Members::value_type>(), GetTypeDescription<Ptr<PtrBase>>());
}

TEST(ParticleAffectorGroup, RecordTypesAreDescribed) {
    ParticleAffectorParams_RegisterTypes();
    MetaClassDescription* boxes = GetTypeDescription<DCArray<ParticleCollisionBoxParams>>();
    ASSERT_NE(boxes, nullptr);
    EXPECT_STREQ(boxes->mpTypeInfoName, "class DCArray<struct ParticleCollisionBoxParams>");
    MetaClassDescription* box = GetTypeDescription<ParticleCollisionBoxParams>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mClassSize, sizeof(ParticleCollisionBoxParams));
    // A new collider record is zero with an identity matrix.
    void* record = box->mpLifecycle->mpCreate();
    const auto* made = static_cast<const ParticleCollisionBoxParams*>(record);
    EXPECT_EQ(made->mWorldMatrix[0][0], 1.0f);
    EXPECT_EQ(made->mWorldMatrix[3][3], 1.0f);
    EXPECT_EQ(made->mSize, Vector3());
    box->mpLifecycle->mpDelete(record);
    EXPECT_STREQ(GetTypeDescription<ParticleKillPlaneParams>()->mpTypeInfoName, "struct ParticleKillPlaneParams");
}
