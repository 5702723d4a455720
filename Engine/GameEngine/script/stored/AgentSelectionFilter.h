#pragma once
// AgentSelectionFilter: a set of agent-name patterns that rules and their tools use to pick
// agents. Each pattern is a pattern list of String::MatchesPatternList (';'-separated
// wildcards, a leading '-' excluding); a name is selected when any one pattern takes it.
//
// The list forms take one ';'-separated text and work on each trimmed piece, for callers that
// keep the filter as one line of text.
#include "containers/Set.h"
#include "core/text/String.h"

class AgentSelectionFilter {
public:
    // An empty pattern is not kept.
    void Insert(const String& pattern);
    void Erase(const String& pattern);
    // True when at least one pattern takes `name`.
    bool Matches(const String& name) const;

    void InsertList(const String& patterns);
    void EraseList(const String& patterns);

    const Set<String>& GetPatterns() const { return mPatterns; }

private:
    Set<String> mPatterns;
};
