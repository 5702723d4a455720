/*
 * Checks how a ParticleLODKey behaves through the reflection system: its stored bytes and member
 * order, its conversion from and to text, and its equality. The text and equality tests look up
 * the type description and run the operation through Meta_RunOperation, so they exercise what the
 * type has registered there. Each test builds its own keys and shares no values with the others.
 */
#include <gtest/gtest.h>

#include <limits>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

class ParticleLODKeyLayout : public layouttest::StoredLayoutTest {};

}  // namespace

// Stored as its three floats, count, division and life scale in that order.
TEST_F(ParticleLODKeyLayout, StoredAsThreeFloatsInOrder) {
    // Three different values, so two members stored in swapped order would change the expected
    // bytes.
    ParticleLODKey key{0.5f, 2.0f, 0.25f};
    const layouttest::StreamImage image = layouttest::WriteImage(key);
    EXPECT_EQ(image.mMain, metatest::ByteWriter().F32(0.5f).F32(2.0f).F32(0.25f).Get());
    ParticleLODKey read;
    EXPECT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read, key);
    EXPECT_EQ(layouttest::MemberNames(GetTypeDescription<ParticleLODKey>()),
              (std::vector<String>{"mCountScale", "mDivisionScale", "mLifeScale"}));
}

// From text: the numbers read, those missing 0; nothing read fails and keeps the value. To
// text writes nothing and answers failure.
TEST_F(ParticleLODKeyLayout, TextReadsUpToThreeNumbersAndWritesNone) {
    struct Case {
        const char* mText;
        bool mbRead;
        ParticleLODKey mValue;
    };
    // No text below contains a 7, so a leftover 7 tells an untouched member from one set to 0:
    // "0.5" must give 0.5, 0, 0 and not 0.5, 7, 7.
    const ParticleLODKey kept{7.0f, 7.0f, 7.0f};
    const Case cases[] = {
        {"0.5", true, {0.5f, 0.0f, 0.0f}},
        {"0.25 2 3", true, {0.25f, 2.0f, 3.0f}},
        {"1 0.5 0.75 9", true, {1.0f, 0.5f, 0.75f}},
        {"", false, kept},
        {"fast", false, kept},
    };
    MetaClassDescription* type = GetTypeDescription<ParticleLODKey>();
    for (const Case& c : cases) {
        ParticleLODKey key = kept;
        String text(c.mText);
        // Success must match mbRead exactly; a fourth number, as in "1 0.5 0.75 9", is ignored and
        // is no failure.
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &key, type, nullptr, &text) == eMetaOp_Succeed, c.mbRead)
            << c.mText;
        EXPECT_EQ(key, c.mValue) << c.mText;
    }
    ParticleLODKey key;
    String written;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &key, type, nullptr, &written), eMetaOp_Fail);
    EXPECT_TRUE(written.empty());
}

// Equality: scales differ only when one is below or above the other, so 0.0 matches -0.0 and
// a NaN matches anything.
TEST_F(ParticleLODKeyLayout, EqualityOrdersTheScales) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ParticleLODKey mA;
        ParticleLODKey mB;
        bool mbEqual;
    };
    // With NaN against 4.0 neither is below the other, so the pair counts as equal, while 2.0 is
    // below 2.5 and decides against it.
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, true},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.5f, 3.0f}, false},
        {{0.0f, 1.0f, 1.0f}, {-0.0f, 1.0f, 1.0f}, true},
        {{nan, 1.0f, 1.0f}, {nan, 1.0f, 1.0f}, true},
        {{1.0f, 1.0f, nan}, {1.0f, 1.0f, 4.0f}, true},
    };
    for (const Case& c : cases) {
        MetaAreEqualData data;
        data.mpOther = &c.mB;
        ParticleLODKey a = c.mA;
        // The operation succeeds for unequal keys too; the answer itself comes back in
        // data.mbEqual.
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_AreEqual, &a, GetTypeDescription<ParticleLODKey>(), nullptr, &data),
                  eMetaOp_Succeed);
        EXPECT_EQ(data.mbEqual, c.mbEqual) << c.mA.mCountScale << " " << c.mA.mLifeScale;
    }
}
