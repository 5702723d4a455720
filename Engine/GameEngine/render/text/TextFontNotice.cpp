/*
 * Prints one console line for a text object whose font is missing; the caller's flag is set before
 * printing, so later calls with it return at once.
 */
#include "render/text/TextFontNotice.h"

#include "core/console/ConsoleBase.h"
#include "scene/world/Agent.h"

namespace TextFontNotice {

void ReportMissingFont(const Agent* agent, bool& told) {
    if (told)
        return;
    told = true;
    const char* name = agent != nullptr ? agent->GetName().c_str() : "(no agent)";
    ConsolePrintf("Text: the text agent '%s' has text but no font that loads, so it shows nothing; give it one "
                  "with TextSetFont (\"default\" is the game's default.font)\n",
                  name);
}

}  // namespace TextFontNotice
