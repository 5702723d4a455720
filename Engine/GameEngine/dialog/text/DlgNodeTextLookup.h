#pragma once
// The dialog side of the text layouts' lookup (render/text/layout/DialogTextLookup.h): the
// localized text of a dialog's text node and the direction of the current language. One
// lookup serves every text object; it is installed with the dialog system's engine steps.
#include "core/text/String.h"
#include "core/text/Symbol.h"

class HandleBase;
class PropertySet;

class DlgNodeTextLookup {
public:
    // Installs FindNodeText and the language direction into the renderer's lookup and as the
    // overlay text objects' dialog-text finder, the classic dialogs' named texts as the legacy
    // text objects' finder, and has subtitles hand their lines' controllers to their display
    // agents' legacy text objects, else to their dialog text objects.
    static void Install();
    // Follows "Game Language" in `preferences`: a change has every text build again at its next
    // build, so that texts showing a dialog's line show it in the new language.
    static void AttachToPreferences(PropertySet& preferences);

    // The text of the text node (class 12) `nodeName` of the dialog `dialog`, in the
    // language selection of the database that holds the node's line. False, `pOut`
    // untouched, when the handle is not a dialog that loads, the name is empty, or there is
    // no such text node or line. Main thread only.
    static bool FindNodeText(const HandleBase& dialog, const Symbol& nodeName, String* pOut);
};
