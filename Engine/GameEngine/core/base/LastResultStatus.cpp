/*
 * Keeps one status and one detail text, which each Set replaces together.
 */
#include "core/base/LastResultStatus.h"

namespace {

int32_t sLastResultStatus = LastResultStatus::kSucceeded;

// Constructed on first use, so other files' static initialisers can reach it.
String& LastResultDetail() {
    static String sDetail;
    return sDetail;
}

}  // namespace

void LastResultStatus::Set(int32_t status, const String& detail) {
    sLastResultStatus = status;
    LastResultDetail() = detail;
}

int32_t LastResultStatus::Get() {
    return sLastResultStatus;
}

const String& LastResultStatus::GetDetail() {
    return LastResultDetail();
}
