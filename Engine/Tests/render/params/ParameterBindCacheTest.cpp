// The bind cache on a recording device: elided repeats, resets on a program change, the end of
// a chain's walk, declared defaults and targets flipped after a draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBindCache.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetTable.h"

namespace {

class RecordingBinder final : public ParameterBindDevice {
public:
    void BindConstantRange(int32_t id, const K3EffectParameterBuffer*, uint32_t offset, uint32_t) override {
        mCalls.push_back("buffer " + std::to_string(id) + "@" + std::to_string(offset));
    }
    void UploadConstants(int32_t id, const void* data, uint32_t bytes) override {
        mCalls.push_back("data " + std::to_string(id) + " bytes " + std::to_string(bytes));
        mLastData[id] = data;
    }
    void BindTexture(int32_t id, K3Texture* texture, uint32_t) override {
        mCalls.push_back((texture != nullptr ? "texture " : "unbind ") + std::to_string(id));
        mTextures[id] = texture;
    }
    void BindWrittenTexture(int32_t id, K3Texture* texture, uint32_t) override {
        mCalls.push_back("written " + std::to_string(id));
        mTextures[id] = texture;
    }
    void BindUnordered(int32_t id, const void* resource) override {
        mCalls.push_back((resource != nullptr ? "uav " : "unbind uav ") + std::to_string(id));
    }
    std::vector<std::string> mCalls;
    const void* mLastData[117] = {};
    K3Texture* mTextures[117] = {};
};

void SetBit(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

struct Fixture {
    LinearHeap mHeap{16 * 1024};
    RecordingBinder mDevice;
    ParameterBindCache mCache{mDevice, 5};
    float mCamera[164] = {}, mObject[48] = {};
    K3Texture mDiffuse, mBlack, mWhite;

    Fixture() {
        K3EffectParameterTables::Initialize();
        mCache.SetDefaultTextures(&mBlack, &mWhite);
    }
    K3EffectParameters Draw() {
        K3EffectParameters set;
        set.AddSingleParameter(mHeap, 0)->SetData(0, mCamera, sizeof(mCamera) / 4);
        set.AddSingleParameter(mHeap, 3)->SetData(3, mObject, sizeof(mObject) / 4);
        set.AddSingleParameter(mHeap, 40)->SetTexture(40, &mDiffuse);
        return set;
    }
};

}  // namespace

TEST(ParameterBindCache, RepeatedDrawsMakeNoDeviceCalls) {
    Fixture f;
    const K3EffectParameters set = f.Draw();
    uint32_t mask[4] = {};
    for (int32_t id : {0, 3, 40})
        SetBit(mask, id);
    const int program = 0;
    EXPECT_TRUE(f.mCache.SetProgram(&program, false));
    f.mCache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(f.mDevice.mCalls, (std::vector<std::string>{"texture 40", "data 3 bytes 192", "data 0 bytes 656"}));
    f.mDevice.mCalls.clear();
    EXPECT_FALSE(f.mCache.SetProgram(&program, false));
    f.mCache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_TRUE(f.mDevice.mCalls.empty());
    EXPECT_EQ(f.mCache.GetCounters().TotalRequests(), 6u);
    EXPECT_EQ(f.mCache.GetCounters().TotalBinds(), 3u);

    const int other = 0;  // a program change unbinds every texture, then binds again
    EXPECT_TRUE(f.mCache.SetProgram(&other, false));
    f.mCache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(f.mDevice.mCalls,
              (std::vector<std::string>{"unbind 40", "texture 40", "data 3 bytes 192", "data 0 bytes 656"}));
    EXPECT_EQ(f.mCache.GetCounters().mUnbinds[0], 1u);
}

// Ids no group supplies get their declared defaults; a group that supplies nothing more ends
// the walk of its chain, so an id only a later group of that chain has gets its default too.
TEST(ParameterBindCache, DefaultsAndTheEndOfAChainsWalk) {
    Fixture f;
    K3EffectParameters set;
    set.AddSingleParameter(f.mHeap, 72)->SetTexture(72, &f.mDiffuse);  // older: only reached through the chain
    set.AddSingleParameter(f.mHeap, 0)->SetData(0, f.mCamera, sizeof(f.mCamera) / 4);
    set.AddSingleParameter(f.mHeap, 3)->SetData(3, f.mObject, sizeof(f.mObject) / 4);
    uint32_t mask[4] = {};
    for (int32_t id : {3, 40, 72})
        SetBit(mask, id);
    f.mCache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(f.mDevice.mTextures[40], &f.mBlack);  // declared default 1
    EXPECT_EQ(f.mDevice.mTextures[72], &f.mWhite);  // declared default 2: the group with 72 was never reached
    // The camera block's default is the default camera: identity matrices, every other value 0.
    uint32_t cameraOnly[4] = {};
    SetBit(cameraOnly, 0);
    RecordingBinder bare;
    ParameterBindCache none(bare, 5);
    none.Apply(nullptr, nullptr, cameraOnly, nullptr, nullptr);
    const auto* camera = static_cast<const float*>(bare.mLastData[0]);
    ASSERT_NE(camera, nullptr);
    std::vector<float> expected(K3EffectParameterTables::GetSlot(0)->mSize, 0.0f);
    for (const char* matrix : {"sViewProjectionMatrix", "sProjectionMatrix", "sViewMatrix", "sInvViewMatrix",
                               "sInvViewProjectionMatrix", "sPrevViewProjectionMatrix", "sViewToPrevViewMatrix"})
        for (int32_t k = 0; k < 4; ++k)
            expected[size_t(K3EffectParameterTables::FindMember(0, matrix)->mOffset + 5 * k)] = 1.0f;
    EXPECT_EQ(std::vector<float>(camera, camera + expected.size()), expected);
    // The camera group with nothing needed ended the walk; with 0 needed too, it goes on.
    RecordingBinder device;
    ParameterBindCache cache(device, 5);
    SetBit(mask, 0);
    cache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(device.mTextures[72], &f.mDiffuse);
    // The second chain (the pass's) is walked after the first (the item's).
    K3EffectParameters passSet;
    passSet.AddSingleParameter(f.mHeap, 72)->SetTexture(72, &f.mDiffuse);
    passSet.AddSingleParameter(f.mHeap, 0)->SetData(0, f.mCamera, sizeof(f.mCamera) / 4);
    K3EffectParameters item;
    item.AddSingleParameter(f.mHeap, 3)->SetData(3, f.mObject, sizeof(f.mObject) / 4);
    RecordingBinder third;
    ParameterBindCache pass(third, 5);
    pass.Apply(&item, &passSet, mask, nullptr, nullptr);
    EXPECT_EQ(third.mTextures[72], &f.mDiffuse);
    EXPECT_EQ(third.mLastData[0], f.mCamera);
    EXPECT_EQ(third.mLastData[3], f.mObject);
}

// A parameter buffer with a device buffer is bound as a range of it; one with only its CPU
// copy (a device without constant ranges) binds the copy's words from the offset on.
TEST(ParameterBindCache, BuffersWithoutADeviceBufferBindTheirCopy) {
    Fixture f;
    K3EffectParameterBuffer buffer;
    SetParameterBufferLayout(&buffer, 64, eParameterBuffer_Updated);
    ParameterUploadBatch batch;
    ASSERT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, f.mObject, sizeof(f.mObject), 0));
    ASSERT_TRUE(buffer.mpPlatformBuffer == nullptr && buffer.mpCpuCopy != nullptr);  // no device here
    K3EffectParameters set;
    set.AddSingleParameter(f.mHeap, 3)->SetBuffer(3, &buffer, 16);
    uint32_t mask[4] = {};
    SetBit(mask, 3);
    f.mCache.Apply(&set, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(f.mDevice.mCalls, (std::vector<std::string>{"data 3 bytes 192"}));
    EXPECT_EQ(f.mDevice.mLastData[3], buffer.mpCpuCopy + 64);
    EXPECT_EQ(buffer.GetLastUsed(), 5u);
}

TEST(ParameterBindCache, SampledAndWrittenTargetsFlipAfterTheDraw) {
    Fixture f;
    FrameRenderTargets uses(f.mHeap, 64, 64, 1.0f);
    const int32_t id = uses.DeclareSized(16, 16, eRenderTargetUsage_RGBA8, 0);
    uses.AddUse(id);
    std::vector<std::unique_ptr<K3Texture>> textures;
    RenderTargetTablePool pool;
    pool.mpUser = &textures;
    pool.mpAcquire = [](const RenderTargetDescription&, const char*, void* user) {
        auto* list = static_cast<std::vector<std::unique_ptr<K3Texture>>*>(user);
        list->push_back(std::make_unique<K3Texture>());
        return list->back().get();
    };
    pool.mpRelease = [](K3Texture*, void*) {};
    RenderTargetTable table;
    table.SetPool(pool);
    ASSERT_TRUE(table.Fill(f.mHeap, uses, 5));
    table.ResetUseCounts();
    K3EffectParameters set;
    set.AddSingleParameter(f.mHeap, 50)->SetRenderTarget(50, uint32_t(id), true);
    uint32_t mask[4] = {};
    SetBit(mask, 50);
    f.mCache.Apply(&set, nullptr, mask, &table, nullptr);
    K3Texture* sampled = f.mDevice.mTextures[50];
    ASSERT_NE(sampled, nullptr);
    EXPECT_EQ(f.mDevice.mCalls.back(), "written 50");  // a compute shader writes it, never reads it
    EXPECT_EQ(f.mCache.GetFlipCount(), 1);
    f.mCache.FlipSampledTargets(&table);
    EXPECT_EQ(table.GetReadTexture(id), sampled);
    // Read next through the same parameter, the same texture is bound again as a plain texture.
    K3EffectParameters reader;
    reader.AddSingleParameter(f.mHeap, 50)->SetRenderTarget(50, uint32_t(id));
    f.mCache.Apply(&reader, nullptr, mask, &table, nullptr);
    EXPECT_EQ(f.mDevice.mCalls.back(), "texture 50");
    EXPECT_EQ(f.mDevice.mTextures[50], sampled);
    K3Texture* next = table.GetWriteTexture(id, 5);  // the next writer gets a fresh texture
    EXPECT_NE(next, sampled);
    EXPECT_EQ(f.mCache.GetFlipCount(), 0);
}
