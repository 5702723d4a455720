#pragma once
// Which scene agent plays a dialog actor. Two sources answer, in a fixed order: the project's
// agent map ("Agent Map" preference) whenever it loads and has an entry, else the older
// actor-agent mapper resource ("aam") named by the "Actor to Agent Map" preference. When
// the agent map is in force the mapper is not consulted at all, even for actors the map
// does not name.
//
// Stored form (the default member walk): mActorAgentMap (a property set: one key per actor,
// the Symbol of the actor's name, holding the agent's name as a String), then mActionActors
// (Set<String>).
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class StyleGuide;

class ActorAgentMapper {
public:
    // The property-set flag the actor table carries from construction on.
    static constexpr int32_t kActorMapSetFlag = 0x40;

    ActorAgentMapper();
    ActorAgentMapper(const ActorAgentMapper& other);
    ActorAgentMapper& operator=(const ActorAgentMapper&) = delete;

    // The agent that plays `actor`, or empty.
    static String ActorToAgent(const String& actor);
    static bool IsActorMapped(const String& actor);
    static bool IsActionActor(const String& actor);
    // Stores `agent` under the key of `actor` in `map`, creating the key.
    static void SetAgent(PropertySet& map, const String& actor, const String& agent);

    PropertySet mActorAgentMap;
    Set<String> mActionActors;
};

// The mapper of the "Actor to Agent Map" preference; empty when not configured.
Handle<ActorAgentMapper> GetActorAgentMapper();
// The loaded mapper's table, or one process-wide empty set.
PropertySet& GetActorAgentMap();
// The style guide of the agent playing `actor`: its hyphenated guide when `variant` is not
// empty, its plain guide otherwise (only emptiness counts). Empty without an actor or map.
Handle<StyleGuide> GetActorStyleGuide(const String& actor, const String& variant);

KV_META_CLASS_NAME(ActorAgentMapper)
KV_META_DECLARE_TYPE(ActorAgentMapper)
