#pragma once
// What text layouts ask of the dialogs and languages above the renderer: the localized text
// of a dialog's text node, and whether the current language reads right to left. The dialog
// area installs the answers at start-up; until then a layout finds no node text and keeps
// its own direction. Every text object shares this one lookup. Main thread only: lookups run
// where overlays acquire their objects and layouts lay out.
#include "core/text/String.h"
#include "core/text/Symbol.h"

class HandleBase;

class DialogTextLookup {
public:
    // The text of the node `nodeName` of the dialog `dialog` in the language selection of its
    // line's database: false, `pOut` untouched, for a dialog that does not load, an empty
    // name, a missing node, a node without text or a line without a language entry. The
    // overlay text object's finder has this form too.
    using FindNodeTextFunction = bool (*)(const HandleBase& dialog, const Symbol& nodeName, String* pOut);
    using IsRightToLeftFunction = bool (*)();

    static void Install(FindNodeTextFunction findNodeText, IsRightToLeftFunction isRightToLeft);
    static void Uninstall() { Install(nullptr, nullptr); }

    // Through the installed function; false when none is installed.
    static bool FindNodeText(const HandleBase& dialog, const Symbol& nodeName, String* pOut);
    // Whether an answer is installed; IsRightToLeft is meaningful only then.
    static bool HasLanguageDirection();
    static bool IsRightToLeft();
};
