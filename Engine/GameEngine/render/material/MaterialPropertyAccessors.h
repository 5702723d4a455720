#pragma once
// Small reads of material property sets: typed settings with parent search, the embedded
// material data, the names a material depends on and the masks of its compiled blocks.
#include <cstdint>

#include "containers/Set.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class K3MaterialData;

Handle<PropertySet> GetMaterialModuleHandle();

// The key's value, parents searched; the absent value (0, 0, 0.0) when missing or of another type.
int32_t GetMaterialLightModel(PropertySet* set);
int32_t GetMaterialBlendMode(PropertySet* set);
int32_t GetMaterialBlendMode(const Handle<PropertySet>& holder);
float GetMaterialGlossExponent(PropertySet* set);

// The own key "__K3MaterialData__" stops the search (null when of another type); else the
// parents in list order, depth-first.
K3MaterialData* FindMaterialData(PropertySet* set);
K3MaterialData* FindMaterialData(const Handle<PropertySet>& holder);
// The value under the own key, whatever its type; no parent search.
void* GetMaterialDataValue(PropertySet* set);
void* GetMaterialDataValue(const Handle<PropertySet>& holder);

Handle<PropertySet> FindParentByName(PropertySet* set, const Symbol& name);

// ORs {passes, channels (2 words), shader inputs (2 words)} of block i into `mask` for each
// bit i of `selection`.
void AccumulateMaterialPassMasks(uint32_t mask[5], const Handle<PropertySet>& holder, uint32_t selection);

// Option bits: 1 texture resource names, 2 texture keys, 4 parameter keys, 8 static
// parameter keys. Parents are visited too (each set once).
void CollectMaterialDependencies(Set<Symbol>& names, PropertySet* set, uint32_t options);
