// A graph dialog's line started as a chore resource: the line controller's priority and voice
// flag, the voice controller of the buffered length, the subtitle and run id it carries, and
// which of lip sync and voice start (seen through the operations of their types).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acting/classes/ActingPaletteClass.h"
#include "acting/classes/ActingPaletteGroup.h"
#include "acting/style/StyleGuide.h"
#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/KeyframedValue.h"
#include "engine/GameEngine.h"
#include "dialog/ids/DialogInstanceID.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResPlayback.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/LanguageRes.h"
#include "voice/lipsync/LipSync2.h"
#include "voice/language/Localization.h"

namespace {

// What the line started: "anim" or "voice", each with the controller it was handed.
struct LinePlayStarted {
    std::string mWhat;
    PlaybackController* mpController = nullptr;
    void* mpObject = nullptr;
};
std::vector<LinePlayStarted> sLinePlayStarts;

int LinePlayRecordAnimation(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    sLinePlayStarts.push_back({"anim", static_cast<ChoreResourceContext*>(pUserData)->mpController, pObj});
    return eMetaOp_Succeed;
}
int LinePlayRecordVoice(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    sLinePlayStarts.push_back({"voice", static_cast<ChoreResourceContext*>(pUserData)->mpController});
    return eMetaOp_Succeed;
}

// Puts `fn` in as operation 3 of `type` for one test, and puts back what was there.
class LinePlayOperationSwap {
public:
    LinePlayOperationSwap(MetaClassDescription* type, MetaOperation fn, MetaOperationEntry& spare) {
        for (MetaOperationEntry* e = type->mpFirstOperation; e != nullptr && mpEntry == nullptr; e = e->mpNext)
            if (e->mId == eMetaOperation_AddToChoreInst)
                mpEntry = e;
        if (mpEntry == nullptr) {
            MetaAddOperation(type, spare, eMetaOperation_AddToChoreInst, fn);
            mpEntry = &spare;
        }
        mpOld = mpEntry->mpOpFn == fn ? nullptr : mpEntry->mpOpFn;
        mpEntry->mpOpFn = fn;
    }
    ~LinePlayOperationSwap() {
        if (mpOld != nullptr)
            mpEntry->mpOpFn = mpOld;
    }

private:
    MetaOperationEntry* mpEntry = nullptr;
    MetaOperation mpOld = nullptr;
};

template <class T>
Handle<T> LinePlayGenerated(T* object, const char* name) {
    const Symbol symbol(name);
    return Handle<T>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(object, GetTypeDescription<T>(), true, &symbol));
}

}  // namespace

class LanguageResPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        *GameEngine::GetPreferences() = LinePlayGenerated(new PropertySet(), "prefs.prop");
        LanguageResPlayback::Install();
        static MetaOperationEntry sSpareAnimation, sSpareVoice;
        mAnimationSwap = std::make_unique<LinePlayOperationSwap>(GetTypeDescription<Animation>(), &LinePlayRecordAnimation,
                                                                 sSpareAnimation);
        mVoiceSwap = std::make_unique<LinePlayOperationSwap>(GetTypeDescription<SoundData>(), &LinePlayRecordVoice, sSpareVoice);
        sLinePlayStarts.clear();

        mhAnimation = LinePlayGenerated(new Animation(), "talk.anm");
        mhVoice = LinePlayGenerated(new SoundData(), "talk.wav");
        mDatabase.Link();
        LanguageRes& stored = mDatabase.mLanguageResources[7];
        stored.mID = 7;
        stored.mResName = Symbol("7.lang");
        stored.mhAnimation = mhAnimation;
        stored.mhVoiceData = mhVoice;
        stored.mLocalData.AddElement()->mText = "Ahoy";
        LanguageDB::MarkLinesEdited();
        mhLine = LinePlayGenerated(new LanguageRes(stored), "7.lang");

        mpAgent = Agent::Create("talker", nullptr, false);
        mChore.AddAgent(String("talker"));
        mpAgentInst.reset(ChoreAgentInst::Create(mChore, mChore.GetAgent(0), mpAgent.Get(), nullptr, nullptr));
    }
    void TearDown() override {
        for (const Ptr<PlaybackController>& controller : mControllers)
            controller->Stop();
        mControllers.clear();
        PlaybackController::ProcessPendingAll();
        mpAgentInst.reset();
        if (mpAgent)
            Agent::DestroyNow(mpAgent);
        mDatabase.Unlink();
        LanguageResPlayback::SetGraphDialogOwnerSource(nullptr);
        mAnimationSwap.reset();
        mVoiceSwap.reset();
        mhLine = Handle<LanguageRes>();
        mhAnimation = Handle<Animation>();
        mhVoice = Handle<SoundData>();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // Runs operation 3 of the line over a line controller of `length` seconds.
    int Start(float length, ChoreAgentInst* agentInst) {
        Ptr<PlaybackController> line(new PlaybackController());
        line->SetLength(length);
        mControllers.push_back(line);
        ChoreResourceContext context;
        context.mpAgentInst = agentInst;
        context.mpResource = &mResource;
        context.mpController = line.Get();
        return Meta_RunOperation(eMetaOperation_AddToChoreInst, mhLine.GetObject(), GetTypeDescription<LanguageRes>(),
                                 nullptr, &context);
    }
    PropertySet& Prefs() { return *GameEngine::GetPreferenceSet(); }

    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoice;
    Handle<LanguageRes> mhLine;
    LanguageDB mDatabase;
    Chore mChore;
    ChoreResource mResource;
    Ptr<Agent> mpAgent;
    std::unique_ptr<ChoreAgentInst> mpAgentInst;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::unique_ptr<LinePlayOperationSwap> mAnimationSwap;
    std::unique_ptr<LinePlayOperationSwap> mVoiceSwap;
};

TEST_F(LanguageResPlaybackTest, ALineStartsItsSubtitleLipSyncAndVoiceUnderItsVoiceController) {
    struct Case {
        const char* mpName;
        bool mbBuffers;
        bool mbLipSync2;  // "Enable LipSync 2.0": the talker has no LipSync2, so no lip sync
        int32_t mChoreFlags;
        int32_t mLineFlags;
        float mVoiceLength;  // 0: the line controller is the voice controller
        const char* mpStarted;
    };
    const Case cases[] = {
        {"first generation", false, false, 0, 0, 0.0f, "anim voice"},
        {"second generation without its module", false, true, 0, 0, 0.0f, "voice"},
        {"line buffers", true, true, 0, 0, 2.25f, "voice"},
        {"line buffers, first generation", true, false, 0, 0, 2.25f, "anim voice"},
        {"no lip sync (0x400)", false, false, 0x400, 0, 0.0f, "voice"},
        {"no lip sync (0x2)", true, true, 0x2, 0, 2.25f, "voice"},
        {"silent", false, false, 0, eLanguageRes_IsSilent, 0.0f, "anim"},
    };
    Prefs().SetKeyValue(Symbol("Lipsync Line Start Buffer"), 0.25f, true);
    Prefs().SetKeyValue(Symbol("Lipsync Line End Buffer"), 0.5f, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), c.mbLipSync2, true);
        Prefs().SetKeyValue(Symbol("Enable Lipsync Line Buffers"), c.mbBuffers, true);
        mResource.mFlags = Flags(c.mChoreFlags);
        mResource.mResName = Symbol("7.lang");
        mDatabase.mLanguageResources[7].mFlags = Flags(c.mLineFlags);
        sLinePlayStarts.clear();
        ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
        PlaybackController* line = mControllers.back().Get();
        EXPECT_EQ(line->GetPriority(), LanguageResPlayback::kLinePriority);
        EXPECT_TRUE(line->mFlags.Test(ePlaybackVoice));

        std::string started;
        PlaybackController* voice = nullptr;
        for (const LinePlayStarted& s : sLinePlayStarts) {
            started += (started.empty() ? "" : " ") + s.mWhat;
            if (voice != nullptr) {
                EXPECT_EQ(s.mpController, voice) << "every start shares one voice controller";
            }
            voice = s.mpController;
        }
        EXPECT_EQ(started, c.mpStarted);
        ASSERT_NE(voice, nullptr);
        if (c.mVoiceLength == 0.0f) {
            EXPECT_EQ(voice, line);
        } else {
            EXPECT_NE(voice, line);
            EXPECT_FLOAT_EQ(voice->GetLength(), c.mVoiceLength);
            EXPECT_EQ(voice->GetParent().Get(), line);
            EXPECT_TRUE(voice->mFlags.Test(LanguageResPlayback::kVoiceChildFlag));
            EXPECT_EQ(voice->GetPriority(), LanguageResPlayback::kLinePriority);
            EXPECT_TRUE(line->mFlags.Test(ePlaybackFollowParentTime)) << "no \"voice time\" curve";
        }
        Subtitle* subtitle = voice->GetObjData<Subtitle>(Subtitle::GetControllerDataKey());
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->GetController(), voice);
        EXPECT_EQ(subtitle->GetText(true), String("Ahoy"));
        if (voice != line) {
            // The line's stop reaches the voice (and so the subtitle and the sounds under it).
            line->Stop();
            EXPECT_TRUE(voice->IsStopped());
        }
    }
}

TEST_F(LanguageResPlaybackTest, AnUnknownLineIsNotHandledAndALineWithoutAgentShowsOnlyItsSubtitle) {
    EXPECT_EQ(Start(3.0f, nullptr), 2);
    mDatabase.mLanguageResources[7].mID = 7;
    mhLine.GetObject()->mID = 8;  // no database holds line 8
    EXPECT_EQ(Start(3.0f, mpAgentInst.get()), 2);
    EXPECT_EQ(mControllers.back()->GetObjData<Subtitle>(Subtitle::GetControllerDataKey()), nullptr);
    mhLine.GetObject()->mID = 7;

    // A graph run making the chore gives the line its id; without an agent nothing is played.
    LanguageResPlayback::SetGraphDialogOwnerSource(+[]() -> int32_t { return 12; });
    Chore chore;
    chore.AddAgent(String("nobody"));
    std::unique_ptr<ChoreAgentInst> alone(ChoreAgentInst::Create(chore, chore.GetAgent(0), nullptr, nullptr, nullptr));
    ASSERT_EQ(Start(3.0f, alone.get()), eMetaOp_Succeed);
    PlaybackController* line = mControllers.back().Get();
    EXPECT_TRUE(sLinePlayStarts.empty());
    const DialogInstanceID* id = line->GetObjData<DialogInstanceID>(Symbol("dialog_instance"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->mID, 12);
    Subtitle* subtitle = line->GetObjData<Subtitle>(Subtitle::GetControllerDataKey());
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->GetDlgInstanceID(), 12);
    line->Stop();
    alone.reset();
}

TEST_F(LanguageResPlaybackTest, ALinesLengthIsItsVoicesWithTheLineBuffers) {
    struct Case {
        uint32_t mID;
        bool mbBuffers;
        float mLength;
    };
    mhVoice.GetObject()->SetDuration(1.5f);
    Prefs().SetKeyValue(Symbol("Lipsync Line Start Buffer"), 0.25f, true);
    Prefs().SetKeyValue(Symbol("Lipsync Line End Buffer"), 0.5f, true);
    for (const Case c : {Case{7, false, 1.5f}, Case{7, true, 2.25f}, Case{8, true, 0.0f}}) {
        SCOPED_TRACE(c.mID);
        Prefs().SetKeyValue(Symbol("Enable Lipsync Line Buffers"), c.mbBuffers, true);
        mhLine.GetObject()->mID = c.mID;
        float length = -1.0f;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, mhLine.GetObject(), GetTypeDescription<LanguageRes>(),
                                    nullptr, &length),
                  eMetaOp_Succeed);
        EXPECT_FLOAT_EQ(length, c.mLength);
    }
}

TEST_F(LanguageResPlaybackTest, ALineLoadsByItsNameAsACopyThatStaysInTheCache) {
    LanguageRes& stored = mDatabase.mLanguageResources[9];
    stored.mID = 9;
    stored.mResName = Symbol("harbour_hail.lang");
    LanguageDB::MarkLinesEdited();
    // Chores name their lines through the locator, as they do every resource.
    Handle<LanguageRes> named;
    named.SetObject(Symbol("harbour_hail.lang"));
    LanguageRes* loaded = named.GetObject();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, &stored) << "the cache frees what it holds: a copy, not the database's line";
    EXPECT_EQ(loaded->mID, 9u);
    EXPECT_EQ(loaded->GetPublishingRecord(), named.GetHandleObjectInfo());
    EXPECT_TRUE(named.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));

    Handle<LanguageRes> unknown;
    unknown.SetObject(Symbol("no_such_line.lang"));
    EXPECT_EQ(unknown.GetObject(), nullptr);

    // Its dependants: an alias that no database holds leaves the line as it is.
    loaded->mIDAlias = 4000;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, loaded, GetTypeDescription<LanguageRes>(), nullptr, nullptr),
              eMetaOp_Succeed);
}

// With "Enable LipSync 2.0" a line goes to the agent's LipSync2: its record is keyed by the
// voice controller, or with line buffers by a lip-sync child of its own; the first
// generation's animation is not started.
TEST_F(LanguageResPlaybackTest, TheSecondGenerationTakesTheLineUnderItsOwnController) {
    auto* module = new LipSync2();
    ASSERT_NE(mpAgent->GetNode()->AddObjData(module, Symbol()), nullptr);
    Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), true, true);
    for (const bool buffers : {false, true}) {
        SCOPED_TRACE(buffers);
        Prefs().SetKeyValue(Symbol("Enable Lipsync Line Buffers"), buffers, true);
        sLinePlayStarts.clear();
        ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
        PlaybackController* line = mControllers.back().Get();
        ASSERT_EQ(sLinePlayStarts.size(), 1u);
        EXPECT_EQ(sLinePlayStarts[0].mWhat, "voice");
        PlaybackController* voice = sLinePlayStarts[0].mpController;
        EXPECT_EQ(module->GetLineCount(), 1);
        if (!buffers) {
            EXPECT_NE(module->FindLine(voice), nullptr);
        } else {
            EXPECT_EQ(module->FindLine(voice), nullptr) << "a child of its own";
            EXPECT_EQ(module->FindLine(line), nullptr);
        }
        line->Stop();
        module->Update();
        EXPECT_EQ(module->GetLineCount(), 0) << "the stopped line's record is dropped";
    }
}

// Played by its chore agent instance with line buffers and no "voice time" curve, a line's
// voice child runs on the line's time: 1 s into the 3 s line (voice 2.25 s) its subtitle's
// advance moves the chore by the 1.25 s left.
TEST_F(LanguageResPlaybackTest, ABufferedVoiceWithoutItsTimeCurveRunsOnTheLinesTime) {
    Prefs().SetKeyValue(Symbol("Enable Lipsync Line Buffers"), true, true);
    Prefs().SetKeyValue(Symbol("Lipsync Line Start Buffer"), 0.25f, true);
    Prefs().SetKeyValue(Symbol("Lipsync Line End Buffer"), 0.5f, true);
    const int index = mChore.AddResource(Symbol("7.lang"), GetTypeDescription<LanguageRes>(), 0);
    Ptr<ChoreResource> resource = mChore.GetResource(index);
    resource->mResLength = 3.0f;
    resource->GetControlAnimation().ClearValues();
    mChore.GetAgent(0)->AddResourceIndex(index);
    Ptr<PlaybackController> chore(new PlaybackController());
    chore->SetLength(4.0f);
    mControllers.push_back(chore);
    std::unique_ptr<ChoreAgentInst> agentInst(
        ChoreAgentInst::Create(mChore, mChore.GetAgent(0), mpAgent.Get(), chore.Get(), nullptr));
    agentInst->SetController(chore.Get());  // as its chore instance does
    Subtitle* subtitle = Subtitle::GetFirst();
    while (subtitle != nullptr && subtitle->GetNext() != nullptr)
        subtitle = subtitle->GetNext();
    ASSERT_NE(subtitle, nullptr);
    PlaybackController* voice = subtitle->GetController();
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->GetLength(), 2.25f);
    chore->Play();
    for (int i = 0; i < 3; ++i) {  // the first pass only starts the chore
        PlaybackController::UpdateAll(0.5f, 0.5f);
        agentInst->Update();
    }
    EXPECT_FLOAT_EQ(voice->GetTime(), 1.0f);
    subtitle->AdvanceToEnd();
    subtitle->Update();
    EXPECT_FLOAT_EQ(chore->GetTime(), 2.25f);
    chore->Stop();
}

// A line without its own animation mumbles: the agent resource's "Mumble Mouth Animation" key
// in force at the line's start (keys at 0 s and 5 s, the line at 4 s: the key of 0 s).
TEST_F(LanguageResPlaybackTest, ALineWithoutAnimationPlaysTheMumbleKeyInForceAtItsStart) {
    Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), false, true);
    mDatabase.mLanguageResources[7].mhAnimation = Handle<Animation>();
    Handle<Animation> early = LinePlayGenerated(new Animation(), "mumble_early.anm");
    Handle<Animation> late = LinePlayGenerated(new Animation(), "mumble_late.anm");
    const int index = mChore.AddResource(Symbol("talker"), nullptr, 0x10);
    auto* track = new KeyframedValue<AnimOrChore>();
    track->mName = Symbol("Mumble Mouth Animation");
    AnimOrChore value;
    value.mhAnim = early;
    track->AddSample(0.0f, value, eTangentStepped);
    value.mhAnim = late;
    track->AddSample(5.0f, value, eTangentStepped);
    mChore.GetResource(index)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    ChoreResource::Block block;
    block.mStartTime = 4.0f;
    block.mEndTime = 6.0f;
    mResource.mBlocks.AddElement(block);
    mResource.mResName = Symbol("7.lang");
    sLinePlayStarts.clear();
    ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
    ASSERT_EQ(sLinePlayStarts.size(), 2u);
    EXPECT_EQ(sLinePlayStarts[0].mWhat, "anim");
    EXPECT_EQ(sLinePlayStarts[0].mpObject, early.GetObject());

    // With two blocks there is no mumble.
    mResource.mBlocks.AddElement(block);
    sLinePlayStarts.clear();
    ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
    ASSERT_EQ(sLinePlayStarts.size(), 1u);
    EXPECT_EQ(sLinePlayStarts[0].mWhat, "voice");
}

// A voice speaker's event (the sound system's service answers it) wins over the line's own voice.
TEST_F(LanguageResPlaybackTest, AVoiceSpeakersEventWinsOverTheLinesVoiceData) {
    static int sSpeakerStarts = 0;
    sSpeakerStarts = 0;
    LanguageRes::Services& services = LanguageRes::GetServices();
    const auto kept = services.mpStartVoiceSpeakerEvent;
    Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), false, true);
    mResource.mFlags = Flags(0x400);  // no lip sync: only the voice starts
    for (const bool speaks : {true, false}) {
        SCOPED_TRACE(speaks);
        services.mpStartVoiceSpeakerEvent = speaks ? +[](Agent&, ChoreResourceContext&) { return ++sSpeakerStarts > 0; }
                                                   : +[](Agent&, ChoreResourceContext&) { return false; };
        sLinePlayStarts.clear();
        ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
        EXPECT_EQ(sLinePlayStarts.size(), speaks ? 0u : 1u);
    }
    EXPECT_EQ(sSpeakerStarts, 1);
    services.mpStartVoiceSpeakerEvent = kept;
}

// Under new style idles a line without animation mumbles the "Style Idle- Mumblemouth" of the
// style idle keyed at its start (keys "Calm" at 0 s and "Loud" at 5 s, the line at 4 s: Calm),
// found in the agent's facial style-idle set; a style idle the set holds nothing for mumbles the
// agent's own mumble.
TEST_F(LanguageResPlaybackTest, UnderNewStyleIdlesALineMumblesItsStyleIdlesMumbleMouth) {
    Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), false, true);
    Prefs().SetKeyValue(Symbol("Use New Style Idles"), true, true);
    Prefs().SetKeyValue(Symbol("Agent Map"), String("test.amap"), true);
    auto* map = new AgentMap();
    AgentMap::AgentMapEntry& entry = map->maAgents[String("talker")];
    entry.mzName = "talker";
    entry.mazStyleIdles.insert(String("talker_face.prop"));
    Handle<AgentMap> mapHandle = LinePlayGenerated(map, "test.amap");
    Handle<Animation> calmMouth = LinePlayGenerated(new Animation(), "mumble_calm.anm");
    auto* faces = new PropertySet();
    PropertySet calm;
    AnimOrChore mumble;
    mumble.mhAnim = calmMouth;
    calm.SetKeyValue(Symbol("Style Idle- Mumblemouth"), mumble);
    faces->SetKeyValue(Symbol("Calm"), calm);
    Handle<PropertySet> facesHandle = LinePlayGenerated(faces, "talker_face.prop");
    mDatabase.mLanguageResources[7].mhAnimation = Handle<Animation>();
    const int index = mChore.AddResource(Symbol("talker"), nullptr, 0x10);
    auto* track = new KeyframedValue<String>();
    track->mName = Symbol("Style Idle");
    track->AddSample(0.0f, String("Calm"), eTangentStepped);
    track->AddSample(5.0f, String("Loud"), eTangentStepped);
    mChore.GetResource(index)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    ChoreResource::Block block;
    block.mStartTime = 4.0f;
    block.mEndTime = 6.0f;
    mResource.mBlocks.AddElement(block);
    mResource.mResName = Symbol("7.lang");
    sLinePlayStarts.clear();
    ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
    ASSERT_EQ(sLinePlayStarts.size(), 2u);
    EXPECT_EQ(sLinePlayStarts[0].mWhat, "anim");
    EXPECT_EQ(sLinePlayStarts[0].mpObject, calmMouth.GetObject());

    // "Loud" has no set there: the agent's own "Mumble Mouth Animation" mumbles.
    Handle<Animation> ownMouth = LinePlayGenerated(new Animation(), "mumble_own.anm");
    mpAgent->SetPropertySets(LinePlayGenerated(new PropertySet(), "talker_agent.prop"), Handle<PropertySet>());
    PropertySet* props = mpAgent->GetAgentProperties();
    ASSERT_NE(props, nullptr);
    AnimOrChore own;
    own.mhAnim = ownMouth;
    props->SetKeyValue(Symbol("Mumble Mouth Animation"), own);
    mResource.mBlocks[0].mStartTime = 5.0f;
    sLinePlayStarts.clear();
    ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
    ASSERT_EQ(sLinePlayStarts.size(), 2u);
    EXPECT_EQ(sLinePlayStarts[0].mpObject, ownMouth.GetObject());
    AgentMap::ResetGameAgentMapPin();
}

// Under old style idles the mumble comes from the palette class named like the style idle keyed
// at the line's start (by an alternate name, ignoring case), in the style guide of the chore
// agent's actor: its default group's mumble mouth; a style idle without a class (and an agent
// without a mumble of its own) mumbles nothing.
TEST_F(LanguageResPlaybackTest, UnderOldStyleIdlesALineMumblesItsPaletteClassesMumbleMouth) {
    Prefs().SetKeyValue(Symbol("Enable LipSync 2.0"), false, true);
    Prefs().SetKeyValue(Symbol("Agent Map"), String("old.amap"), true);
    auto* map = new AgentMap();
    AgentMap::AgentMapEntry& entry = map->maAgents[String("talker")];
    entry.mzName = "talker";
    entry.mzActor = "Pirate";
    entry.mazGuides.insert(String("talker"));
    Handle<AgentMap> mapHandle = LinePlayGenerated(map, "old.amap");
    Handle<Animation> paletteMouth = LinePlayGenerated(new Animation(), "mumble_palette.anm");
    auto* guide = new StyleGuide();
    ActingPaletteClass* paletteClass = guide->AddPaletteClass(true);
    paletteClass->mName = "Relaxed";
    paletteClass->GetAlternateNames().AddElement(String("Calm"));
    paletteClass->AddPaletteGroup(String("Quiet"));
    ActingPaletteGroup* loud = paletteClass->AddPaletteGroup(String("Loud"));
    loud->mMumbleMouth.mhAnim = paletteMouth;
    ASSERT_TRUE(paletteClass->SetDefaultPaletteGroup(loud->miUniqueID));
    Handle<StyleGuide> guideHandle = LinePlayGenerated(guide, "talker.style");
    mChore.GetAgent(0)->mAABinding.mActorName = "Pirate";
    mDatabase.mLanguageResources[7].mhAnimation = Handle<Animation>();
    const int index = mChore.AddResource(Symbol("talker"), nullptr, 0x10);
    auto* track = new KeyframedValue<String>();
    track->mName = Symbol("Style Idle");
    track->AddSample(0.0f, String("calm"), eTangentStepped);
    track->AddSample(5.0f, String("Unknown"), eTangentStepped);
    mChore.GetResource(index)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    ChoreResource::Block block;
    block.mEndTime = 6.0f;
    mResource.mResName = Symbol("7.lang");
    const struct {
        float mStart;
        const Handle<Animation>* mpMouth;
    } kCases[] = {{4.0f, &paletteMouth}, {5.0f, nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mStart);
        block.mStartTime = c.mStart;
        mResource.mBlocks.Truncate(0);
        mResource.mBlocks.AddElement(block);
        sLinePlayStarts.clear();
        ASSERT_EQ(Start(3.0f, mpAgentInst.get()), eMetaOp_Succeed);
        ASSERT_EQ(sLinePlayStarts.size(), c.mpMouth != nullptr ? 2u : 1u);
        if (c.mpMouth != nullptr) {
            EXPECT_EQ(sLinePlayStarts[0].mpObject, c.mpMouth->GetObject());
        }
        EXPECT_EQ(sLinePlayStarts.back().mWhat, "voice");
    }
    AgentMap::ResetGameAgentMapPin();
}
