// The render-target table over a counting pool: textures taken at first use and given back
// after the last counted use, flips, persistent targets and bindings.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetTable.h"

namespace {

// Hands out textures of its own and records what comes back.
struct CountingPool {
    std::vector<std::unique_ptr<K3Texture>> mTextures;
    std::vector<K3Texture*> mReleased;
    std::vector<K3Texture*> mDetached;
    std::vector<K3Texture*> mEnsured;
    std::vector<RenderTargetDescription> mAcquired;  // what each texture was asked for
    int32_t mOutstanding = 0;

    RenderTargetTablePool Get() {
        RenderTargetTablePool pool;
        pool.mpUser = this;
        pool.mpAcquire = [](const RenderTargetDescription& desc, const char*, void* user) {
            auto* self = static_cast<CountingPool*>(user);
            self->mAcquired.push_back(desc);
            self->mTextures.push_back(std::make_unique<K3Texture>());
            ++self->mOutstanding;
            return self->mTextures.back().get();
        };
        pool.mpRelease = [](K3Texture* texture, void* user) {
            auto* self = static_cast<CountingPool*>(user);
            self->mReleased.push_back(texture);
            --self->mOutstanding;
        };
        pool.mpDetach = [](K3Texture* texture, void* user) {
            auto* self = static_cast<CountingPool*>(user);
            self->mDetached.push_back(texture);
            --self->mOutstanding;
        };
        pool.mpEnsure = [](K3Texture* texture, const RenderTargetDescription&, void* user) {
            static_cast<CountingPool*>(user)->mEnsured.push_back(texture);
        };
        return pool;
    }
};

struct TableFixture {
    LinearHeap mHeap{16 * 1024};
    FrameRenderTargets mUses{mHeap, 1280, 720, 1.0f};
    CountingPool mPool;
    RenderTargetTable mTable;

    int32_t Declare(int32_t uses) {
        const int32_t id = mUses.DeclareSized(64, 32, eRenderTargetUsage_RGBA8, 0);
        for (int32_t i = 0; i < uses; ++i)
            mUses.AddUse(id);
        return id;
    }
    void Fill() {
        mTable.SetPool(mPool.Get());
        ASSERT_TRUE(mTable.Fill(mHeap, mUses, 7));
        mTable.ResetUseCounts();
    }
};

}  // namespace

TEST(RenderTargetTable, ReleasesAfterTheLastCountedUse) {
    TableFixture f;
    const int32_t id = f.Declare(2);
    f.mUses.SetDebugName(id, "Blur %d", 2);
    f.Fill();
    ASSERT_EQ(f.mTable.GetCount(), f.mUses.GetIdCount());
    EXPECT_STREQ(f.mTable.Find(id)->mpName, "Blur 2");
    EXPECT_EQ(f.mTable.Find(id)->mDesc.mWidth, 64u);
    K3Texture* texture = f.mTable.GetWriteTexture(id, 7);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLastUsed(), 7u);
    EXPECT_EQ(f.mTable.GetWriteTexture(id, 7), texture);  // the same until given back
    f.mTable.Release(id);
    EXPECT_EQ(f.mTable.GetReadTexture(id), texture);  // one use left keeps it
    f.mTable.Release(id);
    EXPECT_EQ(f.mTable.GetReadTexture(id), nullptr);
    EXPECT_EQ(f.mPool.mReleased, std::vector<K3Texture*>{texture});
    f.mTable.Release(id);  // a third release does nothing more
    EXPECT_EQ(f.mPool.mReleased.size(), 1u);
    EXPECT_EQ(f.mTable.GetWriteTexture(9999, 7), nullptr);  // unknown ids are ignored
    f.mTable.Release(9999);
    f.mTable.Flip(-1);
}

TEST(RenderTargetTable, FixedTargetsKeepTheirSizeAndSampleCount) {
    // The line targets 42-45 are multisampled (2x to 16x): the line resolves read them per sample.
    BuildRenderTargetTable(0);
    struct Case {
        int32_t mID;
        uint32_t mWidth;
        int32_t mMSAAType;
    } cases[] = {{eRenderTargetID_BackBufferHDR, 1280, 0}, {eRenderTargetID_Lines_1x, 1280, 0},
                 {eRenderTargetID_Lines_1x + 1, 1280, 1}, {eRenderTargetID_Lines_1x + 4, 1280, 4},
                 {eRenderTargetID_NewDofFarH2x, 320, 0}};
    TableFixture f;
    f.Fill();
    for (const Case& c : cases) {
        ASSERT_NE(f.mTable.GetWriteTexture(c.mID, 1), nullptr) << c.mID;
        EXPECT_EQ(f.mPool.mAcquired.back().mMSAAType, c.mMSAAType) << c.mID;
        EXPECT_EQ(f.mPool.mAcquired.back().mWidth, c.mWidth) << c.mID;
    }
    f.mTable.EndExecute();
}

TEST(RenderTargetTable, FlipsHandOutFreshTextures) {
    TableFixture f;
    const int32_t id = f.Declare(5);
    f.Fill();
    K3Texture* a = f.mTable.GetWriteTexture(id, 1);
    f.mTable.Flip(id);
    EXPECT_EQ(f.mTable.GetReadTexture(id), a);
    K3Texture* b = f.mTable.GetWriteTexture(id, 1);
    ASSERT_NE(b, a);
    f.mTable.Flip(id);
    EXPECT_EQ(f.mPool.mReleased, std::vector<K3Texture*>{a});
    EXPECT_EQ(f.mTable.Find(id)->mpPrevious, b);
    EXPECT_EQ(f.mTable.Find(id)->mpCurrent, nullptr);
    // A second flip with no write between (a compute output flipped after its dispatch, then
    // when the next pass binds other targets) keeps the image written last for its readers.
    f.mTable.Flip(id);
    EXPECT_EQ(f.mTable.GetReadTexture(id), b);
    EXPECT_EQ(f.mPool.mReleased, std::vector<K3Texture*>{a});
    f.mTable.EndExecute();
    EXPECT_EQ(f.mPool.mOutstanding, 0);
}

TEST(RenderTargetTable, PersistentTargetsAreNeverPooled) {
    TableFixture f;
    K3Texture own;
    RenderTargetDescription desc;
    const int32_t id = f.mUses.DeclareForTexture(nullptr, &own, desc);
    f.mUses.AddUse(id);
    f.Fill();
    EXPECT_TRUE(f.mTable.Find(id)->mbPersistent);
    EXPECT_EQ(f.mTable.GetWriteTexture(id, 3), &own);
    f.mTable.BeginExecute();  // a persistent texture gets its GPU target first
    EXPECT_EQ(f.mPool.mEnsured, std::vector<K3Texture*>{&own});
    f.mTable.Flip(id);
    f.mTable.Release(id);
    f.mTable.Release(id);
    f.mTable.EndExecute();
    EXPECT_EQ(f.mTable.GetReadTexture(id), &own);
    EXPECT_TRUE(f.mPool.mReleased.empty());
    EXPECT_TRUE(f.mPool.mTextures.empty());
}

TEST(RenderTargetTable, BindsColourAndDepthWithTheirClearValues) {
    TableFixture f;
    RenderTargetDescription colorDesc;
    colorDesc.mWidth = 16;
    colorDesc.mHeight = 8;
    colorDesc.mUsage = eRenderTargetUsage_RGBA8;
    colorDesc.mClear.mColor[1] = 0.5f;
    const int32_t color = f.mUses.Declare(colorDesc);
    RenderTargetDescription depthDesc = colorDesc;
    depthDesc.mUsage = eRenderTargetUsage_DepthStencil;
    depthDesc.mClear.mDepth = 0.25f;
    depthDesc.mClear.mStencil = 3;
    const int32_t depth = f.mUses.Declare(depthDesc);
    f.Fill();
    struct Case {
        int32_t mColor;
        float mGreen;
    } cases[] = {{color, 0.5f}, {-1, 0.75f}};  // no colour entry leaves the clear colour untouched
    for (const Case& c : cases) {
        K3RenderTargetIDSet binding;
        binding.Init(c.mColor);
        binding.SetDepth(depth);
        K3RenderTargetSet set;
        RenderTargetClear clear;
        clear.mColor[1] = 0.75f;
        f.mTable.BindTargets(&set, &clear, binding, 2);
        EXPECT_EQ(set.mColor[0].mpTexture, c.mColor < 0 ? nullptr : f.mTable.Find(color)->mpCurrent);
        EXPECT_EQ(set.mDepth.mpTexture, f.mTable.Find(depth)->mpCurrent);
        EXPECT_NE(set.mDepth.mpTexture, nullptr);
        EXPECT_FLOAT_EQ(clear.mColor[1], c.mGreen);
        EXPECT_FLOAT_EQ(clear.mDepth, 0.25f);
        EXPECT_EQ(clear.mStencil, 3);
    }
    f.mTable.EndExecute();
    EXPECT_EQ(f.mPool.mOutstanding, 0);
}

TEST(RenderTargetTable, HistoryRequestsReceiveTheLastTexture) {
    struct Case {
        const char* mpName;
        bool mbFlip;    // flipped after the write: the previous texture is handed over
        bool mbWrite;   // written at all
    };
    const Case cases[] = {{"previous", true, true}, {"current", false, true}, {"never written", false, false}};
    for (const Case& c : cases) {
        TableFixture f;
        RenderTargetHistoryRequest request;
        RenderTargetDescription desc;
        desc.mWidth = 32;
        desc.mHeight = 32;
        const int32_t id = f.mUses.DeclareWithHistory(&request, desc);
        const int32_t plain = f.Declare(1);
        f.Fill();
        EXPECT_EQ(f.mTable.Find(id)->mpHistory, &request) << c.mpName;
        K3Texture* written = c.mbWrite ? f.mTable.GetWriteTexture(id, 2) : nullptr;
        if (c.mbFlip)
            f.mTable.Flip(id);
        K3Texture* other = f.mTable.GetWriteTexture(plain, 2);
        f.mTable.EndExecute();
        EXPECT_EQ(request.mpTexture, written) << c.mpName;
        EXPECT_EQ(request.mPending.load(), 0) << c.mpName;
        EXPECT_EQ(f.mPool.mDetached, c.mbWrite ? std::vector<K3Texture*>{written} : std::vector<K3Texture*>{})
            << c.mpName;  // the request owns it: not back to the pool
        EXPECT_EQ(f.mPool.mReleased, std::vector<K3Texture*>{other}) << c.mpName;
        EXPECT_EQ(f.mPool.mOutstanding, 0) << c.mpName;
        EXPECT_EQ(f.mTable.GetReadTexture(id), nullptr) << c.mpName;
    }
}
