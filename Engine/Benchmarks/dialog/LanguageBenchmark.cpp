// Lookups of localized lines across the database list: by number (hits in the database at the
// head, hits deep in the list, misses) and by name, beside a std::unordered_map from number to
// line over the same lines, and the deep lookup beside a plain list and map doing its work.
// 20 databases of 1,000 lines each (project 1, databases 1..20).
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "dialog/language/LanguageDB.h"

namespace {

constexpr uint32_t kDatabaseCount = 20;
constexpr uint32_t kLinesPerDatabase = 1000;

struct LanguageBenchData {
    std::vector<std::unique_ptr<LanguageDB>> mDatabases;
    std::unordered_map<uint32_t, const LanguageRes*> mByNumber;

    LanguageBenchData() {
        for (uint32_t d = 1; d <= kDatabaseCount; ++d) {
            auto db = std::make_unique<LanguageDB>();
            db->miUniqueID = static_cast<int32_t>(d);
            db->mProjectID = 1;
            for (uint32_t i = 1; i <= kLinesPerDatabase; ++i) {
                const uint32_t id = LanguageResID::Compose(1, d, i);
                LanguageRes& line = db->mLanguageResources[id];
                line.mID = id;
                line.mResName = Symbol(String::Format("line_%u_%u", d, i).c_str());
                mByNumber[id] = &line;
            }
            db->Link();
            mDatabases.push_back(std::move(db));
        }
    }
};

LanguageBenchData& Data() {
    static LanguageBenchData sData;
    return sData;
}

// The number of line `i` (cycling through the 1,000) of database `database`.
uint32_t LineNumber(uint32_t database, uint64_t i) {
    return LanguageResID::Compose(1, database, static_cast<uint32_t>(i % kLinesPerDatabase) + 1);
}

void BM_LanguageDB_FindByNumber_Head(benchmark::State& state) {
    Data();
    LanguageDB* found = nullptr;
    const uint32_t database = static_cast<uint32_t>(LanguageDB::GetListHead()->miUniqueID);
    uint64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguageDB::FindLanguageRes(LineNumber(database, i++), &found, false));
}
BENCHMARK(BM_LanguageDB_FindByNumber_Head);

// Each lookup asks the database at the tail, which then moves to the head: the walk is the
// whole list every time.
void BM_LanguageDB_FindByNumber_Deep(benchmark::State& state) {
    Data();
    LanguageDB* found = nullptr;
    uint64_t i = 0;
    for (auto _ : state) {
        LanguageDB* tail = LanguageDB::GetListHead();
        while (tail->GetListNext() != nullptr)
            tail = tail->GetListNext();
        benchmark::DoNotOptimize(
            LanguageDB::FindLanguageRes(LineNumber(static_cast<uint32_t>(tail->miUniqueID), i++), &found, false));
    }
}
BENCHMARK(BM_LanguageDB_FindByNumber_Deep);

void BM_LanguageDB_FindByNumber_Miss(benchmark::State& state) {
    Data();
    LanguageDB* found = nullptr;
    uint64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguageDB::FindLanguageRes(LineNumber(99, i++), &found, false));
}
BENCHMARK(BM_LanguageDB_FindByNumber_Miss);

void BM_LanguageDB_FindByName_Head(benchmark::State& state) {
    Data();
    const uint32_t database = static_cast<uint32_t>(LanguageDB::GetListHead()->miUniqueID);
    std::vector<Symbol> names;
    for (uint32_t i = 1; i <= kLinesPerDatabase; i += 37)
        names.push_back(Symbol(String::Format("line_%u_%u", database, i).c_str()));
    LanguageDB* found = nullptr;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguageDB::FindLanguageResByName(names[i++ % names.size()], &found, false));
}
BENCHMARK(BM_LanguageDB_FindByName_Head);

void BM_UnorderedMap_FindByNumber_Hit(benchmark::State& state) {
    const auto& map = Data().mByNumber;
    uint64_t i = 0;
    for (auto _ : state) {
        auto found = map.find(LineNumber(static_cast<uint32_t>(i % kDatabaseCount) + 1, i));
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        ++i;
    }
}
BENCHMARK(BM_UnorderedMap_FindByNumber_Hit);

void BM_UnorderedMap_FindByNumber_Miss(benchmark::State& state) {
    const auto& map = Data().mByNumber;
    uint64_t i = 0;
    for (auto _ : state) {
        auto found = map.find(LineNumber(99, i++));
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
    }
}
BENCHMARK(BM_UnorderedMap_FindByNumber_Miss);

// A fair peer of the deep lookup: the same work in plain types. 20 separately allocated
// records in a doubly linked list; each lookup walks it to the tail (as the deep lookup's
// loop finds its database), finds the tail's line in one std::unordered_map of every line
// (with the record holding it) and moves that record to the head, as the database list does.
void BM_PlainListToTailThenUnorderedMap(benchmark::State& state) {
    struct PlainListRecord {
        PlainListRecord* mpPrev = nullptr;
        PlainListRecord* mpNext = nullptr;
        uint32_t mDatabase = 0;
    };
    struct PlainListLine {
        const LanguageRes* mpLine;
        PlainListRecord* mpRecord;
    };
    std::vector<std::unique_ptr<PlainListRecord>> records;
    PlainListRecord* head = nullptr;
    PlainListRecord* tail = nullptr;
    std::unordered_map<uint32_t, PlainListLine> lines;
    for (uint32_t d = 1; d <= kDatabaseCount; ++d) {
        records.push_back(std::make_unique<PlainListRecord>());
        PlainListRecord* record = records.back().get();
        record->mDatabase = d;
        record->mpPrev = tail;
        (tail != nullptr ? tail->mpNext : head) = record;
        tail = record;
    }
    for (const auto& [number, line] : Data().mByNumber)
        lines[number] = PlainListLine{line, records[LanguageResID::Split(number).mDatabase - 1].get()};
    uint64_t i = 0;
    for (auto _ : state) {
        PlainListRecord* last = head;
        while (last->mpNext != nullptr)
            last = last->mpNext;
        const auto found = lines.find(LineNumber(last->mDatabase, i++));
        PlainListRecord* answering = found->second.mpRecord;
        if (answering != head) {
            answering->mpPrev->mpNext = answering->mpNext;
            (answering->mpNext != nullptr ? answering->mpNext->mpPrev : tail) = answering->mpPrev;
            answering->mpPrev = nullptr;
            answering->mpNext = head;
            head->mpPrev = answering;
            head = answering;
        }
        benchmark::DoNotOptimize(found->second.mpLine);
    }
}
BENCHMARK(BM_PlainListToTailThenUnorderedMap);

}  // namespace
