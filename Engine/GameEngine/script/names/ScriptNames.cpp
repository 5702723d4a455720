#include "script/names/ScriptNames.h"

#include <cstring>

namespace {

template <class Visit>
const ScriptLibraryNames* FirstLibrary(Visit visit) {
    for (std::span<const ScriptLibraryNames> group : {ScriptNames::GetWorldLibraries(), ScriptNames::GetSystemLibraries()}) {
        for (const ScriptLibraryNames& library : group) {
            if (visit(library))
                return &library;
        }
    }
    return nullptr;
}

}  // namespace

const ScriptLibraryNames* ScriptNames::FindLibrary(int32_t number) {
    return FirstLibrary([number](const ScriptLibraryNames& library) { return library.mNumber == number; });
}

const ScriptLibraryNames* ScriptNames::FindName(const char* name, int32_t* pOutIndex) {
    if (name == nullptr)
        return nullptr;
    return FirstLibrary([name, pOutIndex](const ScriptLibraryNames& library) {
        for (size_t i = 0; i < library.mNames.size(); ++i) {
            if (std::strcmp(library.mNames[i], name) == 0) {
                if (pOutIndex != nullptr)
                    *pOutIndex = static_cast<int32_t>(i);
                return true;
            }
        }
        return false;
    });
}
