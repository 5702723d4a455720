/*
 * Keeps name patterns in a set, so a repeated insert adds nothing, and tries them in turn until
 * one takes the name; an empty filter takes none.
 */
#include "script/stored/AgentSelectionFilter.h"

namespace {

// Calls `each` with every trimmed, non-empty piece of a ';'-separated text.
template <typename Each>
void ForEachPiece(const String& text, Each each) {
    // "a; b;;c" gives "a", "b" and "c": the space is trimmed and the empty piece skipped.
    const char* p = text.c_str();
    for (;;) {
        const char* end = p;
        while (*end != '\0' && *end != ';')
            ++end;
        String piece(p, static_cast<size_t>(end - p));
        piece.Trim();
        if (!piece.empty())
            each(piece);
        if (*end == '\0')
            return;
        p = end + 1;
    }
}

}  // namespace

void AgentSelectionFilter::Insert(const String& pattern) {
    if (!pattern.empty())
        mPatterns.insert(pattern);
}

void AgentSelectionFilter::Erase(const String& pattern) {
    // Removes an equal text only: an entry inserted whole as "a;b" stays when EraseList gets
    // "a;b", which erases "a" and "b".
    mPatterns.erase(pattern);
}

bool AgentSelectionFilter::Matches(const String& name) const {
    for (const String& pattern : mPatterns)
        if (name.MatchesPatternList(pattern.c_str(), String::eWildcard_Whole, nullptr))
            return true;
    return false;
}

void AgentSelectionFilter::InsertList(const String& patterns) {
    ForEachPiece(patterns, [this](const String& piece) { Insert(piece); });
}

void AgentSelectionFilter::EraseList(const String& patterns) {
    ForEachPiece(patterns, [this](const String& piece) { Erase(piece); });
}
