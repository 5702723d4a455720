#include <gtest/gtest.h>

#include <limits>

#include "scene/modules/HLSMovieAttachment.h"
#include "scene/SceneTestGame.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// The scene "cinema": "screen" inherits "module_hls.prop" (the module's defaults), "wall" not.
class HLSMovieAttachmentTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, 0, &HLSMovieAttachment::CreateForAgent);
        CachedSet("module_scene.prop");
        HLSMovie::FillModuleProperties(CachedSet(HLSMovieAttachment::kModuleFile));
        Scene cinema;
        cinema.mName = "cinema";
        AddRecord(cinema, "cinema", {"module_scene.prop"});
        AddRecord(cinema, "screen", {HLSMovieAttachment::kModuleFile});
        AddRecord(cinema, "wall", {});
        WriteScene(cinema, "cinema.scene");
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, 0, nullptr);
    }
    void Open() {
        Scene::RequestOpen(ResourceAddress(String("cinema.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
    }
    template <class T>
    static void SetKey(const char* key, const T& value) {
        Find("screen")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
};

}  // namespace

TEST_F(HLSMovieAttachmentTest, AnAgentOfTheModuleGetsAMovieThatFollowsItsKeys) {
    const int32_t before = HLSMovieEntry::GetCount();
    Open();
    HLSMovieAttachment* movie = HLSMovieAttachment::FindForAgent(Find("screen"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(HLSMovieAttachment::FindForAgent(Find("wall")), nullptr);
    EXPECT_EQ(HLSMovieEntry::GetCount(), before + 1);
    // The defaults arrived: no source, a quad of 1 x 1, full volume, not paused.
    EXPECT_TRUE(movie->GetSource().empty());
    EXPECT_EQ(movie->GetWidth(), 1.0f);
    EXPECT_EQ(movie->GetHeight(), 1.0f);
    EXPECT_EQ(movie->GetVolume(), 1.0f);
    EXPECT_EQ(movie->GetEntry().GetPauseCount(), 0);
    EXPECT_EQ(movie->GetEntry().GetPlayer().GetStatus(), HLSMoviePlayer::eStatus_None);

    SetKey("HLS - Width", 4.0f);
    SetKey("HLS - Height", 2.25f);
    SetKey("HLS - Volume", 0.5f);
    EXPECT_EQ(movie->GetWidth(), 4.0f);
    EXPECT_EQ(movie->GetHeight(), 2.25f);
    EXPECT_EQ(movie->GetVolume(), 0.5f);
    SetKey("HLS - Volume", std::numeric_limits<float>::quiet_NaN());  // no volume: ignored
    EXPECT_EQ(movie->GetVolume(), 0.5f);
    // The volume set before any movie, and kept when the source changes.
    for (const char* source : {"first.mkv", "second.mkv"}) {
        SetKey("HLS - Source", String(source));
        ASSERT_TRUE(movie->GetEntry().GetPlayer().HasMovie()) << source;
        EXPECT_EQ(movie->GetEntry().GetPlayer().GetVolume(), 0.5f) << source;
    }

    // "HLS - Pause" is one reason for pausing, counted once however often it is set; a global
    // pause is another.
    SetKey("HLS - Pause", true);
    SetKey("HLS - Pause", true);
    EXPECT_EQ(movie->GetEntry().GetPauseCount(), 1);
    HLSMovieEntry::PauseAll();
    EXPECT_EQ(movie->GetEntry().GetPauseCount(), 2);
    HLSMovieEntry::ResumeAll();
    SetKey("HLS - Pause", false);
    EXPECT_EQ(movie->GetEntry().GetPauseCount(), 0);

    // An empty source leaves the player without a movie.
    SetKey("HLS - Source", String());
    EXPECT_FALSE(movie->GetEntry().GetPlayer().HasMovie());
    EXPECT_EQ(movie->GetEntry().GetPlayer().GetTime(), 0.0f);

    // The movie goes with its agent.
    Scene::RemoveAll();
    EXPECT_EQ(HLSMovieEntry::GetCount(), before);
}
