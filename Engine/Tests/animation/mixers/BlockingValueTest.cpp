#include <gtest/gtest.h>

#include "animation/BeachSceneTest.h"  // test helper
#include "animation/mixers/BlockingValue.h"
#include "animation/values/interface/SingleValue.h"

namespace blocking_value_test {

// A crab in the beach scene (a rock to hang it from) whose absolute node is (1, 0, 0), blocked by an offset of
// (0, 0, 5) turned a quarter about y.
class BlockingValueTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "rock", {});
        });
        mBlocking.mFlags |= eAdditive;
        mController = new PlaybackController();
        mController->Play();
    }
    void TearDown() override {
        mController = nullptr;
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    Transform Evaluate(BlockingValue& value) {
        ComputedValue<Transform> out;
        value.ComputeValue(&out, mController.Get(), 0.0f, kFullContributionScale);
        return out.mValue;
    }

    const Quaternion mQuarter{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    SingleValue<Transform> mInner{Transform(Quaternion(), Vector3(1, 0, 0))};
    SingleValue<Transform> mBlocking{Transform(mQuarter, Vector3(0, 0, 5))};
    Ptr<PlaybackController> mController;
};

TEST_F(BlockingValueTest, BlockingIsLaidOverTheInnerValueWhereThePathSays) {
    mInner.mFlags |= eNeedsRefresh | 0x20;
    { // No blocking value: the inner value as it is; flags but 0x4000 and 0x8000 are taken.
      BlockingValue value;
      value.SetUp("crab", &mInner, nullptr, nullptr, mController.Get());
      EXPECT_EQ(Evaluate(value).mTrans, Vector3(1, 0, 0));
      EXPECT_NE(value.mFlags & 0x20, 0);
      EXPECT_EQ(value.mFlags & eNeedsRefresh, 0); }
    { // Without an inner value the blocking is laid over the record as the caller made it.
      BlockingValue value;
      value.SetUp("crab", nullptr, &mBlocking, nullptr, mController.Get());
      EXPECT_EQ(Evaluate(value).mTrans, Vector3(0, 0, 5)); }
    { // Blocking: B applied to the inner value.
      BlockingValue value;
      value.SetUp("crab", &mInner, &mBlocking, nullptr, mController.Get());
      const Transform out = Evaluate(value);
      EXPECT_NEAR(out.mTrans.x, 0.0f, 1e-5f);
      EXPECT_NEAR(out.mTrans.z, 4.0f, 1e-5f);  // (0, 0, 5) + quarter turn of (1, 0, 0) = (0, 0, -1)
      EXPECT_NEAR(out.mRot.y, mQuarter.y, 1e-5f); }
    { // A path value naming another attachment suppresses it; one that is not a Symbol is not used.
      Find("rock")->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(0, 3, 0)));
      Find("crab")->SetAttachment(Find("rock")->GetNode(), false);
      SingleValue<Symbol> elsewhere(Symbol("somewhere else"));
      BlockingValue value;
      value.SetUp("crab", &mInner, &mBlocking, &elsewhere, mController.Get());
      EXPECT_EQ(Evaluate(value).mTrans, Vector3(1, 0, 0));
      SingleValue<float> number(1.0f);
      BlockingValue ignoring;
      ignoring.SetUp("crab", &mInner, &mBlocking, &number, mController.Get());
      EXPECT_NEAR(Evaluate(ignoring).mTrans.z, 4.0f, 1e-5f);
      // The key of the attachment it hangs from now: blocking applies.
      SingleValue<Symbol> here(value.ComputeAttachmentKey());
      EXPECT_NE(value.ComputeAttachmentKey(), Symbol());
      BlockingValue matching;
      matching.SetUp("crab", &mInner, &mBlocking, &here, mController.Get());
      EXPECT_NEAR(Evaluate(matching).mTrans.z, 4.0f, 1e-5f);
      // A resource's targeted blocking names key the attachment by its 64-bit code.
      struct Case {
          uint64_t code;
          float z;
      };
      for (const Case& c : {Case{value.ComputeAttachmentKey().GetCRC(), 4.0f}, Case{Symbol("elsewhere").GetCRC(), 0.0f}}) {
          SingleValue<uint64_t> names(c.code);
          BlockingValue targeted;
          targeted.SetUp("crab", &mInner, &mBlocking, &names, mController.Get());
          EXPECT_NEAR(Evaluate(targeted).mTrans.z, c.z, 1e-5f);
      } }
}

TEST_F(BlockingValueTest, TheControllersEndLetsEverythingGo) {
    auto* owned = new SingleValue<Transform>(Transform(Quaternion(), Vector3(2, 0, 0)));
    owned->mFlags |= eOwnedByHolder;
    BlockingValue value;
    value.SetUp("crab", owned, &mBlocking, nullptr, mController.Get());
    EXPECT_EQ(mController->mStopCallbacks.GetCount(), 1);
    mController->Stop();
    EXPECT_EQ(value.GetInner(), nullptr);  // the owned inner value is deleted
    EXPECT_EQ(mController->mStopCallbacks.GetCount(), 0);
    ComputedValue<Transform> out;
    out.mValue.mTrans = Vector3(9, 9, 9);
    value.ComputeValue(&out, mController.Get(), 0.0f, kFullContributionScale);
    EXPECT_EQ(out.mValue.mTrans, Vector3(9, 9, 9));  // nothing evaluated
}

// Reflection sees the blocking value as what it is; a copy through its description wraps nothing.
TEST_F(BlockingValueTest, DescribedAsBlockingValue) {
    MetaClassDescription* desc = GetTypeDescription<BlockingValue>();
    EXPECT_STREQ(desc->mpTypeInfoName, "class BlockingValue");
    ASSERT_NE(desc->mpFirstMember, nullptr);
    EXPECT_STREQ(desc->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(desc->mpFirstMember->mpNextMember, nullptr);
    BlockingValue value;
    value.SetUp("crab", &mInner, &mBlocking, nullptr, mController.Get());
    EXPECT_EQ(value.GetDescription(), desc);
    alignas(BlockingValue) unsigned char storage[sizeof(BlockingValue)];
    desc->CopyConstructObject(storage, &value);
    auto* copy = reinterpret_cast<BlockingValue*>(storage);
    EXPECT_EQ(copy->mName, value.mName);
    EXPECT_EQ(copy->mFlags, value.mFlags);
    EXPECT_EQ(copy->GetInner(), nullptr);
    copy->~BlockingValue();
    void* made = desc->CreateObject();
    ASSERT_NE(made, nullptr);
    desc->DeleteObject(made);
}

}  // namespace blocking_value_test
