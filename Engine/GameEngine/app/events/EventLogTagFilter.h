#pragma once
// A filter of the event storage by tags: the names of an event's data groups. A tag passes
// when the exclude set does not hold it and the include set is empty or holds it; an event
// passes when at least one of its groups does. Used as the event filter (which events are
// stored) and as the data filter (which groups of a stored event are kept).
#include "containers/Set.h"
#include "core/text/Symbol.h"

class EventLoggerEvent;

class EventLogTagFilter {
public:
    EventLogTagFilter() = default;

    // Adds `tag` to the include set (once).
    void Include(const Symbol& tag) { mInclude.insert(tag); }
    // Adds `tag` to the exclude set (once).
    void Exclude(const Symbol& tag) { mExclude.insert(tag); }

    bool AcceptsTag(const Symbol& tag) const;
    // False for an event without data groups; otherwise whether one of them passes.
    bool AcceptsEvent(const EventLoggerEvent& event) const;

    Set<Symbol> mInclude;
    Set<Symbol> mExclude;
};
