// Containers: append, indexed access, insert and erase in the middle, and iteration for
// DCArray<int>, DCArray<String>, Map<Symbol,int> and List<int>, beside std::vector, std::map and
// std::list with the default allocator (which, in this program as in the engine, is the
// engine heap behind the global operators). DCArray<int> is also walked through
// ContainerInterface: by its iterator, and by its element run.
#include <benchmark/benchmark.h>

#include <iterator>
#include <list>
#include <map>
#include <vector>

#include "containers/DCArray.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

namespace {

// Times the same work on an engine container and on its standard counterpart, in neighbouring
// functions with matching loops, so that a pair of results can be compared. The append group
// builds and destroys its container inside the timed loop. The other groups fill it before the
// loop and leave it at the same size after each pass, so filling is not timed there. Each function
// owns its containers and shares no state with the others. The element count comes in through
// state.range(0), and the iteration pairs run one shared template per kind of element.
constexpr int kCount = 1024;

// The fixed part is 32 characters long, so TextOf(7) gives 33 characters and TextOf(1023) gives
// 36. Calling this inside a timed loop would add the cost of formatting to the result.
String TextOf(int i) { return String::Format("a text long enough for the heap %d", i); }
// The formatted String is a temporary that lives until the end of the full expression, so the
// pointer from c_str() is valid while the Symbol is constructed. SymbolOf(3) is built from "key3",
// so different indexes give different key texts.
Symbol SymbolOf(int i) { return Symbol(String::Format("key%d", i).c_str()); }

// Apply calls this once for each registered benchmark, and the argument becomes state.range(0). A
// second Arg here would make every benchmark in the file run at that size as well.
void SetCounts(benchmark::internal::Benchmark* b) { b->Arg(kCount); }

// ---- Append -----------------------------------------------------------------------------

void BM_Append_DCArrayInt(benchmark::State& state) {
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts from an empty array. The timing
        // therefore covers growth from nothing and the release of the storage, not only the
        // appends.
        DCArray<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.AddElement(i);
        // Hands the data pointer to something the optimizer must treat as a use, so the filled
        // array does not look like an unused result.
        benchmark::DoNotOptimize(array.GetData());
    }
    // Counts elements, not passes: 10 iterations at 1024 elements report 10240 items, which makes
    // the rate one of appends per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_DCArrayInt)->Apply(SetCounts);

void BM_Append_VectorInt(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int> vector;
        for (int i = 0; i < state.range(0); ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_VectorInt)->Apply(SetCounts);

void BM_Append_DCArrayString(benchmark::State& state) {
    // Formatted once before the loop, so only the appends are timed. It is const, so the array
    // cannot move from it and each append has to copy the String.
    const String text = TextOf(1);
    for (auto _ : state) {
        DCArray<String> array;
        for (int i = 0; i < state.range(0); ++i)
            array.AddElement(text);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_DCArrayString)->Apply(SetCounts);

void BM_Append_VectorString(benchmark::State& state) {
    const String text = TextOf(1);
    for (auto _ : state) {
        // Starts empty in each pass with no reserve, so the reallocations during growth, and the
        // moving or copying of Strings they cause, are part of the measurement.
        std::vector<String> vector;
        for (int i = 0; i < state.range(0); ++i)
            vector.push_back(text);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_VectorString)->Apply(SetCounts);

void BM_Append_MapSymbolInt(benchmark::State& state) {
    // The symbols are made before timing starts, so the loop measures map insertion and not text
    // formatting or Symbol construction.
    std::vector<Symbol> keys;
    for (int i = 0; i < state.range(0); ++i)
        keys.push_back(SymbolOf(i));
    for (auto _ : state) {
        // The key texts all differ, so each assignment below adds a new entry instead of
        // overwriting one. Destroying the full map at the end of the pass is timed too.
        Map<Symbol, int> map;
        for (int i = 0; i < state.range(0); ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_MapSymbolInt)->Apply(SetCounts);

void BM_Append_StdMapSymbolInt(benchmark::State& state) {
    std::vector<Symbol> keys;
    for (int i = 0; i < state.range(0); ++i)
        keys.push_back(SymbolOf(i));
    for (auto _ : state) {
        // Filled in index order, which need not be the map's own order: std::map places each entry
        // by comparing Symbols.
        std::map<Symbol, int> map;
        for (int i = 0; i < state.range(0); ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_StdMapSymbolInt)->Apply(SetCounts);

void BM_Append_ListInt(benchmark::State& state) {
    for (auto _ : state) {
        // Built and destroyed in each pass, so the cost of adding elements and the cost of freeing
        // them both count.
        List<int> list;
        for (int i = 0; i < state.range(0); ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_ListInt)->Apply(SetCounts);

void BM_Append_StdListInt(benchmark::State& state) {
    for (auto _ : state) {
        std::list<int> list;
        for (int i = 0; i < state.range(0); ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_StdListInt)->Apply(SetCounts);

// ---- Indexed access (arrays by index, maps by key, lists by position) --------------------

void BM_Index_DCArrayInt(benchmark::State& state) {
    DCArray<int> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(i);
    for (auto _ : state) {
        int sum = 0;
        // Visits scattered positions instead of walking in order. Successive indexes move by 7 *
        // 13 = 91 and wrap at the size: with 1024 elements they run 0, 91, 182 and so on to 1001,
        // then 1092 % 1024 = 68. One pass makes 147 reads, and the remainder keeps each of them in
        // range.
        for (int i = 0; i < state.range(0); i += 7)
            sum += array[(i * 13) % array.GetSize()];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_DCArrayInt)->Apply(SetCounts);

void BM_Index_VectorInt(benchmark::State& state) {
    std::vector<int> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(i);
    for (auto _ : state) {
        int sum = 0;
        // Follows the same index sequence as the DCArray loop, so both read the same positions.
        // The cast keeps the remainder in int arithmetic; without it i * 13 would be converted to
        // size_t first.
        for (int i = 0; i < state.range(0); i += 7)
            sum += vector[(i * 13) % static_cast<int>(vector.size())];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_VectorInt)->Apply(SetCounts);

void BM_Index_DCArrayString(benchmark::State& state) {
    DCArray<String> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(TextOf(i));
    for (auto _ : state) {
        size_t sum = 0;
        // Reads each String's size in place, so no text is copied. The cost is that of reaching
        // the element and asking for its length.
        for (int i = 0; i < state.range(0); i += 7)
            sum += array[(i * 13) % array.GetSize()].size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_DCArrayString)->Apply(SetCounts);

void BM_Index_VectorString(benchmark::State& state) {
    std::vector<String> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(TextOf(i));
    for (auto _ : state) {
        size_t sum = 0;
        for (int i = 0; i < state.range(0); i += 7)
            sum += vector[(i * 13) % static_cast<int>(vector.size())].size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_VectorString)->Apply(SetCounts);

void BM_Index_MapSymbolInt(benchmark::State& state) {
    std::vector<Symbol> keys;
    Map<Symbol, int> map;
    // The key list and the map are filled together, so keys[n] is the key stored with value n and
    // each key used for a lookup below is present.
    for (int i = 0; i < state.range(0); ++i) {
        keys.push_back(SymbolOf(i));
        map[keys.back()] = i;
    }
    for (auto _ : state) {
        int sum = 0;
        // The lookup result is dereferenced directly, which relies on the key having been stored
        // above. The scattered order is the one the array loops use, here choosing the key and not
        // the position.
        for (int i = 0; i < state.range(0); i += 7)
            sum += *map.FindValue(keys[(i * 13) % keys.size()]);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_MapSymbolInt)->Apply(SetCounts);

void BM_Index_StdMapSymbolInt(benchmark::State& state) {
    std::vector<Symbol> keys;
    std::map<Symbol, int> map;
    for (int i = 0; i < state.range(0); ++i) {
        keys.push_back(SymbolOf(i));
        map[keys.back()] = i;
    }
    for (auto _ : state) {
        int sum = 0;
        // find returns end() for a missing key, and end() must not be dereferenced, so this loop
        // also depends on looking up only stored keys.
        for (int i = 0; i < state.range(0); i += 7)
            sum += map.find(keys[(i * 13) % keys.size()])->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_StdMapSymbolInt)->Apply(SetCounts);

void BM_Index_ListInt(benchmark::State& state) {
    List<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    for (auto _ : state) {
        int sum = 0;
        // Uses a wider step than the arrays: 1024 elements give 16 reads, at positions 0, 64 and
        // so on to 960. GetElement's result is cast to int*, so the cast must match the list's
        // element type.
        for (int i = 0; i < state.range(0); i += 64)
            sum += *static_cast<int*>(list.GetElement(i));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_ListInt)->Apply(SetCounts);

void BM_Index_StdListInt(benchmark::State& state) {
    std::list<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    for (auto _ : state) {
        int sum = 0;
        // std::list has no indexed access, so each read walks i links from the front. At 1024
        // elements one pass follows 64 * (0 + 1 + ... + 15) = 7680 links for its 16 reads.
        for (int i = 0; i < state.range(0); i += 64)
            sum += *std::next(list.begin(), i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Index_StdListInt)->Apply(SetCounts);

// ---- Insert and erase in the middle ------------------------------------------------------

void BM_MiddleEdit_DCArrayInt(benchmark::State& state) {
    DCArray<int> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(i);
    const int middle = array.GetSize() / 2;
    // A named object because InsertElement is given the value by address.
    const int value = 7;
    for (auto _ : state) {
        // The insert and the removal use the same index, so the array is back to its earlier
        // contents before the next pass. At 1024 elements the index is 512 and the size goes 1024,
        // 1025, 1024. Dropping either call would make the array grow or shrink from pass to pass.
        array.InsertElement(middle, nullptr, &value, nullptr);
        array.RemoveElement(middle);
        benchmark::DoNotOptimize(array.GetData());
    }
}
BENCHMARK(BM_MiddleEdit_DCArrayInt)->Apply(SetCounts);

void BM_MiddleEdit_VectorInt(benchmark::State& state) {
    std::vector<int> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(i);
    const size_t middle = vector.size() / 2;
    for (auto _ : state) {
        // The position is worked out from begin() again for each call, because an insert may
        // reallocate and invalidate older iterators. erase does not shrink the capacity, so after
        // a first reallocation later passes shift elements without allocating a new block.
        vector.insert(vector.begin() + middle, 7);
        vector.erase(vector.begin() + middle);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_MiddleEdit_VectorInt)->Apply(SetCounts);

void BM_MiddleEdit_DCArrayString(benchmark::State& state) {
    DCArray<String> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(TextOf(i));
    const int middle = array.GetSize() / 2;
    // Made outside the loop from an index that the fill does not use, so its text differs from
    // every stored one and its formatting is not timed.
    const String value = TextOf(-1);
    for (auto _ : state) {
        array.InsertElement(middle, nullptr, &value, nullptr);
        array.RemoveElement(middle);
        benchmark::DoNotOptimize(array.GetData());
    }
}
BENCHMARK(BM_MiddleEdit_DCArrayString)->Apply(SetCounts);

void BM_MiddleEdit_VectorString(benchmark::State& state) {
    std::vector<String> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(TextOf(i));
    const size_t middle = vector.size() / 2;
    const String value = TextOf(-1);
    for (auto _ : state) {
        // The value is const, so each pass copies it into the vector. The elements after the
        // middle are then moved along by one and back again by the erase.
        vector.insert(vector.begin() + middle, value);
        vector.erase(vector.begin() + middle);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_MiddleEdit_VectorString)->Apply(SetCounts);

void BM_MiddleEdit_MapSymbolInt(benchmark::State& state) {
    Map<Symbol, int> map;
    for (int i = 0; i < state.range(0); ++i)
        map[SymbolOf(i)] = i;
    // The stored keys are built from "key0", "key1" and so on, so this text matches none of them.
    // The assignment in the loop thus adds an entry, and the erase removes that one only.
    const Symbol key("a key not in the map");
    for (auto _ : state) {
        map[key] = 1;
        map.erase(key);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_MiddleEdit_MapSymbolInt)->Apply(SetCounts);

void BM_MiddleEdit_StdMapSymbolInt(benchmark::State& state) {
    std::map<Symbol, int> map;
    for (int i = 0; i < state.range(0); ++i)
        map[SymbolOf(i)] = i;
    const Symbol key("a key not in the map");
    for (auto _ : state) {
        // operator[] inserts a default value and then assigns 1 to it. Each pass allocates and
        // frees one node and leaves the map at its starting size.
        map[key] = 1;
        map.erase(key);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_MiddleEdit_StdMapSymbolInt)->Apply(SetCounts);

void BM_MiddleEdit_ListInt(benchmark::State& state) {
    List<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    // Found once, so the walk to the middle is not timed. The loop reuses this iterator in each
    // pass, so it depends on insert and erase leaving iterators to other elements valid.
    const auto middle = std::next(list.begin(), list.GetNumElements() / 2);
    for (auto _ : state) {
        list.erase(list.insert(middle, 7));
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_MiddleEdit_ListInt)->Apply(SetCounts);

void BM_MiddleEdit_StdListInt(benchmark::State& state) {
    std::list<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    const auto middle = std::next(list.begin(), static_cast<long>(list.size() / 2));
    for (auto _ : state) {
        // insert places the 7 before middle and returns an iterator to it, which erase then
        // removes. Passing middle itself to erase would invalidate the iterator needed by the next
        // pass.
        list.erase(list.insert(middle, 7));
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_MiddleEdit_StdListInt)->Apply(SetCounts);

// ---- Iteration ---------------------------------------------------------------------------

template <typename C>
void IterateSum(benchmark::State& state, const C& container) {
    // The container is filled by the caller and taken by const reference, so a type used here
    // needs const begin() and end(). With the values 0 to 1023 each pass sums to 523776.
    for (auto _ : state) {
        long sum = 0;
        for (const auto& value : container)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename C>
void IterateSizes(benchmark::State& state, const C& container) {
    for (auto _ : state) {
        size_t sum = 0;
        // Bound by reference so that walking Strings copies none of them; only their sizes are
        // added.
        for (const String& value : container)
            sum += value.size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename C>
void IterateValues(benchmark::State& state, const C& container) {
    for (auto _ : state) {
        long sum = 0;
        // For maps, where an element is a key and value pair: only the value is summed, and the
        // key is not read.
        for (const auto& pair : container)
            sum += pair.second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Iterate_DCArrayInt(benchmark::State& state) {
    DCArray<int> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(i);
    IterateSum(state, array);
}
BENCHMARK(BM_Iterate_DCArrayInt)->Apply(SetCounts);

void BM_Iterate_VectorInt(benchmark::State& state) {
    std::vector<int> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(i);
    IterateSum(state, vector);
}
BENCHMARK(BM_Iterate_VectorInt)->Apply(SetCounts);

void BM_Iterate_DCArrayString(benchmark::State& state) {
    DCArray<String> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(TextOf(i));
    IterateSizes(state, array);
}
BENCHMARK(BM_Iterate_DCArrayString)->Apply(SetCounts);

void BM_Iterate_VectorString(benchmark::State& state) {
    std::vector<String> vector;
    for (int i = 0; i < state.range(0); ++i)
        vector.push_back(TextOf(i));
    IterateSizes(state, vector);
}
BENCHMARK(BM_Iterate_VectorString)->Apply(SetCounts);

void BM_Iterate_MapSymbolInt(benchmark::State& state) {
    Map<Symbol, int> map;
    for (int i = 0; i < state.range(0); ++i)
        map[SymbolOf(i)] = i;
    IterateValues(state, map);
}
BENCHMARK(BM_Iterate_MapSymbolInt)->Apply(SetCounts);

void BM_Iterate_StdMapSymbolInt(benchmark::State& state) {
    std::map<Symbol, int> map;
    for (int i = 0; i < state.range(0); ++i)
        map[SymbolOf(i)] = i;
    IterateValues(state, map);
}
BENCHMARK(BM_Iterate_StdMapSymbolInt)->Apply(SetCounts);

void BM_Iterate_ListInt(benchmark::State& state) {
    List<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    IterateSum(state, list);
}
BENCHMARK(BM_Iterate_ListInt)->Apply(SetCounts);

void BM_Iterate_StdListInt(benchmark::State& state) {
    std::list<int> list;
    for (int i = 0; i < state.range(0); ++i)
        list.push_back(i);
    IterateSum(state, list);
}
BENCHMARK(BM_Iterate_StdListInt)->Apply(SetCounts);

// The interface walk that reflection and scripts use, beside the direct one above.
void BM_Iterate_DCArrayIntThroughInterface(benchmark::State& state) {
    DCArray<int> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(i);
    // The calls below go through the base type, so the loop knows nothing of DCArray<int> except
    // that its elements are ints, which the cast relies on.
    ContainerInterface& base = array;
    for (auto _ : state) {
        long sum = 0;
        // An iterator is used up by one walk, so each pass creates a new one. The end test comes
        // before each read, so an empty container would give a sum of 0.
        ContainerInterface::Iterator iterator = base.CreateIterator();
        while (!base.IteratorAtEnd(iterator)) {
            sum += *static_cast<int*>(base.IteratorGetElement(iterator));
            base.IteratorNext(iterator);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Iterate_DCArrayIntThroughInterface)->Apply(SetCounts);

// The same walk through the interface's element run: one call, then the elements by stride.
void BM_Iterate_DCArrayIntThroughInterfaceRun(benchmark::State& state) {
    DCArray<int> array;
    for (int i = 0; i < state.range(0); ++i)
        array.AddElement(i);
    ContainerInterface& base = array;
    for (auto _ : state) {
        long sum = 0;
        ContainerInterface::ElementRun run;
        // The run is read only when the call returns true; otherwise the sum stays 0. The stride
        // is in bytes, which is why the pointer is a const char*: with a stride of 4, element 3
        // lies 12 bytes after mpFirst.
        if (base.GetElementRun(&run)) {
            const char* element = static_cast<const char*>(run.mpFirst);
            for (int i = 0; i < run.mCount; ++i, element += run.mStride)
                sum += *reinterpret_cast<const int*>(element);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Iterate_DCArrayIntThroughInterfaceRun)->Apply(SetCounts);

}  // namespace
