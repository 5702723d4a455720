#include "dialog/language/LanguageResPlayback.h"

#include "acting/classes/ActingPaletteClass.h"
#include "acting/classes/ActingPaletteGroup.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "animation/Animation.h"
#include "animation/values/KeyframedValue.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/walking/WalkAnimator.h"
#include "engine/GameEngine.h"
#include "core/callbacks/FunctionBase.h"
#include "dialog/ids/DialogInstanceID.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/LanguageRes.h"
#include "voice/lipsync/LipSync2.h"

namespace {

constexpr int kLinePlayNotHandled = 2;
constexpr int32_t kLineChoreBeginsSequence = 0x100;
constexpr int32_t kLineChoreEndsSequence = 0x200;
constexpr int32_t kLineChoreNoLipSync = 0x2 | 0x400;

int32_t (*spGraphDialogOwner)() = nullptr;


// "Enable Lipsync Line Buffers" alone gives the voice its buffered controller, whichever
// generation moves the mouth.
bool LinePlayBuffersOn() { return LipSync2::LineBuffersEnabled(); }

// The object of a handle when it is loaded or a resource of its name exists, so that a line
// without its own animation or voice costs no failed load.
template <class T>
T* LinePlayObject(const Handle<T>& handle) {
    if (handle.GetHandleObjectInfo() == nullptr)
        return nullptr;
    if (!handle.IsLoaded() && (!handle.IsLoadable() || !ResourceFinder::LocateConcrete(handle.GetObjectName())))
        return nullptr;
    return handle.GetObject();
}

// Starts `object` as a chore resource of its own type; a type without the operation does nothing.
void LinePlayStart(void* object, MetaClassDescription* type, ChoreResourceContext& context) {
    if (object != nullptr && type != nullptr && type->FindOperation(eMetaOperation_AddToChoreInst) != nullptr)
        Meta_RunOperation(eMetaOperation_AddToChoreInst, object, type, nullptr, &context);
}

// On the line controller's stop callbacks: stops the voice child and removes itself.
class LinePlayChildStop final : public FunctionBase {
public:
    explicit LinePlayChildStop(PlaybackController* child) : mpChild(child) {}
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const LinePlayChildStop*>(&other);
        return same != nullptr && same->mpChild.Get() == mpChild.Get();
    }
    void* GetBoundObject() const override { return mpChild.Get(); }
    void Call(void* argument, MetaClassDescription*) override {
        Ptr<PlaybackController> child = mpChild;
        PlaybackController* parent = argument != nullptr ? *static_cast<PlaybackController**>(argument) : nullptr;
        child->Stop();
        if (parent != nullptr)
            parent->mStopCallbacks.RemoveCallback(this);  // deletes this: nothing after it
    }

private:
    Ptr<PlaybackController> mpChild;
};

// The voice's own controller under line buffers: the line's time less both buffers, following
// the line through its stop and active-state callbacks.
Ptr<PlaybackController> LinePlayMakeChild(PlaybackController& line, const ChoreResource& resource, float length) {
    Ptr<PlaybackController> child(new PlaybackController());
    child->mFlags.Set(LanguageResPlayback::kVoiceChildFlag);
    child->SetParent(Ptr<PlaybackController>(&line));
    child->SetLength(length);
    child->SetPriority(line.GetPriority());
    if (line.mFlags.Test(0x1))
        child->mFlags.Set(0x1);
    child->SetName(resource.mResName);
    line.mStopCallbacks.AddCallback(new LinePlayChildStop(child.Get()));
    line.mActiveCallbacks.AddCallback(
        PlaybackController::MakeMethodCallback(child.Get(), &PlaybackController::OnParentActiveChanged));
    return child;
}

// The voice curves of the line's control animation drive the child.
void LinePlaySyncValues(ChoreAgentInst& agentInst, ChoreResource& resource, PlaybackController& line,
                        const Ptr<PlaybackController>& voice) {
    Animation& control = resource.GetControlAnimation();
    if (AnimationValueInterfaceBase* time = control.FindAnimatedValue(Symbol("voice time"), nullptr, 0, 0)) {
        agentInst.mTimeSyncValues.push_back({voice, time});
    } else {
        line.mFlags.Set(ePlaybackFollowParentTime);
        // The frame pass never steps the child (kVoiceChildFlag): without the curve its time would
        // stay 0, and with it its subtitle's time left and the lip-sync animation under it. It
        // takes the chore's time with the line.
        agentInst.mFollowingControllers.push_back(voice);
    }
    if (AnimationValueInterfaceBase* contribution = control.FindAnimatedValue(Symbol("voice contribution"), nullptr, 0, 0))
        agentInst.mContributionSyncValues.push_back({voice, contribution});
}

void LinePlayAttachDialog(PlaybackController& voice) {
    const int32_t id = spGraphDialogOwner != nullptr ? spGraphDialogOwner() : -1;
    const Symbol key("dialog_instance");
    if (id == -1 || voice.GetObjData<DialogInstanceID>(key) != nullptr)
        return;
    auto* data = new DialogInstanceID{id};
    if (voice.AddObjData(data, key) == nullptr)
        delete data;
}

void LinePlaySubtitle(const ChoreResourceContext& context, const Ptr<PlaybackController>& voice,
                      const LanguageRes& line, LanguageDB* database) {
    auto* subtitle = new Subtitle();
    uint32_t flags = 0;
    if (context.mpResource->mFlags.Test(kLineChoreBeginsSequence))
        flags |= Subtitle::kBeginSequence;
    if (context.mpResource->mFlags.Test(kLineChoreEndsSequence))
        flags |= Subtitle::kEndSequence;
    subtitle->SetFlags(flags);
    if (ChoreInst* inst = context.mpAgentInst->GetChoreInst())
        if (Chore* chore = inst->GetChore())
            subtitle->SetChoreName(chore->mName);
    Handle<LanguageRes> handle;
    handle.SetObject(line.mResName);
    subtitle->SetLanguageRes(voice, handle, database);
    // Under the key every subtitle of a controller is found by; the controller owns it.
    if (voice->AddObjData(subtitle, Subtitle::GetControllerDataKey()) == nullptr)
        delete subtitle;
}

// An agent walking with a valid "Talking Idle" keeps the first generation.
bool LinePlayTalkingIdle(Agent& agent) {
    if (agent.GetNode()->GetObjData<WalkAnimator>(Symbol()) == nullptr)
        return false;
    PropertySet* props = agent.GetAgentProperties();
    const AnimOrChore* idle = props != nullptr ? props->GetKeyValue<AnimOrChore>(Symbol("Talking Idle"), true) : nullptr;
    return idle != nullptr && idle->IsValid();
}

// The line's lip-sync animation: its own, else a mumble animation.
struct LinePlayMouth {
    Handle<Animation> mhAnimation;
    bool mbMumble = false;
};

// The value of a keyed AnimOrChore in force at `time`: the last key at or before it, else the
// first key.
const AnimOrChore* LinePlayKeyAt(const KeyframedValue<AnimOrChore>& track, float time) {
    const AnimOrChore* value = &track.mSamples[0].mValue;
    for (const auto& sample : track.mSamples)
        if (sample.mTime <= time)
            value = &sample.mValue;
    return value;
}

// The style idle keyed at `time`: the first key at or after it, or the one before that when
// `time` lies before it and it is not the first; null when every key is earlier.
const String* LinePlayStyleKeyAt(const KeyframedValue<String>& track, float time) {
    for (int i = 0; i < track.mSamples.GetSize(); ++i) {
        if (track.mSamples[i].mTime < time)
            continue;
        if (time < track.mSamples[i].mTime && i > 0)
            return &track.mSamples[i - 1].mValue;
        return &track.mSamples[i].mValue;
    }
    return nullptr;
}

// The mumble of an old-style idle: the default palette group's mumble mouth of the palette
// class named like the style idle, in the style guide of the chore agent's actor.
const AnimOrChore* LinePlayPaletteMumble(const String* idle, const ChoreAgent& choreAgent) {
    if (idle == nullptr)
        return nullptr;
    const Handle<StyleGuide> handle = GetActorStyleGuide(choreAgent.mAABinding.mActorName, String());
    const StyleGuide* guide = LinePlayObject(handle);
    const ActingPaletteClass* paletteClass = guide != nullptr ? guide->FindPaletteClassByName(*idle) : nullptr;
    const ActingPaletteGroup* group = paletteClass != nullptr ? paletteClass->GetDefaultPaletteGroup() : nullptr;
    return group != nullptr && group->mMumbleMouth.IsValid() ? &group->mMumbleMouth : nullptr;
}

// A style idle's mumble, with the agent's own "Mumble Mouth Animation" as the fallback: with new
// style idles the "Style Idle- Mumblemouth" of the style idle's set in the agent's facial
// style-idle set (the fallback when that set is there but holds none); with the old ones the
// mumble of the style idle's palette class, else the fallback when it is valid.
bool LinePlayStyleMumble(const KeyframedValue<String>& track, float start, Agent& agent, ChoreAgent& choreAgent,
                         AnimOrChore* pOut) {
    PropertySet* props = agent.GetAgentProperties();
    const AnimOrChore* fallback =
        props != nullptr ? props->GetKeyValue<AnimOrChore>(Symbol("Mumble Mouth Animation"), true) : nullptr;
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* newStyle = prefs != nullptr ? prefs->GetKeyValue<bool>(Symbol("Use New Style Idles"), true) : nullptr;
    if (newStyle == nullptr || !*newStyle) {
        const AnimOrChore* mumble = LinePlayPaletteMumble(LinePlayStyleKeyAt(track, start), choreAgent);
        if (mumble == nullptr)
            mumble = fallback;
        if (mumble == nullptr || !mumble->IsValid())
            return false;
        *pOut = *mumble;
        return true;
    }
    const String* idle = LinePlayStyleKeyAt(track, start);
    Handle<PropertySet> faces = LipSync2::FacialStyleIdleProps(choreAgent.GetAgentName());
    PropertySet* set = idle != nullptr && faces.GetHandleObjectInfo() != nullptr ? faces.GetObject() : nullptr;
    if (set == nullptr)
        return false;
    PropertySet* style = set->GetKeyValue<PropertySet>(Symbol(idle->c_str()), true);
    const AnimOrChore* mumble =
        style != nullptr ? style->GetKeyValue<AnimOrChore>(Symbol("Style Idle- Mumblemouth"), true) : nullptr;
    if (mumble == nullptr)
        mumble = fallback;
    if (mumble == nullptr)
        return false;
    *pOut = *mumble;
    return true;
}

// A mumble animation when the line has none of its own: the agent resource's "Mumble Mouth
// Animation" key in force at the line's start (the line resource having one block); without
// that track, the mumble of the style idle its agent resource keys there. A mumble chore is
// started as a chore resource instead.
LinePlayMouth LinePlayChooseMouth(const LanguageRes& line, Agent& agent, const ChoreResourceContext& context,
                                  ChoreResourceContext& voiceContext) {
    LinePlayMouth mouth;
    Handle<Animation> own = line.GetAnimation();
    if (LinePlayObject(own) != nullptr) {
        mouth.mhAnimation = own;
        return mouth;
    }
    ChoreAgent* choreAgent = context.mpAgentInst->GetChoreAgent();
    Ptr<ChoreResource> agentResource = choreAgent != nullptr ? choreAgent->GetAgentResource() : Ptr<ChoreResource>();
    const bool oneBlock = context.mpResource->mBlocks.GetSize() == 1;
    const float start = oneBlock ? context.mpResource->mBlocks[0].mStartTime : 0.0f;
    AnimOrChore mumble;
    AnimationValueInterfaceBase* mumbleTrack =
        agentResource ? agentResource->GetControlAnimation().FindAnimatedValue(Symbol("Mumble Mouth Animation"),
                                                                              GetTypeDescription<AnimOrChore>(), 0, 0)
                      : nullptr;
    if (mumbleTrack != nullptr) {
        const auto* keys = dynamic_cast<const KeyframedValue<AnimOrChore>*>(mumbleTrack);
        if (!oneBlock || keys == nullptr || keys->mSamples.IsEmpty())
            return mouth;
        mumble = *LinePlayKeyAt(*keys, start);
    } else {
        const auto* styleTrack = agentResource ? dynamic_cast<const KeyframedValue<String>*>(
                                                     agentResource->GetControlAnimation().FindAnimatedValue(
                                                         Symbol("Style Idle"), GetTypeDescription<String>(), 0, 0))
                                               : nullptr;
        if (styleTrack == nullptr || !oneBlock || !LinePlayStyleMumble(*styleTrack, start, agent, *choreAgent, &mumble))
            return mouth;
    }
    if (mumble.mhAnim.GetHandleObjectInfo() != nullptr && LinePlayObject(mumble.mhAnim) != nullptr) {
        mouth.mhAnimation = mumble.mhAnim;
        mouth.mbMumble = true;
    } else if (Chore* chore = mumble.mhChore.GetHandleObjectInfo() != nullptr ? LinePlayObject(mumble.mhChore) : nullptr) {
        LinePlayStart(chore, GetTypeDescription<Chore>(), voiceContext);
    }
    return mouth;
}

// Second generation: the agent's LipSync2 plays the line's phoneme chore under the voice
// controller, or with line buffers and the line's own animation under a child of its own made
// like the voice's.
bool LinePlayLipSync2(const LinePlayMouth& mouth, Agent& agent, const ChoreResourceContext& context,
                      const Ptr<PlaybackController>& voice) {
    if (!LipSync2::IsEnabled() || LinePlayTalkingIdle(agent))
        return false;
    LipSync2* module = LipSync2::Find(agent);
    if (module == nullptr || LinePlayObject(mouth.mhAnimation) == nullptr)
        return true;
    Ptr<PlaybackController> lineController(context.mpController);
    Ptr<PlaybackController> lipSync = voice;
    if (LinePlayBuffersOn() && !mouth.mbMumble)
        lipSync = LinePlayMakeChild(*lineController, *context.mpResource, voice->GetLength());
    ChoreResourceContext copy = context;
    copy.mpController = lipSync.Get() != voice.Get() ? lipSync.Get() : lineController.Get();
    module->PlayLine(mouth.mhAnimation, lineController, lipSync, copy);
    return true;
}

// First-generation lip sync: the animation sets the agent's "Phoneme" keys, and the agent's
// base animation plays under every line.
void LinePlayLipSync(const LinePlayMouth& mouth, Agent& agent, ChoreResourceContext& voiceContext) {
    if (Animation* animation = LinePlayObject(mouth.mhAnimation))
        LinePlayStart(animation, GetTypeDescription<Animation>(), voiceContext);
    PropertySet* props = agent.GetAgentProperties();
    const AnimOrChore* base = props != nullptr ? props->GetKeyValue<AnimOrChore>(Symbol("Phoneme Base Animation"), true) : nullptr;
    if (base != nullptr && base->IsValid())
        LinePlayStart(base->GetObject(), base->GetObjectType(), voiceContext);
}

}  // namespace

void LanguageResPlayback::SetGraphDialogOwnerSource(int32_t (*source)()) { spGraphDialogOwner = source; }

int LanguageResPlayback::StartChoreResource(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stored = static_cast<LanguageRes*>(pObj);
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (stored == nullptr || context == nullptr || context->mpAgentInst == nullptr || context->mpController == nullptr ||
        context->mpResource == nullptr)
        return kLinePlayNotHandled;
    LanguageDB* database = nullptr;
    LanguageRes* line = LanguageDB::FindLanguageRes(stored->mID, &database, stored->mIDAlias != 0);
    if (line == nullptr)
        return kLinePlayNotHandled;

    Ptr<PlaybackController> lineController(context->mpController);
    lineController->SetPriority(kLinePriority);
    Ptr<PlaybackController> voice = lineController;
    if (LinePlayBuffersOn()) {
        const float length =
            lineController->GetLength() - LipSync2::GetLineStartBuffer() - LipSync2::GetLineEndBuffer();
        voice = LinePlayMakeChild(*lineController, *context->mpResource, length);
        LinePlaySyncValues(*context->mpAgentInst, *context->mpResource, *lineController, voice);
    }
    lineController->mFlags.Set(ePlaybackVoice);
    ChoreResourceContext voiceContext = *context;
    voiceContext.mpController = voice.Get();
    LinePlayAttachDialog(*voice);
    LinePlaySubtitle(*context, voice, *line, database);

    Agent* agent = context->mpAgentInst->GetAgent();
    if (agent == nullptr)
        return eMetaOp_Succeed;
    if (!context->mpResource->mFlags.Test(kLineChoreNoLipSync)) {
        const LinePlayMouth mouth = LinePlayChooseMouth(*line, *agent, *context, voiceContext);
        if (!LinePlayLipSync2(mouth, *agent, *context, voice))
            LinePlayLipSync(mouth, *agent, voiceContext);
    }
    if (line->mFlags.Test(eLanguageRes_IsSilent))
        return eMetaOp_Succeed;
    // The agent's voice-speaker event wins over the line's own voice data.
    LanguageRes::Services& services = LanguageRes::GetServices();
    if (services.mpStartVoiceSpeakerEvent != nullptr && services.mpStartVoiceSpeakerEvent(*agent, voiceContext))
        return eMetaOp_Succeed;
    if (SoundData* sound = LinePlayObject(line->GetVoiceData(true)))
        LinePlayStart(sound, GetTypeDescription<SoundData>(), voiceContext);
    return eMetaOp_Succeed;
}

int LanguageResPlayback::GetLengthOperation(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stored = static_cast<LanguageRes*>(pObj);
    if (pUserData == nullptr)
        return eMetaOp_Succeed;
    float& length = *static_cast<float*>(pUserData);
    length = 0.0f;
    LanguageDB* database = nullptr;
    LanguageRes* line = stored != nullptr ? LanguageDB::FindLanguageRes(stored->mID, &database, true) : nullptr;
    if (line != nullptr && database != nullptr)
        length = line->GetLength(database->GetLanguageSelection(), true);
    return eMetaOp_Succeed;
}

int LanguageResPlayback::LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    auto* stored = static_cast<LanguageRes*>(pObj);
    if (stored == nullptr)
        return eMetaOp_Succeed;
    LanguageRes* line = stored;
    if (stored->mIDAlias != 0 && (line = LanguageDB::FindLanguageRes(stored->mIDAlias, nullptr, true)) == nullptr)
        return eMetaOp_Succeed;
    Handle<Animation> animation = line->GetAnimation();
    if (animation.GetHandleObjectInfo() != nullptr && animation.IsLoadable())
        animation.GetObject();
    Handle<SoundData> voice = line->GetVoiceData(true);
    if (voice.GetHandleObjectInfo() != nullptr && voice.IsLoadable())
        voice.GetObject();
    return eMetaOp_Succeed;
}

int LanguageResPlayback::LoadOperation(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData == nullptr)
        return eMetaOp_Fail;
    auto& request = *static_cast<MetaLoadRequest*>(pUserData);
    LanguageRes* line = LanguageDB::FindLanguageResByName(request.mName);
    request.mbExists = line != nullptr;
    if (line == nullptr)
        return eMetaOp_Fail;
    request.mpLocation = nullptr;
    if (request.mKind != MetaLoadRequest::eLoadRequest_Load)
        return eMetaOp_Succeed;
    // The cache owns and frees what it loads, and the database owns its lines: the record
    // holds a copy, which starts the line by its number.
    auto* copy = new (std::nothrow) LanguageRes(*line);
    if (copy == nullptr)
        return eMetaOp_OutOfMemory;
    request.mpObject = copy;
    return eMetaOp_Succeed;
}

int LanguageResPlayback::RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                          void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    auto* record = static_cast<HandleObjectInfo*>(pUserData);
    if (result == eMetaOp_Succeed && pObj != nullptr && record != nullptr) {
        // A published line stays in the cache: chores and subtitles find it by its name.
        record->SetNonPurgable(true);
        static_cast<LanguageRes*>(pObj)->SetPublishingRecord(record);
    }
    return result;
}

int LanguageResPlayback::UnregisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                            void* pUserData) {
    const int result = MetaOperation_RemoveEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed && pObj != nullptr)
        static_cast<LanguageRes*>(pObj)->SetPublishingRecord(nullptr);
    return result;
}

void LanguageResPlayback::Install() {
    static MetaOperationEntry sOps[9];
    MetaClassDescription* type = GetTypeDescription<LanguageRes>();
    if (type->FindOperation(eMetaOperation_AddToChoreInst) != nullptr)
        return;
    MetaAddOperation(type, sOps[0], eMetaOperation_AddToChoreInst, &LanguageResPlayback::StartChoreResource);
    MetaAddOperation(type, sOps[1], eMetaOperation_SetupChoreResource, &MetaOperation_AnswerDone);
    MetaAddOperation(type, sOps[2], eMetaOperation_AttachScript, &MetaOperation_AnswerDone);
    MetaAddOperation(type, sOps[3], eMetaOperation_DetachScript, &MetaOperation_AnswerDone);
    MetaAddOperation(type, sOps[4], eMetaOperation_GetLength, &LanguageResPlayback::GetLengthOperation);
    MetaAddOperation(type, sOps[5], eMetaOperation_LoadDependants, &LanguageResPlayback::LoadDependants);
    MetaAddOperation(type, sOps[6], eMetaOperation_LoadResource, &LanguageResPlayback::LoadOperation);
    MetaAddOperation(type, sOps[7], eMetaOperation_RegisterEmbedded, &LanguageResPlayback::RegisterEmbedded);
    MetaAddOperation(type, sOps[8], eMetaOperation_UnregisterEmbedded, &LanguageResPlayback::UnregisterEmbedded);
}
