#include "acting/commands/ActingCommand.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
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
// The names are lower-case ASCII, so only the word's bytes need folding.
bool CommandWordIs(const String& word, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (word.size() != name.size())
            continue;
        size_t i = 0;
        for (; i < name.size(); ++i) {
            const char c = word[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i])
                break;
        }
        if (i == name.size())
            return true;
    }
    return false;
}

// A prefix whose length is known here (String::StartsWith measures it on every call).
bool CommandWordStartsWith(const String& word, std::string_view prefix) {
    return prefix.size() <= word.size() && std::memcmp(word.data(), prefix.data(), prefix.size()) == 0;
}

// A number: its leading decimal number lies outside +-0.000001, or it is written as zero.
bool CommandWordIsNumber(const String& word) {
    // A word that starts with a letter reads as no number (strtod's 0) unless it may spell
    // "inf" or "nan"; most words end here.
    const char first = word.empty() ? '\0' : word[0];
    if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && first != 'i' && first != 'I' &&
        first != 'n' && first != 'N')
        return false;
    // strtod reads a word that starts with a letter only as "inf..." or "nan..." (any case).
    if (first == 'i' || first == 'I' || first == 'n' || first == 'N') {
        const bool infinity = first == 'i' || first == 'I';
        const char* const rest = infinity ? "nf" : "an";
        for (size_t i = 0; i < 2; ++i) {
            const char c = i + 1 < word.size() ? word[i + 1] : '\0';
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != rest[i])
                return false;
        }
    }
    const float value = static_cast<float>(std::strtod(word.c_str(), nullptr));
    if (value < -0.000001f || value > 0.000001f)
        return true;
    const std::string_view text(word.data(), word.size());
    return text == "0" || text == ".0" || text == "0.0";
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

// ---- The project's names, read once a parse ---------------------------------------------

// What the first two rules read, taken at a parse's first word rather than at every word:
// the preferences, the agent map and the actor-agent mapper (with its own keys) cannot change
// while one text is split, and looking each up by name cost more than the word's own tests.
// Answers as ActorAgentMapper::IsActorMapped does.
class ActingWordSources {
public:
    explicit ActingWordSources(const ActingCommand& command) : mpCommand(&command) {}
    const ActingCommand* Command() const { return mpCommand; }

    bool IsActorMapped(const String& word) {
        Load();
        if (mpAgentMap != nullptr)
            return !mpAgentMap->ActorToAgent(word).empty();
        return mpMapperKeys != nullptr && mpMapperKeys->contains(Symbol(word));
    }

private:
    void Load() {
        if (mbLoaded)
            return;
        mbLoaded = true;
        mhAgentMap = AgentMap::LoadGameAgentMap();
        AgentMap* map = mhAgentMap.GetObject();
        if (map != nullptr && map->HasEntries()) {
            mpAgentMap = map;
            return;
        }
        mhMapper = GetActorAgentMapper();
        if (ActorAgentMapper* mapper = mhMapper.GetObject()) {
            mpMapperKeys = std::make_unique<Set<Symbol>>();
            mapper->mActorAgentMap.GetKeys(*mpMapperKeys, false);  // its own keys, not its parents'
        }
    }

    const ActingCommand* mpCommand;
    bool mbLoaded = false;
    Handle<AgentMap> mhAgentMap;
    AgentMap* mpAgentMap = nullptr;
    Handle<ActorAgentMapper> mhMapper;
    std::unique_ptr<Set<Symbol>> mpMapperKeys;  // made only when a mapper answers
};

// The sources of the parse running on this thread (a parse started inside another's word
// puts its own in place and gives the outer one back).
thread_local ActingWordSources* tActingWordSources = nullptr;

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

// ---- Categories ---------------------------------------------------------------------------

// The classifier's categories, in the order of its rules; the automaton steps on their
// positions.
enum ActingCategory : int32_t {
    eCategoryActor, eCategoryAgent, eCategoryLook, eCategoryAct, eCategoryStop, eCategorySilent,
    eCategoryNatLangMod, eCategoryPreposition, eCategoryFloat, eCategoryIntensity, eCategoryFaceAccent,
    eCategoryBodyAccent, eCategoryPalClass, eCategoryCount
};

const String* ActingCategoryNames() {
    static const String* const sNames = new String[eCategoryCount]{  // kept to the end
        String("actor"), String("agent"), String("look"), String("act"), String("stop"),
        String("silent"), String("natlangmod"), String("preposition"), String("float"), String("intensity"),
        String("faceaccent"), String("bodyaccent"), String("palclass")};
    return sNames;
}

// The rules of ClassifyActingWord, in order: the category's position, -1 for the word itself.
int32_t IndexActingWord(const String& word, void* command) {
    const ActingCommand& parsed = CommandOf(command);
    ActingWordSources* sources = tActingWordSources;
    const bool actor = sources != nullptr && sources->Command() == &parsed ? sources->IsActorMapped(word)
                                                                           : ActorAgentMapper::IsActorMapped(word);
    if (actor)
        return eCategoryActor;
    // Only listed agents hold names: with none listed no word names one, and its symbol is
    // not worth making.
    if (Agent::GetCount() > 0 && Agent::FindAgent(Symbol(word)))
        return eCategoryAgent;
    if (CommandWordIs(word, {"look", "looking"}) || CommandWordStartsWith(word, "LookAt"))
        return eCategoryLook;
    if (CommandWordIs(word, {"act", "acting"}))
        return eCategoryAct;
    if (CommandWordIs(word, {"stop"}))
        return eCategoryStop;
    if (CommandWordIs(word, {"s"}))
        return eCategorySilent;
    if (CommandWordIs(word, {"slightly", "very"}))
        return eCategoryNatLangMod;
    if (CommandWordIs(word, {"at", "towards", "in", "on"}))
        return eCategoryPreposition;
    if (CommandWordIsNumber(word))
        return eCategoryFloat;
    if (CommandWordStartsWith(word, "Intensity"))
        return eCategoryIntensity;
    if (CommandWordStartsWith(word, "FaceAccent"))
        return eCategoryFaceAccent;
    if (CommandWordStartsWith(word, "BodyAccent"))
        return eCategoryBodyAccent;
    if (CommandWordIsPaletteClass(parsed, word))
        return eCategoryPalClass;
    return -1;
}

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
    automaton->SetClassifier(&ClassifyActingWord, &IndexActingWord, ActingCategoryNames(), eCategoryCount);
    return automaton;
}

bool CommandIsDelimiter(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

const DFA<String>& GetActingCommandDFA() {
    static const DFA<String>* const sAutomaton = BuildActingCommandDFA();  // kept to the end
    return *sAutomaton;
}

void ClassifyActingWord(const String& word, String& outCategory, void* command) {
    const int32_t category = IndexActingWord(word, command);
    if (category >= 0)
        outCategory = ActingCategoryNames()[category];
    else
        outCategory = word;
}

ActingCommand::ActingCommand(const String& text, const String& actorName) { Parse(text, actorName); }

bool ActingCommand::Parse(const String& text, const String& actorName) {
    return Parse(text, actorName, GetActingCommandDFA());
}

bool ActingCommand::Parse(const String& text, const String& actorName, const DFA<String>& automaton) {
    mActorName = actorName;
    ActingWordSources sources(*this);
    ActingWordSources* const outer = tActingWordSources;
    tActingWordSources = &sources;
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
    tActingWordSources = outer;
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
