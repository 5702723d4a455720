/*
 * Checks the engine's compile-time key Symbols against a hash computed at run time from their
 * texts. The keys are reached both by constant name and through the grouped tables of
 * GetKeySymbolGroups, and FindKeySymbolText must lead from a key back to its text. Two
 * namespace-scope values, one constinit and one set by a static initialiser, record what was
 * available before main, and ExistBeforeStartup compares them with the state seen later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/digest/CRC.h"
#include "core/text/KeySymbols.h"

namespace {

// Built without any initialiser running: the keys are compile-time values.
constinit Symbol gKeyBeforeStartup = kSymSaveGameFile;

// Adds up the entries of all groups. It runs once during static initialisation and again inside a
// test, and both sums must agree.
size_t CountKeys() {
    size_t count = 0;
    for (const KeySymbolGroup& group : GetKeySymbolGroups())
        count += group.mEntries.size();
    return count;
}
// Read by a static initialiser, in whatever order the files' initialisers run.
const size_t gKeyCountAtStartup = CountKeys();

uint64_t FoldedCRCAtRunTime(const char* text) {
    const std::string copy(text);  // not a constant: the run-time hash
    return CRC64_StringFolded(0, copy.c_str());
}

}  // namespace

// Texts are hashed byte for byte apart from letter case, so punctuation and outer blanks, as in "
// Use Animation Constraints ", are part of the key. Each row is checked both ways: text to key,
// and key back to text.
TEST(KeySymbols, SampleOfEachAreaIsTheFoldedCRCOfItsText) {
    struct Case {
        Symbol key;
        const char* text;
    };
    const Case cases[] = {
        {kSymSaveGameFile, "Save Game File"},
        {kSymFixRecursiveAnimationContributionSetToFalseBeforeHarrowmere,
         "Fix Recursive Animation Contribution (set to false before Harrowmere)"},
        {kSymEnableDialogSystem20, "Enable Dialog System 2.0"},
        {kSymSceneStartQuaterion, "Scene: Start Quaterion"},
        {kSymClipPlaneFar, "Clip Plane - Far"},
        {kSymUseAnimationConstraints, " Use Animation Constraints "},
        {kSymAttachNode, "Attach Node"},
        {kSymChoreAgentNameRemap, "Chore- Agent Name Remap"},
        {kSymStyleIdleTransitionMap, "Style Idle- Transition Map"},
        {kSymK3MaterialData, "__K3MaterialData__"},
        {kSymMaterialSmoothJaggedCreaseAngle, "Material - Smooth/Jagged Crease Angle"},
        {kSymEmptyInParentheses, " (empty)"},
        {kSymCinRigShadowSoftness, "CinRig - Shadow Softness"},
        {kSymEmitterStripSubDivisons, "Emitter - Strip Sub-divisons"},
        {kSymLightProbeExportReflectionDDS, "LightProbe - Export Reflection DDS"},
        {kSymTheEnd, "_*_**_TheEnd_**_*_"},
        {kSymPendingNodesPostJump, "pending nodes post jump"},
        {kSymProjectLocalizationProp, "project_localization.prop"},
        {kSymSoundMusicDontDriftAcrossSceneLoads, "Sound Music - Don't Drift Across Scene Loads"},
        {kSymSoundDataLowPassFilterCutoffFrequence, "Sound Data: Low Pass Filter Cutoff Frequence"},
        {kSymGLOBALLYLOADEDBANKS, "GLOBALLY LOADED BANKS"},
        {kSymMaster, "master"},
        {kSymPayloadBytesSecond, "payload bytes/second"},
        {kSymHTTP, "HTTP"},
        {kSymResourceStickySets, "Resource Sticky Sets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.key.GetCRC(), FoldedCRCAtRunTime(c.text));
        EXPECT_STREQ(FindKeySymbolText(c.key), c.text);
    }
}

// Pins the order of the areas and the size of each; a key added to or taken from an area needs its
// count changed here. The counts add up to the 842 that ExistBeforeStartup expects.
TEST(KeySymbols, TablesHoldEveryAreaInOrder) {
    struct Area {
        const char* name;
        size_t count;
    };
    const Area areas[] = {
        {"Application shell", 54},
        {"Scenes and agents", 29},
        {"Walking, look-at, skeletons and inverse kinematics", 65},
        {"Chores and the navigation camera", 31},
        {"Acting and style idles", 77},
        {"Rendering, meshes, materials and overlays", 127},
        {"Lighting and environments", 69},
        {"Visual effects", 202},
        {"Dialogs", 31},
        {"Voice, lip sync and localization", 17},
        {"Sound", 102 + 5},  // and the five bus names
        {"Online services and event logs", 31},
        {"Property sets, resources and the frame loop", 2},
    };
    const std::span<const KeySymbolGroup> groups = GetKeySymbolGroups();
    // Fatal, because the loop below runs to groups.size() and indexes areas with the same number.
    ASSERT_EQ(groups.size(), std::size(areas));
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_STREQ(groups[i].mpArea, areas[i].name);
        EXPECT_EQ(groups[i].mEntries.size(), areas[i].count) << areas[i].name;
    }
    EXPECT_STREQ(groups.front().mEntries.front().mpText, "Save Game File");
    EXPECT_STREQ(groups.back().mEntries.back().mpText, "Resource Sticky Sets");
}

// Gathers every key with its folded text, then sorts by value so that equal keys become
// neighbours. One pass over neighbours then finds any clash without comparing every pair. A text
// listed twice, even in another letter case, fails in the same way as two texts with colliding
// hashes.
TEST(KeySymbols, EveryKeyIsItsTextAndNoTwoTextsShareOne) {
    struct Hashed {
        uint64_t value;
        std::string folded;
    };
    std::vector<Hashed> all;
    for (const KeySymbolGroup& group : GetKeySymbolGroups()) {
        for (const KeySymbolEntry& entry : group.mEntries) {
            SCOPED_TRACE(entry.mpText);
            EXPECT_EQ(entry.mKey.GetCRC(), FoldedCRCAtRunTime(entry.mpText));
            std::string folded(entry.mpText);
            // The cast to unsigned char keeps bytes of 0x80 and above from turning negative where
            // char is signed.
            for (char& c : folded)
                c = static_cast<char>(FoldNameByte(static_cast<unsigned char>(c)));
            all.push_back({entry.mKey.GetCRC(), folded});
        }
    }
    std::sort(all.begin(), all.end(), [](const Hashed& a, const Hashed& b) { return a.value < b.value; });
    // After the sort the smallest value is in front, so this one check covers all keys.
    EXPECT_NE(all.front().value, 0u);  // no key is the empty Symbol
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].value == all[i - 1].value)
            ADD_FAILURE() << "'" << all[i - 1].folded << "' and '" << all[i].folded << "' are one key";
    }
}

TEST(KeySymbols, LetterCaseIsFoldedEverythingElseCounts) {
    EXPECT_EQ(Symbol("ABC"), Symbol("abc"));
    EXPECT_EQ(Symbol("Dialog"), Symbol("dialog"));
    EXPECT_EQ(Symbol("SAVE GAME FILE"), kSymSaveGameFile);
    // A single different letter makes another key, so the constant matches only the spelling held
    // in its own text.
    EXPECT_NE(Symbol("Scene: Start Quaternion"), kSymSceneStartQuaterion);
    // The key's text has a blank at each end, and without them the hash differs.
    EXPECT_NE(Symbol("Use Animation Constraints"), kSymUseAnimationConstraints);
    EXPECT_NE(Symbol("TheEnd"), kSymTheEnd);
    // The empty text is the empty key; " (empty)" is an ordinary one.
    EXPECT_TRUE(Symbol("").IsEmpty());
    EXPECT_FALSE(kSymEmptyInParentheses.IsEmpty());
}

TEST(KeySymbols, ExistBeforeStartup) {
    // Compiles only if the key is a constant expression, which is a stronger demand than a check
    // at run time.
    static_assert(kSymTheEnd.GetCRC() != 0);
    EXPECT_EQ(gKeyBeforeStartup, Symbol(std::string("Save Game File").c_str()));
    // Equal counts show that the tables were already filled when this file's static initialiser
    // read them.
    EXPECT_EQ(gKeyCountAtStartup, CountKeys());
    EXPECT_EQ(gKeyCountAtStartup, 842u);
}

TEST(KeySymbols, FindTextOfUnknownKeys) {
    // A default Symbol is no key in the tables, so the lookup gives a null pointer and not an
    // empty text.
    EXPECT_EQ(FindKeySymbolText(Symbol()), nullptr);
    EXPECT_EQ(FindKeySymbolText(Symbol("Not an engine key")), nullptr);
    // A key is found whatever the case it was made with; the table's text comes back.
    EXPECT_STREQ(FindKeySymbolText(Symbol("http")), "HTTP");
}
