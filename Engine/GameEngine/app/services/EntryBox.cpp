/*
 * Runs two kinds of text entry box, one for an e-mail address with a password and one for plain
 * text, from opening to stored result. Each kind has a static slot with its open box and last
 * state, so one box of each kind can be open at a time. PreTranslateMessage routes window messages
 * to a box, whose key and click handlers edit the fields and end in Confirm or Cancel. Confirm
 * stores the results in process-wide strings before Close deletes the box, so callers read the
 * state and the results from static functions and must not touch a box after it has closed.
 */
#include "app/services/EntryBox.h"

#include "app/input/InputCodes.h"
#include "app/services/SecretText.h"
#include "window/WindowMessages.h"

namespace {

constexpr const char* kPasswordPrompt = "Please enter your e-mail address and password.";
constexpr const char* kGenericPrompt = "Please enter text!";

// The presenter in force until another is set. It cancels the box during Open, so without a real
// presenter the box is already gone when Create returns, with the state closed.
void CancelPresenter(EntryBox& box) {
    box.Cancel();
}

EntryBox::Presenter spPresenter = &CancelPresenter;
EntryBox::HitTest spHitTest = nullptr;

struct PasswordResults {
    String mEmail;
    String mPassword;
    String mConfirmation;
};

PasswordResults& Passwords() {
    static PasswordResults* spResults = new PasswordResults();  // lives to the end of the process
    return *spResults;
}

String& GenericText() {
    static String* spText = new String();
    return *spText;
}

bool IsKeyboardMessage(uint32_t message) {
    return message >= WindowMessage::eKeyDown && message <= WindowMessage::eUniChar;
}

// The wheel message lies inside the range of the button messages and has to be left out by name.
bool IsButtonMessage(uint32_t message) {
    return message >= WindowMessage::eLButtonDown && message <= WindowMessage::eXButtonUp &&
           message != WindowMessage::eMouseWheel;
}

// The number of bytes of the UTF-8 character that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    return 4;
}

// Counts characters, not bytes: the two bytes C3 A9 are one character. Both the field limit and
// the row of asterisks rest on this count.
size_t CountCharacters(const String& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += Utf8Length(static_cast<unsigned char>(text[i])))
        ++count;
    return count;
}

// Splits the code point into groups of six bits behind a lead byte. U+20AC takes the three-byte
// branch and becomes E2 82 AC. The caller has to filter out values that are not characters.
void AppendUtf8(String& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One slot per kind of box. The slot outlives its boxes, which is why the state can still be read
// after a box has deleted itself.
EntryBox::Slot sPasswordSlot;
EntryBox::Slot sGenericSlot;

}  // namespace

// ---- EntryBox ---------------------------------------------------------------------------------

EntryBox::EntryBox(Slot& slot, const String& prompt) : mSlot(slot), mPrompt(prompt) {}

// Wipes the text of every field, the e-mail address included, before the strings are freed. The
// slot is cleared only if it still names this box.
EntryBox::~EntryBox() {
    for (Field& field : mFields)
        WipeText(field.mText);
    if (mSlot.mpOpen == this)
        mSlot.mpOpen = nullptr;
}

// Null brings back the cancelling presenter, so Open can call the pointer without a test.
void EntryBox::SetPresenter(Presenter presenter) {
    spPresenter = presenter != nullptr ? presenter : &CancelPresenter;
}

void EntryBox::SetHitTest(HitTest test) {
    spHitTest = test;
}

// A box of the same kind that is still open is cancelled first; its Close clears the slot and sets
// the closed state, so the new values must be written after it.
void EntryBox::Open() {
    if (mSlot.mpOpen != nullptr)
        mSlot.mpOpen->Cancel();
    mSlot.mpOpen = this;
    mSlot.mState = eState_Open;
    mFocus = 0;
    SelectFocusedText();
    // Must stay the last step: the presenter may close the box, and then this object no longer
    // exists.
    spPresenter(*this);
}

// The box must have been made with new. The slot is updated before the delete because it is
// reached through a member of the box.
void EntryBox::Close(int32_t state) {
    mSlot.mState = state;
    mSlot.mpOpen = nullptr;
    delete this;
}

// Results are stored first, since Close destroys the fields they are read from. Cancel leaves the
// earlier results as they were.
void EntryBox::Confirm() {
    StoreResults();
    Close(eState_Confirmed);
}

void EntryBox::Cancel() {
    Close(eState_Closed);
}

EntryBox::Field* EntryBox::FindField(int32_t id) {
    for (Field& field : mFields) {
        if (field.mId == id)
            return &field;
    }
    return nullptr;
}

const EntryBox::Field* EntryBox::FindField(int32_t id) const {
    return const_cast<EntryBox*>(this)->FindField(id);
}

bool EntryBox::HasField(int32_t id) const {
    return FindField(id) != nullptr;
}

// mFocus counts through the fields, then OK, then Cancel. With three fields, 0 to 2 are fields, 3
// is OK and 4 is Cancel.
int32_t EntryBox::GetFocus() const {
    const auto fieldCount = static_cast<int32_t>(mFields.size());
    if (mFocus < fieldCount)
        return mFields[static_cast<size_t>(mFocus)].mId;
    return mFocus == fieldCount ? kButtonOK : kButtonCancel;
}

String EntryBox::GetDisplayText(int32_t id) const {
    const Field* field = FindField(id);
    if (field == nullptr)
        return String();
    if (!field->mbPassword)
        return field->mText;
    // One asterisk per character, so a letter of several bytes does not make the password look
    // longer.
    return String(CountCharacters(field->mText), '*');
}

bool EntryBox::IsTextSelected() const {
    return mbTextSelected;
}

bool EntryBox::SetFieldText(int32_t id, const String& text) {
    Field* field = FindField(id);
    if (field == nullptr)
        return false;
    // The selection flag belongs to the focused field alone, so setting another field leaves it
    // untouched.
    if (field == FocusedField())
        mbTextSelected = false;
    WipeText(field->mText);
    field->mText = text;
    return true;
}

void EntryBox::MoveFocus() {
    // The 2 stands for the two buttons. With two fields the cycle has four stops, and moving on
    // from Cancel, (3 + 1) % 4, leads back to the first field.
    mFocus = (mFocus + 1) % (static_cast<int32_t>(mFields.size()) + 2);
    SelectFocusedText();
}

EntryBox::Field* EntryBox::FocusedField() {
    return mFocus < static_cast<int32_t>(mFields.size()) ? &mFields[static_cast<size_t>(mFocus)] : nullptr;
}

// Selection is all or nothing: a field reached by opening the box or moving the focus has its
// whole text selected, unless it is empty.
void EntryBox::SelectFocusedText() {
    const Field* field = FocusedField();
    mbTextSelected = field != nullptr && !field->mText.empty();
}

// Drops control characters, the delete character, surrogates and values beyond Unicode. Tab,
// Return and Backspace arriving as characters end here too; HandleKey acts on their key-down
// instead. A selected text is replaced by the new character, and at the field limit the character
// is ignored.
void EntryBox::TypeCharacter(uint32_t codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        return;
    Field* field = FocusedField();
    if (field == nullptr)
        return;
    if (mbTextSelected) {
        WipeText(field->mText);
        field->mText = String();
        mbTextSelected = false;
    }
    if (CountCharacters(field->mText) < kFieldLimit)
        AppendUtf8(field->mText, codePoint);
}

void EntryBox::DeleteCharacter() {
    Field* field = FocusedField();
    if (field == nullptr)
        return;
    String& text = field->mText;
    if (mbTextSelected) {
        WipeText(text);
        text = String();
        mbTextSelected = false;
        return;
    }
    // Steps back over continuation bytes to the lead byte, so a whole character goes. For the
    // bytes 61 C3 A9, end falls from 3 to 2, and the first byte, 61, is kept.
    size_t end = text.size();
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80)
        --end;
    if (end == 0)
        return;
    // The remainder is copied out so that the whole old text can be wiped; the copy is wiped as
    // well, because it may hold part of a password.
    String kept(text.c_str(), end - 1);
    WipeText(text);
    text = kept;
    WipeText(kept);
}

// Returns true for every keyboard message, used or not, so that keys do not reach the program
// behind the box. Return confirms from a field as well as from OK. Cancel and Confirm delete the
// box, so nothing after the switch may use a member.
bool EntryBox::HandleKey(uint32_t message, uint64_t wParam) {
    if (!IsKeyboardMessage(message))
        return false;
    if (message == WindowMessage::eChar) {
        TypeCharacter(static_cast<uint32_t>(wParam));
        return true;
    }
    if (message != WindowMessage::eKeyDown)
        return true;  // releases and system keys are the box's too
    switch (static_cast<int32_t>(wParam)) {
        case InputCode::eTab: MoveFocus(); break;
        case InputCode::eBackspace: DeleteCharacter(); break;
        case InputCode::eEnd:
        case InputCode::eRight: mbTextSelected = false; break;
        case InputCode::eEscape: Cancel(); break;
        case InputCode::eReturn:
            if (GetFocus() == kButtonCancel)
                Cancel();
            else
                Confirm();
            break;
        default: break;
    }
    return true;
}

// A button works only when press and release both fall on it. A press elsewhere on the panel
// forgets the pressed button and leaves the focus where it was.
void EntryBox::HandleClick(int32_t control, bool down) {
    if (down) {
        mPressedButton = kPanel;
        for (size_t i = 0; i < mFields.size(); ++i) {
            if (mFields[i].mId == control) {
                // A click puts the caret after the text; nothing is selected.
                mFocus = static_cast<int32_t>(i);
                mbTextSelected = false;
                return;
            }
        }
        if (control == kButtonOK || control == kButtonCancel) {
            mFocus = static_cast<int32_t>(mFields.size()) + (control == kButtonOK ? 0 : 1);
            mbTextSelected = false;
            mPressedButton = control;
        }
        return;
    }
    const int32_t pressed = mPressedButton;
    // Reset before Confirm or Cancel, which delete this box.
    mPressedButton = kPanel;
    if (pressed == kButtonOK && control == kButtonOK)
        Confirm();
    else if (pressed == kButtonCancel && control == kButtonCancel)
        Cancel();
}

bool EntryBox::PreTranslateMessage(const WindowMessageRecord& message) {
    if (IsButtonMessage(message.mMessage)) {
        // Without a hit test the box cannot be found under the pointer, so mouse messages pass
        // through to the program.
        if (spHitTest == nullptr)
            return false;
        const int32_t x = WindowMessage::PointX(message.mLParam);
        const int32_t y = WindowMessage::PointY(message.mLParam);
        // The password box is drawn over the text box: it is hit first.
        for (EntryBox* box : {sPasswordSlot.mpOpen, sGenericSlot.mpOpen}) {
            const int32_t control = box != nullptr ? spHitTest(*box, x, y) : kOutside;
            if (control == kOutside)
                continue;
            if (message.mMessage == WindowMessage::eLButtonDown || message.mMessage == WindowMessage::eLButtonDblClk)
                box->HandleClick(control, true);
            else if (message.mMessage == WindowMessage::eLButtonUp)
                box->HandleClick(control, false);
            // Every button message over a box is kept from the program, including the buttons the
            // box has no use for. HandleClick may have deleted the box, so the loop must not go
            // on.
            return true;
        }
        // A release outside the box ends a press on one of its buttons without working it.
        if (message.mMessage == WindowMessage::eLButtonUp)
            for (EntryBox* box : {sPasswordSlot.mpOpen, sGenericSlot.mpOpen})
                if (box != nullptr)
                    box->mPressedButton = kPanel;
        return false;
    }
    if (!IsKeyboardMessage(message.mMessage))
        return false;
    // While a password box is open it takes all the keys, even if a text box is open as well.
    EntryBox* box = sPasswordSlot.mpOpen != nullptr ? sPasswordSlot.mpOpen : sGenericSlot.mpOpen;
    return box != nullptr && box->HandleKey(message.mMessage, message.mWParam);
}

// ---- PasswordDlg -------------------------------------------------------------------------------

PasswordDlg::PasswordDlg(bool confirmationWanted, const String& email, const String& prompt)
    : EntryBox(sPasswordSlot, prompt.empty() ? String(kPasswordPrompt) : prompt) {
    // StoreResults looks up the e-mail and password fields without a null test, so both must
    // always be added here.
    mFields.push_back({kEmailField, email, false});
    mFields.push_back({kPasswordField, String(), true});
    if (confirmationWanted)
        mFields.push_back({kConfirmationField, String(), true});
}

void PasswordDlg::Create(bool confirmationWanted, const String& email, const String& prompt) {
    (new PasswordDlg(confirmationWanted, email, prompt))->Open();
}

// The old secrets are wiped before they are overwritten. Without a confirmation field the stored
// confirmation becomes empty, so one from an earlier box cannot pass for this one's.
void PasswordDlg::StoreResults() {
    PasswordResults& results = Passwords();
    const Field* confirmation = FindField(kConfirmationField);
    results.mEmail = FindField(kEmailField)->mText;
    WipeText(results.mPassword);
    results.mPassword = FindField(kPasswordField)->mText;
    WipeText(results.mConfirmation);
    results.mConfirmation = confirmation != nullptr ? confirmation->mText : String();
}

int32_t PasswordDlg::GetState() {
    return sPasswordSlot.mState;
}

// The cast holds because PasswordDlg is the only class here that hands this slot to EntryBox.
PasswordDlg* PasswordDlg::GetOpen() {
    return static_cast<PasswordDlg*>(sPasswordSlot.mpOpen);
}

String PasswordDlg::GetEmail() {
    return Passwords().mEmail;
}

String PasswordDlg::GetPassword() {
    return Passwords().mPassword;
}

String PasswordDlg::GetConfirmation() {
    return Passwords().mConfirmation;
}

// Hands the password over once: the stored copy is wiped, while GetPassword leaves it in place.
// The caller now owns the returned copy and its wiping.
String PasswordDlg::TakePassword() {
    String password = Passwords().mPassword;
    WipeText(Passwords().mPassword);
    return password;
}

String PasswordDlg::TakeConfirmation() {
    String confirmation = Passwords().mConfirmation;
    WipeText(Passwords().mConfirmation);
    return confirmation;
}

// Cancels an open box first, so that it cannot store new results later. The state is then set to
// closed even if the last box was confirmed.
void PasswordDlg::ResetResults() {
    if (sPasswordSlot.mpOpen != nullptr)
        sPasswordSlot.mpOpen->Cancel();
    PasswordResults& results = Passwords();
    results.mEmail = String();
    WipeText(results.mPassword);
    WipeText(results.mConfirmation);
    sPasswordSlot.mState = eState_Closed;
}

// ---- GenericDlg --------------------------------------------------------------------------------

GenericDlg::GenericDlg(const String& text, const String& prompt)
    : EntryBox(sGenericSlot, prompt.empty() ? String(kGenericPrompt) : prompt) {
    mFields.push_back({kTextField, text, false});
}

void GenericDlg::Create(const String& text, const String& prompt) {
    (new GenericDlg(text, prompt))->Open();
}

void GenericDlg::StoreResults() {
    GenericText() = FindField(kTextField)->mText;
}

// Keeps the outcome of the last text box until the next one opens or ResetResults runs, so a
// caller can poll it after the box is gone.
int32_t GenericDlg::GetState() {
    return sGenericSlot.mState;
}

GenericDlg* GenericDlg::GetOpen() {
    return static_cast<GenericDlg*>(sGenericSlot.mpOpen);
}

String GenericDlg::GetText() {
    return GenericText();
}

void GenericDlg::ResetResults() {
    if (sGenericSlot.mpOpen != nullptr)
        sGenericSlot.mpOpen->Cancel();
    GenericText() = String();
    sGenericSlot.mState = eState_Closed;
}
