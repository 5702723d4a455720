/*
 * Checks the archive reader against archives built byte by byte, and the archive writer against
 * the reader. Items become a table, a name area and a data area, which are joined behind a header,
 * wrapped in a plain container and opened from a memory stream. The tests then ask for names,
 * entries and contents, damage single fields to see the refusal and its message, and look at name
 * paging. The byte positions patched in the damage tests depend on the layout the builders write,
 * so the two must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resource/StreamTestEnvironment.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "meta/containers/DCArrayDescription.h"
#include "resource/archive/KVArchive2.h"
#include "resource/archive/KVArchiveEntryDescription.h"
#include "resource/archive/KVArchiveWriter.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces of hand-written archives.
void U16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void U64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
// Goes through Symbol, the type the lookups pass in, so the table holds the same case-folded hash
// that a lookup computes.
uint64_t Crc(const char* name) {
    return Symbol(name).GetCRC();
}
// A plain container ("KVCN", stored reversed) around `payload`.
Bytes Container(const Bytes& payload) {
    // The payload starts at byte 12: four bytes of magic, then its length as 64 bits.
    Bytes out = {'N', 'C', 'V', 'K'};
    U64(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Magic (reversed on disk), the second word when the version has one, name-area size, entry
// count, then the table, the names and the data.
Bytes Assemble(const char* storedMagic, bool hasSecondWord, uint32_t second, uint32_t count, const Bytes& table,
               const Bytes& names, const Bytes& data) {
    // The table starts at byte 16 with the second word and at byte 12 without it. The count is not
    // derived from the table, so the caller must pass the number of 28-byte rows it wrote.
    Bytes out;
    Text(out, storedMagic);
    if (hasSecondWord)
        U32(out, second);
    U32(out, uint32_t(names.size()));
    U32(out, count);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// One resource of a hand-written archive.
struct Item {
    // Stored in this spelling, without a terminator; the builders add the terminator or length
    // their version needs.
    std::string mName;
    std::string mData;
};

// KVA3 (second word `second`) or KVA4: entries in the given order, names packed one after the
// other from page 0 offset 0 (the caller keeps them inside a page), data in entry order.
Bytes PagedArchive(bool kva4, const std::vector<Item>& items, uint32_t second = 0) {
    // Each row takes 28 bytes: CRC at 0, data offset at 8, data size at 16, an unused word at 20,
    // name page at 24 and offset in the page at 26. Both offsets are taken before the item's own
    // bytes are appended. For {"abc", "1"} and {"de", "22"} the second row gets data offset 1 and
    // name offset 4, as "abc" and its terminator fill bytes 0 to 3.
    Bytes names, data, table;
    for (const Item& item : items) {
        U64(table, Crc(item.mName.c_str()));
        U64(table, data.size());
        U32(table, uint32_t(item.mData.size()));
        U32(table, 0xDEADBEEF);  // unused
        // Splits the position in the name area into 64 KiB pages: 0x10005 would be page 1, offset
        // 5.
        U16(table, uint16_t(names.size() / 0x10000));
        U16(table, uint16_t(names.size() % 0x10000));
        Text(names, item.mName);
        names.push_back(0);
        Text(data, item.mData);
    }
    return Assemble(kva4 ? "4AVK" : "3AVK", !kva4, second, uint32_t(items.size()), table, names, data);
}

// KVA2: length-prefixed names in entry order.
Bytes Kva2Archive(const std::vector<Item>& items) {
    // Rows are 28 bytes here too, but the name offset comes at 16 and the data size at 20. The
    // name offset points at the length word in front of the name, and the names carry no
    // terminator.
    Bytes names, data, table;
    for (const Item& item : items) {
        U64(table, Crc(item.mName.c_str()));
        U64(table, data.size());
        U32(table, uint32_t(names.size()));
        U32(table, uint32_t(item.mData.size()));
        U32(table, 0);
        U32(names, uint32_t(item.mName.size()));
        Text(names, item.mName);
        Text(data, item.mData);
    }
    return Assemble("2AVK", true, 14, uint32_t(items.size()), table, names, data);
}

// The items sorted by name CRC, as KVA3 and KVA4 require.
std::vector<Item> SortedByCrc(std::vector<Item> items) {
    // The list came by value, so the caller's order is untouched.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return Crc(a.mName.c_str()) < Crc(b.mName.c_str()); });
    return items;
}

std::unique_ptr<KVArchive2> Open(const Bytes& file) {
    // An archive that cannot be read still gives an object, so the tests ask IsLoaded rather than
    // test for null.
    return std::unique_ptr<KVArchive2>(KVArchive2::Create(MemoryStreamOf(file)));
}

std::string Read(KVArchive2& archive, const char* name) {
    Ptr<DataStream> stream = archive.OpenResource(Symbol(name));
    // A missing resource must not look like an empty one, which reads as "".
    if (!stream)
        return "<none>";
    const Bytes bytes = ReadAll(stream);
    return std::string(bytes.begin(), bytes.end());
}

// Mixed case shows whether the stored spelling survives, and the empty resource whether size 0 is
// served.
const std::vector<Item> kItems = {{"Intro.scene", "HELLO"}, {"a.lua", "xyz"}, {"Empty.prop", ""}};

}  // namespace

TEST(KVArchive, ReadsHandWrittenArchivesOfEveryVersion) {
    struct Case {
        const char* mWhat;
        Bytes mFile;
        int32_t mVersion;
    };
    const std::vector<Item> sorted = SortedByCrc(kItems);
    std::vector<Item> unsorted = sorted;
    // Reversing three sorted entries surely leaves them out of CRC order, which a KVA2 archive
    // must accept.
    std::reverse(unsorted.begin(), unsorted.end());  // KVA2 tables are sorted at load
    const Case cases[] = {
        {"KVA4", Container(PagedArchive(true, sorted)), KVArchive2::eVersion_KVA4},
        {"KVA3", Container(PagedArchive(false, sorted, 14)), KVArchive2::eVersion_KVA3},
        {"KVA2", Container(Kva2Archive(unsorted)), KVArchive2::eVersion_KVA2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        std::unique_ptr<KVArchive2> archive = Open(c.mFile);
        ASSERT_TRUE(archive && archive->IsLoaded());
        EXPECT_EQ(archive->GetVersion(), c.mVersion);
        EXPECT_EQ(archive->GetEntryCount(), 3);
        // Names fold case; the stored spelling comes back.
        EXPECT_TRUE(archive->HasResource(Symbol("INTRO.SCENE")));
        // Only the whole name hashes to an entry; the part before the extension finds nothing.
        EXPECT_FALSE(archive->HasResource(Symbol("intro")));
        EXPECT_EQ(archive->GetResourceName(Symbol("intro.scene")), String("Intro.scene"));
        EXPECT_EQ(archive->GetResourceName(Symbol("A.LUA")), String("a.lua"));
        EXPECT_EQ(archive->GetResourceName(Symbol("missing")), String());
        EXPECT_EQ(Read(*archive, "intro.scene"), "HELLO");
        EXPECT_EQ(Read(*archive, "a.lua"), "xyz");
        EXPECT_EQ(Read(*archive, "empty.prop"), "");
        EXPECT_EQ(Read(*archive, "missing"), "<none>");
        ResourceFileInfo info;
        ASSERT_TRUE(archive->GetResourceInfo(Symbol("a.lua"), &info));
        EXPECT_EQ(info.mSize, 3u);
        // The resource stream is addressed inside the archive's scope.
        Ptr<DataStream> stream = archive->OpenResource(Symbol("a.lua"));
        EXPECT_EQ(stream->GetAddress(), archive->GetScopeAddress().GetChildAddress(Symbol("a.lua")));
        EXPECT_EQ(stream->GetSize(), 3u);

        // The upper-case mask matches "Intro.scene", so masks fold case as lookups do. Both sets
        // are filled by one call.
        Set<String> names;
        Set<Symbol> symbols;
        const String pattern("*.SCENE");
        EXPECT_TRUE(archive->CollectNames(&symbols, &names, &pattern));
        EXPECT_EQ(names.size(), 1u);
        EXPECT_TRUE(names.contains(String("Intro.scene")));
        EXPECT_TRUE(symbols.contains(Symbol("intro.scene")));
        Set<Symbol> all;
        // No mask means every entry, the empty resource included.
        EXPECT_TRUE(archive->CollectSymbols(&all, nullptr));
        EXPECT_EQ(all.size(), 3u);
    }
}

TEST(KVArchive, HeaderLimitsAndOrder) {
    { // A KVA3 second word of 15 is refused.
        ConsoleCapture console;
        // The same items load with a second word of 14 in the test above, so only the 15 can be
        // the cause here.
        std::unique_ptr<KVArchive2> archive = Open(Container(PagedArchive(false, SortedByCrc(kItems), 15)));
        EXPECT_FALSE(archive->IsLoaded());
        EXPECT_TRUE(console.Contains("bad header word 15"));
    }
    { // No entries: loads, holds nothing.
        std::unique_ptr<KVArchive2> archive = Open(Container(PagedArchive(true, {})));
        EXPECT_TRUE(archive->IsLoaded());
        Set<Symbol> all;
        // Listing an empty archive succeeds with nothing found, whereas listing one that failed to
        // load returns false.
        EXPECT_TRUE(archive->CollectSymbols(&all, nullptr));
        EXPECT_TRUE(all.empty());
        EXPECT_FALSE(archive->OpenResource(Symbol("x")));
    }
    { // A KVA4 table out of CRC order misses what the binary search cannot reach.
        std::vector<Item> items = SortedByCrc({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
        // The smallest CRC now sits last and the largest first. Searching for the smallest, the
        // comparison with the middle entry leads left, away from where it lies, so at least this
        // one is missed.
        std::swap(items.front(), items.back());
        std::unique_ptr<KVArchive2> archive = Open(Container(PagedArchive(true, items)));
        int found = 0;
        for (const Item& item : items)
            found += archive->HasResource(Symbol(item.mName.c_str())) ? 1 : 0;
        EXPECT_LT(found, 5);
    }
}

TEST(KVArchive, NamesOnBothSidesOfANamePageBoundary) {
    // KVA4 written by hand: page 0 is filled exactly by one name and its terminator; the
    // next name starts page 1 at offset 0.
    const std::string longName = std::string(65531, 'n') + ".bin";  // 65,535 bytes + 0 = one page
    ASSERT_EQ(longName.size() + 1, 0x10000u);
    Bytes names;
    Text(names, longName);
    names.push_back(0);
    Text(names, "Second.bin");
    names.push_back(0);
    std::vector<Item> items = SortedByCrc({{longName, "L"}, {"Second.bin", "SS"}});
    Bytes table, data;
    for (const Item& item : items) {
        // Sorting by CRC may put either name first, so the page is chosen by name and not by row
        // number.
        const bool isLong = item.mName == longName;
        U64(table, Crc(item.mName.c_str()));
        U64(table, data.size());
        U32(table, uint32_t(item.mData.size()));
        U32(table, 0);
        // Both names start at offset 0 of their page. The long one covers bytes 0 to 65,535 with
        // its terminator, so "Second.bin" begins at byte 65,536, which is page 1.
        U16(table, isLong ? 0 : 1);
        U16(table, 0);
        Text(data, item.mData);
    }
    std::unique_ptr<KVArchive2> archive = Open(Container(Assemble("4AVK", false, 0, 2, table, names, data)));
    ASSERT_TRUE(archive->IsLoaded());
    EXPECT_EQ(archive->GetResourceName(Symbol("second.bin")), String("Second.bin"));
    EXPECT_EQ(archive->GetResourceName(Symbol(longName.c_str())), String(longName.c_str()));
    EXPECT_EQ(Read(*archive, "second.bin"), "SS");
    Set<String> listed;
    EXPECT_TRUE(archive->CollectNames(nullptr, &listed, nullptr));
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed.contains(String("Second.bin")));

    // Two names on one page are read with one page read.
    std::unique_ptr<KVArchive2> small = Open(Container(PagedArchive(true, SortedByCrc(kItems))));
    // The first lookup reads page 0 and the second must find it still held. The archive is a fresh
    // one, so no earlier read is counted.
    small->GetResourceName(Symbol("a.lua"));
    small->GetResourceName(Symbol("intro.scene"));
    EXPECT_EQ(small->GetNamePageReads(), 1);
}

TEST(KVArchive, Kva2NamesAreRepackedIntoPages) {
    // 65,000 + 1 and 535 + 1 bytes fill page 0 exactly; the next name opens page 1.
    const std::string first = std::string(64996, 'f') + ".dat";
    const std::string second = std::string(530, 's') + ".dat";
    ASSERT_EQ(first.size() + 1 + second.size() + 1, 0x10000u);
    // The names are stored with length words and without terminators. The page positions checked
    // below can therefore only come from the loader's repacking, which adds a terminator to each
    // name.
    std::unique_ptr<KVArchive2> archive =
        Open(Container(Kva2Archive({{first, "1"}, {second, "2"}, {"Third.dat", "3"}})));
    ASSERT_TRUE(archive->IsLoaded());
    KVArchive2::ResourceEntry entry;
    ASSERT_TRUE(archive->FindEntry(Symbol(first.c_str()), &entry));
    EXPECT_EQ(entry.mNamePageIndex, 0);
    EXPECT_EQ(entry.mNamePageOffset, 0);
    ASSERT_TRUE(archive->FindEntry(Symbol(second.c_str()), &entry));
    EXPECT_EQ(entry.mNamePageIndex, 0);
    // The first name takes 65,000 bytes and its terminator one more. The second needs 535 bytes
    // with its terminator and ends on byte 65,535, the last of the page.
    EXPECT_EQ(entry.mNamePageOffset, 65001);
    ASSERT_TRUE(archive->FindEntry(Symbol("third.dat"), &entry));
    EXPECT_EQ(entry.mNamePageIndex, 1);
    EXPECT_EQ(entry.mNamePageOffset, 0);
    EXPECT_EQ(archive->GetResourceName(Symbol("THIRD.DAT")), String("Third.dat"));
    EXPECT_EQ(archive->GetResourceName(Symbol(second.c_str())), String(second.c_str()));
    EXPECT_EQ(Read(*archive, "third.dat"), "3");
}

TEST(KVArchive, DamagedArchivesFailWithAMessageAndHoldNothing) {
    const std::vector<Item> sorted = SortedByCrc(kItems);
    const Bytes good = PagedArchive(true, sorted);
    // Overwrites four bytes, low byte first, in a copy; `good` stays whole for the other cases.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    // A KVA4 header is 12 bytes: magic at 0, name-area size at 4, entry count at 8. Adding 8, 16
    // or 24 to `table` gives the first row's data offset, data size or name page.
    const size_t table = 12;
    const size_t nameArea = table + 3 * 28;
    Bytes kva2LongName = Kva2Archive(kItems);
    // With its second word the KVA2 header is 16 bytes, so the name area starts at 16 + 84 = 100.
    // The low byte of the first length goes from 11 to 255, while the area holds only 38 bytes.
    kva2LongName[16 + 3 * 28] = 0xFF;  // the first name's length runs past the name area
    Bytes badPage = good;
    // The three names take 29 bytes with their terminators, so only page 0 exists; page 5 would
    // start at byte 327,680.
    badPage[table + 24] = 5;  // name page 5 of a one-page name area
    struct Case {
        const char* mWhat;
        Bytes mPayload;
        const char* mMessage;
    };
    // The good payload is 133 bytes: 12 of header, 84 of table, 29 of names and 8 of data. Six
    // entries would need a table up to byte 180, and a name area of 0x1000 bytes or a data offset
    // of 1000 lies beyond the end as well. The expected texts are fragments, so rewording a
    // message in the reader can break a case.
    const Case cases[] = {
        {"wrong magic", patched(0, 0x4B564135), "no game-data archive"},
        {"entry count past the end", patched(8, 6), "run past its end"},
        {"too many entries", patched(8, 0x100000), "entries"},
        {"name area past the end", patched(4, 0x1000), "name area of game-data archive"},
        {"name area too large", patched(4, 0x10000001), "name area of"},
        {"data offset past the end", patched(table + 8, 1000), "lies past its end"},
        {"data size past the end", patched(table + 16, 1000), "lies past its end"},
        {"name page outside the name area", badPage, "outside the name area"},
        {"KVA2 name longer than its area", kva2LongName, "too long or has no end"},
        {"truncated header", Bytes{'4', 'A', 'V', 'K', 1, 0}, "truncated"},
    };
    (void)nameArea;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // Made before the archive is opened, because the message comes while it loads, and anew
        // for each case, so that no case passes on another's message.
        ConsoleCapture console;
        // The container around the payload is intact, so the refusal comes from the archive
        // reader.
        std::unique_ptr<KVArchive2> archive = Open(Container(c.mPayload));
        EXPECT_FALSE(archive->IsLoaded());
        EXPECT_TRUE(console.Contains(c.mMessage));
        EXPECT_FALSE(archive->HasResource(Symbol("a.lua")));
        EXPECT_FALSE(archive->OpenResource(Symbol("a.lua")));
        EXPECT_EQ(archive->GetResourceName(Symbol("a.lua")), String());
        Set<String> names;
        EXPECT_FALSE(archive->CollectNames(nullptr, &names, nullptr));
        EXPECT_TRUE(names.empty());
    }
    { // Not a container at all: the archive names itself (the container reader says nothing).
        ConsoleCapture console;
        // `good` is a valid archive, but it is passed without the container that must surround it.
        std::unique_ptr<KVArchive2> archive = Open(good);
        EXPECT_FALSE(archive->IsLoaded());
        EXPECT_EQ(console.GetLineCount(), 1u);
        EXPECT_TRUE(console.Contains("is no container stream"));
    }
    { // A name without its end: the archive loads, the name reads empty with a message.
        Bytes payload = PagedArchive(true, {{"abc", "1"}});
        // Byte 43 is the terminator: 12 of header, 28 for the single row, then the three letters
        // of "abc".
        payload.erase(payload.begin() + 12 + 28 + 3);  // drop the terminator
        // The size must shrink with the area. Left at 4, the area would take in the data byte "1".
        payload[4] = 3;                                // name area of 3 bytes
        ConsoleCapture console;
        std::unique_ptr<KVArchive2> archive = Open(Container(payload));
        ASSERT_TRUE(archive->IsLoaded());
        EXPECT_EQ(archive->GetResourceName(Symbol("abc")), String());
        EXPECT_TRUE(console.Contains("has no end"));
        // The data offset counts from the end of the name area, so the contents are still found
        // although the name is not.
        EXPECT_EQ(Read(*archive, "abc"), "1");
    }
}

TEST(KVArchiveWriter, WritesArchivesTheReaderReads) {
    for (int32_t version : {KVArchive2::eVersion_KVA2, KVArchive2::eVersion_KVA3, KVArchive2::eVersion_KVA4}) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << (compress ? " compressed" : ""));
            KVArchiveWriter writer(version);
            std::vector<std::string> names;
            for (int i = 0; i < 300; ++i) {
                // Long names so that KVA3/KVA4 names fill more than one page.
                names.push_back("Resource_" + std::to_string(i) + std::string(300, 'x') + ".bin");
                // Size and first byte both depend on i, so a mixed-up entry shows. Resource 0 is
                // empty; resource 299 has 2,093 bytes and starts at 43, since 299 wraps past 255.
                const Bytes data = CountingBytes(size_t(i) * 7, uint8_t(i));
                ASSERT_TRUE(writer.AddResource(String(names.back().c_str()), MemoryStreamOf(data)));
            }
            { // A name that folds onto one already added is refused.
                ConsoleCapture console;
                // The refused name must leave no entry behind; the count of 300 checked after
                // loading depends on it.
                EXPECT_FALSE(writer.AddResource(String(names[3].c_str()).ToUpper(), MemoryStreamOf({1})));
                EXPECT_TRUE(console.Contains("holds"));
            }
            Ptr<DataStream> file = DataStreamMemory::CreateNamed(Symbol("out.kvarch"));
            ASSERT_GT(writer.Write(file, compress, false), 0u);
            // The reader gets the very stream the writer has just filled.
            std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
            ASSERT_TRUE(archive->IsLoaded());
            EXPECT_EQ(archive->GetVersion(), version);
            EXPECT_EQ(archive->GetEntryCount(), 300);
            // Takes nine samples, 0, 37 and so on up to 296, among them the empty resource 0.
            for (int i = 0; i < 300; i += 37) {
                const Symbol name(names[size_t(i)].c_str());
                EXPECT_EQ(archive->GetResourceName(name), String(names[size_t(i)].c_str()));
                EXPECT_EQ(ReadAll(archive->OpenResource(name)), CountingBytes(size_t(i) * 7, uint8_t(i)));
            }
            Set<String> listed;
            EXPECT_TRUE(archive->CollectNames(nullptr, &listed, nullptr));
            EXPECT_EQ(listed.size(), 300u);
        }
    }
}

TEST(KVArchive, EntryTypeDescriptionListsItsMembers) {
    MetaClassDescription* desc = GetTypeDescription<KVArchive2::ResourceEntry>();
    // The fields take 8 + 8 + 4 + 2 + 2 = 24 bytes, four fewer than a stored row, because the
    // row's unused word has no member here.
    EXPECT_EQ(desc->mClassSize, 24u);
    const char* expected[] = {"mNameCRC", "mOffset", "mSize", "mNamePageIndex", "mNamePageOffset"};
    const int64_t offsets[] = {0, 8, 16, 20, 22};
    int index = 0;
    for (MetaMemberRecord* member = desc->mpFirstMember; member != nullptr; member = member->mpNextMember, ++index) {
        // Must come before the arrays are indexed: a sixth member would read past their ends.
        ASSERT_LT(index, 5);
        EXPECT_STREQ(member->mpName, expected[index]);
        EXPECT_EQ(member->mOffset, offsets[index]);
    }
    // Catches a list that ends early, which the loop alone would let pass.
    EXPECT_EQ(index, 5);
    EXPECT_NE(GetTypeDescription<DCArray<KVArchive2::ResourceEntry>>()->FindMember("mCapacity"), nullptr);
}
