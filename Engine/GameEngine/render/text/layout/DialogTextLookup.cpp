/*
 * Keeps the two installed functions and forwards each lookup to them, answering false while none
 * is set.
 */
#include "render/text/layout/DialogTextLookup.h"

namespace {

DialogTextLookup::FindNodeTextFunction sDialogTextFind = nullptr;
DialogTextLookup::IsRightToLeftFunction sDialogTextRightToLeft = nullptr;

}  // namespace

void DialogTextLookup::Install(FindNodeTextFunction findNodeText, IsRightToLeftFunction isRightToLeft) {
    // Replaces both functions together; passing null for either switches that lookup off, which is
    // how Uninstall works.
    sDialogTextFind = findNodeText;
    sDialogTextRightToLeft = isRightToLeft;
}

bool DialogTextLookup::FindNodeText(const HandleBase& dialog, const Symbol& nodeName, String* pOut) {
    return sDialogTextFind != nullptr && sDialogTextFind(dialog, nodeName, pOut);
}

bool DialogTextLookup::HasLanguageDirection() { return sDialogTextRightToLeft != nullptr; }

bool DialogTextLookup::IsRightToLeft() { return sDialogTextRightToLeft != nullptr && sDialogTextRightToLeft(); }
