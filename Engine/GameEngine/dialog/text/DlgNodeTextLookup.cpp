#include "dialog/text/DlgNodeTextLookup.h"

#include "app/prefs/GamePreferences.h"
#include "core/text/DialogMarkup.h"
#include "core/text/KeySymbols.h"
#include "core/time/EngineFrameCounters.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "render/overlay/K3OverlayObject.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "voice/language/Localization.h"

namespace {

constexpr int32_t kLookupTextNodeClassID = 12;

bool DlgNodeTextLookupRightToLeft() { return Localization::IsGameLanguageRightToLeft(); }

// A subtitle's display agent types its line out through its legacy text object, else through
// its dialog text object.
void DlgNodeTextLookupSetSubtitleController(Agent& agent, PlaybackController* controller, bool rightToLeft) {
    if (RenderObject_Text* legacy = RenderObject_Text::FindForAgent(&agent)) {
        legacy->SetPlaybackController(controller);
    } else if (RenderObject_Text2* text = RenderObject_Text2::FindForAgent(&agent)) {
        text->SetPlaybackController(controller);
        text->SetRightToLeft(rightToLeft);
    }
}

// A classic dialog's named text for the legacy text object, refreshed from the language
// database, markup removed. False only when the handle is not a classic dialog that loads.
bool DlgNodeTextLookupFindClassicText(const HandleBase& dialog, const String& name, String* pOut) {
    if (dialog.GetHandleObjectInfo() == nullptr || dialog.GetHandleMetaClassDescription() != GetTypeDescription<DialogResource>())
        return false;
    // Held locked while its text is read.
    const HandleLock<DialogResource> lock(dialog);
    const DialogResource* resource = lock.GetObject();
    if (resource == nullptr)
        return false;
    if (Ptr<DialogText> text = resource->FindText(name)) {
        String line = text->mLangResProxy.GetText(true);
        *pOut = DialogMarkup::StripDialogMarkup(line);
    }
    return true;
}

const Subtitle::DisplayTextAccess kDlgNodeTextLookupDisplayAccess{&DlgNodeTextLookupSetSubtitleController};

// The dialog texts lay their node's line out again; the legacy texts find their dialog or
// node text again and build again from it.
void DlgNodeTextLookupOnGameLanguage(const void*, MetaClassDescription*) {
    Scene::RefreshAllAgentTexts();
    RenderObject_Text::MarkTextSourcesDirty();
    RenderObject_Text::SetTextRefreshFrame(EngineFrameCounters::GetFrameNumber());
}

}  // namespace

void DlgNodeTextLookup::Install() {
    DialogTextLookup::Install(&DlgNodeTextLookup::FindNodeText, &DlgNodeTextLookupRightToLeft);
    Subtitle::SetDisplayTextAccess(&kDlgNodeTextLookupDisplayAccess);
    RenderObject_Text::SetClassicTextFinder(&DlgNodeTextLookupFindClassicText);
    K3OverlayObject_Text::SetDialogTextFinder(&DlgNodeTextLookup::FindNodeText);
}

void DlgNodeTextLookup::AttachToPreferences(PropertySet& preferences) {
    GameEngine::AddPreferenceCallback(preferences, kSymGameLanguage, &DlgNodeTextLookupOnGameLanguage);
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
    // The first node of the name that is a text node: another kind of node may carry the same
    // name, and the line is still found (and nothing is printed about the shared name).
    DlgNode* node = nullptr;
    const auto named = dlg->mNodesByName.find(nodeName.GetCRC());
    if (named != dlg->mNodesByName.end())
        for (DlgNode* candidate : named->second)
            if (criteria.Test(Ptr<DlgNode>(candidate))) {
                node = candidate;
                break;
            }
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
