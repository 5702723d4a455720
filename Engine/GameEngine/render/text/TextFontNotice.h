#pragma once
// The console line that says why a text agent shows nothing: it has text to show but no font
// that loads (a text agent takes none by default: its "Text Font" key starts empty, and
// TextSetFont gives it one). Said once per text object, not every frame. Main thread only.
#include "core/text/String.h"

class Agent;

namespace TextFontNotice {

// Prints the line naming `agent` unless `told` says it was printed already; sets `told`.
void ReportMissingFont(const Agent* agent, bool& told);

}  // namespace TextFontNotice
