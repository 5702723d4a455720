#include "online/OnlineEngineSteps.h"

#include "app/cycle/EngineStepTable.h"
#include "app/cycle/GameEngine.h"
#include "online/KVFacebook.h"
#include "online/KVGMail.h"

namespace {

void ReleaseMail() {
    if (KVGMail* mail = KVGMail::Get())
        mail->Release();
}

}  // namespace

void OnlineEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("KVFacebook_Browser::Create", &KVFacebook_Browser::Create);
    GameEngine::GetShutdownSteps().Add("NoteCategory::ClearAll", &ReleaseMail);
}
