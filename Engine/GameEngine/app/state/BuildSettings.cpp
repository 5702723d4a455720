/*
 * Returns build facts as string literals fixed at compile time, so callers may keep the pointers
 * and must not free them.
 */
#include "app/state/BuildSettings.h"

#ifndef PLAYHOST_BUILD_YEAR
// The year's test guards all four values: a build that defines the year must define month, day and
// time too.
#define PLAYHOST_BUILD_YEAR "1970"
#define PLAYHOST_BUILD_MONTH "01"
#define PLAYHOST_BUILD_DAY "01"
#define PLAYHOST_BUILD_TIME "00:00:00"
#endif
#ifndef PLAYHOST_BUILD_REVISION
#define PLAYHOST_BUILD_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef PLAYHOST_BUILD_BRANCH
#define PLAYHOST_BUILD_BRANCH "1970_01_Playhost"
#endif

namespace BuildSettings {

const char* GetYear() { return PLAYHOST_BUILD_YEAR; }
const char* GetMonth() { return PLAYHOST_BUILD_MONTH; }
const char* GetDay() { return PLAYHOST_BUILD_DAY; }
const char* GetTime() { return PLAYHOST_BUILD_TIME; }
const char* GetRevision() { return PLAYHOST_BUILD_REVISION; }
const char* GetBranch() { return PLAYHOST_BUILD_BRANCH; }

}  // namespace BuildSettings
