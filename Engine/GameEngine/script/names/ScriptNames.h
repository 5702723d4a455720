#pragma once
// The script names of every registration library, by library number, each list in the
// declaration order of its binding unit (registration reaches them last to first). This is
// the contract the bindings are built against: a binding unit registers its functions under
// exactly these names, in this order, in the library of this number. Library 1 fills the
// global table "table"; all others create globals.
#include <cstdint>
#include <span>

struct ScriptLibraryNames {
    int32_t mNumber;                       // place in the registration order, 1 to 60
    const char* mpTable;                   // "table" for library 1, else null (globals)
    const char* mpTopic;                   // what the library's functions are for
    std::span<const char* const> mNames;  // declaration order
};

namespace ScriptNames {

// The world libraries (21, with 491 names) and the system, media and online libraries (39,
// with 804 names), each in library-number order.
constexpr int32_t kWorldNameCount = 491;
constexpr int32_t kSystemNameCount = 804;
std::span<const ScriptLibraryNames> GetWorldLibraries();
std::span<const ScriptLibraryNames> GetSystemLibraries();

// The library numbered `number`; null outside 1 to 60.
const ScriptLibraryNames* FindLibrary(int32_t number);
// The library that lists `name` (case-sensitive), with its place in the list in
// `pOutIndex` when given; null when no library lists it.
const ScriptLibraryNames* FindName(const char* name, int32_t* pOutIndex);

}  // namespace ScriptNames
