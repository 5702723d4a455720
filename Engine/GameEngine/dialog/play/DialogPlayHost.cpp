/*
 * Hands out the installed play host, or a function-local default built when first needed, so
 * callers need no null check.
 */
#include "dialog/play/DialogPlayHost.h"

namespace {

DialogPlayHost* gInstalledPlayHost = nullptr;

}  // namespace

DialogPlayHost& GetDialogPlayHost() {
    static DialogPlayHost sDefault;
    return gInstalledPlayHost != nullptr ? *gInstalledPlayHost : sDefault;
}

void SetDialogPlayHost(DialogPlayHost* host) { gInstalledPlayHost = host; }
