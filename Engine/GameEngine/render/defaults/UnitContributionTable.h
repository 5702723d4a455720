#pragma once
// The contribution array the animation code passes when every element contributes fully: 512
// floats of 1.0, filled at engine start-up before the default textures.
#include <cstdint>

constexpr int32_t kUnitContributionCount = 512;

// Sets every entry to 1.0; safe to call again.
void InitUnitContributionTable();
// The table (kUnitContributionCount entries; zeros before InitUnitContributionTable).
const float* GetUnitContributionTable();
