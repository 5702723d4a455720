/*
 * Checks how an actor name is resolved to an agent through two sources, a mapper object and an
 * agent map, each found by a preference that names a cached object. The fixture puts the objects
 * in the cache and sets the preferences, and the tests then ask static lookups that take no mapper
 * or map as an argument. An agent map with entries takes over from the mapper, for the
 * acting-command parser too. The first agent map load also sets a pin that outlives the call.
 */
#include <string>

#include "acting/ActingTestSupport.h"
#include "acting/commands/ActingCommand.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "animation/locomotion/AgentMap.h"
#include "support/engine/ConsoleCapture.h"

namespace actor_agent_mapper_test {

using namespace actingtest;

class ActorMappingTest : public ActingProjectTest {
protected:
    // The pin is static state outside the fixture, so one left by an earlier test would change
    // what the first load in this test does.
    void SetUp() override {
        ActingProjectTest::SetUp();
        AgentMap::ResetGameAgentMapPin();
    }
    void TearDown() override {
        // Cleared while the base fixture is still up, the reverse of the order in SetUp.
        AgentMap::ResetGameAgentMapPin();
        ActingProjectTest::TearDown();
    }
    // The project map "project.amap": crab plays CRAB with a plain and a body guide.
    AgentMap* UseAgentMap() {
        auto* map = Cache("project.amap", new AgentMap());
        // The key is upper case while the tests ask for "crab" and "Crab", so the style guide
        // lookup has to ignore case.
        map->SetActor(String("CRAB"), String("crab"));
        map->AddGuide(String("guides/crab.style"), String("crab"));
        map->AddGuide(String("crab-body.style"), String("crab"));
        SetPreference("Agent Map", String("project.amap"));
        return map;
    }
    // The actor the acting-command parser takes from "<actor> look" (it reads the mapping once
    // a parse): upper-cased when mapped, else none.
    static String ParsedActor(const char* actor) {
        const ActingCommand command(String((std::string(actor) + " look").c_str()), String());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a String.
        EXPECT_TRUE(command.mbParsed) << actor;
        return command.mActorName;
    }
    static String Upper(const char* text) {
        String upper(text);
        upper.ToUpper();
        return upper;
    }
    // The older mapper "project.aam": Crab -> "lobster", Gull -> 7 (not text), action actor Crab.
    ActorAgentMapper* UseMapper() {
        auto* mapper = Cache("project.aam", new ActorAgentMapper());
        ActorAgentMapper::SetAgent(mapper->mActorAgentMap, String("Crab"), String("lobster"));
        // A number under an actor's key separates two questions: IsActorMapped only needs the key,
        // while ActorToAgent needs text. So "gull" is mapped but its agent is the empty string.
        mapper->mActorAgentMap.SetKeyValue(Symbol("Gull"), 7);
        mapper->mActionActors.insert(String("Crab"));
        SetPreference("Actor to Agent Map", String("project.aam"));
        return mapper;
    }
};

TEST_F(ActorMappingTest, TheAgentMapLoadsOnceAndIsPinned) {
    // With no preference set the call gives an empty handle and does not use up the pin: the load
    // after UseAgentMap still gets the evict-last flag.
    EXPECT_EQ(AgentMap::LoadGameAgentMap().GetHandleObjectInfo(), nullptr);  // no preference
    UseAgentMap();
    const Handle<AgentMap> first = AgentMap::LoadGameAgentMap();
    ASSERT_NE(first.GetHandleObjectInfo(), nullptr);
    EXPECT_TRUE(first.IsLoaded());
    EXPECT_TRUE(first.GetHandleObjectInfo()->HasFlags(eHandleEvictLast));

    Cache("other.amap", new AgentMap());
    // The preference is read again at each load, so the new name is followed at once, but the
    // evict-last flag goes to the first map only.
    SetPreference("Agent Map", String("other.amap"));
    const Handle<AgentMap> later = AgentMap::LoadGameAgentMap();
    EXPECT_EQ(later.GetObjectName(), Symbol("other.amap"));
    EXPECT_FALSE(later.GetHandleObjectInfo()->HasFlags(eHandleEvictLast));
}

TEST_F(ActorMappingTest, AFailedFirstLoadIsReportedOnceAndStillPins) {
    // Unlike a preference that is not set, a name that cannot be loaded does use up the first
    // load: two failing calls give one message, and the map loaded later gets no evict-last flag.
    SetPreference("Agent Map", String("missing.amap"));
    ConsoleCapture console;
    EXPECT_EQ(AgentMap::LoadGameAgentMap().GetObject(), nullptr);
    EXPECT_EQ(AgentMap::LoadGameAgentMap().GetObject(), nullptr);
    EXPECT_EQ(console.CountContaining("agent map \"missing.amap\" could not be loaded"), 1);
    // The first call pinned: a new preference is not loaded by the call.
    Cache("late.amap", new AgentMap());
    SetPreference("Agent Map", String("late.amap"));
    EXPECT_FALSE(AgentMap::LoadGameAgentMap().GetHandleObjectInfo()->HasFlags(eHandleEvictLast));
}

TEST_F(ActorMappingTest, TheAgentMapHidesTheMapperWhenItHasEntries) {
    UseMapper();
    // An empty agent is expected both for an unmapped actor and for a value that is not text; the
    // mapped field tells the two apart.
    struct Case {
        const char* actor;
        const char* agent;
        bool mapped;
        bool action;
    };
    // Mapper alone: a folded key, a value that is not text, action actors ignoring case.
    for (const Case& c : {Case{"CRAB", "lobster", true, true}, Case{"gull", "", true, false},
                          Case{"Heron", "", false, false}}) {
        EXPECT_EQ(ActorAgentMapper::ActorToAgent(String(c.actor)), String(c.agent)) << c.actor;
        EXPECT_EQ(ActorAgentMapper::IsActorMapped(String(c.actor)), c.mapped) << c.actor;
        EXPECT_EQ(ActorAgentMapper::IsActionActor(String(c.actor)), c.action) << c.actor;
        // The parser has to agree with IsActorMapped and not with the agent text: "gull look"
        // gives GULL although its agent is empty, while "Heron look" still parses but gives no
        // actor.
        EXPECT_EQ(ParsedActor(c.actor), c.mapped ? Upper(c.actor) : String()) << c.actor;
    }
    // A loaded agent map without entries still leaves the mapper in charge.
    Cache("empty.amap", new AgentMap());
    SetPreference("Agent Map", String("empty.amap"));
    EXPECT_EQ(ActorAgentMapper::ActorToAgent(String("Crab")), String("lobster"));

    // Resetting the pin makes the next agent map count as a first load again.
    AgentMap::ResetGameAgentMapPin();
    auto* map = Cache("gull.amap", new AgentMap());
    map->SetActor(String("GULL"), String("gull"));
    SetPreference("Agent Map", String("gull.amap"));
    // There is no fallback for single actors: once the agent map has one entry, Crab, known to the
    // mapper alone, turns from "lobster" to unmapped. The mapper's action actors are hidden with
    // it, so Crab is no longer one.
    for (const Case& c : {Case{"Crab", "", false, false}, Case{"gull", "gull", true, false}}) {
        EXPECT_EQ(ActorAgentMapper::ActorToAgent(String(c.actor)), String(c.agent)) << c.actor;
        EXPECT_EQ(ActorAgentMapper::IsActorMapped(String(c.actor)), c.mapped) << c.actor;
        EXPECT_EQ(ActorAgentMapper::IsActionActor(String(c.actor)), c.action) << c.actor;
        EXPECT_EQ(ParsedActor(c.actor), c.mapped ? Upper(c.actor) : String()) << c.actor;
    }
}

// The mapper as stored: the actor table (a property set whose flags carry 0x40, one String key
// per actor) and the action actors (a set of names).
TEST_F(ActorMappingTest, TheMapperIsStoredAsTheTableGivesIt) {
    // An actor is stored as the CRC of its name and the agent as text, so the actor's spelling
    // cannot be recovered from the stream. The group is headed by the CRC of the value type's name
    // and its number of keys.
    const Bytes keys = ByteWriter()
                           .I32(0)  // no parents
                           .I32(1)  // one group of keys: Strings
                           .U64(GetTypeDescription<String>()->GetTypeNameSymbol().GetCRC())
                           .I32(1)
                           .U64(Symbol("Crab").GetCRC())
                           .Str("lobster")
                           .Get();
    const Bytes expected = ByteWriter()
                               .Append(Block(ByteWriter().I32(2).U32(0x40).Append(Block(keys)).Get()))  // mActorAgentMap
                               .Append(Block(ByteWriter().I32(1).Str("Gull").Get()))  // mActionActors
                               .Get();
    ActorAgentMapper written;
    ActorAgentMapper::SetAgent(written.mActorAgentMap, String("Crab"), String("lobster"));
    written.mActionActors.insert(String("Gull"));
    const StreamImage image = WriteImage(written);
    EXPECT_EQ(image.mMain, expected);

    // The bytes are read into a cached object so that the static lookups reach it through the
    // preference; this checks the loaded tables and not only the layout.
    auto* read = Cache("project.aam", new ActorAgentMapper());
    ASSERT_EQ(ReadBytes(*read, image.With(expected)), eMetaOp_Succeed);
    SetPreference("Actor to Agent Map", String("project.aam"));
    EXPECT_EQ(ActorAgentMapper::ActorToAgent(String("CRAB")), String("lobster"));
    EXPECT_TRUE(ActorAgentMapper::IsActionActor(String("gull")));
    // Gull is in the action set alone, and being an action actor does not make a name mapped.
    EXPECT_FALSE(ActorAgentMapper::IsActorMapped(String("Gull")));
}

TEST_F(ActorMappingTest, WithoutAMapperTheAnswersAreEmpty) {
    {
        ConsoleCapture console;
        EXPECT_EQ(ActorAgentMapper::ActorToAgent(String("Crab")), String());
        EXPECT_EQ(console.CountContaining("No actor-agent mapper could be loaded (the preference \"Actor to Agent Map\" "
                                          "names none)."), 1);
    }
    EXPECT_FALSE(ActorAgentMapper::IsActorMapped(String("Crab")));
    // Without a mapper the caller still gets a reference to a real, empty set. It has to be the
    // same object at each call, not one made anew.
    PropertySet& empty = GetActorAgentMap();
    EXPECT_EQ(&GetActorAgentMap(), &empty);
    EXPECT_EQ(empty.GetNumKeys(false), 0);
    EXPECT_EQ(GetActorAgentMapper().GetHandleObjectInfo(), nullptr);
}

// A mapper the preference names but that does not load is named as the game wrote it.
TEST_F(ActorMappingTest, AMapperThatDoesNotLoadIsNamed) {
    SetPreference("Actor to Agent Map", String("missing.aam"));
    ConsoleCapture console;
    EXPECT_EQ(ActorAgentMapper::ActorToAgent(String("Crab")), String());
    // The message has two forms: here it quotes the name held by the preference, while with no
    // preference set it quotes the preference's key.
    EXPECT_EQ(console.CountContaining("No actor-agent mapper could be loaded (\"missing.aam\")."), 1);
}

TEST_F(ActorMappingTest, TheActorsStyleGuideFollowsTheVariant) {
    // Asked before UseAgentMap, so there is neither an actor name nor an agent map; the result is
    // an empty handle.
    EXPECT_EQ(GetActorStyleGuide(String(), String("x")).GetHandleObjectInfo(), nullptr);
    UseAgentMap();
    EXPECT_EQ(GetActorStyleGuide(String("crab"), String()).GetObjectName(), Symbol("crab.style"));
    // The variant is not matched against a guide's name here: "anything" occurs in neither file
    // name, and a variant that is not empty is enough to choose the body guide.
    EXPECT_EQ(GetActorStyleGuide(String("Crab"), String("anything")).GetObjectName(), Symbol("crab-body.style"));
    // An actor missing from a loaded map gets an empty handle, not another actor's guide.
    EXPECT_EQ(GetActorStyleGuide(String("nobody"), String()).GetHandleObjectInfo(), nullptr);
}

}  // namespace actor_agent_mapper_test
