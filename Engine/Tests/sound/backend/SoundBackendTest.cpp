// The sound back end without a speaker: decoding through the file bridge (WAV, FLAC, Ogg
// Vorbis, Opus), opens without blocking, the none device's clock, a missing OpenAL Soft,
// refused banks, the WAV render, the output let go and rebuilt with its channels kept, and the
// default output opened beside the start-up.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundOutputPreopen.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "support/host/TempFolder.h"

namespace {

using LoopbackTest::kRate;
using LoopbackTest::MemoryFiles;
using LoopbackTest::Rms;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of `format` holding a tone, encoded by libsndfile; empty when it cannot write one.
std::vector<uint8_t> EncodedTone(const std::string& path, int format, int32_t rate, double seconds) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return {};
    const std::vector<float> tone = LoopbackTest::Tone(440.0f, seconds, 0.5f, rate);
    sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(file);
    return ReadWholeFile(path);
}

class SoundBackendTest : public ::testing::Test {
protected:
    // A system without output whose console lines go to the LogLines alive.
    static std::unique_ptr<SoundBackendSystem> LoggedSystem() {
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone);
        settings.mpLog = &LoopbackTest::LogLines::Receive;
        auto system = std::make_unique<SoundBackendSystem>(settings);
        EXPECT_EQ(system->Initialize(), eSoundBackend_Ok);
        return system;
    }
    void TearDown() override { MemoryFiles::Files().clear(); }
    TempFolder mFolder{"soundbackend"};
};

TEST_F(SoundBackendTest, DecodesTheFormatsThroughTheFileBridge) {
    const struct {
        const char* mpName;
        int mFormat;
        int32_t mRate;
    } cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
    };
    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = EncodedTone(mFolder.File(c.mpName), c.mFormat, c.mRate, 0.5);
        ASSERT_FALSE(bytes.empty()) << c.mpName;
        MemoryFiles::Files()[c.mpName] = bytes;
        SoundBackendSound* sound = system.CreateSound(c.mpName, 0);
        ASSERT_NE(sound, nullptr) << c.mpName;
        EXPECT_EQ(sound->GetChannels(), 1) << c.mpName;
        EXPECT_NEAR(static_cast<double>(sound->GetLengthFrames()), 24000.0, 1000.0) << c.mpName;
        // Played, it has the tone's level.
        system.ClearCapture();
        const uint32_t id = system.PlaySound(sound, nullptr, false);
        ASSERT_NE(id, 0u) << c.mpName;
        system.AdvanceClock(0.2);
        EXPECT_NEAR(Rms(system.GetCapture(), 2400, 4800), 0.21, 0.03) << c.mpName;
        system.ReleaseSound(sound);
    }
}

// The Vorbis sounds of the sound-data fuzz seeds, decoded whole and as a looping stream, then
// released: under LeakSanitizer (no suppression in this runner) a decoder or stream we failed
// to close would fail the run. The fuzz targets' suppression of a leak in vorbis_info_init
// covers libsndfile alone: it leaks the Vorbis set-up when sf_open gives up on a damaged
// stream, and then hands back no decoder for us to close.
TEST_F(SoundBackendTest, TheSeedVorbisSoundsDecodeAndCloseWhole) {
    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    int vorbis = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PLAYHOST_SOUND_CORPUS)) {
        const std::vector<uint8_t> bytes = ReadWholeFile(entry.path().string());
        const std::string text(bytes.begin(), bytes.end());
        if (text.rfind("OggS", 0) != 0 || text.find("vorbis") == std::string::npos)
            continue;
        ++vorbis;
        const std::string name = entry.path().filename().string();
        MemoryFiles::Files()[name] = bytes;
        for (uint32_t mode : {0u, static_cast<uint32_t>(eSoundOpen_Stream | eSoundOpen_Loop)}) {
            SoundBackendSound* sound = system.CreateSound(name.c_str(), mode);
            ASSERT_NE(sound, nullptr) << name;
            EXPECT_GT(sound->GetLengthFrames(), 0u) << name;
            const uint32_t id = system.PlaySound(sound, nullptr, false);
            EXPECT_NE(id, 0u) << name;
            system.AdvanceClock(0.1);
            system.ReleaseSound(sound);
        }
    }
    EXPECT_GE(vorbis, 1);
}

TEST_F(SoundBackendTest, FileStreamsAreReadAsTheyPlay) {
    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    MemoryFiles::Files()["music.flac"] =
        EncodedTone(mFolder.File("music.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 0.3);
    const struct {
        uint32_t mMode;
        bool mbStillPlaying;
    } cases[] = {{eSoundOpen_Stream, false}, {eSoundOpen_Stream | eSoundOpen_Loop, true}};
    for (const auto& c : cases) {
        SoundBackendSound* stream = system.CreateSound("music.flac", c.mMode);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->IsStream());
        EXPECT_EQ(stream->GetLengthMs(), 300u);
        const uint32_t id = system.PlaySound(stream, nullptr, false);
        ASSERT_NE(id, 0u);
        // One channel at a time reads a stream.
        SoundBackendResult result = eSoundBackend_Ok;
        EXPECT_EQ(system.PlaySound(stream, nullptr, false, &result), 0u);
        EXPECT_EQ(result, eSoundBackend_Error);
        system.ClearCapture();
        system.AdvanceClock(0.6);
        EXPECT_NEAR(Rms(system.GetCapture(), 2400, 4800), 0.21, 0.03);
        const double late = Rms(system.GetCapture(), 19200, 4800);  // 400 ms to 500 ms
        if (c.mbStillPlaying) {
            EXPECT_NEAR(late, 0.21, 0.03);
            EXPECT_NE(system.FindChannel(id), nullptr);
        } else {
            EXPECT_LT(late, 1e-5);
            EXPECT_EQ(system.FindChannel(id), nullptr);
        }
        system.ReleaseSound(stream);
    }
}

TEST_F(SoundBackendTest, BadSoundDataFailsWithALine) {
    LoopbackTest::LogLines log;
    std::vector<std::string>& lines = log.mLines;
    std::unique_ptr<SoundBackendSystem> logged = LoggedSystem();
    SoundBackendSystem& system = *logged;
    MemoryFiles::Files()["junk.wav"] = std::vector<uint8_t>(300, 0x5A);
    std::vector<uint8_t> truncated = EncodedTone(mFolder.File("cut.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 0.1);
    truncated.resize(30);
    MemoryFiles::Files()["cut.wav"] = truncated;
    // A 16-bit mono WAV header stating 1,531,977,536 Hz (a channel then read some 76 million
    // frames a 50 ms step), with four frames of silence.
    std::vector<uint8_t> fast;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fast.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        fast.push_back(uint8_t(v));
        fast.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* four) { fast.insert(fast.end(), four, four + 4); };
    tag("RIFF"), u32(44), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(1531977536u), u32(3063955072u),
        u16(2), u16(16), tag("data"), u32(8), u32(0), u32(0);
    MemoryFiles::Files()["fast.wav"] = fast;
    const struct {
        const char* mpName;
        SoundBackendResult mResult;
    } cases[] = {{"missing.wav", eSoundBackend_FileNotFound}, {"junk.wav", eSoundBackend_Format},
                 {"cut.wav", eSoundBackend_Format}, {"fast.wav", eSoundBackend_Format}};
    for (const auto& c : cases) {
        lines.clear();
        SoundBackendResult result = eSoundBackend_Ok;
        EXPECT_EQ(system.CreateSound(c.mpName, 0, &result), nullptr) << c.mpName;
        EXPECT_EQ(result, c.mResult) << c.mpName;
        EXPECT_EQ(lines.size(), 1u) << c.mpName;
    }
}

TEST_F(SoundBackendTest, NonBlockingOpenIsReadOnAWorker) {
    static std::vector<std::pair<void (*)(void*), void*>> sJobs;
    SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone);
    settings.mpRunJob = [](void (*function)(void*), void* argument) { sJobs.emplace_back(function, argument); };
    SoundBackendSystem system(settings);
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    MemoryFiles::Files()["late.wav"] = EncodedTone(mFolder.File("late.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 0.25);
    SoundBackendSound* sound = system.CreateSound("late.wav", eSoundOpen_NonBlocking);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetOpenState(), SoundOpenState::eLoading);
    SoundBackendResult result = eSoundBackend_Ok;
    EXPECT_EQ(system.PlaySound(sound, nullptr, false, &result), 0u);
    EXPECT_EQ(result, eSoundBackend_NotReady);
    ASSERT_EQ(sJobs.size(), 1u);
    std::thread worker(sJobs[0].first, sJobs[0].second);
    worker.join();
    sJobs.clear();
    EXPECT_EQ(sound->GetOpenState(), SoundOpenState::eReady);
    EXPECT_EQ(sound->GetLengthMs(), 250u);
    EXPECT_NE(system.PlaySound(sound, nullptr, false), 0u);
}

TEST_F(SoundBackendTest, WithoutADeviceOneShotsEndOnTheClock) {
    SoundBackendSystem system(LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone));
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    EXPECT_FALSE(system.HasOutput());
    EXPECT_EQ(system.GetNumDrivers(), 0);
    const std::vector<float> tone = LoopbackTest::Tone(440.0f, 0.5);
    SoundBackendSound* sound = system.CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, 0);
    SoundBackendSound* loop = system.CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, eSoundOpen_Loop);
    const uint32_t oneShot = system.PlaySound(sound, nullptr, false);
    const uint32_t paused = system.PlaySound(sound, nullptr, true);
    const uint32_t looping = system.PlaySound(loop, nullptr, false);
    const uint32_t fast = system.PlaySound(sound, nullptr, false);
    system.FindChannel(fast)->SetPitch(2.0f);
    system.AdvanceClock(0.3);
    EXPECT_EQ(system.FindChannel(fast), nullptr);
    ASSERT_NE(system.FindChannel(oneShot), nullptr);
    EXPECT_NEAR(static_cast<double>(system.FindChannel(oneShot)->GetPositionFrames()), 14400.0, 1.0);
    system.AdvanceClock(0.3);
    EXPECT_EQ(system.FindChannel(oneShot), nullptr);
    ASSERT_NE(system.FindChannel(looping), nullptr);
    EXPECT_NEAR(static_cast<double>(system.FindChannel(looping)->GetPositionFrames()), 4800.0, 1.0);
    ASSERT_NE(system.FindChannel(paused), nullptr);
    EXPECT_EQ(system.FindChannel(paused)->GetPositionFrames(), 0u);
    EXPECT_TRUE(system.GetCapture().empty());
}

// OpenAL Soft is loaded when the first output opens: without it only the output is missing.
// The default device runs without output as on a machine without one, and its sounds keep
// time; the loopback device, which exists only to render, fails. Each says which library.
TEST_F(SoundBackendTest, WithoutOpenALOnlyTheOutputIsMissing) {
    const struct {
        SoundDeviceKind mDevice;
        SoundBackendResult mResult;
        std::vector<std::string> mLines;
    } cases[] = {
        {SoundDeviceKind::eDefault, eSoundBackend_Ok,
         {"Sound: OpenAL Soft (libopenal-absent.so.1) could not be loaded; sound has no output",
          "Sound: no output device; sound runs without output"}},
        {SoundDeviceKind::eLoopback, eSoundBackend_Error,
         {"Sound: OpenAL Soft (libopenal-absent.so.1) could not be loaded; sound has no output"}},
    };
    for (const auto& c : cases) {
        LoopbackTest::LogLines log;
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(c.mDevice);
        settings.mpOpenALLibrary = "libopenal-absent.so.1";
        settings.mpLog = &LoopbackTest::LogLines::Receive;
        SoundBackendSystem system(settings);
        EXPECT_EQ(system.Initialize(), c.mResult);
        EXPECT_EQ(log.mLines, c.mLines);
        EXPECT_FALSE(system.HasOutput());
        if (c.mResult != eSoundBackend_Ok)
            continue;
        EXPECT_EQ(system.GetDeviceKind(), SoundDeviceKind::eNone);
        const std::vector<float> tone = LoopbackTest::Tone(440.0f, 0.5);
        const uint32_t id = system.PlaySound(system.CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, 0), nullptr,
                                             false);
        system.AdvanceClock(0.25);
        ASSERT_NE(system.FindChannel(id), nullptr);
        EXPECT_NEAR(static_cast<double>(system.FindChannel(id)->GetPositionFrames()), 12000.0, 1.0);
        system.AdvanceClock(0.3);
        EXPECT_EQ(system.FindChannel(id), nullptr);
    }
}

// A default output left for later opens at OpenPendingOutput, or at the first Update when
// nobody asked: the start says nothing of it, the opening says what it says at a start.
TEST_F(SoundBackendTest, TheDefaultOutputLeftForLaterOpensWhenAskedOrAtTheFirstUpdate) {
    const std::vector<std::string> opened = {
        "Sound: OpenAL Soft (libopenal-absent.so.1) could not be loaded; sound has no output",
        "Sound: no output device; sound runs without output"};
    for (const bool byUpdate : {false, true}) {
        LoopbackTest::LogLines log;
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eDefault);
        settings.mpOpenALLibrary = "libopenal-absent.so.1";
        settings.mpLog = &LoopbackTest::LogLines::Receive;
        settings.mbOpenDefaultOutputLater = true;
        SoundBackendSystem system(settings);
        EXPECT_EQ(system.Initialize(), eSoundBackend_Ok);
        EXPECT_TRUE(log.mLines.empty());
        EXPECT_TRUE(system.IsOutputPending());
        EXPECT_EQ(system.GetDeviceKind(), SoundDeviceKind::eDefault);
        if (byUpdate)
            system.Update();
        else
            system.OpenPendingOutput();
        EXPECT_EQ(log.mLines, opened) << (byUpdate ? "by Update" : "asked");
        EXPECT_FALSE(system.IsOutputPending());
        EXPECT_EQ(system.GetDeviceKind(), SoundDeviceKind::eNone);
        system.OpenPendingOutput();
        system.Update();
        EXPECT_EQ(log.mLines.size(), opened.size());  // opened once
    }
}

// An output opened beside the start-up goes to the first default output opened through the
// process's library, once, as the device it opened; a system with a library of its own opens
// its own; one nobody takes is closed. The opening uses a library that does not exist, so no
// real device opens and the device handed over is none, as on a machine without an output.
TEST_F(SoundBackendTest, TheDefaultOutputOpenedBesideTheStartIsTakenOnce) {
    const char* kAbsent = "libopenal-absent.so.1";
    ALCdevice* device = nullptr;
    EXPECT_FALSE(SoundOutputPreopen::Take(&device));
    SoundOutputPreopen::Begin(kAbsent);
    SoundOutputPreopen::Begin();  // one opening at a time: this one would open a real device
    {
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eDefault);
        settings.mpOpenALLibrary = kAbsent;
        SoundBackendSystem own(settings);
        EXPECT_EQ(own.Initialize(), eSoundBackend_Ok);
    }
    {
        LoopbackTest::LogLines log;
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eDefault);
        settings.mpLog = &LoopbackTest::LogLines::Receive;
        SoundBackendSystem system(settings);
        EXPECT_EQ(system.Initialize(), eSoundBackend_Ok);
        EXPECT_FALSE(SoundOutputPreopen::Take(&device));  // the system took it
        EXPECT_FALSE(system.HasOutput());
        EXPECT_EQ(system.GetDeviceKind(), SoundDeviceKind::eNone);
        EXPECT_EQ(log.mLines, std::vector<std::string>{"Sound: no output device; sound runs without output"});
    }
    SoundOutputPreopen::Begin(kAbsent);
    SoundOutputPreopen::Discard();
    EXPECT_FALSE(SoundOutputPreopen::Take(&device));
    SoundOutputPreopen::Begin(kAbsent);
    device = reinterpret_cast<ALCdevice*>(&device);
    EXPECT_TRUE(SoundOutputPreopen::Take(&device));
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(SoundOutputPreopen::Take(&device));
}

TEST_F(SoundBackendTest, ForeignBanksAreRefusedWithOneLine) {
    LoopbackTest::LogLines log;
    std::vector<std::string>& lines = log.mLines;
    std::unique_ptr<SoundBackendSystem> logged = LoggedSystem();
    SoundBackendSystem& system = *logged;
    // A RIFF container of the other engine's banks, written by hand.
    std::vector<uint8_t> foreign = {'R', 'I', 'F', 'F', 64, 0, 0, 0, 'F', 'E', 'V', ' ', 'F', 'M', 'T', ' '};
    foreign.resize(72, 0);
    MemoryFiles::Files()["foreign.bank"] = foreign;
    MemoryFiles::Files()["short.bank"] = {'R', 'I'};
    MemoryFiles::Files()["empty.bank"] = {};
    const struct {
        const char* mpName;
        SoundBackendResult mResult;
        const char* mpLine;
    } cases[] = {{"foreign.bank", eSoundBackend_Unsupported, "another sound engine"},
                 {"short.bank", eSoundBackend_Format, "not an event bank"},
                 {"empty.bank", eSoundBackend_Format, "not an event bank"},
                 {"missing.bank", eSoundBackend_FileNotFound, "not found"}};
    for (const auto& c : cases) {
        lines.clear();
        SoundBackendBank* bank = nullptr;
        EXPECT_EQ(SoundBackendBank::Load(system, c.mpName, &bank), c.mResult) << c.mpName;
        EXPECT_EQ(bank, nullptr);
        ASSERT_EQ(lines.size(), 1u) << c.mpName;
        EXPECT_NE(lines[0].find(c.mpLine), std::string::npos) << lines[0];
    }
}

TEST_F(SoundBackendTest, LoopbackRenderIsWrittenToAWavFile) {
    const std::string path = mFolder.File("render.wav");
    SoundBackendSettings settings = LoopbackTest::LoopbackSettings();
    settings.mpWavPath = path.c_str();
    settings.mbCapture = false;
    SoundBackendSystem system(settings);
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    const std::vector<float> tone = LoopbackTest::Tone(440.0f, 1.0);
    system.PlaySound(system.CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, 0), nullptr, false);
    system.AdvanceClock(0.1);
    system.AdvanceClock(0.15);
    EXPECT_TRUE(system.GetCapture().empty());
    SF_INFO info = {};
    SNDFILE* wav = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(info.samplerate, kRate);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 12000);
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(wav, frames.data(), info.frames);
    sf_close(wav);
    EXPECT_NEAR(Rms(frames, 2400, 9600), 0.21, 0.02);
}

TEST_F(SoundBackendTest, OutputLetGoAndRebuiltKeepsItsChannels) {
    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    const std::vector<float> tone = LoopbackTest::Tone(440.0f, 1.0);
    SoundBackendSound* sound = system.CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, eSoundOpen_Loop);
    const uint32_t id = system.PlaySound(sound, nullptr, false);
    system.FindChannel(id)->SetVolume(0.5f);
    system.AdvanceClock(0.1);
    const uint64_t before = system.FindChannel(id)->GetPositionFrames();
    system.ReleaseOutput();
    EXPECT_FALSE(system.HasOutput());
    system.AdvanceClock(0.1);
    ASSERT_NE(system.FindChannel(id), nullptr);
    EXPECT_EQ(system.FindChannel(id)->GetPositionFrames(), before);
    ASSERT_EQ(system.RestoreOutput(), eSoundBackend_Ok);
    system.ClearCapture();
    system.AdvanceClock(0.1);
    // Back where it was, at the volume it had.
    EXPECT_NEAR(static_cast<double>(system.FindChannel(id)->GetPositionFrames()), before + 4800.0, 2.0);
    EXPECT_NEAR(Rms(system.GetCapture(), 2400, 2400), 0.105, 0.015);
    // Device changes rebuild the output in the same way.
    EXPECT_EQ(system.SetDriver(0), eSoundBackend_Ok);
    EXPECT_NE(system.FindChannel(id), nullptr);
}

}  // namespace
