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
//
// Lookups find an agent's entry by walking the entries in key order and taking the first
// whose mzName equals the name ignoring the case of A-Z; an optional "previous" argument is
// a null pointer when absent (an empty text given is present and searched for). Nothing is
// created by a lookup. The editing operations are the tools' and are never called by the game.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class PropertySet;
class StyleGuide;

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

    bool HasEntries() const { return !maAgents.empty(); }
    // The entry of `agent`, or null.
    const AgentMapEntry* FindEntry(const String& agent) const;
    AgentMapEntry* FindEntry(const String& agent);

    // The agent of the first entry whose actor equals `actor` ignoring case; else empty.
    String ActorToAgent(const String& actor) const;
    // The same by the actor's Symbol (case folded).
    String ActorSymbolToAgent(const Symbol& actor) const;
    String AgentToActor(const String& agent) const;
    // Walks: the first element without `previous`, else the one after the first match of it;
    // empty at the end. Models match ignoring case; guides and style-idle names byte for byte.
    String AgentToModels(const String& agent, const String* previous = nullptr) const;
    String ModelToAgents(const String& model, const String* previous = nullptr) const;
    String ModelToAgentsExact(const String& model, const String* previous = nullptr) const;
    String AgentToGuides(const String& agent, const String* previous = nullptr) const;
    String GuideToAgents(const String& guide, const String* previous = nullptr) const;
    String AgentToStyleIdles(const String& agent, const String* previous = nullptr) const;
    void GetAgents(Set<String>& out) const;
    // The agent's first guide whose name has ('hyphenated') or lacks a '-', as a style guide
    // resource named by its file name with the extension "style"; empty when none. (Defined
    // with the style guides, in the acting area, which owns the type.)
    Handle<StyleGuide> GetAgentStyleGuide(const String& agent, bool hyphenated) const;
    // The agent's first style-idle set whose name has ("-BODY") or lacks the body mark, by its
    // file name (extension kept); empty when none.
    Handle<PropertySet> GetAgentStyleIdleProperties(const String& agent, bool body) const;
    // The chosen guide's resource name ("" when none), which GetAgentStyleGuide opens.
    String GetAgentStyleGuideName(const String& agent, bool hyphenated) const;
    // CRC-32 continued from 0 over each entry's name, actor and models, in key order.
    uint32_t ComputeCRC() const;

    // Editing. An empty agent name means every entry where the operation allows it.
    bool RemoveAgent(const String& agent);
    void ClearActor(const String& agent);
    void ClearModels(const String& agent);
    void ClearGuides(const String& agent);
    void ClearStyleIdles(const String& agent);
    void SetActor(const String& actor, const String& agent);
    void AddModel(const String& model, const String& agent);
    // False when the entry holds the name already, ignoring case.
    bool AddGuide(const String& guide, const String& agent);
    bool AddStyleIdle(const String& name, const String& agent);

    // The project's map, named by the "Agent Map" preference; empty without one. The first
    // call that finds the preference loads the map and keeps it resident (also when the load
    // fails, which is reported once); later calls only make the handle.
    static Handle<AgentMap> LoadGameAgentMap();
    // Forgets that the map was pinned (tests, and a new game).
    static void ResetGameAgentMapPin();

    Map<String, AgentMapEntry> maAgents;
};

KV_META_CLASS_NAME(AgentMap)
KV_META_TYPE_NAME(AgentMap::AgentMapEntry, "class AgentMap::AgentMapEntry")
KV_META_DECLARE_TYPE(AgentMap)
KV_META_DECLARE_TYPE(AgentMap::AgentMapEntry)
