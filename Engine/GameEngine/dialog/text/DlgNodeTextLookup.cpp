#include "dialog/text/DlgNodeTextLookup.h"

#include "dialog/dlg/Dlg.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "render/overlay/K3OverlayObject.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/language/Localization.h"

namespace {

constexpr int32_t kLookupTextNodeClassID = 12;

bool DlgNodeTextLookupRightToLeft() { return Localization::IsGameLanguageRightToLeft(); }

// A subtitle's display agent types its line out through its dialog text object.
void DlgNodeTextLookupSetSubtitleController(Agent& agent, PlaybackController* controller, bool rightToLeft) {
    if (RenderObject_Text2* text = RenderObject_Text2::FindForAgent(&agent)) {
        text->SetPlaybackController(controller);
        text->SetRightToLeft(rightToLeft);
    }
}

const Subtitle::DisplayTextAccess kDlgNodeTextLookupDisplayAccess{&DlgNodeTextLookupSetSubtitleController};

}  // namespace

void DlgNodeTextLookup::Install() {
    DialogTextLookup::Install(&DlgNodeTextLookup::FindNodeText, &DlgNodeTextLookupRightToLeft);
    Subtitle::SetDisplayTextAccess(&kDlgNodeTextLookupDisplayAccess);
    K3OverlayObject_Text::SetDialogTextFinder(&DlgNodeTextLookup::FindNodeText);
}

bool DlgNodeTextLookup::FindNodeText(const HandleBase& dialog, const Symbol& nodeName, String* pOut) {
    if (nodeName == Symbol::EmptySymbol || dialog.GetHandleObjectInfo() == nullptr ||
        dialog.GetHandleMetaClassDescription() != GetTypeDescription<Dlg>())
        return false;
    // Held locked while its node is read.
    const HandleLock<Dlg> lock(dialog);
    const Dlg* dlg = lock.GetObject();
    if (dlg == nullptr)
        return false;
    DlgNodeCriteria criteria;
    criteria.AddClassID(kLookupTextNodeClassID);
    DlgNode* node = dlg->FindNodeByName(nodeName);
    if (!criteria.Test(Ptr<DlgNode>(node)))
        return false;
    const auto* text = dynamic_cast<const DlgNodeText*>(node);
    if (text == nullptr)
        return false;
    LanguageDB* database = nullptr;
    const LanguageRes* line = LanguageDB::FindLanguageRes(text->mLangResProxy.mID, &database);
    if (line == nullptr || database == nullptr)
        return false;
    *pOut = line->GetText(database->GetLanguageSelection(), false);
    return true;
}
