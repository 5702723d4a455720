/*
 * Answers questions about agents, actors, models, guides and style idles by scanning the entries
 * of one map, and describes that map to the reflection system so it can be stored. Most lookups go
 * through FindEntry, which compares an entry's mzName and not its key, or through the set and
 * agent walks. A walk keeps no state: the caller passes back the name it was last given, and an
 * empty result ends it. Edits that add data go through AgentMapEntryFor, which makes a missing
 * entry. LoadGameAgentMap finds the map through the preferences and uses two file-wide flags to
 * pin it and report a failure once.
 */
#include "animation/locomotion/AgentMap.h"

#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/digest/CRC.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "meta/containers/MapDescription.h"
#include "meta/containers/SetDescription.h"

namespace {

void DescribeAgentMapEntry(MetaClassDescription* desc) {
    using Entry = AgentMap::AgentMapEntry;
    // Static because the description refers to these records after the function has returned.
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    // The order of these calls is the order of the members in the stored form, so moving or
    // inserting one changes how existing data is read.
    members.Add(sMembers[0], "mzName", KV_META_OFFSET_OF(Entry, mzName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mzActor", KV_META_OFFSET_OF(Entry, mzActor), GetTypeDescription<String>());
    members.Add(sMembers[2], "mazModels", KV_META_OFFSET_OF(Entry, mazModels), GetTypeDescription<Set<String>>());
    members.Add(sMembers[3], "mazGuides", KV_META_OFFSET_OF(Entry, mazGuides), GetTypeDescription<Set<String>>());
    members.Add(sMembers[4], "mazStyleIdles", KV_META_OFFSET_OF(Entry, mazStyleIdles), GetTypeDescription<Set<String>>());
}

void DescribeAgentMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<AgentMap>::kTable;
    desc->mpExt = "amap";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "maAgents", KV_META_OFFSET_OF(AgentMap, maAgents),
                GetTypeDescription<Map<String, AgentMap::AgentMapEntry>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AgentMap::AgentMapEntry>::Get() {
    return MetaBuildDescription<AgentMap::AgentMapEntry>(&DescribeAgentMapEntry);
}

MetaClassDescription* MetaTypeDescriptor<AgentMap>::Get() {
    return MetaBuildDescription<AgentMap>(&DescribeAgentMap);
}

// ---- Lookups ----------------------------------------------------------------------------

namespace {

using AgentEntry = AgentMap::AgentMapEntry;
using NameSet = Set<String>;

// Where a walk given `previous` goes on: the element equal to it byte for byte when there is
// one, else the first that matches it by `equal`. Names that differ only in case ("m" and "M")
// are both in a set: matching the case-blind way alone would send the walk from the second back
// to the first, for ever.
template <typename Iterator, typename Name, typename Equal>
Iterator AgentMapFindPrevious(Iterator begin, Iterator end, Name name, const String& previous, Equal equal) {
    // This pass covers the whole range before any looser match is tried, so an exact name later in
    // the order wins over an earlier one in another case.
    for (Iterator it = begin; it != end; ++it)
        if (name(*it) == previous)
            return it;
    // Serves a `previous` spelled in another case: "bob" goes on from a stored "Bob". When `equal`
    // compares bytes, this pass finds nothing the first one missed and stops at `end`.
    Iterator it = begin;
    while (it != end && !equal(name(*it), previous))
        ++it;
    return it;
}

// The element after the one that matches `previous` (see above), or the first without one.
template <typename Equal>
String AgentMapNextInSet(const NameSet& names, const String* previous, Equal equal) {
    // For a set of "a" and "b": no `previous` gives "a", "a" gives "b", and "b" steps to the end
    // and gives the empty String.
    auto it = names.begin();
    if (previous != nullptr) {
        it = AgentMapFindPrevious(names.begin(), names.end(), [](const String& n) -> const String& { return n; },
                                  *previous, equal);
        // An unknown `previous` ends the walk. Starting again from the first element could keep a
        // caller's loop running for ever.
        if (it == names.end())
            return String();
        ++it;
    }
    return it != names.end() ? *it : String();
}

bool AgentMapSameNoCase(const String& a, const String& b) { return a.EqualsNoCase(b); }
bool AgentMapSameBytes(const String& a, const String& b) { return a == b; }

// Scans element by element, so that `equal` decides what matches and not the set's own ordering.
template <typename Equal>
bool AgentMapSetHolds(const NameSet& names, const String& name, Equal equal) {
    for (const String& listed : names)
        if (equal(listed, name))
            return true;
    return false;
}

// The next entry after the one named `previous` (ignoring case) whose set `member` holds
// `name`; empty when none.
template <typename Equal>
String AgentMapNextAgentOf(const Map<String, AgentEntry>& agents, NameSet AgentEntry::*member, const String& name,
                           const String* previous, Equal equal) {
    // `previous` names an agent, while `name` is the set element looked for. With agents A, B and
    // C, of which A and C hold the name: no `previous` gives A, A gives C, and C gives the empty
    // String.
    auto it = agents.begin();
    if (previous != nullptr) {
        // Agents are matched ignoring case whatever `equal` is; `equal` applies only to the
        // elements of the set.
        it = AgentMapFindPrevious(
            agents.begin(), agents.end(), [](const auto& pair) -> const String& { return pair.second.mzName; }, *previous,
            [](const String& a, const String& b) { return a.EqualsNoCase(b); });
        if (it == agents.end())
            return String();
        // Steps past the previous agent before testing, or the loop below would return the same
        // agent again.
        ++it;
    }
    for (; it != agents.end(); ++it)
        if (AgentMapSetHolds(it->second.*member, name, equal))
            return it->second.mzName;
    return String();
}

// The first name of `names` that holds `mark` (or lacks it, with `wanted` false).
const String* AgentMapFirstMarked(const NameSet& names, const char* mark, bool wanted) {
    // The result points into `names`, so it is good only while the set is left unchanged. Null
    // means that no name fits, which is also the answer for an empty set.
    for (const String& name : names)
        if ((name.find(mark) != String::npos) == wanted)
            return &name;
    return nullptr;
}

// The part after the last '!', '\' or '/'.
String AgentMapFileName(const String& name) {
    // Keeps the rightmost separator of the three kinds. In "a!b/c.txt" the '!' is at 1 and the '/'
    // at 3, so the cut is 3 and the result is "c.txt". A name without separators comes back whole.
    size_t cut = String::npos;
    for (char separator : {'!', '\\', '/'}) {
        const size_t at = name.rfind(separator);
        // npos is the largest size_t, so `at > cut` alone could not be true for the first
        // separator found; hence the separate test for an unset cut.
        if (at != String::npos && (cut == String::npos || at > cut))
            cut = at;
    }
    return cut == String::npos ? name : String(name, cut + 1);
}

// Shared by all calls of LoadGameAgentMap: set once the map named by the preference has been given
// its eviction setting.
bool sAgentMapPinned = false;
bool sAgentMapFailureReported = false;

}  // namespace

// A linear scan, since the key cannot be used to find a name in another case. The pointer leads
// into the map and must not be kept across a removal of the entry.
const AgentMap::AgentMapEntry* AgentMap::FindEntry(const String& agent) const {
    for (const auto& [key, entry] : maAgents)
        if (entry.mzName.EqualsNoCase(agent))
            return &entry;
    return nullptr;
}

AgentMap::AgentMapEntry* AgentMap::FindEntry(const String& agent) {
    // The cast only takes off the const added for the call; the object itself is not const here,
    // so writing through the result is allowed.
    return const_cast<AgentMapEntry*>(static_cast<const AgentMap*>(this)->FindEntry(agent));
}

String AgentMap::ActorToAgent(const String& actor) const {
    for (const auto& [key, entry] : maAgents)
        if (entry.mzActor.EqualsNoCase(actor))
            return entry.mzName;
    return String();
}

// Builds a Symbol from each entry's actor text as it goes, for callers that hold only the hashed
// name. The cost grows with the number of entries.
String AgentMap::ActorSymbolToAgent(const Symbol& actor) const {
    for (const auto& [key, entry] : maAgents)
        if (Symbol(entry.mzActor.c_str()) == actor)
            return entry.mzName;
    return String();
}

String AgentMap::AgentToActor(const String& agent) const {
    const AgentMapEntry* entry = FindEntry(agent);
    return entry != nullptr ? entry->mzActor : String();
}

String AgentMap::AgentToModels(const String& agent, const String* previous) const {
    const AgentMapEntry* entry = FindEntry(agent);
    // An unknown agent and an agent without models both give the empty String.
    return entry != nullptr ? AgentMapNextInSet(entry->mazModels, previous, &AgentMapSameNoCase) : String();
}

String AgentMap::ModelToAgents(const String& model, const String* previous) const {
    // Here `previous` is the agent returned last, not a model.
    return AgentMapNextAgentOf(maAgents, &AgentMapEntry::mazModels, model, previous, &AgentMapSameNoCase);
}

String AgentMap::ModelToAgentsExact(const String& model, const String* previous) const {
    return AgentMapNextAgentOf(maAgents, &AgentMapEntry::mazModels, model, previous, &AgentMapSameBytes);
}

String AgentMap::AgentToGuides(const String& agent, const String* previous) const {
    const AgentMapEntry* entry = FindEntry(agent);
    return entry != nullptr ? AgentMapNextInSet(entry->mazGuides, previous, &AgentMapSameBytes) : String();
}

String AgentMap::GuideToAgents(const String& guide, const String* previous) const {
    return AgentMapNextAgentOf(maAgents, &AgentMapEntry::mazGuides, guide, previous, &AgentMapSameBytes);
}

String AgentMap::AgentToStyleIdles(const String& agent, const String* previous) const {
    const AgentMapEntry* entry = FindEntry(agent);
    return entry != nullptr ? AgentMapNextInSet(entry->mazStyleIdles, previous, &AgentMapSameBytes) : String();
}

// Collects the keys, not the mzName texts, and adds to `out` without clearing it, so names already
// there remain.
void AgentMap::GetAgents(Set<String>& out) const {
    for (const auto& [key, entry] : maAgents)
        out.insert(key);
}

String AgentMap::GetAgentStyleGuideName(const String& agent, bool hyphenated) const {
    const AgentMapEntry* entry = FindEntry(agent);
    if (entry == nullptr)
        return String();
    // The mark is looked for in the full stored name, before the path is cut off, so a '-' in a
    // folder name counts too.
    const String* name = AgentMapFirstMarked(entry->mazGuides, "-", hyphenated);
    if (name == nullptr)
        return String();
    // Traced for "styles/bob-sad.txt": the file name is "bob-sad.txt", cutting at the last dot
    // leaves "bob-sad", and the result is "bob-sad.style". A name without a dot just gets the
    // extension added.
    String file = AgentMapFileName(*name);
    const size_t dot = file.rfind('.');
    if (dot != String::npos)
        file = String(file, 0, dot);
    file.append(".style");
    return file;
}

Handle<PropertySet> AgentMap::GetAgentStyleIdleProperties(const String& agent, bool body) const {
    const AgentMapEntry* entry = FindEntry(agent);
    if (entry == nullptr)
        return Handle<PropertySet>();
    // The search for "-BODY" respects case, so "-body" counts as lacking the mark.
    const String* name = AgentMapFirstMarked(entry->mazStyleIdles, "-BODY", body);
    if (name == nullptr)
        return Handle<PropertySet>();
    Handle<PropertySet> handle;
    handle.SetObjectByName(AgentMapFileName(*name).c_str());
    return handle;
}

// The value depends on the order of the entries and models. Guides, style idles and map keys do
// not enter it, so a change to those alone leaves it the same.
uint32_t AgentMap::ComputeCRC() const {
    uint32_t crc = 0;
    for (const auto& [key, entry] : maAgents) {
        crc = CRC32(crc, entry.mzName.c_str(), entry.mzName.size());
        crc = CRC32(crc, entry.mzActor.c_str(), entry.mzActor.size());
        for (const String& model : entry.mazModels)
            crc = CRC32(crc, model.c_str(), model.size());
    }
    return crc;
}

// ---- Editing ----------------------------------------------------------------------------

bool AgentMap::RemoveAgent(const String& agent) {
    // The empty name removes everything and reports success, even when the map was empty already.
    if (agent.empty()) {
        maAgents.clear();
        return true;
    }
    if (FindEntry(agent) == nullptr)
        return false;
    return maAgents.erase(agent) != 0;
}

void AgentMap::ClearActor(const String& agent) {
    if (agent.empty()) {
        // Only the actor texts are emptied; the entries and their sets stay.
        for (auto& [key, entry] : maAgents)
            entry.mzActor.clear();
    } else if (AgentMapEntry* entry = FindEntry(agent)) {
        entry->mzActor.clear();
    }
}

namespace {

// The pointer to member lets one function serve all three sets. An unknown agent changes nothing,
// and no entry is made for it.
void AgentMapClearSets(AgentMap& map, const String& agent, NameSet AgentEntry::*member) {
    if (agent.empty()) {
        for (auto& [key, entry] : map.maAgents)
            (entry.*member).clear();
    } else if (AgentEntry* entry = map.FindEntry(agent)) {
        (entry->*member).clear();
    }
}

// The agent's entry, made under the key `agent` when missing.
AgentEntry& AgentMapEntryFor(AgentMap& map, const String& agent) {
    // A name in another case finds the existing entry: adding to "BOB" when "Bob" is there edits
    // "Bob" and makes no second entry.
    if (AgentEntry* entry = map.FindEntry(agent))
        return *entry;
    AgentEntry& made = map.maAgents[agent];
    // FindEntry compares mzName, so without this line the new entry could not be found by its
    // name.
    made.mzName = agent;
    return made;
}

// False can come only from an entry that existed before, because a new one starts with empty sets.
bool AgentMapAddUnlessListed(AgentMap& map, NameSet AgentEntry::*member, const String& name, const String& agent) {
    AgentEntry& entry = AgentMapEntryFor(map, agent);
    // Compares ignoring case although the guide and style-idle walks compare bytes, so a second
    // spelling of a listed name is refused.
    if (AgentMapSetHolds(entry.*member, name, &AgentMapSameNoCase))
        return false;
    (entry.*member).insert(name);
    return true;
}

}  // namespace

void AgentMap::ClearModels(const String& agent) { AgentMapClearSets(*this, agent, &AgentMapEntry::mazModels); }
void AgentMap::ClearGuides(const String& agent) { AgentMapClearSets(*this, agent, &AgentMapEntry::mazGuides); }
void AgentMap::ClearStyleIdles(const String& agent) { AgentMapClearSets(*this, agent, &AgentMapEntry::mazStyleIdles); }

// Replaces the former actor. An empty agent name does not mean every entry here: it is looked up,
// or made, like any other name.
void AgentMap::SetActor(const String& actor, const String& agent) { AgentMapEntryFor(*this, agent).mzActor = actor; }

void AgentMap::AddModel(const String& model, const String& agent) {
    // Has no check that ignores case, unlike the guides and style idles, so two spellings of one
    // model can both be listed.
    AgentMapEntryFor(*this, agent).mazModels.insert(model);
}

bool AgentMap::AddGuide(const String& guide, const String& agent) {
    return AgentMapAddUnlessListed(*this, &AgentMapEntry::mazGuides, guide, agent);
}

bool AgentMap::AddStyleIdle(const String& name, const String& agent) {
    return AgentMapAddUnlessListed(*this, &AgentMapEntry::mazStyleIdles, name, agent);
}

// ---- Loading ----------------------------------------------------------------------------

Handle<AgentMap> AgentMap::LoadGameAgentMap() {
    // Returned still empty by each early exit below, which also leaves the flags alone, so a later
    // call can try again once the preference is there.
    Handle<AgentMap> handle;
    Handle<PropertySet>* preferences = GameEngine::GetPreferences();
    PropertySet* set = preferences != nullptr ? preferences->GetObject() : nullptr;
    if (set == nullptr)
        return handle;
    static constexpr Symbol kAgentMapKey("Agent Map");  // folded once, not per lookup
    const String* name = set->GetKeyValue<String>(kAgentMapKey, true);
    if (name == nullptr)
        return handle;
    handle.SetObject(ResourceAddress(*name), GetTypeDescription<AgentMap>());
    if (!sAgentMapPinned && handle.GetHandleObjectInfo() != nullptr) {
        sAgentMapPinned = true;
        // GetObject stands first in the condition so that it is called whether or not a failure
        // was reported before.
        if (handle.GetObject() == nullptr && !sAgentMapFailureReported) {
            sAgentMapFailureReported = true;
            ConsolePrintf("The agent map \"%s\" could not be loaded.\n", name->c_str());
        }
        // Also reached after a failed load, so failure and success leave the same setting behind.
        handle.GetHandleObjectInfo()->SetEvictLast(true);
    }
    return handle;
}

// Both flags go together, so the next successful lookup of the preference pins and can report
// again. The eviction setting of the earlier map is not touched.
void AgentMap::ResetGameAgentMapPin() {
    sAgentMapPinned = false;
    sAgentMapFailureReported = false;
}
