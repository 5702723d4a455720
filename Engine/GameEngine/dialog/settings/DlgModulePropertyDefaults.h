#pragma once
// The dialog system's module property files: one per kind of dialog object (all, allNodes,
// Text, Choice, Folder and so on), written empty, and the keyed files of choice presentation,
// script output, output index and production state. Written into a resource location by the
// module-defaults writer (and the game-data tool for a game's data).
#include "core/base/Ptr.h"
#include "core/text/String.h"

class ResourceConcreteLocation;

struct DlgPropsModuleEntry {
    String mFileName;
};

// The 29 per-kind module files, in their fixed order; `pCount` receives 29.
const DlgPropsModuleEntry* GetDlgPropsModuleTable(int32_t* pCount);

// Writes the choice presentation file (merged into a stored one), the 29 per-kind files that
// the location does not hold yet (each an empty set; stored ones are left alone), then the
// script output, output index and the three production files. A file that cannot be written is
// skipped without a word and the others are still written.
void WriteDlgModulePropertyDefaults(Ptr<ResourceConcreteLocation>& location);
