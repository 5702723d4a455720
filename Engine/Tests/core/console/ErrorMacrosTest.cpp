/*
 * Runs the KV_FAIL_COND macros inside four small guard functions and checks what those return,
 * whether the code after the guard runs, and what a ConsoleCapture holds afterwards. The two void
 * helpers raise gReached once they pass their guard, so a test sets it to 0 before reading it.
 */
#include <gtest/gtest.h>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "support/engine/ConsoleCapture.h"

namespace {

bool ReadCount(int count, int bytesLeft, const char* name) {
    // With 8 bytes left, 8 / 4 = 2 elements fit, so a count of 2 passes and 10 fails. Dividing the
    // bytes, not multiplying the count, keeps a huge count from overflowing.
    KV_FAIL_COND_V_MSG(count > bytesLeft / 4, false, "Truncated array in '%s'", name);
    return true;
}

int gReached = 0;
void Touch(const int* value) {
    KV_FAIL_COND_MSG(value == nullptr, "No value to touch");
    ++gReached;
}

int Checked(int divisor) {
    // Must stay ahead of the division, because an integer division by zero is undefined.
    KV_FAIL_COND_V(divisor == 0, -1);
    return 100 / divisor;
}

void CheckedVoid(bool broken) {
    KV_FAIL_COND(broken);
    ++gReached;
}

}  // namespace

TEST(ErrorMacros, FailurePrintsOneErrorLineAndReturns) {
    { // The condition holds: one line at the error level with the message and the place.
        ConsoleCapture console;
        EXPECT_FALSE(ReadCount(10, 8, "mKeys"));
        ASSERT_EQ(console.GetLineCount(), 1u);
        const ConsoleCapture::Line line = console.GetLines()[0];
        EXPECT_EQ(line.mLevel, kConsoleLevel_Error);
        EXPECT_FALSE(line.mbHasChannel);
        EXPECT_NE(line.mText.find("Truncated array in 'mKeys'"), std::string::npos) << line.mText;
        EXPECT_NE(line.mText.find("ErrorMacrosTest.cpp:"), std::string::npos) << line.mText;
    }
    { // The void form.
        ConsoleCapture console;
        gReached = 0;
        Touch(nullptr);
        EXPECT_EQ(gReached, 0);
        EXPECT_TRUE(console.Contains("No value to touch"));
    }
    { // The forms without a message name the condition.
        ConsoleCapture console;
        EXPECT_EQ(Checked(0), -1);
        CheckedVoid(true);
        // The condition is quoted as spelled in the macro call, so renaming the parameter changes
        // this text.
        EXPECT_EQ(console.CountContaining("Condition \"divisor == 0\" is true."), 1);
        EXPECT_EQ(console.CountContaining("Condition \"broken\" is true."), 1);
    }
}

TEST(ErrorMacros, NothingHappensWhileTheConditionIsFalse) {
    ConsoleCapture console;
    gReached = 0;
    const int value = 1;
    EXPECT_TRUE(ReadCount(2, 8, "mKeys"));
    Touch(&value);
    EXPECT_EQ(Checked(4), 25);
    CheckedVoid(false);
    // One step from Touch and one from CheckedVoid.
    EXPECT_EQ(gReached, 2);
    EXPECT_EQ(console.GetLineCount(), 0u);
}

TEST(ErrorMacros, ReportingLeavesTheConsoleLevelAlone) {
    ConsoleCapture console;
    ConsoleBase::Get().SetLevel(2);
    EXPECT_FALSE(ReadCount(10, 8, "x"));
    EXPECT_EQ(ConsoleBase::Get().GetLevel(), 2);
    ConsoleBase::Get().SetLevel(0);
}
