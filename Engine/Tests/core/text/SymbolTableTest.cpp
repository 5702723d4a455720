/*
 * Exercises a process-wide table that maps 64-bit keys to a level and a text, driving it through
 * static calls and reading it back with Find, GetCount and heap totals. Fixture tests run between
 * Create and Destroy, so entries and suppressed keys cannot leak from one to the next. Records
 * enter by Register, or by Notify and NotifyKeyed, which format the text first. In each case the
 * first record under a key stays until ReleasePending or Destroy. The lifetime test manages the
 * table itself and must start with none.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "core/digest/CRC.h"
#include "core/memory/EngineHeap.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/text/SymbolTable.h"

namespace {

// Each test gets a fresh global table.
class SymbolTableTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a table;
    // TearDown still runs.
    void SetUp() override { ASSERT_TRUE(SymbolTable::Create()); }
    void TearDown() override { SymbolTable::Destroy(); }

    // Drops Find's result, so a missing key shows up only as a text mismatch. Use Find directly
    // where presence itself is the question.
    static String TextOf(uint64_t key) {
        String text;
        SymbolTable::Find(key, nullptr, &text);
        return text;
    }
};

}  // namespace

TEST_F(SymbolTableTest, OneEntryPerKeyFirstTextWins) {
    // Key 0 asks for the key to be taken from the text, so both calls arrive at the same CRC and
    // the second adds nothing: the level stays 1, not 2.
    SymbolTable::Register(0, 1, "texture missing", 0);
    SymbolTable::Register(0, 2, "texture missing", 0);
    EXPECT_EQ(SymbolTable::GetCount(), 1u);
    const uint64_t key = CRC64_String(0, "texture missing");  // unfolded
    int32_t level = -1;
    EXPECT_TRUE(SymbolTable::Find(key, &level, nullptr));
    EXPECT_EQ(level, 1);

    SymbolTable::Register(99, 3, "first", 0);
    SymbolTable::Register(99, 4, "second", 0);
    EXPECT_EQ(SymbolTable::GetCount(), 2u);
    EXPECT_EQ(TextOf(99), "first");
    // Both outputs may be null, which makes Find a plain presence check.
    EXPECT_FALSE(SymbolTable::Find(12345, nullptr, nullptr));
}

TEST_F(SymbolTableTest, LengthAndKeyDefaults) {
    SymbolTable::Register(0, 0, "abcdef", 3);  // only the given length is kept and hashed
    EXPECT_EQ(TextOf(CRC64_Buffer(0, "abc", 3)), "abc");
    SymbolTable::Register(0, 0, "Case", 0);     // the key is not folded
    SymbolTable::Register(0, 0, "case", 0);
    // "abc", "Case" and "case" make three; with folded keys the last two would share one entry and
    // the count would be 2.
    EXPECT_EQ(SymbolTable::GetCount(), 3u);
    { // A null text records nothing.
        SymbolTable::Register(5, 0, nullptr, 0);
        EXPECT_EQ(SymbolTable::GetCount(), 3u);
    }
}

TEST_F(SymbolTableTest, AnEntryIsOneBlockOfTheTextPlus57Bytes) {
    // Taken after SetUp, so the table's own memory is already in the baseline and the difference
    // is the entry alone: 12 + 57 = 69 bytes.
    const uint64_t before = EngineHeap::GetBytesInUse();
    SymbolTable::Register(7, 1, "twelve bytes", 0);
    EXPECT_EQ(EngineHeap::GetBytesInUse() - before, 12u + 57u);
    SymbolTable::Register(7, 1, "twelve bytes", 0);  // already there: nothing allocated
    EXPECT_EQ(EngineHeap::GetBytesInUse() - before, 12u + 57u);
    SymbolTable::ReleasePending();
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
}

TEST_F(SymbolTableTest, SuppressedKeysAreNotRecorded) {
    EXPECT_TRUE(SymbolTable::Suppress(Symbol("EnvLightOverflow").GetCRC()));
    EXPECT_TRUE(SymbolTable::Suppress(3));
    EXPECT_TRUE(SymbolTable::Suppress(1));
    EXPECT_TRUE(SymbolTable::Suppress(3));  // twice is fine
    // The leading 1 is the level, not a key. This call is dropped because the symbol's CRC was
    // suppressed above, and would be at any level.
    SymbolTable::NotifyKeyed(1, Symbol("EnvLightOverflow"), "Scene '%s' has %d lights visible; only %d may be displayed per frame", "park", 9, 8);
    SymbolTable::Register(3, 0, "three", 0);
    // Key 2 lies between the suppressed 1 and 3, so this also shows that suppression matches exact
    // keys, not a range.
    SymbolTable::Register(2, 0, "two", 0);
    EXPECT_EQ(SymbolTable::GetCount(), 1u);
    EXPECT_EQ(TextOf(2), "two");
}

TEST_F(SymbolTableTest, NotifyFormatsAndCutsTo2047Bytes) {
    SymbolTable::NotifyKeyed(1, Symbol("EnvLightOverflow"), "Scene '%s' has %d lights visible; only %d may be displayed per frame", "park", 9, 8);
    int32_t level = 0;
    String text;
    // Symbol folds ASCII case, so the lower-case spelling yields the key recorded above.
    ASSERT_TRUE(SymbolTable::Find(Symbol("envlightoverflow").GetCRC(), &level, &text));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(text, "Scene 'park' has 9 lights visible; only 8 may be displayed per frame");

    const String longText(3000, 'n');
    SymbolTable::Notify(2, "%s", longText.c_str());
    const String cut(2047, 'n');
    // Notify takes no key, so the text supplies it. The CRC is that of the 2047 bytes kept, not of
    // the 3000 formatted: cutting comes before hashing.
    EXPECT_EQ(TextOf(CRC64_Buffer(0, cut.data(), cut.size())), cut);

    SymbolTable::NotifyKeyed(0, Symbol(), "keyed by %s", "text");  // empty key: the text's CRC
    EXPECT_EQ(TextOf(CRC64_String(0, "keyed by text")), "keyed by text");
}

// Past a few dozen entries the table finds keys through its index: every key, the first text
// of each, across the index's growth and after the entries are released.
TEST_F(SymbolTableTest, ManyEntriesAreFoundByKeyAcrossTheIndexsGrowth) {
    constexpr uint64_t kEntries = 3000;
    // The second round refills the table after a release, so leftover index state from the first
    // would show as a wrong count or a failed lookup.
    for (int round = 0; round < 2; ++round) {
        for (uint64_t key = 1; key <= kEntries; ++key) {
            const String text = String("entry ") + String(static_cast<int>(key));
            // Multiplying by an odd constant modulo 2^64 is one-to-one, so the 3000 keys are
            // distinct, spread over the whole range and never 0, which would select the text's CRC
            // instead.
            SymbolTable::Register(key * 0x9E3779B97F4A7C15ull, 0, text.c_str(), 0);
            SymbolTable::Register(key * 0x9E3779B97F4A7C15ull, 0, "a later text", 0);
        }
        EXPECT_EQ(SymbolTable::GetCount(), kEntries);
        for (uint64_t key = 1; key <= kEntries; ++key)
            ASSERT_EQ(TextOf(key * 0x9E3779B97F4A7C15ull), String("entry ") + String(static_cast<int>(key)));
        EXPECT_FALSE(SymbolTable::Find(12345, nullptr, nullptr));
        SymbolTable::ReleasePending();
        // This is the key of entry 1, found just before the release.
        EXPECT_FALSE(SymbolTable::Find(0x9E3779B97F4A7C15ull, nullptr, nullptr));
    }
}

TEST_F(SymbolTableTest, ReleasePendingKeepsTheTable) {
    SymbolTable::Suppress(4);
    SymbolTable::Register(1, 0, "one", 0);
    SymbolTable::Register(2, 0, "two", 0);
    SymbolTable::ReleasePending();
    EXPECT_EQ(SymbolTable::GetCount(), 0u);
    EXPECT_TRUE(SymbolTable::Exists());
    SymbolTable::Register(1, 0, "one again", 0);
    // ReleasePending drops entries but not suppressions: key 4 stays out, leaving only key 1 in
    // the count.
    SymbolTable::Register(4, 0, "still suppressed", 0);
    EXPECT_EQ(TextOf(1), "one again");
    EXPECT_EQ(SymbolTable::GetCount(), 1u);
}

// Console lines name a Symbol by its recorded name, else by the engine key it is, and print
// its number only when neither is known.
TEST_F(SymbolTableTest, NamesComeFromTheRecordsThenTheEngineKeys) {
    const Symbol made = SymbolTable::Named("<User>/");
    EXPECT_EQ(made, Symbol("<User>/"));
    const struct {
        Symbol symbol;
        const char* name;
    } cases[] = {
        {made, "<User>/"},
        {Symbol("USAGE OS"), "Usage OS"},  // an engine key: its own spelling
        {Symbol("no such name"), nullptr},
    };
    // A null name stands for the fallback, where the expected text is the symbol's CRC in decimal.
    for (const auto& c : cases)
        EXPECT_EQ(SymbolTable::NameOf(c.symbol), c.name != nullptr ? String(c.name) : c.symbol.AsString());
}

TEST(SymbolTableLifetime, NothingHappensWithoutATable) {
    // Holds only if every earlier fixture test destroyed its table, hence TEST rather than TEST_F
    // here.
    ASSERT_FALSE(SymbolTable::Exists());
    SymbolTable::Register(1, 0, "lost", 0);
    SymbolTable::Notify(0, "lost %d", 2);
    EXPECT_FALSE(SymbolTable::Suppress(1));
    SymbolTable::ReleasePending();
    EXPECT_EQ(SymbolTable::GetCount(), 0u);
    EXPECT_FALSE(SymbolTable::Find(1, nullptr, nullptr));

    // Read while no table exists, so the check after Destroy covers the table's own memory as well
    // as its entries.
    const uint64_t before = EngineHeap::GetBytesInUse();
    ASSERT_TRUE(SymbolTable::Create());
    ASSERT_TRUE(SymbolTable::Create());  // a second Create keeps the table
    SymbolTable::Register(1, 0, "kept", 0);
    SymbolTable::Create();
    EXPECT_EQ(SymbolTable::GetCount(), 1u);
    SymbolTable::Destroy();
    EXPECT_FALSE(SymbolTable::Exists());
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);  // every entry freed
    SymbolTable::Destroy();  // harmless
}

TEST_F(SymbolTableTest, ConcurrentRegistrationKeepsOneEntryPerKey) {
    // Four threads register the same 64 keys, each with its own text and level, all released
    // at once; every key ends with exactly one entry, written whole by one of them.
    constexpr int kThreads = 4;
    // Keys run from 1 because key 0 would be replaced by the text's CRC, and the threads'
    // differing texts would then become separate entries.
    constexpr uint64_t kKeys = 64;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &start] {
            // Blocks until all four threads have arrived, so that their first registrations
            // compete for the same keys.
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round)
                for (uint64_t key = 1; key <= kKeys; ++key) {
                    const String text = String::Format("key %llu from thread %d", static_cast<unsigned long long>(key), t);
                    SymbolTable::Register(key, t, text.c_str(), 0);
                }
        });
    // Joining first means that the checks below read a table no thread is still writing.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(SymbolTable::GetCount(), kKeys);
    for (uint64_t key = 1; key <= kKeys; ++key) {
        int32_t level = -1;
        String text;
        ASSERT_TRUE(SymbolTable::Find(key, &level, &text));
        ASSERT_GE(level, 0);
        ASSERT_LT(level, kThreads);
        // Rebuilds the text from the stored level: key 5 with level 2 must read "key 5 from thread
        // 2". An entry mixing one thread's level with another's text fails here.
        EXPECT_EQ(text, String::Format("key %llu from thread %d", static_cast<unsigned long long>(key), level));
    }
}
