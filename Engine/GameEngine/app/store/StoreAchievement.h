#pragma once
// What the store clients hand to scripts for their achievement table: one row per achievement,
// in the key order of the manager's map. The script library turns the rows into a table of
// tables {id = ..., achieved = ...} keyed by mKey.
#include <vector>

#include "core/text/String.h"

struct StoreAchievementRow {
    String mKey;
    String mId;
    bool mbAchieved = false;
};

using StoreAchievementTable = std::vector<StoreAchievementRow>;
