/*
 * Exercises the helpers that work on a plain array of command contexts, each a command with its
 * position in the line. One filters contexts into a second array, one inserts by position, and one
 * fills in the target kind of stops from the starts before them. The last depends on array order,
 * which is the order that insertion keeps.
 */
#include <gtest/gtest.h>

#include "acting/commands/ActingCommandSequence.h"

namespace acting_command_sequence_test {

using Context = ActingCommandSequence::Context;

// Sets the four values that the helpers look at and leaves the rest of the context as constructed,
// without parsing any text.
Context MakeContext(const char* actor, int32_t target, int32_t action, float position) {
    Context context;
    context.mCommand.mActorName = actor;
    context.mCommand.mTargetKind = target;
    context.mCommand.mActionKind = action;
    context.mPosition = position;
    return context;
}

TEST(ActingCommandSequence, SelectingCopiesTheContextsThatFit) {
    DCArray<Context> source;
    source.AddElement(MakeContext("look", 1, 0, 0.1f));
    source.AddElement(MakeContext("LOOK", 0, 1, 0.2f));
    source.AddElement(MakeContext("bob", 1, 1, 0.3f));
    DCArray<Context> out;
    // A leftover entry shows that the output is replaced, not extended: three contexts come out,
    // not four.
    out.AddElement(MakeContext("stale", 0, 0, 0.0f));
    ActingCommandSequence::SelectContexts(source, out, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(out.GetSize(), 3);
    // Names compare without case, so both look and LOOK match, and they keep their source order.
    const String look("Look");
    ActingCommandSequence::SelectContexts(source, out, std::nullopt, std::nullopt, &look);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_FLOAT_EQ(out[1].mPosition, 0.2f);
    // Both filters apply together. The look context fits one value and LOOK the other, so just
    // bob, with 1 and 1, gets through.
    ActingCommandSequence::SelectContexts(source, out, 1, 1, nullptr);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].mCommand.mActorName, String("bob"));
    ActingCommandSequence::SelectContexts(DCArray<Context>(), out, std::nullopt, std::nullopt, nullptr);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(ActingCommandSequence, InsertingKeepsLineOrderAndAppendingGrowsByTen) {
    DCArray<Context> contexts;
    for (float position : {0.2f, 0.5f})
        ActingCommandSequence::InsertContextByPosition(contexts, MakeContext("first", 0, 0, position));
    EXPECT_EQ(contexts.GetCapacity(), 10);
    // At equal positions the new context goes behind those already there, so second lands after
    // the first one at 0.5.
    ActingCommandSequence::InsertContextByPosition(contexts, MakeContext("second", 0, 0, 0.5f));
    Context* front = ActingCommandSequence::InsertContextByPosition(contexts, MakeContext("front", 0, 0, 0.1f));
    ASSERT_EQ(contexts.GetSize(), 4);
    EXPECT_EQ(front, &contexts[0]);
    const char* expected[] = {"front", "first", "first", "second"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(contexts[i].mCommand.mActorName, String(expected[i])) << i;
    // Six more on top of four fill the ten places exactly without growing; the eleventh is what
    // takes the capacity to 20.
    for (int i = 0; i < 6; ++i)
        contexts.AddElement(MakeContext("more", 0, 0, 1.0f));
    EXPECT_EQ(contexts.GetCapacity(), 10);
    contexts.AddElement(MakeContext("eleventh", 0, 0, 1.0f));
    EXPECT_EQ(contexts.GetCapacity(), 20);
}

TEST(ActingCommandSequence, PlainStopsInheritTheKindOfTheStartTheyStop) {
    DCArray<Context> contexts;
    contexts.AddElement(MakeContext("bob", 3, 1, 0.0f));  // nothing before it: stays 3
    contexts.AddElement(MakeContext("bob", 1, 0, 0.1f));
    contexts.AddElement(MakeContext("ann", 0, 0, 0.2f));
    // Looks back past ann to the earlier bob, ignoring case, and takes its kind 1. Taking the
    // nearest start whatever its actor would give 0.
    contexts.AddElement(MakeContext("BOB", 3, 1, 0.3f));
    ActingCommandSequence::InheritFirstKinds(contexts);
    EXPECT_EQ(contexts[0].mCommand.mTargetKind, 3);
    EXPECT_EQ(contexts[3].mCommand.mTargetKind, 1);
}

}  // namespace acting_command_sequence_test
