// Sound data resources: durations from small wave files made here (and from the sound system
// when one answers), the cache of the duration, preload and release requests, and the type's
// operations.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/time/EngineFrameCounters.h"
#include "resource/types/SoundData.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/host/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void PutTag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A RIFF/WAVE file written field by field: "fmt " (PCM, `channels`, `rate`, 16 bits), an
// optional odd-sized "LIST" chunk with its pad byte, then "data" of `dataBytes` zero bytes.
Bytes Wave(uint32_t rate, uint16_t channels, uint32_t dataBytes, bool withList) {
    Bytes out;
    PutTag(out, "RIFF");
    Put32(out, 0);  // patched below
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    out.insert(out.end(), {1, 0, uint8_t(channels), 0});  // PCM, channels
    Put32(out, rate);
    Put32(out, rate * channels * 2);  // bytes per second
    out.insert(out.end(), {uint8_t(channels * 2), 0, 16, 0});
    if (withList) {
        PutTag(out, "LIST");
        Put32(out, 5);
        out.insert(out.end(), {'I', 'N', 'F', 'O', 'x', 0});  // five bytes and the pad
    }
    PutTag(out, "data");
    Put32(out, dataBytes);
    out.insert(out.end(), dataBytes, 0);
    const uint32_t riffSize = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riffSize, 4);
    return out;
}

// Sound system hooks that count and record.
int gQueries = 0;
float gAnswer = 0.0f;
std::vector<SoundPreloadRequest> gPreloads;
std::vector<std::string> gUnloads;
float QueryLength(const Symbol&, const Symbol&, int32_t) {
    ++gQueries;
    return gAnswer;
}
void QueuePreload(const SoundPreloadRequest& request) { gPreloads.push_back(request); }
void Unload(const Symbol& name, const Symbol& location) {
    gUnloads.push_back(std::string(name.AsCString()) + "@" + location.AsCString());
}

class SoundDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Write("one.wav", Wave(8000, 1, 8000, false));      // 16000 bytes a second: 0.5 s
        Write("two.wav", Wave(44100, 2, 176400, true));     // 176400 bytes a second: 1 s
        Write("noise.wav", Bytes{'R', 'I', 'F', 'F', 0, 0}); // truncated
        mpLocation = std::make_unique<ResourceConcreteLocation_Directory>(Symbol("<Sounds>/"),
                                                                         String(mFolder.GetPath().c_str()));
        mLocation = Ptr<ResourceConcreteLocation>(mpLocation.get());
        gQueries = 0;
        gPreloads.clear();
        gUnloads.clear();
    }
    void TearDown() override {
        SoundData::GetHooks() = SoundSystemHooks{};
        mLocation = nullptr;
        mpLocation.reset();
    }
    void Write(const char* name, const Bytes& bytes) {
        std::ofstream(mFolder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The duration of `bytes` written as a file.
    float DurationOf(const Bytes& bytes) {
        Write("probe.bin", bytes);
        Ptr<DataStream> stream = DataStreamFile::Open(String(mFolder.File("probe.bin").c_str()), ePlatformFile_Read,
                                                      ePlatformFile_OpenExisting);
        return stream ? SoundData::ReadWaveDuration(*stream) : -1.0f;
    }

    TempFolder mFolder{"sound"};
    std::unique_ptr<ResourceConcreteLocation_Directory> mpLocation;
    Ptr<ResourceConcreteLocation> mLocation;
};

}  // namespace

TEST_F(SoundDataTest, DurationFromTheWaveHeader) {
    EXPECT_FLOAT_EQ(DurationOf(Wave(8000, 1, 8000, false)), 0.5f);
    EXPECT_FLOAT_EQ(DurationOf(Wave(22050, 2, 22050, true)), 0.25f);
    { // Not a wave file, damaged, or without the chunks: 0.
        EXPECT_EQ(DurationOf(Bytes{}), 0.0f);
        EXPECT_EQ(DurationOf(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}), 0.0f);
        Bytes noFormat = Wave(8000, 1, 8, false);
        std::memcpy(noFormat.data() + 12, "junk", 4);  // the "fmt " chunk renamed
        EXPECT_EQ(DurationOf(noFormat), 0.0f);
        Bytes huge = Wave(8000, 1, 8, false);
        huge[16] = 0xFF; huge[17] = 0xFF; huge[18] = 0xFF; huge[19] = 0x7F;  // "fmt " past the end
        EXPECT_EQ(DurationOf(huge), 0.0f); }
}

TEST_F(SoundDataTest, DurationsAreCachedAndAskedAgainWhenUnknown) {
    SoundData one(Symbol("one.wav"), mLocation);
    EXPECT_EQ(one.GetDuration(), -1.0f);
    EXPECT_FLOAT_EQ(one.GetDurationCached(), 0.5f);
    SoundData two(Symbol("two.wav"), mLocation);
    EXPECT_FLOAT_EQ(two.GetDurationCached(), 1.0f);
    { // A damaged or missing file answers 0.
        SoundData noise(Symbol("noise.wav"), mLocation);
        EXPECT_EQ(noise.GetDurationCached(), 0.0f);
        SoundData missing(Symbol("missing.wav"), mLocation);
        EXPECT_EQ(missing.GetDurationCached(), 0.0f); }

    // A sound system answers from now on: a known duration stays unless forced.
    SoundData::GetHooks() = SoundSystemHooks{&QueryLength, nullptr, nullptr, nullptr};
    gAnswer = 2.0f;
    EXPECT_FLOAT_EQ(one.GetDurationCached(), 0.5f);
    EXPECT_EQ(gQueries, 0);
    EXPECT_FLOAT_EQ(one.GetDurationCached(true), 2.0f);
    EXPECT_EQ(gQueries, 1);
    { // An answer of 0 (a disabled sound system) is asked again on the next request.
        SoundData silent(Symbol("one.wav"), mLocation);
        gAnswer = 0.0f;
        EXPECT_EQ(silent.GetDurationCached(), 0.0f);
        EXPECT_EQ(silent.GetDurationCached(), 0.0f);
        EXPECT_EQ(gQueries, 3);
        gAnswer = 3.0f;
        EXPECT_FLOAT_EQ(silent.GetDurationCached(), 3.0f);
        EXPECT_EQ(gQueries, 4); }
}

TEST_F(SoundDataTest, PreloadAndReleaseRequests) {
    SoundData one(Symbol("one.wav"), mLocation);
    one.RequestLoad();  // no sound system: nothing to ask
    EXPECT_TRUE(gPreloads.empty());
    SoundData::GetHooks() = SoundSystemHooks{nullptr, &QueuePreload, &Unload};
    // The batch is the resource system's current one, whatever installed the hooks.
    const int32_t batch = EngineFrameCounters::AdvancePreloadBatchBy(7);
    one.RequestLoad();
    one.RequestLoad(-1, 2.5f);
    EngineFrameCounters::AdvancePreloadBatchBy(-7);
    ASSERT_EQ(gPreloads.size(), 2u);
    EXPECT_EQ(gPreloads[0].mBatch, batch);
    EXPECT_EQ(gPreloads[1].mBatch, batch - 1);
    EXPECT_EQ(gPreloads[1].mTime, 2.5f);
    EXPECT_EQ(gPreloads[0].mName, Symbol("one.wav"));
    EXPECT_EQ(gPreloads[0].mLocationName, Symbol("<Sounds>/"));
    EXPECT_EQ(gPreloads[0].mTime, 0.0f);
    EXPECT_EQ(gPreloads[0].mValue, -1.0f);
    one.ReleaseData();
    ASSERT_EQ(gUnloads.size(), 1u);
}

TEST_F(SoundDataTest, TypeOperations) {
    MetaClassDescription* type = GetTypeDescription<SoundData>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("wav"), type);
    EXPECT_EQ(MetaClassDescription::FindByExtension("ogg"), type);
    EXPECT_NE(type->GetFlags() & 0x2000000u, 0u);
    { // Load: a new object over the location that holds the name.
        MetaLoadRequest request;
        request.mKind = MetaLoadRequest::eLoadRequest_Load;
        request.mName = Symbol("two.wav");
        request.mpLocation = mLocation;
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &request), eMetaOp_Succeed);
        auto* sound = static_cast<SoundData*>(request.mpObject);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetName(), Symbol("two.wav"));
        EXPECT_EQ(sound->GetLocation().Get(), mLocation.Get());
        EXPECT_EQ(sound->GetDuration(), -1.0f);
        EXPECT_EQ(sound->GetKind(), 0);
        float seconds = 0.0f;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, sound, type, nullptr, &seconds), eMetaOp_Succeed);
        EXPECT_FLOAT_EQ(seconds, 1.0f);
        type->DeleteObject(sound); }
    { // A name the location does not hold: nothing made; probing answers success.
        MetaLoadRequest request;
        request.mKind = MetaLoadRequest::eLoadRequest_Load;
        request.mName = Symbol("absent.wav");
        request.mpLocation = mLocation;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &request), eMetaOp_Fail);
        EXPECT_EQ(request.mpObject, nullptr);
        request.mKind = MetaLoadRequest::eLoadRequest_Probe;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &request), eMetaOp_Succeed);
        EXPECT_FALSE(request.mbExists); }
    SoundData sound(Symbol("one.wav"), mLocation);
    EXPECT_EQ(Meta_RunOperation(30, &sound, type, nullptr, nullptr), 0);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &sound, type, nullptr, nullptr), 1);
    EXPECT_EQ(Meta_RunOperation(69, &sound, type, nullptr, nullptr), 2);
}
