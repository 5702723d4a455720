#pragma once
// The project's auto-acting settings file, "project_auto_acting.prop" (one of the
// "project_*.prop" sets that become parents of the project's settings, read through the
// preferences), and the logic-item module's defaults file
// ("module_logicGroup_logicItem_dlgNode.prop"). The writers serve the tools that make a
// project's property files: a file the location already holds keeps its values and gains only
// the keys it lacks, and is saved only when that changed something.
#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;

namespace AutoActingDefaults {
constexpr const char* kFile = "project_auto_acting.prop";
constexpr int kKeyCount = 38;
// The 38 keys with their defaults, in the file's order.
void Create(PropertySet& set);
// "Execution Count" 0.
void CreateLogicItemModule(PropertySet& set);
}  // namespace AutoActingDefaults

void WriteAutoActingDefaults(Ptr<ResourceConcreteLocation>& location);
void WriteLogicItemModuleDefaults(Ptr<ResourceConcreteLocation>& location);
