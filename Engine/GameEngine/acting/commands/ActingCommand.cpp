#include "acting/commands/ActingCommand.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "acting/style/StyleGuideMapper.h"
#include "animation/locomotion/AgentMap.h"
#include "scene/world/Agent.h"

namespace {

// ---- Words ------------------------------------------------------------------------------

// The names' lengths are known here, so most words are told apart by their length alone.
bool CommandWordIs(const String& word, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names)
        if (word.size() == name.size() && word.EqualsNoCase(name.data()))
            return true;
    return false;
}

// A number: its leading decimal number lies outside +-0.000001, or it is written as zero.
bool CommandWordIsNumber(const String& word) {
    const float value = static_cast<float>(std::strtod(word.c_str(), nullptr));
    if (value < -0.000001f || value > 0.000001f)
        return true;
    return word == "0" || word == ".0" || word == "0.0";
}

ActingCommand& CommandOf(void* userData) { return *static_cast<ActingCommand*>(userData); }

String CommandUpper(const String& text) {
    String copy = text;
    copy.ToUpper();
    return copy;
}

// The style guide of `actor`'s agent in the project's agent map (its hyphenated guide with
// `hyphenated`), replaced by its override when the override map names one.
Handle<StyleGuide> CommandActorGuide(const String& actor, bool hyphenated) {
    const Handle<AgentMap> handle = AgentMap::LoadGameAgentMap();
    const AgentMap* map = handle.GetObject();
    if (map == nullptr)
        return Handle<StyleGuide>();
    Handle<StyleGuide> guide = map->GetAgentStyleGuide(map->ActorToAgent(actor), hyphenated);
    const Handle<StyleGuide> replacement = GetStyleGuideOverride(guide);
    return replacement.GetHandleObjectInfo() != nullptr ? replacement : guide;
}

bool CommandGuideHasClass(const Handle<StyleGuide>& guide, const String& className) {
    const StyleGuide* loaded = guide.GetObject();
    return loaded != nullptr && loaded->FindPaletteClassByName(className) != nullptr;
}

// Rule 11 of the classifier: the word names a palette class of the actor's style guide (after
// the first hyphen, in the hyphenated guide).
bool CommandWordIsPaletteClass(const ActingCommand& command, const String& word) {
    if (command.mActorName.empty())
        return false;
    const size_t hyphen = word.find('-');
    if (hyphen == String::npos)
        return CommandGuideHasClass(CommandActorGuide(command.mActorName, false), word);
    return CommandGuideHasClass(CommandActorGuide(command.mActorName, true), String(word, hyphen + 1));
}

// ---- Enter handlers ---------------------------------------------------------------------

void EnterActor(const String& text, void* user) { CommandOf(user).mActorName = CommandUpper(text); }
void EnterLook(const String&, void* user) { CommandOf(user).mTargetKind = ActingCommand::eTargetLook; }
void EnterAct(const String&, void* user) { CommandOf(user).mTargetKind = ActingCommand::eTargetAct; }
void EnterStop(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionStop; }
void EnterPause(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionPause; }
void EnterSilent(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionSilent; }
void EnterNothing(const String&, void*) {}

void EnterNatLangMod(const String& text, void* user) {
    CommandOf(user).mParams[String("natlangmod")] = text.ToLowerCopy();
}

void EnterPalette(const String& text, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mTargetKind = ActingCommand::eTargetAct;
    if (text.StartsWith("Intensity") || text.StartsWith("FaceAccent") || text.StartsWith("BodyAccent"))
        return;
    const bool body = text.ToLowerCopy().StartsWith("body-");
    const String className = body ? String(text, 5) : text;
    String styleActor = command.mActorName;
    if (body)
        styleActor.append("-body");
    command.mParams[String("palclass")] = text;
    const bool found = CommandGuideHasClass(CommandActorGuide(styleActor, body), className);
    command.mParams[String("stylename")] = found ? styleActor : String();
}

void EnterIntensity(const String& text, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mTargetKind = ActingCommand::eTargetAct;
    if (text.StartsWith("Intensity"))
        command.mParams[String("intensity")] = text.size() > 10 ? String(text, 10) : String();
}

template <const char* Prefix, const char* Key>
void EnterAccent(const String& text, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mTargetKind = ActingCommand::eTargetAct;
    if (text.StartsWith(Prefix))
        command.mParams[String(Key)] = text;
}
constexpr char kFaceAccent[] = "FaceAccent";
constexpr char kFaceAccentKey[] = "faceaccent";
constexpr char kBodyAccent[] = "BodyAccent";
constexpr char kBodyAccentKey[] = "bodyaccent";

void EnterLookTarget(const String& text, void* user) {
    CommandOf(user).mParams[String("looktarget")] = ActorAgentMapper::IsActorMapped(text) ? CommandUpper(text) : text;
}

template <const char* Key>
void EnterParameter(const String& text, void* user) {
    CommandOf(user).mParams[String(Key)] = text;
}
constexpr char kPauseTimeKey[] = "pausetime";
constexpr char kLineLengthKey[] = "linelength";
constexpr char kAliasIdKey[] = "aliasid";

void EnterImmediately(const String&, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mActionKind = ActingCommand::eActionPause;
    command.mParams[String("pausetime")] = String("0");
}

void EnterAlias(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionAlias; }

// ---- The automaton ----------------------------------------------------------------------

struct CommandStateRow {
    const char* mName;
    bool mbAccepting;
    DFA<String>::EnterHandler mpEnter;
};

constexpr CommandStateRow kCommandStates[] = {
    {"START", false, nullptr},
    {"ACTOR", false, &EnterActor},
    {"LOOK", true, &EnterLook},
    {"ACT", false, &EnterAct},
    {"STOP", true, &EnterStop},
    {"PAUSE", true, &EnterPause},
    {"SILENT", true, &EnterSilent},
    {"STOPLOOK", true, &EnterLook},
    {"STOPACT", true, &EnterAct},
    {"LOOKPREPOSITION", false, &EnterNothing},
    {"NATLANGMOD", false, &EnterNatLangMod},
    {"PALCLASS", true, &EnterPalette},
    {"INTENSITY", true, &EnterIntensity},
    {"FACEACCENT", true, &EnterAccent<kFaceAccent, kFaceAccentKey>},
    {"BODYACCENT", true, &EnterAccent<kBodyAccent, kBodyAccentKey>},
    {"LOOKTARGET", true, &EnterLookTarget},
    {"MODPALCLASS", true, &EnterPalette},
    {"PAUSETIME", true, &EnterParameter<kPauseTimeKey>},
    {"IMMEDIATELY", true, &EnterImmediately},
    {"LINELENGTH", true, &EnterParameter<kLineLengthKey>},
    {"ALIAS", false, &EnterAlias},
    {"ALIASID", true, &EnterParameter<kAliasIdKey>},
};

struct CommandTransitionRow {
    const char* mFrom;
    const char* mCategory;
    const char* mTo;
};

// In the order they are added.
constexpr CommandTransitionRow kCommandTransitions[] = {
    {"START", "actor", "ACTOR"}, {"START", "look", "LOOK"}, {"START", "act", "ACT"},
    {"START", "palclass", "PALCLASS"}, {"START", "intensity", "INTENSITY"}, {"START", "faceaccent", "FACEACCENT"},
    {"START", "bodyaccent", "BODYACCENT"}, {"START", "stop", "STOP"}, {"START", "natlangmod", "NATLANGMOD"},
    {"START", "pause", "PAUSE"}, {"START", "immediately", "IMMEDIATELY"}, {"START", "silent", "SILENT"},
    {"START", "alias", "ALIAS"},
    {"PAUSE", "float", "PAUSETIME"},
    {"SILENT", "float", "LINELENGTH"},
    {"ACTOR", "look", "LOOK"}, {"ACTOR", "act", "ACT"}, {"ACTOR", "palclass", "PALCLASS"},
    {"ACTOR", "intensity", "INTENSITY"}, {"ACTOR", "faceaccent", "FACEACCENT"}, {"ACTOR", "bodyaccent", "BODYACCENT"},
    {"ACTOR", "stop", "STOP"}, {"ACTOR", "natlangmod", "NATLANGMOD"},
    {"LOOK", "preposition", "LOOKPREPOSITION"}, {"LOOK", "agent", "LOOKTARGET"}, {"LOOK", "actor", "LOOKTARGET"},
    {"LOOK", "cam", "LOOKTARGET"}, {"LOOK", "stop", "STOPLOOK"},
    {"ACT", "natlangmod", "NATLANGMOD"}, {"ACT", "palclass", "PALCLASS"}, {"ACT", "intensity", "INTENSITY"},
    {"ACT", "faceaccent", "FACEACCENT"}, {"ACT", "bodyaccent", "BODYACCENT"},
    {"STOP", "look", "STOPLOOK"}, {"STOP", "act", "STOPACT"}, {"STOP", "palclass", "PALCLASS"},
    {"STOP", "intensity", "INTENSITY"}, {"STOP", "faceaccent", "FACEACCENT"}, {"STOP", "bodyaccent", "BODYACCENT"},
    {"STOP", "natlangmod", "NATLANGMOD"},
    {"STOPLOOK", "preposition", "LOOKPREPOSITION"}, {"STOPLOOK", "agent", "LOOKTARGET"},
    {"STOPLOOK", "actor", "LOOKTARGET"}, {"STOPLOOK", "cam", "LOOKTARGET"},
    {"STOPACT", "natlangmod", "NATLANGMOD"}, {"STOPACT", "palclass", "PALCLASS"},
    {"STOPACT", "intensity", "INTENSITY"}, {"STOPACT", "faceaccent", "FACEACCENT"},
    {"STOPACT", "bodyaccent", "BODYACCENT"},
    {"LOOKPREPOSITION", "agent", "LOOKTARGET"}, {"LOOKPREPOSITION", "actor", "LOOKTARGET"},
    {"LOOKPREPOSITION", "cam", "LOOKTARGET"},
    {"NATLANGMOD", "palclass", "MODPALCLASS"},
    {"ALIAS", "float", "ALIASID"},
};

DFA<String>* BuildActingCommandDFA() {
    auto* automaton = new DFA<String>();
    for (const CommandStateRow& row : kCommandStates)
        automaton->AddState(String(row.mName), row.mbAccepting, row.mpEnter);
    for (const CommandTransitionRow& row : kCommandTransitions)
        automaton->AddTransition(String(row.mFrom), String(row.mCategory), String(row.mTo));
    automaton->SetStartState(String("START"));
    automaton->SetClassifier(&ClassifyActingWord);
    return automaton;
}

bool CommandIsDelimiter(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

const DFA<String>& GetActingCommandDFA() {
    static const DFA<String>* const sAutomaton = BuildActingCommandDFA();  // kept to the end
    return *sAutomaton;
}

void ClassifyActingWord(const String& word, String& outCategory, void* command) {
    const ActingCommand& parsed = CommandOf(command);
    if (ActorAgentMapper::IsActorMapped(word))
        outCategory = "actor";
    else if (Agent::FindAgent(Symbol(word)))
        outCategory = "agent";
    else if (CommandWordIs(word, {"look", "looking"}) || word.StartsWith("LookAt"))
        outCategory = "look";
    else if (CommandWordIs(word, {"act", "acting"}))
        outCategory = "act";
    else if (CommandWordIs(word, {"stop"}))
        outCategory = "stop";
    else if (CommandWordIs(word, {"s"}))
        outCategory = "silent";
    else if (CommandWordIs(word, {"slightly", "very"}))
        outCategory = "natlangmod";
    else if (CommandWordIs(word, {"at", "towards", "in", "on"}))
        outCategory = "preposition";
    else if (CommandWordIsNumber(word))
        outCategory = "float";
    else if (word.StartsWith("Intensity"))
        outCategory = "intensity";
    else if (word.StartsWith("FaceAccent"))
        outCategory = "faceaccent";
    else if (word.StartsWith("BodyAccent"))
        outCategory = "bodyaccent";
    else if (CommandWordIsPaletteClass(parsed, word))
        outCategory = "palclass";
    else
        outCategory = word;
}

ActingCommand::ActingCommand(const String& text, const String& actorName) { Parse(text, actorName); }

bool ActingCommand::Parse(const String& text, const String& actorName) {
    return Parse(text, actorName, GetActingCommandDFA());
}

bool ActingCommand::Parse(const String& text, const String& actorName, const DFA<String>& automaton) {
    mActorName = actorName;
    DFA<String>::Cursor cursor;
    automaton.Reset(cursor, this);
    // This parse's own copy of the text, cut to the buffer.
    char buffer[kMaxTextLength + 1];
    const size_t length = text.size() < kMaxTextLength ? text.size() : kMaxTextLength;
    std::memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
    std::vector<String> pending;
    size_t position = 0;
    while (position < length) {
        while (position < length && CommandIsDelimiter(buffer[position]))
            ++position;
        const size_t start = position;
        while (position < length && !CommandIsDelimiter(buffer[position]))
            ++position;
        if (position == start)
            break;
        const String word(buffer + start, position - start);
        if (automaton.Step(cursor, word)) {
            pending.clear();
            continue;
        }
        bool stepped = false;
        for (String& entry : pending) {
            entry.append(" ");
            entry.append(word);
            if (automaton.Step(cursor, entry)) {
                stepped = true;
                break;
            }
        }
        if (stepped)
            pending.clear();
        else
            pending.push_back(word);
    }
    mbParsed = cursor.mbAccepting;
    return mbParsed;
}

bool ActingCommand::GetParamString(const String& key, String& out) const {
    const auto found = mParams.find(key);
    if (found == mParams.end())
        return false;
    out = found->second;
    return true;
}

bool ActingCommand::GetParamUInt(const String& key, uint32_t& out) const {
    const auto found = mParams.find(key);
    if (found == mParams.end())
        return false;
    out = static_cast<uint32_t>(std::strtoul(found->second.c_str(), nullptr, 10));
    return true;
}

bool ActingCommand::GetParamInt(const String& key, int32_t& out) const {
    const auto found = mParams.find(key);
    if (found == mParams.end())
        return false;
    out = static_cast<int32_t>(std::strtol(found->second.c_str(), nullptr, 10));
    return true;
}

bool ActingCommand::GetParamFloat(const String& key, float& out) const {
    const auto found = mParams.find(key);
    if (found == mParams.end())
        return false;
    out = static_cast<float>(std::strtod(found->second.c_str(), nullptr));
    return true;
}

bool ActingCommand::ParamsContainedIn(const ActingCommand& other) const {
    for (const auto& [key, value] : mParams) {
        const auto found = other.mParams.find(key);
        if (found == other.mParams.end() || !(found->second == value))
            return false;
    }
    return true;
}

bool ActingCommand::Matches(const ActingCommand& earlier) const {
    if (!mActorName.EqualsNoCase(earlier.mActorName))
        return false;
    if (mActionKind == eActionStart)
        return earlier.mActionKind == eActionStop &&
               (earlier.mTargetKind == eTargetUnspecified || earlier.mTargetKind == mTargetKind) &&
               earlier.ParamsContainedIn(*this);
    if (mActionKind == eActionStop)
        return earlier.mActionKind == eActionStart &&
               (mTargetKind == eTargetUnspecified || mTargetKind == earlier.mTargetKind) &&
               ParamsContainedIn(earlier);
    return true;
}

bool ReadActingLineLength(const String& block, float* pOutLength) {
    ActingCommand command;
    if (!command.Parse(block, String()))
        return false;
    float length = 0.0f;
    command.GetParamFloat(String("linelength"), length);
    *pOutLength = length;
    return true;
}
