// A classic dialog's timed text heard through the loopback device: a voiced line's sound plays
// under the line's own timer for the voice's length while its subtitle shows, the next line
// is silent when it has no voice and heard on the same timer when it has one, and a stopped
// timed text lets the voice run out but shows no more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/GameEngine.h"
#include "core/time/Periodic.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/language/Subtitle.h"
#include "dialog/play/TimedText.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/system/SoundSystemEngineSteps.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace {

constexpr float kVoiceSeconds = 0.6f;

double& ClassicVoiceNow() {
    static double now = 0.0;
    return now;
}

class ClassicVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
        auto* database = new LanguageDatabase();
        database->mName = "English.langdb";
        const Symbol databaseName("English.langdb");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(),
                                                                true, &databaseName);
        Localization::SetLanguageDatabase(String("English.langdb"));
        Record(*database, 1, "Ahoy there, sailor!");
        Record(*database, 2, "Aye.");
        mpDatabase = database;
        Voice(1, "ahoy.wav", kVoiceSeconds);

        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        SoundSystem_InstallSoundDataHooks();
        mpImpl = &SoundSystem::Get()->GetImplementation();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mpStudioSystem = mpBackend.get();
        context.mpLowLevelSystem = mpBackend.get();
        ClassicVoiceNow() = 3.0;
        context.mpChannelClock = [] { return ClassicVoiceNow(); };
        context.mpQueueM = &mpImpl->mQueueM;

        mResource.mName = "quay.dlg";
        Ptr<DialogItem> item;
        mResource.CreateResItem(&item, String("hail"));
        item->mExchanges.AddElement(mResource.CreateResExchange(&mpExchange));
        for (int id : {1, 2})
            mpExchange->AddNewLine()->mLangResProxy.mLangID = id;
    }
    void TearDown() override {
        mpText.reset();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mChannelLookup.clear();
        context.mChannels.clear();
        context.mPendingChannels.clear();
        context.mpSoundCache->ReleaseAll();
        context.mpStudioSystem = nullptr;
        context.mpLowLevelSystem = nullptr;
        SoundData::GetHooks() = SoundSystemHooks();
        SoundSystem::Shutdown();
        mpBackend.reset();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mpExchange = nullptr;
        mResource.Clear();
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // The voice of a line: a tone the back end reads from its file, whose length the loaded
    // sound data knows.
    void Voice(int32_t id, const char* name, float seconds) {
        char file[64];
        SoundFile::MakeName(file, sizeof(file), Symbol(), Symbol(name));
        LoopbackTest::MemoryFiles::Files()[file] = LoopbackTest::SineWav(static_cast<uint32_t>(seconds * 48000), 480.0);
        auto* voice = new SoundData(Symbol(name), nullptr);
        voice->SetDuration(seconds);
        const Symbol voiceName(name);
        mpDatabase->mLanguageResources[id].SetVoiceData(Handle<SoundData>(
            HandleObjectCache::Get()->GetTable().AddGeneratedObject(voice, GetTypeDescription<SoundData>(), true,
                                                                    &voiceName)));
    }
    static void Record(LanguageDatabase& database, int32_t id, const char* text) {
        LanguageResource& record = database.mLanguageResources[id];
        record.SetId(id);
        record.SetText(String(text));
        record.SetPrefix(String("Bosun"));
    }
    // One frame of 0.1 s: the controllers, the timed text, the sound update, the audio
    // thread's pass; answers the level rendered over it.
    double Frame() {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        Periodic::UpdateAll();
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        ClassicVoiceNow() += 0.1;
        const double level = LoopbackTest::RenderedLevel(*mpBackend, 0.1);
        context.TickChannels();
        return level;
    }
    TimedText& Start() {
        mpText = std::make_unique<TimedText>(4, mpExchange);
        return *mpText;
    }
    // The text of the subtitle shown now ("" when none shows or it has ended).
    std::string Shown() const {
        Subtitle* subtitle = mpText->GetSubtitle();
        if (subtitle == nullptr || subtitle->IsAdvancingToEnd())
            return "";
        LanguageResource* line = subtitle->GetLanguageResource();
        return line != nullptr ? line->GetText().c_str() : "";
    }

    LanguageDatabase* mpDatabase = nullptr;
    SoundSystemImplementation* mpImpl = nullptr;
    std::unique_ptr<SoundBackendSystem> mpBackend;
    DialogResource mResource;
    Ptr<DialogExchange> mpExchange;
    std::unique_ptr<TimedText> mpText;
};

TEST_F(ClassicVoiceTest, TheVoiceIsHeardForItsLengthWhileItsLineShows) {
    TimedText& text = Start();
    std::vector<double> levels;
    std::vector<std::string> shown;
    for (int i = 0; i < 30 && !text.IsDone(); ++i) {
        levels.push_back(Frame());
        shown.push_back(Shown());
    }
    ASSERT_TRUE(text.IsDone());
    // The voice is heard from the frame after the request for its 0.6 s (6 frames), only while
    // line 1 shows; line 2 (text only) shows for the minimum second on the same controller, in
    // silence: the voice does not start again.
    int heard = 0, silentLine = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        if (levels[i] > 0.01) {
            ++heard;
            EXPECT_EQ(shown[i], "Ahoy there, sailor!");
            EXPECT_GT(levels[i], 0.05);
        }
        if (shown[i] == "Aye.") {
            ++silentLine;
            EXPECT_LT(levels[i], 1e-3);
        }
    }
    EXPECT_EQ(heard, 6);
    // Its second, and the frames until the timed text sees its controller stopped.
    EXPECT_GE(silentLine, 10);
    EXPECT_LE(silentLine, 12);
}

TEST_F(ClassicVoiceTest, EveryVoicedLineIsHeardOnTheLinesTimer) {
    Voice(2, "aye.wav", 0.4f);
    TimedText& text = Start();
    int heard[2] = {}, frames[2] = {};
    for (int i = 0; i < 30 && !text.IsDone(); ++i) {
        const double level = Frame();
        const std::string shown = Shown();
        const int line = shown == "Ahoy there, sailor!" ? 0 : shown == "Aye." ? 1 : -1;
        if (line < 0)
            continue;
        ++frames[line];
        heard[line] += level > 0.05 ? 1 : 0;
    }
    ASSERT_TRUE(text.IsDone());
    // The line's timer plays each voice, from the frame after its request, for its length:
    // 6 frames of line 1, then 4 of line 2 on the same timer.
    EXPECT_EQ(heard[0], 6);
    EXPECT_EQ(heard[1], 4);
    EXPECT_GE(frames[1], 4);
}

TEST_F(ClassicVoiceTest, AStoppedTextLetsItsVoiceRunOutAndShowsNoMore) {
    TimedText& text = Start();
    Frame();
    EXPECT_GT(Frame(), 0.05);
    text.Stop();
    EXPECT_EQ(Shown(), "");
    EXPECT_GT(Frame(), 0.05);  // the voice plays on to the end of its line
    std::vector<double> levels;
    for (int i = 0; i < 12 && !text.IsDone(); ++i)
        levels.push_back(Frame());
    EXPECT_TRUE(text.IsDone());
    for (int i = 0; i < 4; ++i)
        levels.push_back(Frame());
    EXPECT_LT(levels.back(), 1e-3);
    EXPECT_EQ(Shown(), "");
}

}  // namespace
