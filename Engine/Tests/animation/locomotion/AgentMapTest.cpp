#include <vector>

#include <gtest/gtest.h>

#include "animation/locomotion/AgentMap.h"
#include "animation/locomotion/LocomotionDB.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/LayoutTestSupport.h"

namespace agent_map_test {

using namespace layouttest;

namespace {

using Entry = AgentMap::AgentMapEntry;
using Info = LocomotionDB::AnimationInfo;

Entry MakeEntry(const char* actor, const char* model) {
    Entry entry;
    entry.mzName = actor;
    entry.mzActor = actor;
    entry.mazModels.insert(String(model));
    return entry;
}

AgentMap ThreeAgents() {
    AgentMap map;
    map.maAgents[String("crab")] = MakeEntry("Crab", "crab.d3dmesh");
    map.maAgents[String("ann")] = MakeEntry("Ann", "ann.d3dmesh");
    map.maAgents[String("mole")] = MakeEntry("Mole", "mole.d3dmesh");
    return map;
}

// One entry "walk" of a locomotion database as stored.
Bytes WalkEntry() {
    ByteWriter out;
    out.I32(1).Str("walk");
    out.U64(0x1122334455667788ull).I32(4 + 4 + 10).Str("walk_cycle").I32(LocomotionDB::Category_Move);  // mzName in a block
    out.F32(1.25f).F32(0.5f).F32(0.75f).F32(90.0f).F32(3.0f);
    out.Text("001001");  // mbMoveStart .. mbTurn
    return out.Get();
}

class AgentMapTypes : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Meta_RegisterAllTypes();  // keys name themselves through their text operation
    }
};

// The stored map: its block size (counting itself), then the count and the entries.
Bytes InBlock(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(4 + body.size())).Append(body).Get();
}

}  // namespace

TEST_F(AgentMapTypes, EntriesByPositionAndKey) {
    AgentMap map = ThreeAgents();
    ContainerInterface& agents = map.maAgents;
    struct Case {
        int position;
        const char* name;
    };
    for (const Case& c : {Case{0, "ann"}, Case{2, "mole"}, Case{3, ""}, Case{-1, "ann"}})
        EXPECT_EQ(agents.GetElementName(c.position), String(c.name)) << c.position;

    agents.RemoveElement(5);
    EXPECT_EQ(map.maAgents.size(), 3u);

    // A key set without a value becomes an empty entry; an existing key is reset.
    const String added("bosun");
    agents.SetElement(99, &added, nullptr, nullptr);
    ASSERT_NE(map.maAgents.FindValue(added), nullptr);
    EXPECT_TRUE(map.maAgents.FindValue(added)->mzActor.empty());
    const String crab("crab");
    agents.SetElement(0, &crab, nullptr, nullptr);
    EXPECT_TRUE(map.maAgents.FindValue(crab)->mazModels.empty());

    AgentMap none;
    EXPECT_EQ(static_cast<ContainerInterface&>(none.maAgents).GetElementName(0), String());

    LocomotionDB db;
    const String walk("walk");
    static_cast<ContainerInterface&>(db.maAnimInfoList).SetElement(0, &walk, nullptr, nullptr);
    const Info* info = db.maAnimInfoList.FindValue(walk);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->meCategory, LocomotionDB::Category_Idle);
    EXPECT_EQ(info->mu64TimeStamp, 0u);
    EXPECT_FALSE(info->mbTurn);

    // The category's value names: Category_None first, then from Category_Number down.
    const MetaMemberRecord* category = GetTypeDescription<Info>()->mpFirstMember->mpNextMember->mpNextMember;
    ASSERT_STREQ(category->mpName, "meCategory");
    std::vector<int32_t> values;
    for (const MetaValueName* name = category->mpFirstValueName; name != nullptr; name = name->mpNext)
        values.push_back(name->mValue);
    EXPECT_EQ(values, (std::vector<int32_t>{-1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_STREQ(category->mpFirstValueName->mpName, "Category_None");
}

TEST_F(AgentMapTypes, DescriptionsCopyDeeply) {
    MetaClassDescription* desc = GetTypeDescription<AgentMap>();
    EXPECT_STREQ(desc->mpExt, "amap");
    AgentMap source = ThreeAgents();
    alignas(AgentMap) unsigned char storage[sizeof(AgentMap)];
    desc->CopyConstructObject(storage, &source);
    auto* copy = reinterpret_cast<AgentMap*>(storage);
    source.maAgents.clear();
    ASSERT_EQ(copy->maAgents.size(), 3u);
    EXPECT_EQ(copy->maAgents.FindValue(String("mole"))->mazModels.count(String("mole.d3dmesh")), 1u);
    desc->DestroyObject(copy);
    desc->DeleteObject(nullptr);

    // A database copy has the entries and empty category lists, never the source's pointers.
    MetaClassDescription* dbDesc = GetTypeDescription<LocomotionDB>();
    EXPECT_STREQ(dbDesc->mpExt, "ldb");
    auto* db = static_cast<LocomotionDB*>(dbDesc->CreateObject());
    ASSERT_NE(db, nullptr);
    Info& walk = db->maAnimInfoList[String("walk")];
    walk.mfDuration = 2.0f;
    db->maCategoryLists[LocomotionDB::Category_Idle].AddElement(&walk);
    auto* dbCopy = static_cast<LocomotionDB*>(dbDesc->CreateObject());
    dbDesc->DestroyObject(dbCopy);
    dbDesc->CopyConstructObject(dbCopy, db);
    dbDesc->DeleteObject(db);
    EXPECT_EQ(dbCopy->maAnimInfoList[String("walk")].mfDuration, 2.0f);
    for (const DCArray<Info*>& list : dbCopy->maCategoryLists)
        EXPECT_TRUE(list.IsEmpty());
    dbDesc->DeleteObject(dbCopy);
}

TEST_F(AgentMapTypes, LocomotionDatabaseFiles) {
    LocomotionDB empty;
    const StreamImage image = WriteImage(empty);
    EXPECT_EQ(image.mMain, InBlock(ByteWriter().I32(0).Get()));

    LocomotionDB db;
    ASSERT_EQ(ReadBytes(db, image.With(InBlock(WalkEntry()))), eMetaOp_Succeed);
    const Info* walk = db.maAnimInfoList.FindValue(String("walk"));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->mu64TimeStamp, 0x1122334455667788ull);
    EXPECT_EQ(walk->mzName, String("walk_cycle"));
    EXPECT_EQ(walk->meCategory, LocomotionDB::Category_Move);
    EXPECT_EQ(walk->mfTurnAngle, 90.0f);
    EXPECT_TRUE(walk->mbMove);
    EXPECT_TRUE(walk->mbTurn);
    EXPECT_FALSE(walk->mbTurnLeft);
    for (const DCArray<Info*>& list : db.maCategoryLists)
        EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(WriteImage(db).mMain, InBlock(WalkEntry()));

    { // An entry count past the end of the file is refused.
      LocomotionDB refused;
      EXPECT_NE(ReadBytes(refused, image.With(InBlock(ByteWriter().I32(1000).Str("walk").Get()))), eMetaOp_Succeed); }
}

TEST_F(AgentMapTypes, AgentMapFiles) {
    // One agent "crab": name and actor "Crab", one model, no guides or idles.
    ByteWriter entry;
    entry.I32(1).Str("crab");
    entry.Append(InBlock(ByteWriter().Str("Crab").Get())).Append(InBlock(ByteWriter().Str("Crab").Get()));
    entry.Append(InBlock(ByteWriter().I32(1).Str("crab.d3dmesh").Get()));
    entry.Append(InBlock(ByteWriter().I32(0).Get())).Append(InBlock(ByteWriter().I32(0).Get()));
    AgentMap map;
    map.maAgents[String("crab")] = MakeEntry("Crab", "crab.d3dmesh");
    const StreamImage image = WriteImage(map);
    EXPECT_EQ(image.mMain, InBlock(entry.Get()));
    AgentMap read;
    ASSERT_EQ(ReadBytes(read, image.With(InBlock(entry.Get()))), eMetaOp_Succeed);
    ASSERT_NE(read.maAgents.FindValue(String("crab")), nullptr);
    EXPECT_EQ(read.maAgents.FindValue(String("crab"))->mazModels.count(String("crab.d3dmesh")), 1u);
}

TEST_F(AgentMapTypes, HandlesShareOneRecord) {
    Handle<AgentMap> first;
    first.SetObject(Symbol("project.amap"));
    HandleObjectInfo* info = first.GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    const int32_t before = info->GetRefCount();

    MetaClassDescription* desc = GetTypeDescription<Handle<AgentMap>>();
    alignas(Handle<AgentMap>) unsigned char storage[sizeof(Handle<AgentMap>)];
    desc->CopyConstructObject(storage, &first);
    auto* copy = reinterpret_cast<Handle<AgentMap>*>(storage);
    EXPECT_EQ(copy->GetHandleObjectInfo(), info);
    EXPECT_EQ(info->GetRefCount(), before + 1);
    desc->DestroyObject(copy);
    EXPECT_EQ(info->GetRefCount(), before);

    Handle<AgentMap> none;
    desc->CopyConstructObject(storage, &none);
    EXPECT_EQ(copy->GetHandleObjectInfo(), nullptr);
    desc->DestroyObject(copy);

    // Set by the same name twice: the same record, one reference.
    Handle<LocomotionDB> db;
    db.SetObject(Symbol("walks.ldb"));
    HandleObjectInfo* dbInfo = db.GetHandleObjectInfo();
    const int32_t held = dbInfo->GetRefCount();
    db.SetObject(Symbol("walks.ldb"));
    EXPECT_EQ(db.GetHandleObjectInfo(), dbInfo);
    EXPECT_EQ(dbInfo->GetRefCount(), held);
}

// ---- Lookups and editing ----------------------------------------------------------------

namespace {

// Bob (actor "BOB", models m and Shell) and ann (actor "bob", model shell): ann sorts after Bob.
AgentMap Crew() {
    AgentMap map;
    map.SetActor(String("BOB"), String("Bob"));
    map.AddModel(String("m"), String("Bob"));
    map.AddModel(String("Shell"), String("Bob"));
    map.SetActor(String("bob"), String("ann"));
    map.AddModel(String("shell"), String("ann"));
    return map;
}

}  // namespace

TEST(AgentMapLookups, AnswerByNameIgnoringCaseInKeyOrder) {
    const AgentMap map = Crew();
    const String m("m"), shell("SHELL"), bob("bob"), ann("ann"), missing("nobody");
    struct Case {
        const char* what;
        String answer;
        const char* expected;
    };
    const Case cases[] = {
        {"actor in other case: the first key (Bob < ann)", map.ActorToAgent(String("Bob")), "Bob"},
        {"actor by symbol", map.ActorSymbolToAgent(Symbol("BOB")), "Bob"},
        {"no such actor", map.ActorToAgent(String("CRAB")), ""},
        {"agent to actor, case ignored", map.AgentToActor(String("ANN")), "bob"},
        {"first model", map.AgentToModels(String("bob")), "Shell"},
        {"model after Shell", map.AgentToModels(String("bob"), &shell), "m"},
        {"after the last model", map.AgentToModels(String("bob"), &m), ""},
        {"after a model not listed", map.AgentToModels(String("bob"), &missing), ""},
        {"first agent of shell", map.ModelToAgents(String("shell")), "Bob"},
        {"next agent of shell", map.ModelToAgents(String("shell"), &bob), "ann"},
        {"after the last agent", map.ModelToAgents(String("shell"), &ann), ""},
        {"after an agent not listed", map.ModelToAgents(String("shell"), &missing), ""},
        {"exact model", map.ModelToAgentsExact(String("shell")), "ann"},
        {"exact model, other case", map.ModelToAgentsExact(String("SHELL")), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, String(c.expected)) << c.what;
    Set<String> agents;
    map.GetAgents(agents);
    EXPECT_EQ(agents.size(), 2u);
}

// A walk fed its own answers, as the script functions walk: at most `limit` steps.
template <typename Step>
std::vector<String> AgentMapWalk(Step step, size_t limit = 8) {
    std::vector<String> seen;
    for (String name = step(nullptr); !name.empty() && seen.size() < limit; name = step(&name))
        seen.push_back(name);
    return seen;
}

TEST(AgentMapLookups, WalksVisitNamesThatDifferOnlyInCaseOnce) {
    // Two agents whose names differ only in case, as a built map may hold them.
    AgentMap map;
    for (const char* agent : {"A", "a"}) {
        AgentMap::AgentMapEntry& entry = map.maAgents[String(agent)];
        entry.mzName = String(agent);
        entry.mazModels.insert(String("x"));
    }
    map.AddModel(String("m"), String("a"));
    map.AddModel(String("M"), String("a"));
    // The first entry found ignoring case ("A") holds x, m and M.
    const std::vector<String> models =
        AgentMapWalk([&](const String* previous) { return map.AgentToModels(String("a"), previous); });
    EXPECT_EQ(models, (std::vector<String>{String("M"), String("m"), String("x")}));
    const std::vector<String> agents =
        AgentMapWalk([&](const String* previous) { return map.ModelToAgents(String("x"), previous); });
    EXPECT_EQ(agents, (std::vector<String>{String("A"), String("a")}));
    // A previous name that none equals byte for byte follows the first equal ignoring case.
    const String shouted("X"), absent("mM");
    EXPECT_EQ(map.AgentToModels(String("a"), &shouted), String());
    EXPECT_EQ(map.AgentToModels(String("a"), &absent), String());
    const String otherCase("Q");
    EXPECT_EQ(map.ModelToAgents(String("x"), &otherCase), String());
}

TEST_F(AgentMapTypes, GuidesAndStyleIdlesSelectByMark) {
    AgentMap map;
    EXPECT_TRUE(map.AddGuide(String("Styles/crab.style"), String("crab")));
    EXPECT_TRUE(map.AddGuide(String("pack!crab-body.old.style"), String("crab")));
    EXPECT_FALSE(map.AddGuide(String("STYLES/CRAB.STYLE"), String("crab")));  // only the case differs
    map.AddModel(String("Crab.d3dmesh"), String("crab"));
    map.AddModel(String("crab.d3dmesh"), String("crab"));  // models keep both
    EXPECT_EQ(map.FindEntry(String("crab"))->mazModels.size(), 2u);
    EXPECT_TRUE(map.AddStyleIdle(String("idles\\crab_idles.prop"), String("crab")));
    EXPECT_TRUE(map.AddStyleIdle(String("crab_idles-BODY.prop"), String("crab")));

    EXPECT_EQ(map.GetAgentStyleGuideName(String("CRAB"), false), String("crab.style"));
    EXPECT_EQ(map.GetAgentStyleGuideName(String("crab"), true), String("crab-body.old.style"));
    EXPECT_EQ(map.GetAgentStyleGuideName(String("lobster"), false), String(""));
    EXPECT_EQ(map.GetAgentStyleIdleProperties(String("crab"), true).GetObjectName(), Symbol("crab_idles-BODY.prop"));
    EXPECT_EQ(map.GetAgentStyleIdleProperties(String("crab"), false).GetObjectName(), Symbol("crab_idles.prop"));
    const String first = map.AgentToGuides(String("crab"));
    EXPECT_EQ(map.GuideToAgents(first), String("crab"));
    EXPECT_EQ(map.AgentToGuides(String("crab"), &first), String("pack!crab-body.old.style"));
}

TEST(AgentMapLookups, EditingAndChecksum) {
    AgentMap map;
    EXPECT_EQ(map.ComputeCRC(), 0u);
    map.SetActor(String("BOB"), String("Bob"));
    map.AddModel(String("m"), String("Bob"));
    EXPECT_EQ(map.ComputeCRC(), 0xEF3F48A5u);  // the standard CRC-32 of "BobBOBm"

    EXPECT_FALSE(map.RemoveAgent(String("BOB")));  // found ignoring case, erased only by its key
    EXPECT_TRUE(map.HasEntries());
    map.ClearModels(String());
    EXPECT_TRUE(map.FindEntry(String("bob"))->mazModels.empty());
    map.ClearActor(String("bob"));
    EXPECT_TRUE(map.AgentToActor(String("Bob")).empty());
    EXPECT_TRUE(map.RemoveAgent(String("Bob")));
    map.SetActor(String("A"), String("x"));
    map.SetActor(String("B"), String("y"));
    EXPECT_TRUE(map.RemoveAgent(String()));
    EXPECT_FALSE(map.HasEntries());
}

}  // namespace agent_map_test
