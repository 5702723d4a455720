/*
 * Runs short Lua chunks against the vector, quaternion and ray functions of the script API and
 * compares the text they return with expected values. Each test gets a new script state, in which
 * SetUp defines Lua helpers that turn a result into one string. Two tests walk a table of chunk
 * and expected text, one for functions that return a result and one for the forms that write into
 * their first argument. The last test passes wrong arguments while the console is captured, so it
 * checks the fallback values as well as the reports.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A script state with the bindings and the helpers V and Q that print vectors and quaternions
// to four places (negative zero as zero).
class MathScriptFunctions : public ::testing::Test {
protected:
    // RunChunk takes no state, so the helpers can only be defined once mState exists. F tests the
    // formatted text and not the number: a rounding error such as -0.00001 formats as "-0.0000"
    // and so also prints as "0.0000". Without that, rows that end in a rotation could differ by a
    // sign alone.
    void SetUp() override {
        ScriptApi_Register();
        mState = std::make_unique<ScopedScriptState>();
        RunChunk(R"(
            function F(n) local s = string.format("%.4f", n) return s == "-0.0000" and "0.0000" or s end
            function V(v) return F(v.x) .. " " .. F(v.y) .. " " .. F(v.z) end
            function Q(q) return F(q.x) .. " " .. F(q.y) .. " " .. F(q.z) .. " " .. F(q.w) end
        )");
    }
    // Globals set by a chunk end with the state, so no test sees those of another.
    void TearDown() override { mState.reset(); }
    std::unique_ptr<ScopedScriptState> mState;
};

// The chunk has to return a string, or a value whose text equals mExpected. Both pointers refer to
// string literals, so nothing here owns memory.
struct MathCase {
    const char* mChunk;
    const char* mExpected;
};

}  // namespace

// The rows fix the units, which differ between functions. Quaternion, QuaternionGetEuler and the
// three delta functions use radians, so a quarter turn is 1.5708. MathGetEulars and
// MathRotateAroundAxis use degrees, so it is 90 there. Forward is +Z: a quaternion made from +X
// alone turns +Z onto it, a quarter turn about Y, which gives sin 45° = cos 45° = 0.7071.
TEST_F(MathScriptFunctions, ComputesTheValuesWorkedByHand) {
    // Some rows worked through: (3, 0, 4) has length 5, so normalizing to 10 doubles it to (6, 0,
    // 8). Projecting (2, 3, 0) on (0, 2, 0) gives 6 / 4 = 1.5 times the axis, so (0, 3, 0).
    // VectorClamp takes the maximum first and then a minimum, but a fourth argument leaves the
    // minimum unused. Half of a quarter turn by slerp is 45°, stored as sin 22.5° = 0.3827 and cos
    // 22.5° = 0.9239. Degenerate input such as a zero vector or a parallel ray gives zeros or the
    // identity.
    const MathCase cases[] = {
        {"return V(Vector())", "0.0000 0.0000 0.0000"},
        {"return V(Vector(1, 2))", "1.0000 2.0000 0.0000"},
        {"return V(Vector(1, 2, 3))", "1.0000 2.0000 3.0000"},
        {"return V(Vector({x = 4, y = 5, z = 6}))", "4.0000 5.0000 6.0000"},
        {"return select('#', Vector(1, 2, 3, 4)) .. ' ' .. select(4, Vector(1, 2, 3, 4))", "4 4"},
        {"return V(VectorNormalize(Vector(3, 0, 4), 10))", "6.0000 0.0000 8.0000"},
        {"return V(VectorNormalize(Vector(3, 0, 4)))", "0.6000 0.0000 0.8000"},
        {"return V(VectorNormalize(Vector()))", "0.0000 0.0000 0.0000"},
        {"return V(VectorSetLength(Vector(0, 2, 0), 5))", "0.0000 5.0000 0.0000"},
        {"return V(VectorClamp(Vector(0, 0, 10), 5))", "0.0000 0.0000 5.0000"},
        {"return V(VectorClamp(Vector(0, 0, 1), 5, 2))", "0.0000 0.0000 2.0000"},
        {"return V(VectorClamp(Vector(0, 0, 1), 5, 2, 'extra'))", "0.0000 0.0000 1.0000"},
        {"return F(VectorGetYawDelta(Vector(0, 0, 1), Vector(1, 0, 0)))", "1.5708"},
        {"return F(VectorGetPitchDelta(Vector(0, 0, 1), Vector(0, -1, 0)))", "1.5708"},
        {"return F(VectorGetRollDelta(Vector(1, 0, 0), Vector(0, 1, 0)))", "1.5708"},
        {"return V(VectorAdd(Vector(1, 2, 3), Vector(1, 1, 1)))", "2.0000 3.0000 4.0000"},
        {"return V(VectorSubtract(Vector(1, 2, 3), Vector(1, 1, 1)))", "0.0000 1.0000 2.0000"},
        {"return V(VectorScale(Vector(1, 2, 3), 2))", "2.0000 4.0000 6.0000"},
        {"return V(VectorNegate(Vector(1, -2, 3)))", "-1.0000 2.0000 -3.0000"},
        {"return V(VectorCross(Vector(1, 0, 0), Vector(0, 1, 0)))", "0.0000 0.0000 1.0000"},
        {"return F(VectorDot(Vector(1, 2, 3), Vector(4, 5, 6)))", "32.0000"},
        {"return F(VectorLength(Vector(3, 4, 0))) .. F(VectorLengthSq(Vector(3, 4, 0)))", "5.000025.0000"},
        {"return F(VectorDistance(Vector(1, 1, 1), Vector(1, 4, 5))) .. F(VectorDistanceSq(Vector(1, 1, 1), Vector(1, 4, 5)))",
         "5.000025.0000"},
        {"return V(VectorProject(Vector(2, 3, 0), Vector(0, 2, 0)))", "0.0000 3.0000 0.0000"},
        {"return tostring(VectorCompare(Vector(1, 2, 3), Vector(1, 2, 3.00001)))", "true"},
        {"return tostring(VectorCompare(Vector(1, 2, 3), Vector(1, 2, 3.1)))", "false"},
        {"return tostring(VectorIsFinite(Vector(1, 2, 3)))", "true"},
        {"return tostring(VectorIsFinite(Vector(1, 1/0, 3)))", "false"},
        {"return tostring(VectorIsFinite(Vector(0/0, 0, 0)))", "false"},
        {"return Q(Quaternion())", "0.0000 0.0000 0.0000 1.0000"},
        {"return Q(Quaternion(Vector(1, 0, 0)))", "0.0000 0.7071 0.0000 0.7071"},
        {"return Q(Quaternion(Vector(0, 0, 0)))", "0.0000 0.0000 0.0000 1.0000"},
        {"return Q(Quaternion(Vector(0, 2, 0), math.pi))", "0.0000 1.0000 0.0000 0.0000"},
        {"return Q(Quaternion(0, 0, 0, 2))", "0.0000 0.0000 0.0000 1.0000"},
        {"return select('#', Quaternion(1, 2, 3))", "3"},
        {"return V(QuaternionGetForward(Quaternion(Vector(1, 0, 0))))", "1.0000 0.0000 0.0000"},
        {"return V(QuaternionGetEuler(Quaternion(Vector(1, 0, 0))))", "0.0000 1.5708 0.0000"},
        {"return V(MathGetEulars(Vector(0, 1, 0)))", "-90.0000 0.0000 0.0000"},
        {"return V(MathGetEulars(Vector(1, 0, 0)))", "0.0000 90.0000 0.0000"},
        {"return V(MathRotateAroundAxis(Vector(1, 0, 0), Vector(0, 1, 0), 180))", "-1.0000 0.0000 0.0000"},
        {"return V(MathRotateAroundAxis(Vector(0, 0, 1), Vector(0, 1, 0), 90))", "1.0000 0.0000 0.0000"},
        // b first, then a: a quarter turn about Y after one about X sends +Z to -Y, then stays.
        {"local a = Quaternion(Vector(0, 1, 0), math.pi / 2) local b = Quaternion(Vector(1, 0, 0), math.pi / 2) "
         "local c = QuaternionComposite(a, b) "
         "return V(MathRotateAroundAxis(Vector(0, 0, 1), Vector(1, 0, 0), 90)) .. '|' .. "
         "V(QuaternionGetForward(c))",
         "0.0000 -1.0000 0.0000|0.0000 -1.0000 0.0000"},
        {"return Q(QuaternionSlerp(Quaternion(), Quaternion(Vector(0, 1, 0), math.pi / 2), 0.5))",
         "0.0000 0.3827 0.0000 0.9239"},
        {"return V(MathRayPlaneIntersect(Vector(0, 5, 0), Vector(0, -1, 0), Vector(0, 1, 0), Vector(0, 1, 0)))",
         "0.0000 1.0000 0.0000"},
        {"return V(MathRayPlaneIntersect(Vector(0, 5, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 1, 0)))",
         "0.0000 0.0000 0.0000"},
        {"return tostring(MathDoRayAndPlaneIntersect(Vector(), Vector(1, 0, 0), Vector(), Vector(0, 1, 0)))", "false"},
        {"return tostring(MathDoRayAndPlaneIntersect(Vector(), Vector(1, 1, 0), Vector(), Vector(0, 1, 0)))", "true"},
        {"return F(MathPointLineDistance(Vector(0, 3, 0), Vector(-1, 0, 0), Vector(1, 0, 0)))", "3.0000"},
        {"return tostring(MathRayAgentIntersect(Vector(), Vector(1, 0, 0), 'nobody'))", "nil"},
    };
    // EXPECT goes on after a failure, and the chunk is printed because every row would otherwise
    // report the same source line.
    for (const MathCase& c : cases)
        EXPECT_EQ(RunChunk(c.mChunk), c.mExpected) << c.mChunk;
}

// A table argument is read but not written back by VectorAddInPlace, so t stays (1, 2, 3).
// VectorSet is the exception: it fills the fields of a table too, and the missing third number
// becomes 0.
TEST_F(MathScriptFunctions, InPlaceFormsWriteIntoVectorsButNotIntoTables) {
    // The cross product row also guards the order of writes. X cross Y needs the old x for its z,
    // 1 * 1 - 0 * 0 = 1; storing the new x = 0 first would leave (0, 0, 0). The last row shows
    // that an in-place call returns no value at all, not nil.
    const MathCase cases[] = {
        {"local v = Vector(1, 2, 3) VectorAddInPlace(v, Vector(1, 1, 1)) return V(v)", "2.0000 3.0000 4.0000"},
        {"local t = {x = 1, y = 2, z = 3} VectorAddInPlace(t, Vector(1, 1, 1)) return V(t)", "1.0000 2.0000 3.0000"},
        {"local t = {x = 1, y = 2, z = 3} VectorSet(t, 7, 8) return V(t)", "7.0000 8.0000 0.0000"},
        {"local v = Vector(1, 2, 3) VectorSet(v, 4, 5, 6) return V(v)", "4.0000 5.0000 6.0000"},
        {"local v = Vector(1, 2, 3) VectorSubtractInPlace(v, Vector(1, 1, 1)) return V(v)", "0.0000 1.0000 2.0000"},
        {"local v = Vector(1, 0, 0) VectorCrossInPlace(v, Vector(0, 1, 0)) return V(v)", "0.0000 0.0000 1.0000"},
        {"local v = Vector(1, 2, 3) VectorScaleInPlace(v, 3) return V(v)", "3.0000 6.0000 9.0000"},
        {"local v = Vector(1, 2, 3) VectorNegateInPlace(v) return V(v)", "-1.0000 -2.0000 -3.0000"},
        {"local v = Vector(0, 0, 9) VectorNormalizeInPlace(v) return V(v)", "0.0000 0.0000 1.0000"},
        {"local v = Vector(0, 0, 9) VectorSetLengthInPlace(v, 2) return V(v)", "0.0000 0.0000 2.0000"},
        {"local v = Vector(0, 0, 9) VectorClampInPlace(v, 4) return V(v)", "0.0000 0.0000 4.0000"},
        {"return select('#', VectorAddInPlace(Vector(), Vector()))", "0"},
    };
    for (const MathCase& c : cases)
        EXPECT_EQ(RunChunk(c.mChunk), c.mExpected) << c.mChunk;
}

// A wrong argument must not stop the chunk: each call still returns a value computed from the
// fallback.
TEST_F(MathScriptFunctions, MissingAndWrongArgumentsReadAsZeroOrIdentityAndAreReported) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return V(VectorAdd(true, Vector(1, 2, 3)))"), "1.0000 2.0000 3.0000");
    EXPECT_EQ(RunChunk("return F(VectorLength())"), "0.0000");
    // The number 42 reads as the identity, whose forward vector is +Z.
    EXPECT_EQ(RunChunk("return V(QuaternionGetForward(42))"), "0.0000 0.0000 1.0000");
    // A scale that is no number counts as 0, not as 1, so the vector vanishes.
    EXPECT_EQ(RunChunk("return V(VectorScale(Vector(1, 1, 1), 'many'))"), "0.0000 0.0000 0.0000");
    // There is nothing to write into here; reaching the return proves that no Lua error was
    // raised.
    EXPECT_EQ(RunChunk("VectorSet(5, 1, 2, 3) return 'ok'"), "ok");
    int reports = 0;
    // Only lines on the script error channel count, so other console output cannot satisfy the
    // check.
    for (const ConsoleCapture::Line& line : console.GetLines())
        reports += line.mChannel == "ScriptError" ? 1 : 0;
    // Five calls with bad arguments ran above. The bound is a minimum and does not tie a report to
    // a particular call.
    EXPECT_GE(reports, 4);

    // A quaternion of the wrong kind reads as the identity and is reported once.
    console.Clear();
    EXPECT_EQ(RunChunk("return Q(QuaternionComposite(5, Quaternion()))"), "0.0000 0.0000 0.0000 1.0000");
    // ASSERT rather than EXPECT, since the next line indexes the first entry.
    ASSERT_EQ(console.GetLines().size(), 1u);
    EXPECT_EQ(console.GetLines()[0].mChannel, "ScriptError");
}

