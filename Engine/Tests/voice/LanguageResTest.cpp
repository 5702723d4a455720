// Localized lines: their numbers, the entry chosen for a selection, default names and lengths.
#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/LanguageRes.h"
#include "voice/language/Localization.h"

namespace {

// A selection word holds the language number in its low bits and flags from bit 8 up, so french
// with flag 0 is 0x103.
constexpr uint32_t kLangResTestFrench = 3;
constexpr uint32_t kLangResTestFlag0 = 0x100;
constexpr uint32_t kLangResTestFlag1 = 0x200;

LocalizeInfo LangResTestTag(uint32_t word) {
    LocalizeInfo info;
    info.mFlags = Flags(static_cast<int32_t>(word));
    return info;
}

// Builds a line with one entry per pair, in the order given, which matters because the first entry
// wins when scores are equal. The prefix is made from the text, so a test can tell that both came
// from the same entry.
LanguageRes LangResTestLine(std::initializer_list<std::pair<uint32_t, const char*>> entries) {
    LanguageRes line;
    for (const auto& [tag, text] : entries) {
        LanguageResLocal* entry = line.mLocalData.AddElement();
        entry->mLocalInfo = LangResTestTag(tag);
        entry->mText = text;
        entry->mPrefix = String("P:") + String(text);
    }
    return line;
}

}  // namespace

// The index takes the low 12 bits, the database the next 9 and the project the top 11. 0x201001 is
// therefore 1 << 21, 1 << 12 and 1 added together.
TEST(LanguageRes, LineNumbersSplitIntoProjectDatabaseAndIndex) {
    const LanguageResID parts = LanguageResID::Split(0x201001);
    EXPECT_EQ(parts.mProject, 1u);
    EXPECT_EQ(parts.mDatabase, 1u);
    EXPECT_EQ(parts.mIndex, 1u);
    EXPECT_EQ(LanguageResID::Compose(1, 1, 1), 0x201001u);
    // The largest value of each part fills its field, and together they fill all 32 bits without
    // spilling into one another.
    EXPECT_EQ(LanguageResID::Compose(2047, 511, 4095), 0xFFFFFFFFu);
    const LanguageResID top = LanguageResID::Split(0xFFFFFFFFu);
    EXPECT_EQ(top.mProject, 2047u);
    EXPECT_EQ(top.mDatabase, 511u);
    EXPECT_EQ(top.mIndex, 4095u);
}

TEST(LanguageRes, EntriesAreScoredAgainstTheSelection) {
    const LanguageRes line = LangResTestLine({{1, "en"}, {kLangResTestFrench, "fr"}, {kLangResTestFrench | kLangResTestFlag0, "fr0"}});
    const struct {
        uint32_t mSelection;
        const char* mpBest;
        const char* mpExact;  // null: no exact entry
    } cases[] = {
        {kLangResTestFrench | kLangResTestFlag0, "fr0", "fr0"},  // score 101
        {2, "en", nullptr},                // german: all 0, the first entry
        {kLangResTestFrench, "fr", "fr"},
        {kLangResTestFrench | kLangResTestFlag1, "fr", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line.GetText(LangResTestTag(c.mSelection), false), String(c.mpBest)) << c.mSelection;
        // An exact miss gives empty text, the same as an entry without text would; no entry in
        // this line is empty, so the two can't be confused here.
        EXPECT_EQ(line.GetText(LangResTestTag(c.mSelection), true), String(c.mpExact ? c.mpExact : "")) << c.mSelection;
        if (c.mpExact) {
            EXPECT_EQ(line.GetPrefix(LangResTestTag(c.mSelection), true), String("P:") + String(c.mpExact));
        }
    }
    // Flags 0 and 1 (102) beat flag 0 alone (101).
    const LanguageRes two = LangResTestLine({{kLangResTestFrench | kLangResTestFlag0, "one"}, {kLangResTestFrench | kLangResTestFlag0 | kLangResTestFlag1, "two"}});
    // The loose lookup does not favour an identical tag: "one" matches the selection word for
    // word, but the extra flag on "two", which nobody asked for, still lifts its score.
    EXPECT_EQ(two.GetText(LangResTestTag(kLangResTestFrench | kLangResTestFlag0), false), String("two"));
    // A line without entries answers null for the entry, and GetText turns that into an empty
    // string.
    EXPECT_EQ(LanguageRes().GetLocalData(LangResTestTag(1)), nullptr);
    EXPECT_EQ(LanguageRes().GetText(LangResTestTag(1), false), String());

    LanguageRes resolved = LangResTestLine({{kLangResTestFrench, "fr"}});
    // With this flag set, the lookups use mResolvedLocalData and pass over the array. The loose
    // lookup returns it whatever its tag, as with french here; the exact one still wants the tag
    // to agree, so only 2 finds it and the french entry in the array stays hidden.
    resolved.mFlags.Set(LanguageRes::kResolvedEntry);
    resolved.mResolvedLocalData.mText = "only";
    resolved.mResolvedLocalData.mLocalInfo = LangResTestTag(2);
    EXPECT_EQ(resolved.GetText(LangResTestTag(kLangResTestFrench), false), String("only"));
    EXPECT_EQ(resolved.GetLocalDataExact(LangResTestTag(kLangResTestFrench)), nullptr);
    EXPECT_EQ(resolved.GetText(LangResTestTag(2), true), String("only"));
    // Even when asked to add, a resolved line gets no new entry and the caller receives null.
    EXPECT_EQ(resolved.GetOrAddLocalData(LangResTestTag(kLangResTestFrench | kLangResTestFlag0), true), nullptr);
}

TEST(LanguageRes, GetOrAddLocalDataAppendsOnlyForAnExactMiss) {
    LanguageRes line = LangResTestLine({{kLangResTestFrench, "fr"}});
    EXPECT_EQ(line.GetOrAddLocalData(LangResTestTag(kLangResTestFrench | kLangResTestFlag0), false), nullptr);
    // The same request as above, now allowed to add: the new entry carries the wanted tag and no
    // text, and the loose french match is not reused.
    LanguageResLocal* added = line.GetOrAddLocalData(LangResTestTag(kLangResTestFrench | kLangResTestFlag0), true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(line.mLocalData.GetSize(), 2);
    EXPECT_EQ(added->mLocalInfo.GetWord(), kLangResTestFrench | kLangResTestFlag0);
    EXPECT_TRUE(added->mText.empty());
    // Comparing addresses shows that the stored entry itself is returned, not a copy or a second
    // french entry.
    EXPECT_EQ(line.GetOrAddLocalData(LangResTestTag(kLangResTestFrench), true), &line.mLocalData[0]);
    line.mLocalData[0].Clear();
    EXPECT_EQ(line.mLocalData[0], LanguageResLocal());
}

// Starts the engine for the tests that need its preference set. If the start fails, the ASSERT
// keeps the test body from running, but TearDown still runs.
class LanguageResLength : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GameEngine::Initialize(nullptr)); }
    void TearDown() override {
        // The services are shared by the whole process, so a wave length callback left here would
        // reach later tests.
        LanguageRes::GetServices() = LanguageRes::Services{};
        GameEngine::Shutdown();
    }
    static void SetBool(const Symbol& key, bool value) { GameEngine::GetPreferenceSet()->SetKeyValue<bool>(key, value); }
    static void SetFloat(const Symbol& key, float value) {
        GameEngine::GetPreferenceSet()->SetKeyValue<float>(key, value);
    }
};

TEST_F(LanguageResLength, TextEstimatesSilentLinesAndWaveMaps) {
    // Five letters come to 5 x 0.075 = 0.375 seconds, which is raised to the minimum of 1; empty
    // text ends at the same minimum.
    const struct {
        const char* mpText;
        float mSeconds;
    } estimates[] = {
        {"0123456789012345678901234567890123456789", 3.0f},  // 40 bytes x 0.075
        {"hello", 1.0f},                                     // at least "Timed Text Min Seconds"
        {"", 1.0f},
    };
    for (const auto& c : estimates) {
        LanguageRes line = LangResTestLine({{1, c.mpText}});
        EXPECT_FLOAT_EQ(line.GetLength(LangResTestTag(1), true), c.mSeconds) << c.mpText;
    }
    EXPECT_FLOAT_EQ(LanguageRes().GetLength(LangResTestTag(1), false), 1.0f);  // no entry: 0 bytes

    // Only the middle command counts: the first braces hold no command, and the later "{s 9}" does
    // not replace the 3.5 already found. GetLength also stores the result in mLengthOverride, so
    // asking for a length changes the line.
    LanguageRes silent = LangResTestLine({{1, "{ not a command } {silent 3.5} {s 9}"}});
    silent.mFlags.Set(eLanguageRes_IsSilent);
    SetBool(kSymEnableLipsyncLineBuffers, true);
    SetFloat(kSymLipsyncLineStartBuffer, 0.25f);
    SetFloat(kSymLipsyncLineEndBuffer, 0.5f);
    EXPECT_FLOAT_EQ(silent.GetLength(LangResTestTag(1), true), 3.5f);  // no buffers on an override
    EXPECT_FLOAT_EQ(silent.mLengthOverride, 3.5f);

    LanguageRes voiced = LangResTestLine({{1, "hello"}});
    voiced.mID = 77;
    // Answers 2 seconds only for an empty name with number 77, so the result shows that the line's
    // own mResName and mID were passed on. The text alone would give 1 second.
    LanguageRes::GetServices().mpDialogWaveLength = [](const Symbol& name, uint32_t number) {
        return name == Symbol() && number == 77 ? 2.0f : 0.0f;
    };
    EXPECT_FLOAT_EQ(voiced.GetLength(LangResTestTag(1), false), 2.0f);
    // The wave length plus both buffers: 2.0 + 0.25 + 0.5.
    EXPECT_FLOAT_EQ(voiced.GetLength(LangResTestTag(1), true), 2.75f);

    // The line buffers themselves need LipSync 2.0 as well (on when the setting is absent).
    SetBool(kSymEnableLipSync20, false);
    EXPECT_EQ(LanguageRes::GetLineStartBuffer(), 0.0f);
    EXPECT_EQ(LanguageRes::GetLineEndBuffer(), 0.0f);
    // The buffer lengths were kept while the feature was off, so switching it on again brings them
    // back without setting them anew.
    SetBool(kSymEnableLipSync20, true);
    EXPECT_EQ(LanguageRes::GetLineStartBuffer(), 0.25f);
    EXPECT_EQ(LanguageRes::GetLineEndBuffer(), 0.5f);
}

TEST_F(LanguageResLength, DefaultAnimationAndVoiceNames) {
    LanguageRes line;
    // Default file names are the line number in decimal: 0x201005 is 2101253 and the alias
    // 0x201002 is 2101250. An alias that is set and differs from the ID takes its place.
    line.mID = 0x201005;
    line.mIDAlias = 0x201002;
    EXPECT_EQ(line.GetAnimation().GetObjectName(), Symbol("2101250.anm"));
    EXPECT_EQ(line.GetVoiceData(false).GetObjectName(), Symbol("2101250.wav"));
    // An alias equal to the line's own ID, or 0 as further down, leaves the name to mID.
    line.mIDAlias = line.mID;
    EXPECT_EQ(line.GetAnimation().GetObjectName(), Symbol("2101253.anm"));
    line.mIDAlias = 0;
    EXPECT_EQ(line.GetVoiceData(false).GetObjectName(), Symbol("2101253.wav"));
    // A voice that cannot be loaded is not handed out when asked for a loadable one.
    EXPECT_EQ(line.GetVoiceData(true).GetHandleObjectInfo(), nullptr);

    // A stored animation goes before the name made from the number.
    line.mhAnimation.SetObject(Symbol("talk.anm"));
    EXPECT_EQ(line.GetAnimation().GetObjectName(), Symbol("talk.anm"));
    EXPECT_EQ(line.GetAnimationHandle().GetObjectName(), Symbol("talk.anm"));
    line.mFlags.Set(eLanguageRes_NoAnim);  // wins over the stored animation
    EXPECT_EQ(line.GetAnimation().GetHandleObjectInfo(), nullptr);
}

