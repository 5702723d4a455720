/*
 * Shows an exchange's lines as subtitles, paced by one playback controller whose stop asks for the
 * next line. The constructor queues the line records or, in chore mode, starts an empty generated
 * chore. The stop callback just raises mbAdvance; Update picks the flag up and either shows the
 * next line, which plays the controller again, or completes. Completion tells the play host and
 * then sets mbDone, which lets the dialog UI delete the object. The chore switch is shared by all
 * instances and is read at construction and again at later steps.
 */
#include "dialog/play/TimedText.h"

#include "acting/mapping/ActorAgentMapper.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "app/prefs/GamePreferences.h"
#include "core/callbacks/MethodImpl.h"
#include "core/text/DialogMarkup.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/ids/DialogInstanceID.h"
#include "dialog/language/Subtitle.h"
#include "dialog/play/DialogPlayHost.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/LanguageRes.h"

namespace {

using TimedTextStopCallback = MethodOptimizedImpl<TimedText, void (*)(PlaybackController*)>;

// The switch of TimedTextUseCreateChores.
bool gTimedTextUsesChores = false;

constexpr int32_t kTimedTextChorePriority = 9900;
constexpr int32_t kTimedTextChoreControllerFlag = 0x400000;

String TimedTextStrippedText(const LanguageResource& line) {
    String text = line.GetText();
    // Markup is stripped from a local copy, so the record keeps its own text.
    DialogMarkup::StripDialogMarkup(text);
    return text;
}

// A new controller at time 0 playing at full contribution.
Ptr<PlaybackController> TimedTextNewController() {
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetTime(0.0f);
    controller->SetContribution(1.0f);
    return controller;
}

}  // namespace

const char* const TimedText::kDialogInstanceKey = "dialog_instance";
const char* const TimedText::kGeneratedChoreKey = "TimedText-generated chore";

void TimedText::UseCreateChores(bool on) { gTimedTextUsesChores = on; }
bool TimedText::UsesChores() { return gTimedTextUsesChores; }

// The switch decides the mode once per object. Chore mode ignores the exchange, since its
// generated chore shows no lines.
TimedText::TimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange) : mDialogID(dialogID) {
    if (gTimedTextUsesChores)
        BuildChoreMode();
    else
        BuildLineMode(exchange);
}

TimedText::~TimedText() {
    if (mpController) {
        // The callback holds a raw pointer to this object, and the counted controller may outlive
        // it through other references, so the callback is removed before the reference is dropped.
        UnwatchStop(*mpController);
        mpController = nullptr;
    }
    delete mpSubtitle;
    mpSubtitle = nullptr;
    mLines.ClearElements();
    if (mpChoreController) {
        UnwatchStop(*mpChoreController);
        if (Chore* chore = mpChoreController->GetObjData<Chore>(Symbol(kGeneratedChoreKey)))
            chore->SetHandleObjectInfo(nullptr);
        mhGeneratedChore = Handle<Chore>();
        mpChoreController = nullptr;
    }
}

void TimedText::WatchStop(PlaybackController& controller) {
    controller.mStopCallbacks.AddCallback(new TimedTextStopCallback(this, &TimedText::OnControllerStopped));
}

void TimedText::UnwatchStop(PlaybackController& controller) {
    // Removal uses a temporary callback with the same object and method, because the one made in
    // WatchStop was not kept.
    TimedTextStopCallback probe(this, &TimedText::OnControllerStopped);
    controller.mStopCallbacks.RemoveCallback(&probe);
}

// Only a flag is set here, because this runs inside the controller's stop processing; restarting
// the same controller has to wait for Update.
void TimedText::OnControllerStopped(PlaybackController*) { mbAdvance = true; }

void TimedText::BuildLineMode(const Ptr<DialogExchange>& exchange) {
    mpController = TimedTextNewController();
    WatchStop(*mpController);
    mpSubtitle = new Subtitle();
    auto* id = new DialogInstanceID();
    id->mID = mDialogID;
    // A null result means the controller did not take the id, so it is freed here.
    if (mpController->AddObjData<DialogInstanceID>(id, Symbol(kDialogInstanceKey)) == nullptr)
        delete id;
    const int lines = exchange ? exchange->GetNumLines() : 0;
    for (int i = 0; i < lines; ++i) {
        Ptr<DialogLine> line = exchange->GetLine(i);
        if (!line)
            continue;
        if (ActorAgentMapper::IsActionActor(line->mLangResProxy.GetPrefix(true)))
            continue;
        LanguageResource* record = line->mLangResProxy.GetResource();
        const int position = mLines.GetSize();
        mLines.AddElement(record);
        // Positions count the queued records, including those whose text is empty. For the texts
        // "", "Hi" and "Bye", the first text line is 1 and the last is 2.
        if (record != nullptr && !TimedTextStrippedText(*record).empty()) {
            mLastTextLine = position;
            if (mFirstTextLine == -1)
                mFirstTextLine = position;
        }
    }
    mLineCount = mLines.GetSize();
    mbAdvance = true;  // the first update shows the first line
}

void TimedText::BuildChoreMode() {
    mbChoreMode = true;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr) {
        mbAdvance = true;  // nothing can play: the exchange completes at the first update
        return;
    }
    auto* chore = new Chore();
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);  // recomputed from its (no) resources: 0
    mpChoreController = TimedTextNewController();
    mpChoreController->mFlags.Set(kTimedTextChoreControllerFlag);
    WatchStop(*mpChoreController);
    if (mpChoreController->AddObjData<Chore>(chore, Symbol(kGeneratedChoreKey)) == nullptr) {
        delete chore;
        // With no chore to play, no stop would ever come, so the flag is raised by hand and the
        // next Update completes the exchange.
        mbAdvance = true;
        return;
    }
    mhGeneratedChore = Handle<Chore>(cache->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(), true));
    chore->SetHandleObjectInfo(mhGeneratedChore.GetHandleObjectInfo());
    if (ChoreInst::Create(chore, nullptr, kTimedTextChorePriority, nullptr, mpChoreController.Get(), false, true,
                          0xFFFFFFFFu) == nullptr) {
        // The chore is not deleted on this path: the controller has owned it since AddObjData
        // succeeded.
        mbAdvance = true;
        return;
    }
    mpChoreController->Play();
}

// Reached only through Update, which returns early once mbDone is set, so the host hears of the
// completion once per timed text.
void TimedText::Complete() {
    GetDialogPlayHost().OnExchangeComplete(mDialogID);
    mbDone = true;
}

void TimedText::Update() {
    if (!mbAdvance || mbDone)
        return;
    mbAdvance = false;
    // Testing the switch as well means that a text begun in line mode completes at its next
    // advance, without its remaining lines, if chores were turned on meanwhile.
    if (mbChoreMode || gTimedTextUsesChores) {
        Complete();
        return;
    }
    ShowNextLine();
}

void TimedText::ShowNextLine() {
    delete mpSubtitle;
    mpSubtitle = new Subtitle();
    // The timer stopped at the end of the last line, and a stop marks it stopped after its
    // callbacks ran; the sound system ends the sounds of a stopped controller at once, so the
    // next line's voice would never start.
    mpController->mFlags.Clear(ePlaybackStopped);
    mpController->SetTime(0.0f);
    // The position of the next record is the queued total minus what is left. With three records
    // and one already shown, 3 - 2 gives 1, which is compared with the positions stored by
    // BuildLineMode.
    const int32_t position = mLineCount - mLines.GetSize();
    uint32_t flags = 0;
    if (mFirstTextLine != -1 && mFirstTextLine == position)
        flags |= Subtitle::kBeginSequence;
    if (mLastTextLine != -1 && mLastTextLine == position)
        flags |= Subtitle::kEndSequence;
    mpSubtitle->SetFlags(flags);
    LanguageResource* line = nullptr;
    // Records that did not resolve are null and are passed over within the same update, so they
    // take no screen time.
    while (line == nullptr && mLines.GetSize() > 0) {
        line = mLines[0];
        mLines.RemoveElement(0);
    }
    // The queue is empty after the last line has ended or after Stop cleared it; both ways the
    // exchange completes here.
    if (line == nullptr) {
        Complete();
        return;
    }
    const String text = TimedTextStrippedText(*line);
    // If the settings were 0.05 seconds per letter and a minimum of 1.5, a text of 10 bytes would
    // give 0.5 and be raised to 1.5, while 60 bytes would give 3.
    float duration = GameEngine::GetTimedTextSecondsPerLetter() * static_cast<float>(text.size());
    if (duration < GameEngine::GetTimedTextMinSeconds())
        duration = GameEngine::GetTimedTextMinSeconds();
    Handle<SoundData> voice = line->GetVoiceData();
    if (voice.GetHandleObjectInfo() != nullptr) {
        if (SoundData* sound = voice.GetObject()) {
            // A voice that loads replaces the text-based time altogether, even when it is shorter
            // than the minimum.
            duration = sound->GetDurationCached();
            if (SoundData::GetHooks().mpPlayUnderController != nullptr)
                SoundData::GetHooks().mpPlayUnderController(voice, mpController.Get());
        }
    }
    // The length is set before Play because reaching it stops the controller, and that stop brings
    // the next line.
    mpController->SetLength(duration);
    Handle<LanguageResource> record;
    record.SetObject(line->GetResourceName());
    mpSubtitle->SetLanguageResource(mpController, record);
    mpController->Play();
    // The result is ignored: a line whose speaker or animation is missing still shows its subtitle
    // for the full time.
    ApplyLineAnimationToSpeaker(line, mpController);
}

void TimedText::Stop() {
    if (mpSubtitle != nullptr)
        mpSubtitle->AdvanceToEnd();
    if (gTimedTextUsesChores && mpChoreController)
        mpChoreController->Stop();
    // Emptying the queue is what ends the text: when the controller stops, ShowNextLine finds
    // nothing left and completes. The done flag is not set here, so the object stays until then.
    mLines.ClearElements();
}

bool TimedText::ApplyLineAnimationToSpeaker(LanguageResource* line, const Ptr<PlaybackController>& controller) {
    if (line == nullptr)
        return false;
    String agentName = ActorAgentMapper::ActorToAgent(line->GetPrefix());
    // The remap is looked up with the mapped agent name, not the line's prefix, and a name without
    // an entry is kept.
    if (const Map<String, String>* remap = GetDialogPlayHost().GetChoreAgentRemap()) {
        const auto found = remap->find(agentName);
        if (found != remap->end())
            agentName = found->second;
    }
    Ptr<Agent> agent = Agent::FindAgent(Symbol(agentName.c_str()));
    if (!agent)
        return false;
    AnimationManager* manager = AnimationManager::Find(agent->GetNode());
    if (manager == nullptr)
        return false;
    Handle<Animation> animation = line->GetAnimation();
    Animation* loaded = animation.GetHandleObjectInfo() != nullptr ? animation.GetObject() : nullptr;
    if (loaded == nullptr)
        return false;
    // The local handle ends with this function, so the controller is given its own hold on the
    // animation it is about to play.
    controller->HoldHandle(animation);
    manager->ApplyAnimation(controller, loaded, 0xFFFFFFFFu, HandleBase());
    return true;
}
