#pragma once
// An acting command: the parsed text of one "{...}" span of a dialog line, with the actor it
// concerns. The parser (Parse) runs the shared automaton of GetActingCommandDFA over the
// span's words (split at blanks and commas); a word that fits no transition waits, and is
// tried again joined with the next words, so names of several words are found once their last
// word arrives; words that fit nowhere are skipped. Only the state the run ends in decides
// success.
//
// Parameter keys: "natlangmod", "palclass", "stylename", "intensity", "faceaccent",
// "bodyaccent", "looktarget", "pausetime", "linelength", "aliasid"; values are text.
//
// Every parse keeps its own work state (a 512-byte copy of the text, its word position, its
// automaton cursor and its list of waiting words, one of the thread's lists by nesting depth),
// so a parse started while classifying a word of another (loading an agent map or style guide)
// leaves the outer one intact. Text beyond 511 characters is cut.
#include <cstdint>

#include "acting/commands/ActingCommandDFA.h"
#include "containers/Map.h"
#include "core/text/String.h"

class ActingCommand {
public:
    enum TargetKind : int32_t { eTargetAct = 0, eTargetLook = 1, eTargetUnspecified = 3 };
    enum ActionKind : int32_t { eActionStart = 0, eActionStop = 1, eActionPause = 2, eActionSilent = 3, eActionAlias = 4 };
    // The work buffer: this many characters and the terminator.
    static constexpr size_t kMaxTextLength = 511;

    ActingCommand() = default;
    // Constructs empty, then parses.
    ActingCommand(const String& text, const String& actorName);
    ActingCommand(const ActingCommand&) = default;
    ActingCommand& operator=(const ActingCommand&) = default;

    // Parses into this command (earlier parameters and kinds are kept) with `automaton`, the
    // shared acting-command automaton unless a caller gives another; answers mbParsed.
    bool Parse(const String& text, const String& actorName);
    bool Parse(const String& text, const String& actorName, const DFA<String>& automaton);

    bool GetParamUInt(const String& key, uint32_t& out) const;
    bool GetParamInt(const String& key, int32_t& out) const;
    bool GetParamFloat(const String& key, float& out) const;
    bool GetParamString(const String& key, String& out) const;
    // Whether this command and an earlier one of the same timeline belong together (a plain
    // stop takes the kind of the start it matches).
    bool Matches(const ActingCommand& earlier) const;
    // Every parameter of this command is in `other` with a byte-equal value.
    bool ParamsContainedIn(const ActingCommand& other) const;

    Map<String, String> mParams;
    String mActorName;
    int32_t mTargetKind = eTargetUnspecified;
    int32_t mActionKind = eActionStart;
    bool mbParsed = false;
};

// The automaton of acting commands (22 states from "START"), built on the first call.
const DFA<String>& GetActingCommandDFA();
// The category of one word of `command`'s text, as the shared automaton classifies it.
void ClassifyActingWord(const String& word, String& outCategory, void* command);
// The parser as the voice area reads silent-line blocks: true when `block` parses, with its
// "linelength" (0 when absent).
bool ReadActingLineLength(const String& block, float* pOutLength);
