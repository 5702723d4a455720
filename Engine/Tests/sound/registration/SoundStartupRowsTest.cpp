/*
 * Checks that the sound startup rows name the expected types and containers, and that a set of
 * event bank names survives being written and read back. The single test provides the rows, looks
 * the names up in the two meta tables, then builds a set, writes it to a stream image and compares
 * the set read from that image with the first.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "resource/handles/FileName.h"
#include "sound/SoundTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/engine/StartupRowsTestSupport.h"

namespace sound_startup_rows_test {

class SoundStartupRows : public layouttest::StoredLayoutTest {};

FileName<SoundEventBankDummy> Bank(const char* name) {
    FileName<SoundEventBankDummy> bank;
    bank.mFileName = Symbol(name);
    return bank;
}

TEST_F(SoundStartupRows, SoundRowsAreProvidedAndBankSetsRoundTrip) {
    Sound_ProvideStartupRows();
    const std::set<std::string> types = startuptest::RowNames(MetaStartupTable::eGameTypes);
    for (const char* name : {"FileName<SoundEventBankDummy>", "SoundReverbPreset", "SoundEventBankMap",
                             "SoundAmbience::AmbienceDefinition"})
        EXPECT_EQ(types.count(name), 1u) << name;
    const std::set<std::string> containers = startuptest::RowNames(MetaStartupTable::eContainers);
    for (const char* name : {"DCArray<FileName<SoundEventBankDummy>>", "Set<FileName<SoundEventBankDummy>>"})
        EXPECT_EQ(containers.count(name), 1u) << name;

    // A set of bank names holds each name once, in the order of the names.
    Set<FileName<SoundEventBankDummy>> banks;
    banks.insert(Bank("music.bank"));
    banks.insert(Bank("voices.bank"));
    banks.insert(Bank("music.bank"));
    ASSERT_EQ(banks.size(), 2u);
    // The order is whatever the symbols' own comparison gives, not necessarily the alphabetical
    // one. Taking the second element relies on the size check just above.
    EXPECT_TRUE(banks.begin()->mFileName < std::next(banks.begin())->mFileName);
    // The type's full name spells out the comparator, while the container row checked above goes
    // by the short name without it.
    EXPECT_EQ(GetTypeDescription<Set<FileName<SoundEventBankDummy>>>()->GetCleanTypeName(),
              "Set<FileName<SoundEventBankDummy>,less<FileName<SoundEventBankDummy>>>");
    const layouttest::StreamImage image = layouttest::WriteImage(banks);
    Set<FileName<SoundEventBankDummy>> read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.size(), 2u);
    // The lookup uses a freshly built name, so it shows that the set read back finds its elements
    // by value.
    EXPECT_EQ(read.count(Bank("voices.bank")), 1u);
    EXPECT_TRUE(layouttest::MetaEqual(read, banks));
}

}  // namespace sound_startup_rows_test
