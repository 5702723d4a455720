// The stored form of keyframed values: bytes written by hand from the layout, read directly
// (current schema) and written by the member walk, damaged copies refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedStoredForm.h"
#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"

namespace keyframed_value_stored_form_test {

using namespace metatest;
using namespace keyedtest;

namespace {

class KeyframedValueStoredForm : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// The two-key float track of the stored-form example: limits 0 and 1, knots at 0 s and 1 s.
Bytes FloatTrackBytes() {
    return ByteWriter()
        .U32(0x14).U32(0x10).U64(0).I32(0)       // base blocks, name, flags
        .F32(0.0f).F32(1.0f)                     // mMinVal, mMaxVal
        .U32(0x22).I32(2)                        // sample block, count
        .F32(0.0f).U8('1').I32(2).F32(0.0f)      // time, interpolate, knot, value
        .F32(1.0f).U8('1').I32(2).F32(1.0f)
        .Get();
}

}  // namespace

TEST_F(KeyframedValueStoredForm, FloatTrackBothWays) {
    const Bytes expected = FloatTrackBytes();
    ASSERT_EQ(expected.size(), 62u);

    KeyframedValue<float> value;
    value.mMaxVal = 1.0f;
    value.AddSample(0.0f, 0.0f, eTangentKnot);
    value.AddSample(1.0f, 1.0f, eTangentKnot);
    const Written written = Write(value);
    EXPECT_EQ(written.main, expected);

    KeyframedValue<float> read;
    ASSERT_EQ(Read(read, expected, DirectEntries<float>()), eMetaOp_Succeed);
    EXPECT_EQ(read.mMaxVal, 1.0f);
    ASSERT_EQ(read.GetNumSamples(), 2);
    EXPECT_EQ(read.mSamples[1].mTime, 1.0f);
    EXPECT_EQ(read.mSamples[1].mValue, 1.0f);
    EXPECT_EQ(read.mSamples[0].mTangentMode, eTangentKnot);
    EXPECT_EQ(read.mSamples[0].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(read.mSamples[1].mRecipTimeToNextSample, 1.0f);
    // The stream the writer made reads back through its own version table too.
    KeyframedValue<float> again;
    ASSERT_EQ(Read(again, written.main, written.entries), eMetaOp_Succeed);
    EXPECT_EQ(again.GetNumSamples(), 2);

    // A read replaces samples the value already had (a remapper starts with its default line),
    // through the hand-written and the writer's version tables.
    for (bool direct : {true, false}) {
        KeyframedValue<float> held;
        held.AddSample(0.5f, 7.0f, eTangentKnot);
        held.AddSample(2.0f, 9.0f, eTangentKnot);
        ASSERT_EQ(direct ? Read(held, expected, DirectEntries<float>()) : Read(held, written.main, written.entries),
                  eMetaOp_Succeed);
        ASSERT_EQ(held.GetNumSamples(), 2) << direct;
        EXPECT_EQ(held.mSamples[0].mTime, 0.0f);
        EXPECT_EQ(held.mSamples[1].mValue, 1.0f);
    }
}

TEST_F(KeyframedValueStoredForm, DirectReadDetails) {
    struct Case {
        const char* name;
        float secondTime;
        int32_t mode;
        float expectedRecip;
    };
    const Case cases[] = {
        {"normal gap", 0.5f, eTangentKnot, 2.0f},
        {"gap below the minimum", 0.00005f, eTangentKnot, 0.0f},
        {"later key earlier", -1.0f, eTangentKnot, 0.0f},
        {"unknown mode kept", 1.0f, eTangentUnknown, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes main = ByteWriter()
                               .U32(0x14).U32(0x10).U64(Symbol("track").GetCRC()).I32(eAdditive)
                               .F32(0.0f).F32(1.0f).U32(0x22).I32(2)
                               .F32(0.0f).U8('0').I32(c.mode).F32(3.0f)
                               .F32(c.secondTime).U8('1').I32(c.mode).F32(4.0f)
                               .Get();
        KeyframedValue<float> read;
        ASSERT_EQ(Read(read, main, DirectEntries<float>()), eMetaOp_Succeed);
        EXPECT_EQ(read.mName, Symbol("track"));
        EXPECT_EQ(read.mFlags, eAdditive);
        ASSERT_EQ(read.GetNumSamples(), 2);
        EXPECT_FALSE(read.mSamples[0].mbInterpolateToNextKey);
        EXPECT_EQ(read.mSamples[0].mTangentMode, c.mode);
        EXPECT_FLOAT_EQ(read.mSamples[0].mRecipTimeToNextSample, c.expectedRecip);
    }
    // No samples: the count is the last thing read.
    KeyframedValue<float> empty;
    EXPECT_EQ(Read(empty, ByteWriter().U32(0x14).U32(0x10).U64(0).I32(0).F32(0).F32(0).U32(8).I32(0).Get(),
                   DirectEntries<float>()),
              eMetaOp_Succeed);
    EXPECT_EQ(empty.GetNumSamples(), 0);
}

// A value type framed by a block: the limits and every value carry a block size.
TEST_F(KeyframedValueStoredForm, FramedValuesBothWays) {
    const Bytes expected = ByteWriter()
                               .U32(0x14).U32(0x10).U64(0).I32(0)
                               .U32(8).Str("")                           // mMinVal
                               .U32(9).Str("z")                          // mMaxVal
                               .U32(4 + 4 + 13 + 6).I32(1)
                               .F32(2.0f).U8('1').I32(1).U32(10).Str("ab")
                               .Get();
    KeyframedValue<String> value;
    value.mMaxVal = "z";
    value.AddSample(2.0f, String("ab"), eTangentStepped);
    const Bytes written = Write(value).main;
    EXPECT_EQ(written, expected);
    KeyframedValue<String> read;
    ASSERT_EQ(Read(read, expected, DirectEntries<String>()), eMetaOp_Succeed);
    EXPECT_EQ(read.mMaxVal, String("z"));
    ASSERT_EQ(read.GetNumSamples(), 1);
    EXPECT_EQ(read.mSamples[0].mValue, String("ab"));
}

TEST_F(KeyframedValueStoredForm, DamagedCopiesRefused) {
    { // Cut inside the second sample: more samples announced than the bytes left can hold.
        Bytes cut = FloatTrackBytes();
        cut.resize(cut.size() - 8);
        ConsoleCapture console;
        KeyframedValue<float> read;
        EXPECT_NE(Read(read, cut, DirectEntries<float>()), eMetaOp_Succeed);
        EXPECT_EQ(read.GetNumSamples(), 0);
        EXPECT_TRUE(console.Contains("announced"));
    }
    { // A huge count is refused before anything is allocated.
        Bytes huge = FloatTrackBytes();
        const int32_t count = 0x7FFFFFFF;
        std::memcpy(huge.data() + 32, &count, 4);
        ConsoleCapture console;
        KeyframedValue<float> read;
        EXPECT_EQ(Read(read, huge, DirectEntries<float>()), eMetaOp_Fail);
        EXPECT_EQ(read.mSamples.GetCapacity(), 0);
    }
    { // Cut inside the header.
        Bytes header = FloatTrackBytes();
        header.resize(10);
        ConsoleCapture console;
        KeyframedValue<float> read;
        EXPECT_EQ(Read(read, header, DirectEntries<float>()), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("header"));
    }
    { // A value that fails to read stops the read: the sample before it stays, nothing after
      // it is read out of step.
        const Bytes bad = ByteWriter()
                              .U32(0x14).U32(0x10).U64(Symbol("sail").GetCRC()).I32(0)
                              .U32(8).Str("").U32(8).Str("").U32(0).I32(2)
                              .F32(0.0f).U8('1').I32(1).U32(9).Str("a")
                              .F32(1.0f).U8('1').I32(1).U32(9).U32(1000).Text("b")
                              .F32(2.0f).U8('1').I32(1).U32(9).Str("c")
                              .Get();
        const bool made = !SymbolTable::Exists() && SymbolTable::Create();
        SymbolTable::RegisterName("sail");  // the value is named as its name is known
        ConsoleCapture console;
        KeyframedValue<String> read;
        EXPECT_EQ(Read(read, bad, DirectEntries<String>()), eMetaOp_Fail);
        ASSERT_GE(read.GetNumSamples(), 1);
        EXPECT_LE(read.GetNumSamples(), 2);
        EXPECT_EQ(read.mSamples[0].mValue, String("a"));
        EXPECT_TRUE(console.Contains("Keyframed value 'sail': sample 1 of 2"));
        if (made)
            SymbolTable::Destroy();
    }
}

}  // namespace keyframed_value_stored_form_test
