/*
 * Holds one shared array that reads as zeros until the init call fills it with 1.0; the getter
 * does not check.
 */
#include "render/defaults/UnitContributionTable.h"

#include <algorithm>
#include <iterator>

namespace unitcontributiontable {
float gTable[kUnitContributionCount] = {};
}  // namespace unitcontributiontable

void InitUnitContributionTable() {
    std::fill(std::begin(unitcontributiontable::gTable), std::end(unitcontributiontable::gTable), 1.0f);
}

const float* GetUnitContributionTable() { return unitcontributiontable::gTable; }
