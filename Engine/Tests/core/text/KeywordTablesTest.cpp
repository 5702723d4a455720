/*
 * Checks the fixed keyword tables: their sizes, the texts, numbers and flags at chosen rows, and
 * the lookups built on them. Symbol tables are compared with hashes made at run time by
 * RunTimeSymbol, so the compile-time keys are not checked against themselves. The lookups are also
 * given numbers outside their tables and names no row holds, and they differ in what they return
 * then: an empty Symbol, -1, 0, "Unknown", "NONE" or a null pointer.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/text/KeywordTables.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Symbol tables exist before any initialiser runs.
constinit Symbol gNeutralBeforeStartup = kPhonemeKeys[kPhonemeIndexNeutral];

// The run-time hash of `text`, to check the compile-time keys against.
Symbol RunTimeSymbol(const char* text) {
    // Going through std::string and String keeps the text from being a constant, so the hash is
    // computed while the program runs.
    return Symbol(String(std::string(text).c_str()));
}

}  // namespace

// Fixes the number of rows, which other checks rely on: with 13 phoneme keys, index 12 is the last
// one and 13 is the first outside.
TEST(KeywordTables, CountsPerTable) {
    EXPECT_EQ(std::size(kActingStateNames), 22u);
    EXPECT_EQ(std::size(kActingCommandWords), 17u);
    EXPECT_EQ(std::size(kActingAttributeNames), 14u);
    EXPECT_EQ(std::size(kPhonemeKeys), 13u);
    EXPECT_EQ(GetPlatformTable().size(), 15u);
    EXPECT_EQ(std::size(kHttpMethodKeys), 5u);
    EXPECT_EQ(std::size(kDlgPropFiles), 29u);
    EXPECT_EQ(std::size(kDlgProductionPropFiles), 5u);
    EXPECT_EQ(std::size(kLanguages), 17u);
    EXPECT_EQ(std::size(kTextAlignments), 7u);
    EXPECT_EQ(std::size(kSoundMessageKeys), 43u);
    EXPECT_EQ(std::size(kAnimationGroupKeys), 32u);
    EXPECT_EQ(std::size(kSkeletonNodeKeys), 21u);
    EXPECT_EQ(std::size(kIdleDefaultsIdleSlots), 10u);
}

TEST(KeywordTables, StringTablesHoldTheirTextsInOrder) {
    struct Case {
        const String& text;
        const char* expected;
    };
    // First and last rows are sampled, with some between, so a row inserted or dropped shifts at
    // least one of them. The blank at the end of "Idle Defaults: Idle Slot " belongs to the text.
    // The numbered slots count from 1, so index 9 holds "Slot 10".
    const Case cases[] = {
        {kActingStateNames[0], "START"},
        {kActingStateNames[9], "LOOKPREPOSITION"},
        {kActingStateNames[21], "ALIASID"},
        {kActingCommandWords[0], "agent"},
        {kActingCommandWords[16], "alias"},
        {kActingAttributeNames[0], "LookAt"},
        {kActingAttributeNames[13], "aliasid"},
        {kDlgPropFiles[0].mFileName, "module_dlgProps_all.prop"},
        {kDlgPropFiles[28].mFileName, "module_dlgProps_Folder.prop"},
        {kDlgProductionPropFiles[2].mFileName, "module_dlgProps_production_exchangeNodes.prop"},
        {kLanguages[0].mName, "english"},
        {kLanguages[14].mName, "traditional_chinese"},
        {kLanguages[16].mName, "arabic"},
        {kEnglishDisplayName, "English"},
        {kTextAlignments[1].mText, "Left Justified"},
        {kIdleDefaultsBackgroundSlot, "Idle Defaults: Background Slot"},
        {kIdleDefaultsIdleSlot, "Idle Defaults: Idle Slot "},
        {kIdleDefaultsIdleSlots[0], "Idle Defaults: Idle Slot 1"},
        {kIdleDefaultsIdleSlots[9], "Idle Defaults: Idle Slot 10"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text.c_str(), c.expected);
}

TEST(KeywordTables, NumbersOfDialogFilesLanguagesAndAlignments) {
    EXPECT_EQ(kDlgPropFiles[3].mClassNumber, 15);   // CancelChoices
    EXPECT_EQ(kDlgPropFiles[27].mClassNumber, 106);  // PElement
    // Folder shares the class number of "all"; OutputIndex that of Start.
    EXPECT_EQ(kDlgPropFiles[28].mClassNumber, 1000);
    EXPECT_EQ(kDlgPropFiles[0].mClassNumber, 1000);
    // The two tables must agree on this number, so it is compared across them first and then
    // against the literal 11.
    EXPECT_EQ(kDlgProductionPropFiles[1].mClassNumber, kDlgPropFiles[15].mClassNumber);
    EXPECT_EQ(kDlgProductionPropFiles[1].mClassNumber, 11);
    for (const DlgPropFileEntry& entry : kDlgPropFiles)
        EXPECT_TRUE(entry.mParentFileName.empty());
    // Languages are numbered from 1 in row order: "english" at index 0 is 1 and "arabic" at index
    // 16 is 17.
    for (size_t i = 0; i < std::size(kLanguages); ++i)
        EXPECT_EQ(kLanguages[i].mNumber, static_cast<int32_t>(i + 1));
    // Each alignment is one bit, apart from the last row, which has no bit set. Row order is not
    // bit order: "Left Justified" stands at index 1 and has the value 1, while the row before it
    // has 2.
    const int32_t flags[] = {2, 1, 4, 8, 16, 32, 0};
    for (size_t i = 0; i < std::size(kTextAlignments); ++i)
        EXPECT_EQ(kTextAlignments[i].mFlags, flags[i]);
}

TEST(KeywordTables, SymbolTablesHoldTheHashOfTheirTexts) {
    struct Case {
        // A span lets tables of different lengths share one column.
        std::span<const Symbol> table;
        int32_t index;
        const char* text;
    };
    const Case cases[] = {
        {kPhonemeKeys, 0, "AA"},
        {kPhonemeKeys, 10, "SH"},
        {kPhonemeKeys, 11, "Default"},
        {kPhonemeKeys, 12, "Neutral"},
        {kHttpMethodKeys, 3, "PUT"},
        {kSoundMessageKeys, 0, "AdjustUserControlVolume"},
        {kSoundMessageKeys, 15, "ChangeChannel3dPostion"},
        {kSoundMessageKeys, 42, "Synchronize"},
        {kAnimationGroupKeys, 0, "AG_ArmLeft"},
        {kAnimationGroupKeys, 31, "AG_ThumbRight"},
        {kSkeletonNodeKeys, 3, "Spine 3"},
        {kSkeletonNodeKeys, 20, "Ankle R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Checked in both directions: the index must give the key, and the key must give the same
        // index back.
        EXPECT_EQ(KeywordAt(c.table, c.index), RunTimeSymbol(c.text));
        EXPECT_EQ(FindKeywordIndex(c.table, RunTimeSymbol(c.text)), c.index);
    }
    // This copy was made by constant initialisation, so the table it came from needed no start-up
    // code.
    EXPECT_EQ(gNeutralBeforeStartup, RunTimeSymbol("Neutral"));
    EXPECT_TRUE(kHttpMethodKeys[4].IsEmpty());
    { // Index outside the table.
        // 13 is one past the last row and -1 lies before the first; both give the empty Symbol and
        // read no row.
        EXPECT_TRUE(KeywordAt(kPhonemeKeys, 13).IsEmpty());
        EXPECT_TRUE(KeywordAt(kPhonemeKeys, -1).IsEmpty()); }
    { // Key the table does not hold, and the empty key.
        EXPECT_EQ(FindKeywordIndex(kSkeletonNodeKeys, Symbol("Tail")), -1);
        // The HTTP table does hold an empty key, at index 4, yet the search still answers -1: the
        // empty key never counts as found.
        EXPECT_EQ(FindKeywordIndex(kHttpMethodKeys, Symbol()), -1); }
}

TEST(KeywordTables, PlatformLookups) {
    const auto table = GetPlatformTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // A row's number is its index, so inserting a row in the middle would renumber all the
        // platforms behind it.
        EXPECT_EQ(table[i].mNumber, static_cast<int32_t>(i));
        EXPECT_EQ(table[i].mName, RunTimeSymbol(table[i].mpName));
    }
    EXPECT_STREQ(PlatformNameFromNumber(7), "iPhone");
    EXPECT_STREQ(PlatformNameFromNumber(14), "Win10");
    EXPECT_EQ(PlatformNumberFromName(Symbol("Linux")), 10);
    // Compared by Symbol, so letter case does not matter.
    EXPECT_EQ(PlatformNumberFromName(RunTimeSymbol("pc")), 2);
    EXPECT_EQ(PlatformNumberFromName(Symbol("xbone")), 12);
    { // Name no row carries.
        // An unknown name gives 0, which is also the number of the first row, so the caller cannot
        // tell the two apart by the result.
        EXPECT_EQ(PlatformNumberFromName(Symbol("Dreamcast")), 0); }
    { // Numbers outside the table.
        EXPECT_STREQ(PlatformNameFromNumber(15), "Unknown");
        EXPECT_STREQ(PlatformNameFromNumber(-1), "Unknown"); }
}

TEST(KeywordTables, HttpMethodKeyFallsBackToNone) {
    EXPECT_EQ(HttpMethodKey(1), Symbol("GET"));
    EXPECT_EQ(HttpMethodKey(2), Symbol("POST"));
    // DELETE is recorded as the empty key.
    EXPECT_TRUE(HttpMethodKey(4).IsEmpty());
    { // Numbers outside the table are recorded as "NONE".
        // Number 4 is inside the table and gives its empty key, while 5 is outside and gives
        // "NONE"; the two cases must stay distinct.
        EXPECT_EQ(HttpMethodKey(5), Symbol("NONE"));
        EXPECT_EQ(HttpMethodKey(7), Symbol("NONE"));
        EXPECT_EQ(HttpMethodKey(-3), Symbol("NONE")); }
}

TEST(KeywordTables, HttpMethodNamesMatchTheKeys) {
    // Every method but DELETE, whose key is empty.
    for (int32_t method = 0; method < 4; ++method)
        EXPECT_EQ(RunTimeSymbol(HttpMethodName(method)), kHttpMethodKeys[method]);
    EXPECT_STREQ(HttpMethodName(2), "POST");
    // The name exists although the key for the same number is empty, which is why the loop above
    // stops before 4.
    EXPECT_STREQ(HttpMethodName(4), "DELETE");
    { // Numbers outside the table have no name.
        // Unlike PlatformNameFromNumber, which answers "Unknown", this gives a null pointer that
        // callers must check.
        EXPECT_EQ(HttpMethodName(5), nullptr);
        EXPECT_EQ(HttpMethodName(-1), nullptr); }
}

TEST(KeywordTables, TextAlignmentFromText) {
    // Starts at a value that is no alignment, so the first check proves that the flags were
    // written.
    int32_t flags = -1;
    EXPECT_TRUE(TextAlignmentFlagsFromText("Right Justified", flags));
    EXPECT_EQ(flags, 4);
    EXPECT_TRUE(TextAlignmentFlagsFromText("None", flags));
    EXPECT_EQ(flags, 0);
    { // Letter case matters: "centered" names no alignment and leaves the value as it was.
        ConsoleCapture console;
        // Set to a valid flag that the refused text must not overwrite.
        flags = 32;
        EXPECT_FALSE(TextAlignmentFlagsFromText("centered", flags));
        EXPECT_EQ(flags, 32);
        // The refused text itself appears in the console output, so a misspelt alignment can be
        // traced.
        EXPECT_TRUE(console.Contains("centered")); }
}
