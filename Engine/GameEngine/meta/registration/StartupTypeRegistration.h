#pragma once
// The ordered tables of the start-up type registration (Meta_RegisterAllTypes runs them in
// this order):
//
//   eSetUps       12 operation set-ups of the intrinsic and animatable value types;
//   eGameTypes    184 game types, requested in a fixed order so that data can name them by
//                 name CRC before anything else asked for them;
//   eLaterSetUps  the resource handle types, the keyed-value types and the container types
//                 (Meta_RegisterResourceHandleTypes, Meta_RegisterKeyedValueTypes,
//                 Meta_RegisterContainerTypes);
//   eContainers   the 103 getters of Meta_RegisterContainerTypes (five types stand twice).
//
// Every row carries the type's or set-up's name as the start-up order gives it. The meta
// layer fills the rows of its own types; a row whose type lives in an area above it is empty
// until that area provides it by name (its <Area>_ProvideStartupRows, which the program runs
// before the engine starts), and a row whose type is not built yet stays empty under its
// name. Empty rows are skipped. Running a table again changes nothing: each getter answers
// the description it built, and each set-up installs its operations once.
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

enum class MetaStartupTable : int32_t {
    eSetUps,
    eGameTypes,
    eLaterSetUps,
    eContainers,
};

// One row: the name as the start-up order gives it and the function that registers it (null
// while nobody provides it).
struct MetaStartupRow {
    const char* mpName;
    void (*mpRegister)();
};

// The rows of `table`, in registration order.
const MetaStartupRow* Meta_GetStartupRows(MetaStartupTable table, int32_t* pOutCount);
// Provides every row of `table` named `name` (the five doubled containers have two). False,
// with a console message, when no row has that name or the function is null.
bool Meta_ProvideStartupRow(MetaStartupTable table, const char* name, void (*registerRow)());
// Provides each of `rows` by its name (an area's own list of rows).
template <int32_t N>
void Meta_ProvideStartupRows(MetaStartupTable table, const MetaStartupRow (&rows)[N]) {
    for (const MetaStartupRow& row : rows)
        Meta_ProvideStartupRow(table, row.mpName, row.mpRegister);
}
// Runs the provided rows of `table` in order.
void Meta_RunStartupRows(MetaStartupTable table);

// The container rows, in order; answers the description of the last one, Set<Color>.
MetaClassDescription* Meta_RegisterContainerTypes();

// A game-type or container row: T's getter, which builds and registers T once.
template <class T>
void Meta_RequestType() {
    GetTypeDescription<T>();
}
