#include "acting/commands/ActingCommand.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "acting/style/StyleGuideMapper.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "scene/world/Agent.h"

namespace {

// ---- Words ------------------------------------------------------------------------------

// The classifier's categories, in the order of its rules; the automaton steps on their
// positions.
enum ActingCategory : int32_t {
    eCategoryActor, eCategoryAgent, eCategoryLook, eCategoryAct, eCategoryStop, eCategorySilent,
    eCategoryNatLangMod, eCategoryPreposition, eCategoryFloat, eCategoryIntensity, eCategoryFaceAccent,
    eCategoryBodyAccent, eCategoryPalClass, eCategoryCount
};

// Folds A-Z only, as the keyword names are lower-case ASCII.
char CommandFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` (of `name`'s length) is `name` after folding.
bool CommandWordIs(const char* word, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (CommandFold(word[i]) != name[i])
            return false;
    return true;
}

// A prefix whose length is known here (String::StartsWith measures it on every call).
bool CommandWordStartsWith(const String& word, std::string_view prefix) {
    return prefix.size() <= word.size() && std::memcmp(word.data(), prefix.data(), prefix.size()) == 0;
}

// The category of the keyword rules (look, act, stop, silent, modifier, preposition), or -1:
// the word's length picks the one to three names it may be.
int32_t CommandKeywordCategory(const String& word) {
    const char* text = word.data();
    switch (word.size()) {
    case 1:
        return CommandFold(text[0]) == 's' ? eCategorySilent : -1;
    case 2:
        return CommandWordIs(text, "at") || CommandWordIs(text, "in") || CommandWordIs(text, "on")
                   ? eCategoryPreposition
                   : -1;
    case 3:
        return CommandWordIs(text, "act") ? eCategoryAct : -1;
    case 4:
        if (CommandWordIs(text, "look"))
            return eCategoryLook;
        if (CommandWordIs(text, "stop"))
            return eCategoryStop;
        return CommandWordIs(text, "very") ? eCategoryNatLangMod : -1;
    case 6:
        if (CommandWordIs(text, "acting"))
            return eCategoryAct;
        break;
    case 7:
        if (CommandWordIs(text, "looking"))
            return eCategoryLook;
        if (CommandWordIs(text, "towards"))
            return eCategoryPreposition;
        break;
    case 8:
        if (CommandWordIs(text, "slightly"))
            return eCategoryNatLangMod;
        break;
    default:
        break;
    }
    return CommandWordStartsWith(word, "LookAt") ? eCategoryLook : -1;
}

bool CommandIsDigit(char c) { return c >= '0' && c <= '9'; }

// A number: its leading decimal number lies outside +-0.000001, or it is written as zero.
bool CommandWordIsNumber(const String& word) {
    const char* const text = word.c_str();
    const char first = text[0];
    // A leading digit 1-9 with no exponent after its digits reads as 1 or more, whatever
    // follows (and whichever decimal point the locale has): no need for strtod.
    if (first >= '1' && first <= '9') {
        size_t i = 1;
        while (CommandIsDigit(text[i]))
            ++i;
        if (text[i] == '.')
            for (++i; CommandIsDigit(text[i]);)
                ++i;
        if (text[i] != 'e' && text[i] != 'E')
            return true;
    }
    // A word that starts with a letter reads as no number (strtod's 0) unless it may spell
    // "inf" or "nan"; most words end here.
    if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && first != 'i' && first != 'I' &&
        first != 'n' && first != 'N')
        return false;
    // strtod reads a word that starts with a letter only as "inf..." or "nan..." (any case).
    if (first == 'i' || first == 'I' || first == 'n' || first == 'N') {
        const bool infinity = first == 'i' || first == 'I';
        const char* const rest = infinity ? "nf" : "an";
        for (size_t i = 0; i < 2; ++i) {
            const char c = i + 1 < word.size() ? word[i + 1] : '\0';
            if (CommandFold(c) != rest[i])
                return false;
        }
    }
    const float value = static_cast<float>(std::strtod(text, nullptr));
    if (value < -0.000001f || value > 0.000001f)
        return true;
    const std::string_view whole(word.data(), word.size());
    return whole == "0" || whole == ".0" || whole == "0.0";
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
        // Both sources are named by the preferences: with no preferences record there is
        // neither (and nothing to stamp or load), as the two lookups would find.
        const Handle<PropertySet>* preferences = GameEngine::GetPreferences();
        if (preferences == nullptr || preferences->GetHandleObjectInfo() == nullptr)
            return;
        // Kept for the parse only when there is a record.
        if (const Handle<AgentMap> agentMap = AgentMap::LoadGameAgentMap(); agentMap.GetHandleObjectInfo() != nullptr) {
            AgentMap* map = mhAgentMap.emplace(agentMap).GetObject();
            if (map != nullptr && map->HasEntries()) {
                mpAgentMap = map;
                return;
            }
        }
        const Handle<ActorAgentMapper> mapperHandle = GetActorAgentMapper();
        if (mapperHandle.GetHandleObjectInfo() == nullptr)
            return;
        if (ActorAgentMapper* mapper = mhMapper.emplace(mapperHandle).GetObject()) {
            mpMapperKeys = std::make_unique<Set<Symbol>>();
            mapper->mActorAgentMap.GetKeys(*mpMapperKeys, false);  // its own keys, not its parents'
        }
    }

    const ActingCommand* mpCommand;
    bool mbLoaded = false;
    // Made only when there is a record: a parse without a project destroys no handles.
    std::optional<Handle<AgentMap>> mhAgentMap;
    AgentMap* mpAgentMap = nullptr;
    std::optional<Handle<ActorAgentMapper>> mhMapper;
    std::unique_ptr<Set<Symbol>> mpMapperKeys;  // made only when a mapper answers
};

// The sources of the parse running on this thread (a parse started inside another's word
// puts its own in place and gives the outer one back).
thread_local ActingWordSources* tActingWordSources = nullptr;

// The words waiting for the next ones, one list per parse running on this thread (a parse
// started inside another's word takes the next list). The lists keep their room from parse
// to parse, so a parse with waiting words allocates none.
class PendingActingWords {
public:
    std::vector<String>& Take() {
        if (mDepth == mLists.size())
            mLists.push_back(std::make_unique<std::vector<String>>());
        return *mLists[mDepth++];
    }
    // Gives back the list taken last, emptied.
    void Give() { mLists[--mDepth]->clear(); }

private:
    std::vector<std::unique_ptr<std::vector<String>>> mLists;  // by nesting depth; never moved
    size_t mDepth = 0;
};

thread_local PendingActingWords tPendingActingWords;

// ---- Enter handlers ---------------------------------------------------------------------

void EnterActor(const String& text, void* user) { CommandOf(user).mActorName = CommandUpper(text); }
void EnterLook(const String&, void* user) { CommandOf(user).mTargetKind = ActingCommand::eTargetLook; }
void EnterAct(const String&, void* user) { CommandOf(user).mTargetKind = ActingCommand::eTargetAct; }
void EnterStop(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionStop; }
void EnterPause(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionPause; }
void EnterSilent(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionSilent; }
void EnterNothing(const String&, void*) {}

// The parameter keys (and texts) made once rather than at every word that sets one; kept to
// the end, as handlers may run from other objects' destructors.
const String& CommandKey(const char* name) { return *new String(name); }

void EnterNatLangMod(const String& text, void* user) {
    static const String& sKey = CommandKey("natlangmod");
    CommandOf(user).mParams[sKey] = text.ToLowerCopy();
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
    static const String& sClassKey = CommandKey("palclass");
    static const String& sStyleKey = CommandKey("stylename");
    command.mParams[sClassKey] = text;
    const bool found = CommandGuideHasClass(CommandActorGuide(styleActor, body), className);
    command.mParams[sStyleKey] = found ? styleActor : String();
}

void EnterIntensity(const String& text, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mTargetKind = ActingCommand::eTargetAct;
    static const String& sKey = CommandKey("intensity");
    if (text.StartsWith("Intensity"))
        command.mParams[sKey] = text.size() > 10 ? String(text, 10) : String();
}

template <const char* Prefix, const char* Key>
void EnterAccent(const String& text, void* user) {
    ActingCommand& command = CommandOf(user);
    command.mTargetKind = ActingCommand::eTargetAct;
    static const String& sKey = CommandKey(Key);
    if (text.StartsWith(Prefix))
        command.mParams[sKey] = text;
}
constexpr char kFaceAccent[] = "FaceAccent";
constexpr char kFaceAccentKey[] = "faceaccent";
constexpr char kBodyAccent[] = "BodyAccent";
constexpr char kBodyAccentKey[] = "bodyaccent";

void EnterLookTarget(const String& text, void* user) {
    static const String& sKey = CommandKey("looktarget");
    CommandOf(user).mParams[sKey] = ActorAgentMapper::IsActorMapped(text) ? CommandUpper(text) : text;
}

template <const char* Key>
void EnterParameter(const String& text, void* user) {
    static const String& sKey = CommandKey(Key);
    CommandOf(user).mParams[sKey] = text;
}
constexpr char kPauseTimeKey[] = "pausetime";
constexpr char kLineLengthKey[] = "linelength";
constexpr char kAliasIdKey[] = "aliasid";

void EnterImmediately(const String&, void* user) {
    ActingCommand& command = CommandOf(user);
    static const String& sKey = CommandKey(kPauseTimeKey);
    static const String& sZero = CommandKey("0");
    command.mActionKind = ActingCommand::eActionPause;
    command.mParams[sKey] = sZero;
}

void EnterAlias(const String&, void* user) { CommandOf(user).mActionKind = ActingCommand::eActionAlias; }

// ---- Categories ---------------------------------------------------------------------------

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
    const int32_t keyword = CommandKeywordCategory(word);
    if (keyword >= 0)
        return keyword;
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

// Words end at blanks and commas only: a tab stays inside its word.
bool CommandIsDelimiter(char c) { return c == ' ' || c == ','; }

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
    if (!actorName.empty() || !mActorName.empty())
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
    std::vector<String>& pending = tPendingActingWords.Take();
    size_t position = 0;
    while (position < length) {
        while (position < length && CommandIsDelimiter(buffer[position]))
            ++position;
        const size_t start = position;
        while (position < length && !CommandIsDelimiter(buffer[position]))
            ++position;
        if (position == start)
            break;
        String word(buffer + start, position - start);
        if (automaton.Step(cursor, word)) {
            pending.clear();
            continue;
        }
        bool stepped = false;
        for (String& entry : pending) {
            entry.push_back(' ');
            entry.append(word);
            if (automaton.Step(cursor, entry)) {
                stepped = true;
                break;
            }
        }
        if (stepped)
            pending.clear();
        else
            pending.push_back(std::move(word));
    }
    tPendingActingWords.Give();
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
