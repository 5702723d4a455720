// The frame driver's text-entry requests: scripts ask for a box, the rendering step opens it,
// scripts poll its results.
#include "app/services/EntryBox.h"
#include "app/services/TextEntryRequests.h"
#include "app/state/GameEngineState.h"
#include "app/window/SystemCursorVisibility.h"

namespace {

enum Request : int32_t { eRequest_None = 0, eRequest_Password = 1, eRequest_Generic = 2 };

struct EntryRequest {
    int32_t mKind = eRequest_None;
    String mFirst;
    String mSecond;
    bool mbFlag = false;
};

EntryRequest& PendingRequest() {
    static EntryRequest* spRequest = new EntryRequest();  // lives to the end of the process
    return *spRequest;
}

// Waiting requests answer 0; otherwise the box's state.
int32_t StateOf(int32_t kind, int32_t boxState) {
    return PendingRequest().mKind == kind ? EntryBox::eState_Open : boxState;
}

}  // namespace

namespace GameEngine {

void RequestPasswordBox(const String& email, const String& prompt, bool confirmationWanted) {
    EntryRequest& request = PendingRequest();
    request = {eRequest_Password, email, prompt, confirmationWanted};
}

void RequestGenericTextBox(const String& text, const String& prompt) {
    EntryRequest& request = PendingRequest();
    request = {eRequest_Generic, text, prompt, false};
}

void OpenRequestedEntryBox() {
    EntryRequest& pending = PendingRequest();
    if (pending.mKind == eRequest_None)
        return;
    const EntryRequest request = pending;
    pending = EntryRequest();
    if (request.mKind != eRequest_Password && request.mKind != eRequest_Generic)
        return;
    if (GetFrameHooks().mpFlushRenderThread != nullptr)
        GetFrameHooks().mpFlushRenderThread();
    SetSystemCursorVisible(true);
    if (request.mKind == eRequest_Password)
        PasswordDlg::Create(request.mbFlag, request.mFirst, request.mSecond);
    else
        GenericDlg::Create(request.mFirst, request.mSecond);
}

int32_t GetPasswordBoxState() {
    return StateOf(eRequest_Password, PasswordDlg::GetState());
}

int32_t GetGenericTextBoxState() {
    return StateOf(eRequest_Generic, GenericDlg::GetState());
}

int32_t GetPasswordBoxResults(String& email, String& password, String& confirmation) {
    const int32_t state = GetPasswordBoxState();
    if (state == EntryBox::eState_Confirmed) {
        email = PasswordDlg::GetEmail();
        // Kept for the next query too: a script may read the answers more than once.
        password = PasswordDlg::GetPassword();
        confirmation = PasswordDlg::GetConfirmation();
    }
    return state;
}

int32_t GetGenericTextBoxResults(String& text) {
    const int32_t state = GetGenericTextBoxState();
    if (state == EntryBox::eState_Confirmed)
        text = GenericDlg::GetText();
    return state;
}

}  // namespace GameEngine
