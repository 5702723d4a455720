// The game-data tool's effect preload pack sources: each material named lists the programs its
// passes ask for by material key, at the time given (the earlier one when named twice), written
// as a preload pack in time order; statements it does not know are refused by line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EffectPreloadSource.h"
#include "MaterialSource.h"
#include "resource/propertyset/PropertySet.h"

namespace effect_preload_source_test {

namespace {

struct Materials {
    std::map<std::string, std::unique_ptr<PropertySet>> mSets;

    Materials() {
        Add("monitor.prop", "pass 0 0 monitor\npass 1 0 monitor\n");
        Add("buoy.prop", "pass 0 0 buoy\n");
        Add("plain.prop", "lightmodel Diffuse\n");
    }
    void Add(const std::string& name, const std::string& text) {
        auto set = std::make_unique<PropertySet>();
        std::string error;
        EXPECT_TRUE(BuildMaterialFromText(text, name.substr(0, name.size() - 5), *set, &error)) << error;
        mSets[name] = std::move(set);
    }
    PropertySet* Find(const std::string& name) {
        auto found = mSets.find(name);
        return found != mSets.end() ? found->second.get() : nullptr;
    }
};

void Word(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(word >> (8 * i)));
}

// An entry of the pack: effect type, no features, the material key, the default render state,
// no layout, the time.
void Entry(std::vector<uint8_t>& out, uint32_t type, uint64_t key, uint32_t time) {
    for (uint32_t word : {type, 0u, 0u, uint32_t(key), uint32_t(key >> 32), 0x04000058u, 0xF0u, 0x80000000u,
                          0xFFFFFFFFu, time})
        Word(out, word);
}

}  // namespace

TEST(EffectPreloadSource, ProgramsOfEachMaterialInTimeOrder) {
    Materials materials;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildEffectPreloadPackFromText(
        "# the harbour\nmaterial monitor.prop 2\n\nmaterial buoy.prop 0\nmaterial monitor.prop 1.5\n",
        [&](const std::string& name) { return materials.Find(name); }, &bytes, &error))
        << error;
    // The pass table's effect types: 0 for the main pass, 8 for the pre-pass. The keys are the
    // CRC-64 of "buoy" and "monitor"; the monitor keeps its earlier time, 1.5 (0x3FC00000).
    std::vector<uint8_t> expected;
    Word(expected, 0x87E10AD3u);
    Word(expected, 3);
    Word(expected, 0);
    Entry(expected, 0, 0x5CAE3201B665A910ull, 0);
    Entry(expected, 0, 0x7D1E33AAE7132134ull, 0x3FC00000u);
    Entry(expected, 8, 0x7D1E33AAE7132134ull, 0x3FC00000u);
    EXPECT_EQ(bytes, expected);
}

TEST(EffectPreloadSource, RefusesWhatItCannotList) {
    const struct {
        const char* mpText;
        const char* mpError;
    } cases[] = {
        {"material monitor.prop 0\nshader x 1\n", "line 2: unknown statement 'shader'"},
        {"material monitor.prop\n", "line 1: expected: material <material set> <seconds, 0 or more>"},
        {"material monitor.prop -1\n", "line 1: expected: material <material set> <seconds, 0 or more>"},
        {"material monitor.prop 1 2\n", "line 1: expected: material <material set> <seconds, 0 or more>"},
        {"material rock.prop 0\n", "line 1: no material set 'rock.prop'"},
        {"material plain.prop 0\n", "line 1: the material 'plain.prop' asks for no program by key"},
        {"# nothing\n", "the pack lists no material"},
    };
    Materials materials;
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(BuildEffectPreloadPackFromText(
            c.mpText, [&](const std::string& name) { return materials.Find(name); }, &bytes, &error))
            << c.mpText;
        EXPECT_EQ(error, c.mpError) << c.mpText;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "nothing is written for " << c.mpText;
    }
}

}  // namespace effect_preload_source_test
