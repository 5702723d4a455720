// Clip filters: which agents and resources pass, and the conversions from the older stored
// forms of the per-agent filter and the acting status.
#include <gtest/gtest.h>

#include "animation/chores/ClipResourceFilter.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"

namespace {

// The flag reverses what the list means: without it just the listed resources pass, with it
// everything but the listed ones does.
ClipResourceFilter Clip(bool exclusive, std::initializer_list<const char*> resources) {
    ClipResourceFilter filter;
    filter.mbExclusiveMode = exclusive;
    for (const char* name : resources)
        filter.mResources.insert(Symbol(name));
    return filter;
}

// Runs the conversion operation of the target's type directly and returns its result code. The
// target is changed in place, so callers prepare it first and inspect it afterwards.
template <class Source>
int Convert(void* target, MetaClassDescription* targetDesc, const Source& source) {
    // The source travels as an untyped pointer, and the description beside it is how the
    // conversion tells which older form it was given.
    MetaConvertValueData data{&source, GetTypeDescription<Source>()};
    return Meta_RunOperation(eMetaOperation_ConvertValue, target, targetDesc, nullptr, &data);
}

}  // namespace

TEST(ClipResourceFilter, ResourcesAndAgentsPass) {
    EXPECT_FALSE(Clip(false, {}).Passes(Symbol("walk")));  // lists nothing, passes nothing
    EXPECT_TRUE(Clip(true, {}).Passes(Symbol("walk")));    // excludes nothing, passes all
    EXPECT_TRUE(Clip(false, {"walk"}).Passes(Symbol("walk")));
    EXPECT_FALSE(Clip(true, {"walk"}).Passes(Symbol("walk")));

    struct Case {
        const char* name;
        bool exclusive;
        const char* agent;
        const char* resource;
        bool included;
        bool passes;
    };
    PerAgentClipResourceFilter filter;
    // "Guard" is put on both lists on purpose: the rows below expect it to be included, so an
    // entry here outweighs the exclusion.
    filter.mIncludedAgents[String("Guard")] = Clip(false, {"walk"});
    filter.mExcludedAgents.insert(String("Guard"));
    filter.mExcludedAgents.insert(String("Crab"));
    // "Boat" is on neither list, so the mode alone decides: included when exclusive, left out
    // otherwise. "Guard" ignores the mode, but its own filter still stops "run", which is why that
    // row is included and yet does not pass.
    const Case cases[] = {
        {"listed agent, listed resource", true, "Guard", "walk", true, true},
        {"listed agent, other resource", true, "Guard", "run", true, false},
        {"listed agent, names differ in case", true, "GUARD", "walk", true, true},
        {"excluded agent", true, "crab", "walk", false, false},
        {"any other agent in exclusive mode", true, "Boat", "run", true, true},
        {"any other agent otherwise", false, "Boat", "run", false, false},
        {"listed agent otherwise", false, "guard", "walk", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter.mbExclusiveMode = c.exclusive;
        // Any non-null value would do, as it is only compared with null. Starting from null would
        // hide a call that forgets to clear the pointer for an agent without a clip filter.
        const ClipResourceFilter* own = reinterpret_cast<const ClipResourceFilter*>(&filter);
        EXPECT_EQ(filter.IsAgentIncluded(String(c.agent), &own), c.included);
        // Just "Guard" has a clip filter of its own, so the pointer must be null for "crab" and
        // "Boat" whether or not they are included. Lowering the case lets the three spellings of
        // "Guard" match.
        EXPECT_EQ(own != nullptr, String(c.agent).ToLowerCopy() == String("guard"));
        EXPECT_EQ(filter.Passes(String(c.agent), Symbol(c.resource)), c.passes);
    }
    // A default filter includes every agent with no clip filter: everything passes.
    EXPECT_TRUE(PerAgentClipResourceFilter().Passes(String("Anyone"), Symbol("anything")));
}

TEST(ClipResourceFilter, ConvertsOlderForms) {
    Meta_RegisterAllTypes();
    MetaClassDescription* desc = GetTypeDescription<PerAgentClipResourceFilter>();
    using OldMap = Map<String, Set<Symbol>>;
    { // The "all" key alone: exclusive mode, empty lists.
        OldMap old;
        old[String("chore clip filter all")].insert(Symbol("walk"));
        PerAgentClipResourceFilter filter;
        // Set to false beforehand, so the true checked below can only come from the conversion.
        filter.mbExclusiveMode = false;
        EXPECT_EQ(Convert(&filter, desc, old), eMetaOp_Succeed);
        EXPECT_TRUE(filter.mbExclusiveMode);
        EXPECT_TRUE(filter.mIncludedAgents.empty());
        EXPECT_TRUE(filter.Passes(String("Anyone"), Symbol("run")));
    }
    { // An agent whose set holds the "all" name passes every resource; others are left out.
        // The comparer makes this a different map type from OldMap, and the conversion has to
        // recognise both.
        Map<String, Set<Symbol>, StringCompareCaseInsensitive> old;
        old[String("Guard")].insert(Symbol("walk"));
        old[String("Guard")].insert(Symbol(String(kChoreClipFilterAll)));
        PerAgentClipResourceFilter filter;
        EXPECT_EQ(Convert(&filter, desc, old), eMetaOp_Succeed);
        EXPECT_FALSE(filter.mbExclusiveMode);
        ASSERT_EQ(filter.mIncludedAgents.size(), 1u);
        // "Every resource" is expressed as an exclusive filter that excludes nothing. The "walk"
        // stored beside the "all" name is redundant and does not survive.
        EXPECT_TRUE(filter.mIncludedAgents.begin()->second.mbExclusiveMode);
        EXPECT_TRUE(filter.mIncludedAgents.begin()->second.mResources.empty());
        EXPECT_TRUE(filter.Passes(String("guard"), Symbol("anything")));
        // "walk" was listed for "Guard" alone, and with the exclusive mode off an agent without an
        // entry is left out whatever the resource.
        EXPECT_FALSE(filter.Passes(String("Boat"), Symbol("walk")));
    }
    { // Plain resource names: exactly those pass.
        OldMap old;
        old[String("Guard")].insert(Symbol("walk"));
        old[String("Guard")].insert(Symbol("run"));
        PerAgentClipResourceFilter filter;
        // Without the "all" name the agent gets a filter that is not exclusive, so "run" and
        // "walk" pass and "jump" does not.
        EXPECT_EQ(Convert(&filter, desc, old), eMetaOp_Succeed);
        EXPECT_TRUE(filter.Passes(String("Guard"), Symbol("run")));
        EXPECT_TRUE(filter.Passes(String("Guard"), Symbol("walk")));
        EXPECT_FALSE(filter.Passes(String("Guard"), Symbol("jump")));
        EXPECT_FALSE(filter.Passes(String("Boat"), Symbol("walk")));
    }
    { // Another source type goes to the default conversion, which changes nothing here.
        Map<String, String> other;
        other[String("Guard")] = String("walk");
        PerAgentClipResourceFilter filter;
        // Only a result other than success is required here; the empty list then shows that a
        // refused conversion leaves no partial entries behind.
        EXPECT_NE(Convert(&filter, desc, other), eMetaOp_Succeed);
        EXPECT_TRUE(filter.mIncludedAgents.empty());
    }
    MetaClassDescription* status = GetTypeDescription<AutoActStatus>();
    AutoActStatus acting;
    // The older form of the status is a plain 32-bit integer, whose value is taken over as it is.
    EXPECT_EQ(Convert(&acting, status, int32_t{2}), eMetaOp_Succeed);
    EXPECT_EQ(acting.m_Status, 2);
    // A float is refused rather than cut down to 3, and the 2 from the conversion before it must
    // still be there.
    EXPECT_NE(Convert(&acting, status, 3.0f), eMetaOp_Succeed);
    EXPECT_EQ(acting.m_Status, 2);
    EXPECT_EQ(status->mpFirstMember->mFlags, static_cast<uint32_t>(kMetaMember_EnumValues));
}
