#pragma once
// The engine's last-result status: the outcome of the latest operation that reports one (the
// path mover's path search, for one), with an optional detail text. 0 is success, 2 failure.
// Main thread only.
#include <cstdint>

#include "core/text/String.h"

namespace LastResultStatus {

constexpr int32_t kSucceeded = 0;
constexpr int32_t kFailed = 2;

void Set(int32_t status, const String& detail = String());
int32_t Get();
const String& GetDetail();

}  // namespace LastResultStatus
