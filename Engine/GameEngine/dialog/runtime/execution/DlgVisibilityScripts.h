#pragma once
// The compiled form of the visibility scripts of dialog nodes and children. A script text is
// compiled once (source text only, never a compiled chunk) and the function kept in the Lua
// registry; every later visit of an object with the same text calls it. At most kMaxScripts
// texts are kept, the least recently used going first; a text that does not compile is
// reported once and remembered as failed, so it is not compiled again on every visit. A
// script-state reset drops the compiled functions (their registry slots come back empty, and
// the texts compile again on their next use). Main thread only.
#include <cstdint>

#include "core/text/String.h"

class DlgVisibilityScripts {
public:
    static constexpr int32_t kMaxScripts = 512;

    // Runs `script` (as MakeVisibilityScript gives it) and answers false when any result is
    // nil or false, or reads as "false" or "nil" in any letter case; true otherwise, also when
    // no script state runs or the text fails to compile or to run.
    static bool Run(const String& script);

    // How many texts were compiled so far (diagnostics and tests).
    static int32_t GetCompileCount();
    // How many texts are kept now.
    static int32_t GetCachedCount();
    // Forgets every compiled text.
    static void Clear();
};
