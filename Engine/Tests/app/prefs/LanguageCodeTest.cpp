// Language codes: names to codes through localization's table, the game language with the
// database's resource sets, and the scores that match codes to resource sets.
#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "app/prefs/LanguageCode.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// A language table: "english" 1, "french" 2, "zero" 0, "big" 300.
bool Lookup(const Symbol& name, int32_t* pOutNumber) {
    const struct {
        const char* mpName;
        int32_t mNumber;
    } table[] = {{"english", 1}, {"french", 2}, {"zero", 0}, {"big", 300}};
    for (const auto& entry : table)
        if (name == Symbol(entry.mpName)) {
            *pOutNumber = entry.mNumber;
            return entry.mNumber != 0;
        }
    return false;
}

// A database with resource sets 0 and 5 enabled.
int32_t DatabaseFlags(const void* database) {
    return database != nullptr ? LanguageCode::ResourceSetFlag(0) | LanguageCode::ResourceSetFlag(5) : 0;
}

struct ServicesScope {
    ServicesScope() { LanguageCode::GetServices() = LanguageCode::Services{&Lookup, nullptr, &DatabaseFlags}; }
    ~ServicesScope() { LanguageCode::GetServices() = LanguageCode::Services{}; }
};

}  // namespace

TEST(LanguageCode, SetFromNameKeepsTheFlags) {
    ServicesScope services;
    int32_t code = LanguageCode::ResourceSetFlag(3) | 7;
    EXPECT_TRUE(LanguageCode::SetFromName(code, Symbol("french")));
    EXPECT_EQ(code, LanguageCode::ResourceSetFlag(3) | 2);
    // The empty name, an unknown one, one that maps to 0 and one past 255 leave the code.
    for (const char* name : {"", "klingon", "zero", "big"}) {
        EXPECT_FALSE(LanguageCode::SetFromName(code, name[0] != '\0' ? Symbol(name) : Symbol())) << name;
        EXPECT_EQ(code, LanguageCode::ResourceSetFlag(3) | 2) << name;
    }
    EXPECT_EQ(LanguageCode::ResourceSetFlag(0), 0x100);
    EXPECT_EQ(LanguageCode::ResourceSetFlag(23), int32_t(0x80000000u));
    EXPECT_EQ(LanguageCode::ResourceSetFlag(24), 0);
    EXPECT_EQ(LanguageCode::ResourceSetFlag(-1), 0);
}

TEST(LanguageCode, GameLanguageWithTheDatabasesResourceSets) {
    ServicesScope services;
    int database = 0;
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String("french"));
    int32_t code = 0x7777;
    LanguageCode::FromGameLanguage(code, &database);
    EXPECT_EQ(code, 2 | 0x100 | 0x2000);
    { // An unknown game language keeps no language byte, only the flags.
        GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String("klingon"));
        LanguageCode::FromGameLanguage(code, &database);
        EXPECT_EQ(code, 0x100 | 0x2000); }
    GameEngine::Shutdown();
    { // Without preferences or a database: no language, no flags.
        LanguageCode::FromGameLanguage(code, nullptr);
        EXPECT_EQ(code, 0); }
}

TEST(LanguageCode, MatchScoresPickTheVariantForTheResourceSets) {
    const int32_t set0 = LanguageCode::ResourceSetFlag(0);
    const int32_t set1 = LanguageCode::ResourceSetFlag(1);
    const int32_t set2 = LanguageCode::ResourceSetFlag(2);
    const int32_t wanted = 1 | set0 | set2;
    const struct {
        int32_t mCandidate;
        int32_t mScore;
    } cases[] = {
        {1, 100},                   // the language, no flags
        {2 | set0, 1},              // another language, one shared flag of one
        {2 | set0 | set1, 2},       // shared flag: every flag of the candidate counts
        {1 | set1, 100},            // the language, no shared flag
        {1 | set0 | set1 | set2, 103},
        {3 | set1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCode::MatchScore(c.mCandidate, wanted), c.mScore) << std::hex << c.mCandidate;
    const int32_t variants[] = {1, 1 | set0, 1 | set2, 2 | set0 | set1 | set2};
    // 100, 101, 101, 3: the first with the highest score wins.
    EXPECT_EQ(LanguageCode::PickBest(variants, 4, wanted), 1);
    EXPECT_EQ(LanguageCode::PickBest(variants, 0, wanted), -1);
}
