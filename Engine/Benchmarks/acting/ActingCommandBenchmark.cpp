// Parsing the acting commands of 1,000 dialog lines (one to three "{...}" commands each, from
// a fixed seed), in time per word, beside a plain tokeniser that splits the same texts at
// blanks and commas and looks each word up in a hash set of the automaton's category words.
// No project is loaded: the classifier's agent-map and agent lookups answer "none" quickly.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "acting/commands/ActingCommand.h"

namespace {

// Builds one fixed list of command texts and times two ways of going through it. The list is kept
// twice in the same order, as String for the engine's parser and as std::string for the plain
// tokeniser, so no conversion falls inside a timed loop. The word count taken while building it is
// the divisor for both benchmarks, which makes their per-word times comparable.
struct CommandTexts {
    std::vector<String> mCommands;
    std::vector<std::string> mPlain;
    int64_t mWords = 0;
};

// Built once, on the first call, which both benchmarks make before their timed loops. The seed is
// fixed, so each run gets the same list.
const CommandTexts& Texts() {
    static const CommandTexts texts = [] {
        static const char* const kCommands[] = {
            "look at crab",       "very happy",    "pause 1.5",  "stop look", "s 3",
            "Intensity:5",        "immediately",   "act, angry", "look towards old sailor",
            "stop",               "alias 4",       "slightly sad, BodyAccent2",
        };
        CommandTexts made;
        std::mt19937 random(1234);
        for (int line = 0; line < 1000; ++line) {
            // Gives 1 to 3 commands, so about 2,000 in total. The line boundaries are not kept:
            // the commands go into one flat list.
            const int count = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < count; ++i) {
                const char* text = kCommands[random() % (sizeof(kCommands) / sizeof(kCommands[0]))];
                made.mCommands.emplace_back(text);
                made.mPlain.emplace_back(text);
            }
        }
        for (const std::string& text : made.mPlain) {
            bool inWord = false;
            for (char c : text) {
                const bool delimiter = c == ' ' || c == ',';
                // Adds one at each step from a delimiter into a word. "act, angry" counts 2, since
                // the comma and blank together form one break, and "Intensity:5" counts 1, since a
                // colon does not split.
                made.mWords += !delimiter && !inWord;
                inWord = !delimiter;
            }
        }
        return made;
    }();
    return texts;
}

void ParseActingCommands(benchmark::State& state) {
    const CommandTexts& texts = Texts();
    const String noActor;
    for (auto _ : state) {
        int parsed = 0;
        for (const String& text : texts.mCommands) {
            // Constructing the command does the parsing; summing the flag and passing it to
            // DoNotOptimize keeps the result in use.
            ActingCommand command(text, noActor);
            parsed += command.mbParsed;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * texts.mWords);
    // The rate flag multiplies by the iterations and divides by the elapsed seconds, giving
    // billions of words per second, and the inversion turns that into nanoseconds per word. For
    // example, 4,000 words in 400 microseconds give 0.01, inverted to 100.
    state.counters["ns_per_word"] = benchmark::Counter(
        static_cast<double>(texts.mWords) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ParseActingCommands);

void PlainTokeniserPeer(benchmark::State& state) {
    const CommandTexts& texts = Texts();
    // The lookup is exact and case-sensitive: "look at crab" finds two words, while "Intensity:5"
    // and "BodyAccent2" find none.
    static const std::unordered_set<std::string> kWords = {
        "actor", "agent", "look", "act", "stop", "silent", "natlangmod", "preposition", "float", "intensity",
        "faceaccent", "bodyaccent", "palclass", "pause", "immediately", "alias", "cam", "looking", "acting",
        "slightly", "very", "at", "towards", "in", "on", "s"};
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : texts.mPlain) {
            size_t start = 0;
            while (start < text.size()) {
                // Splits at the same two characters as the count in Texts, so the words visited
                // here add up to mWords.
                while (start < text.size() && (text[start] == ' ' || text[start] == ','))
                    ++start;
                size_t end = start;
                while (end < text.size() && text[end] != ' ' && text[end] != ',')
                    ++end;
                // Blanks or commas at the end of a text would leave an empty word, which is not
                // looked up.
                if (end > start)
                    found += kWords.count(text.substr(start, end - start)) != 0;
                start = end;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * texts.mWords);
    state.counters["ns_per_word"] = benchmark::Counter(
        static_cast<double>(texts.mWords) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainTokeniserPeer);

}  // namespace
