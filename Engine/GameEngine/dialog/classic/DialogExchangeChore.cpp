// DialogExchange::GenerateChore: an exchange's chore made anew from its lines (an authoring
// operation; playback uses whatever chore the exchange holds).
#include "dialog/classic/DialogExchange.h"

#include <cmath>
#include <map>

#include "acting/commands/ActingCommand.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "acting/style/StyleGuideRef.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/text/DialogMarkup.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "dialog/classic/DialogLine.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "voice/LanguageRes.h"

namespace {

constexpr const char* kChoreGenChannel = "Dialog System";
constexpr float kChoreGenLineGap = 0.011f;          // after a pause, at least this after the last start
constexpr float kChoreGenRandomPauseLow = 0.25f;    // the pause between two lines without pauses
constexpr float kChoreGenRandomPauseHigh = 0.35f;
// Seconds, used when the preferences or their pause key are absent.
constexpr float kChoreGenDefaultPause = 1.0f;

// The format must hold exactly one %s, which receives the speaker.
void ChoreGenReport(const char* format, const char* speaker) {
    ConsoleBase::Get().PrintfAt(0, kChoreGenChannel, format, speaker);
}

// The pauses of one line: the ones at its very start, and the ones further on.
struct ChoreGenPauses {
    float mStart = 0.0f;
    float mInner = 0.0f;
    // The flags are kept apart from the sums because a pause of length 0 still counts: it sets the
    // flag, and PlaceLines then leaves out the random gap.
    bool mbHasStart = false;
    bool mbHasInner = false;
};

float ChoreGenDefaultPauseLength() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    // Each step may come up empty (no preferences handle, no object behind it, no such key), and
    // each of these ends in the built-in default.
    PropertySet* set = prefs != nullptr && prefs->GetHandleObjectInfo() != nullptr ? prefs->GetObject() : nullptr;
    const float* value =
        set != nullptr ? set->GetKeyValue<float>(Symbol("Acting-Command Pause Default Length"), true) : nullptr;
    return value != nullptr ? *value : kChoreGenDefaultPause;
}

// The pause commands among the "{...}" spans of the record's text.
ChoreGenPauses ChoreGenReadPauses(const LanguageResource& record, float defaultLength) {
    ChoreGenPauses pauses;
    const String text = record.GetText();
    std::vector<String> pieces;
    std::vector<TRange<int32_t>> ranges;
    DialogMarkup::SplitTextIntoRanges(text, pieces, "{", "}", &ranges);
    // pieces and ranges are read side by side, one range per piece, so the loop stops at the
    // shorter of the two.
    for (size_t i = 0; i < pieces.size() && i < ranges.size(); ++i) {
        std::string piece = pieces[i].c_str();
        const size_t first = piece.find_first_not_of(" \t\r\n");
        const size_t last = piece.find_last_not_of(" \t\r\n");
        // Blanks around the piece are cut off before parsing; a piece made of blanks alone becomes
        // an empty string.
        piece = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
        ActingCommand command;
        if (!command.Parse(String(piece.c_str()), record.GetPrefix()) || command.mActionKind != ActingCommand::eActionPause)
            continue;
        // The length starts at the default, which stands when the command carries no "pausetime".
        float length = defaultLength;
        command.GetParamFloat(String("pausetime"), length);
        // The place of the span is a fraction of the whole text, markup included. A range starting
        // at 4 in a text of 40 characters gives 0.1 and counts as inner; one starting at 0 gives 0
        // and counts as a start pause. Several pauses of the same kind add up.
        const float position = text.empty() ? 0.0f : static_cast<float>(ranges[i].min) / static_cast<float>(text.size());
        if (std::fabs(position) <= 1e-6f) {
            pauses.mStart += length;
            pauses.mbHasStart = true;
        } else {
            pauses.mInner += length;
            pauses.mbHasInner = true;
        }
    }
    return pauses;
}

// How long a line's record plays: its voice's length, else the time its text shows for.
float ChoreGenLineLength(LanguageResource& record) {
    Handle<SoundData> voice = record.GetVoiceData();
    if (voice.GetHandleObjectInfo() != nullptr)
        if (SoundData* sound = voice.GetObject())
            if (sound->GetDurationCached() > 0.0f)
                return sound->GetDurationCached();
    String text = record.GetText();
    // Markup must go before counting, or the commands in braces would lengthen the line. If the
    // rate were 0.05 s per letter and the minimum 1.5 s, 40 letters would give 2.0 s, while 10
    // letters would give 0.5 s and be raised to 1.5 s.
    DialogMarkup::StripDialogMarkup(text);
    const float letters = GameEngine::GetTimedTextSecondsPerLetter() * static_cast<float>(text.size());
    return letters > GameEngine::GetTimedTextMinSeconds() ? letters : GameEngine::GetTimedTextMinSeconds();
}

// The speaker's style guide: the one the game's agent map lists for its agent, else the guide
// named after the speaker. An empty handle when neither loads.
Handle<StyleGuide> ChoreGenFindStyleGuide(const String& speaker) {
    Handle<StyleGuide> guide;
    Handle<AgentMap> map = AgentMap::LoadGameAgentMap();
    if (map.GetHandleObjectInfo() != nullptr && !HandleBase::IsUnavailable(map))
        if (AgentMap* loaded = map.GetObject())
            guide = loaded->GetAgentStyleGuide(loaded->ActorToAgent(speaker), false);
    // The guide from the agent map may be missing or unavailable, and either case leads to the
    // fallback by name, for example "Ann" to "Ann.style".
    if (guide.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(guide)) {
        guide = Handle<StyleGuide>();
        guide.SetObjectByName((std::string(speaker.c_str()) + ".style").c_str());
    }
    // The test is repeated because the fallback can fail too. It also asks for the object itself,
    // so a handle returned with a record behind it has a guide that really loaded.
    if (guide.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(guide) || guide.GetObject() == nullptr)
        return Handle<StyleGuide>();
    return guide;
}

// The line's speaker as its proxy keeps it, read from the record when the proxy has not yet.
String ChoreGenSpeaker(LanguageResourceProxy& proxy) {
    const String kept = proxy.GetPrefix(false);
    return kept.empty() ? proxy.GetPrefix(true) : kept;
}

}  // namespace

bool DialogExchange::LineInfoListHasAgent(const String& name, const std::vector<LineInfo>& infos) {
    // Names are compared without regard to case, so an agent of the chore matches even when its
    // spelling differs in case from the mapped name.
    for (const LineInfo& info : infos)
        if (info.mAgentName.EqualsNoCase(name))
            return true;
    return false;
}

// Works in two stages: it first gathers one LineInfo per spoken line, then runs three passes over
// that list that clear the agents, place the lines and bind the actors. The passes depend on this
// order, as placing creates the agents that binding looks up.
bool DialogExchange::GenerateChore(const Ptr<DialogExchange>&, Map<String, StyleGuideRef>* styleGuides) {
    Chore* chore = mhChore.GetHandleObjectInfo() != nullptr && !HandleBase::IsUnavailable(mhChore) ? mhChore.GetObject()
                                                                                                  : nullptr;
    if (chore == nullptr) {
        ConsoleBase::Get().PrintfAt(0, kChoreGenChannel, "No chore to generate for exchange %u\n", mUID);
        return false;
    }
    // Clearing comes after the check above, so a chore that does not load is left alone. From here
    // on the old content is gone, even if no line turns out to be usable.
    chore->Clear();
    std::map<String, StyleGuideRef> cache;  // stable addresses for the line infos
    // Each entry points at a line's own proxy and at a reference in styleGuides or cache, so the
    // list must not be used after this call has ended.
    std::vector<LineInfo> infos;
    for (int index = 0; index < GetNumLines(); ++index) {
        Ptr<DialogLine> line = GetLine(index);
        if (!line)
            continue;
        const String speaker = ChoreGenSpeaker(line->mLangResProxy);
        if (ActorAgentMapper::IsActionActor(speaker))
            continue;
        String agent = ActorAgentMapper::ActorToAgent(speaker);
        // A speaker without a mapped agent acts as its own agent; the name is therefore empty
        // below only when the speaker is empty too.
        if (agent.empty())
            agent = speaker;
        StyleGuideRef* reference = nullptr;
        // The caller's guides win over the cache, and a guide is loaded only when neither has the
        // speaker. A cache entry is made just for a guide that loaded, so a speaker without one is
        // looked up again at its next line.
        if (styleGuides != nullptr && styleGuides->find(speaker) != styleGuides->end()) {
            reference = &styleGuides->find(speaker)->second;
        } else if (cache.count(speaker) != 0) {
            reference = &cache[speaker];
        } else if (Handle<StyleGuide> guide = ChoreGenFindStyleGuide(speaker); guide.GetHandleObjectInfo() != nullptr) {
            reference = &cache[speaker];
            reference->SetStyleGuide(guide);
        } else {
            ChoreGenReport("No style guide for speaker \"%s\"\n", speaker.c_str());
        }
        // A line without a style guide is still taken in with a null reference, and is placed and
        // bound like the others.
        infos.push_back({agent, reference, &line->mLangResProxy});
        if (agent.empty())
            ChoreGenReport("Speaker \"%s\" has no chore agent\n", speaker.c_str());
    }
    // With no spoken line the call still succeeds, but the chore stays empty and is not saved.
    if (infos.empty())
        return true;
    ClearLineAgents(*chore, infos);
    PlaceLines(*chore, infos);
    BindLineActors(*chore, infos);
    chore->SetLength(-1.0f);
    // Saving comes last, so the stored chore includes the placed lines, the bindings and the
    // length set above.
    if (HandleObjectInfo* record = mhChore.GetHandleObjectInfo())
        record->Save();
    return true;
}

void DialogExchange::ClearLineAgents(Chore& chore, const std::vector<LineInfo>& infos) {
    for (int a = 0; a < chore.GetNumAgents(); ++a) {
        Ptr<ChoreAgent> agent = chore.GetAgent(a);
        if (!agent || !LineInfoListHasAgent(agent->GetAgentName(), infos))
            continue;
        // The binding is emptied so that BindLineActors can set it afresh; a former actor left
        // here would be kept and reported as a mismatch.
        agent->mAABinding.mActorName = String();
        // The loop has no step of its own: after a removal the next resource has moved into
        // position r, and advancing would skip it. Resources of other types are kept and passed
        // by.
        for (int r = 0; r < agent->GetNumResources();) {
            const int index = agent->GetResourceIndex(r);
            Ptr<ChoreResource> resource = chore.GetResource(index);
            if (resource && resource->GetObjectType() == GetTypeDescription<LanguageResource>())
                chore.RemoveResource(index);  // shifts the agent's later resources down
            else
                ++r;
        }
    }
}

// Lays the lines out one after another on a single time line shared by all agents. cursor is the
// end of the last placed line, previousStart its start, and pending the inner pauses it leaves for
// the next line.
void DialogExchange::PlaceLines(Chore& chore, const std::vector<LineInfo>& infos) {
    const float defaultPause = ChoreGenDefaultPauseLength();
    float cursor = 0.0f, previousStart = 0.0f, pending = 0.0f;
    bool innerPause = false;
    for (size_t i = 0; i < infos.size(); ++i) {
        LanguageResource* record = infos[i].mpProxy->GetResource();
        // A line without a record is passed over and leaves cursor, previousStart and pending as
        // they were.
        if (record == nullptr)
            continue;
        const ChoreGenPauses pauses = ChoreGenReadPauses(*record, defaultPause);
        float start = cursor;
        if (pauses.mbHasStart || innerPause) {
            // If the first line runs from 0 to 2.0 with an inner pause of 0.5, and the second
            // opens with a pause of 1.0, the second starts at 2.0 + 0.5 + 1.0 = 3.5.
            const float afterPauses = cursor + pending + pauses.mStart;
            const float afterGap = previousStart + (i == 0 ? 0.0f : kChoreGenLineGap);
            // The later of the two times wins, which keeps starts in line order even for a
            // negative pause: after a line from 0 to 2.0, a pause of -3 gives -1, so the start
            // becomes 0.011.
            start = afterPauses > afterGap ? afterPauses : afterGap;
        } else if (i != 0) {
            // Only later lines get the random gap; the first one starts at 0 unless it opens with
            // a pause. As the gap is drawn anew, two runs over the same lines can differ in
            // timing.
            start += RandomGenerator::Global().NextFloatRange(kChoreGenRandomPauseLow, kChoreGenRandomPauseHigh);
        }
        const float length = ChoreGenLineLength(*record);
        // The agent is looked up before it is added, so lines that share an agent name collect on
        // one agent.
        int agentIndex = chore.FindAgent(Symbol(infos[i].mAgentName.c_str()));
        if (agentIndex < 0)
            agentIndex = chore.AddAgent(infos[i].mAgentName);
        const int resourceIndex = chore.AddResource(record->GetResourceName(), GetTypeDescription<LanguageResource>(), 0);
        Ptr<ChoreResource> resource = chore.GetResource(resourceIndex);
        Ptr<ChoreAgent> agent = chore.GetAgent(agentIndex);
        if (resource && agent) {
            ChoreResource::Block block;
            block.mStartTime = start;
            // Block times count from the start of the chore, while mResLength below is the length
            // of the line alone.
            block.mEndTime = start + length;
            resource->mBlocks.AddElement(block);
            resource->mResLength = length;
            agent->AddResourceIndex(resourceIndex);
        }
        cursor = start + length;
        previousStart = start;
        // The inner pauses are replaced, not summed up, so they delay just the line that follows
        // directly.
        pending = pauses.mInner;
        innerPause = pauses.mbHasInner;
    }
}

void DialogExchange::BindLineActors(Chore& chore, const std::vector<LineInfo>& infos) {
    for (const LineInfo& info : infos) {
        const int index = chore.FindAgent(Symbol(info.mAgentName.c_str()));
        Ptr<ChoreAgent> agent = index >= 0 ? chore.GetAgent(index) : Ptr<ChoreAgent>();
        if (!agent)
            continue;
        const String speaker = ChoreGenSpeaker(*info.mpProxy);
        if (ActorAgentMapper::IsActionActor(speaker))
            continue;
        // This is a reference into the agent, so the assignment below binds the agent itself.
        String& bound = agent->mAABinding.mActorName;
        if (bound.empty()) {
            bound = speaker;
        } else if (!(bound == speaker)) {
            // When two speakers map to the same agent, the one whose line comes first keeps it.
            // The later speaker is reported but does not replace the binding, and its lines stay
            // on that agent.
            ConsoleBase::Get().PrintfAt(0, kChoreGenChannel,
                                        "Chore %s: agent %s is bound to actor %s, not to the speaker %s\n",
                                        chore.mName.c_str(), info.mAgentName.c_str(), bound.c_str(), speaker.c_str());
        }
    }
}
