#pragma once
// AgentMap ("amap"): the project's table from names to agent records, each with its actor,
// models, style guides and style idles. The acting and dialog code look actors, agents and
// models up in it.
//
// Stored form (the default member walk): maAgents, a Map<String, AgentMapEntry>, in a block
// (int32 size counting itself): int32 count, then per entry the key String and the entry's
// members in order, mzName, mzActor (String) and mazModels, mazGuides, mazStyleIdles
// (Set<String>), each member in a block of its own.
//
// As a container the map addresses its entries by position in key order: a position of 0
// or less is the first entry, one at or past the end names nothing (the empty String) and
// removes nothing; setting an element by key makes the entry when it is absent and, with no
// value given, resets it to an empty entry. Copies copy every entry and start without the
// source's change callbacks.
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class AgentMap {
public:
    class AgentMapEntry {
    public:
        String mzName;
        String mzActor;
        Set<String> mazModels;
        Set<String> mazGuides;
        Set<String> mazStyleIdles;
    };

    Map<String, AgentMapEntry> maAgents;
};

KV_META_CLASS_NAME(AgentMap)
KV_META_TYPE_NAME(AgentMap::AgentMapEntry, "class AgentMap::AgentMapEntry")
KV_META_DECLARE_TYPE(AgentMap)
KV_META_DECLARE_TYPE(AgentMap::AgentMapEntry)
