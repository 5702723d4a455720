#pragma once
// The engine's own text-entry boxes that scripts open to ask the player for text: the password
// box (PasswordDlg: e-mail, password and, on request, a password confirmation) and the generic
// text box (GenericDlg: one line). A box is modeless: the game keeps running while it is open,
// and every keyboard message the window delivers goes to the box instead of the game (Tab moves
// between the fields and the two buttons, Enter confirms, or cancels when the Cancel button has
// the focus, Escape cancels, typed characters go to the focused field, Backspace deletes).
// A field that takes the focus (the first as the box opens, the next by Tab) has its text
// selected, as a desktop dialog's text field has: typing replaces the initial text, Backspace
// clears it, and End or the right arrow keeps it and puts the caret after it.
//
// Each kind of box has process-wide storage: the open box, its state (0 open, 1 confirmed,
// 2 closed; 2 at start) and its results, which keep their last values until the next
// confirmation of that kind. A closed box deletes itself. Password texts are shown masked,
// never printed, and wiped from the box's buffers when it closes.
//
// The left mouse button works the box as a desktop dialog's does: pressing on a field gives it
// the focus with the caret after its text, and a button acts when the button is released over
// the button it was pressed on. Button messages over the box are the box's; the game gets the
// ones outside it. Where the box lies is the drawing layer's to say (its hit test).
//
// When a box opens, the presenter is told; the default presenter cancels at once, since a box
// cannot be drawn yet (tests and a drawing layer set their own). Main thread only.
#include <cstdint>
#include <vector>

#include "core/text/String.h"

struct WindowMessageRecord;

class EntryBox {
public:
    enum State : int32_t { eState_Open = 0, eState_Confirmed = 1, eState_Closed = 2 };
    // Control identifiers of the two buttons.
    static constexpr int32_t kButtonOK = 1;
    static constexpr int32_t kButtonCancel = 2;
    // Characters a field takes at most; longer typing is refused.
    static constexpr size_t kFieldLimit = 256;

    using Presenter = void (*)(EntryBox& box);
    // What lies under a client pixel of the game window: kOutside, kPanel (the box, no control),
    // a field's id, kButtonOK or kButtonCancel.
    static constexpr int32_t kOutside = -1;
    static constexpr int32_t kPanel = 0;
    using HitTest = int32_t (*)(const EntryBox& box, int32_t clientX, int32_t clientY);

    // The process-wide storage of one kind of box: the open box and its state.
    struct Slot {
        EntryBox* mpOpen = nullptr;
        int32_t mState = eState_Closed;
    };

    EntryBox(const EntryBox&) = delete;
    EntryBox& operator=(const EntryBox&) = delete;

    // Handles one keyboard message; true when the box took it (then the game gets nothing).
    // Confirming or cancelling deletes the box.
    bool HandleKey(uint32_t message, uint64_t wParam);
    // Handles a press (down) or release of the left button over `control` (as the hit test
    // names it). Pressing a field focuses it; releasing over the button pressed works it, which
    // deletes the box.
    void HandleClick(int32_t control, bool down);
    void Confirm();
    void Cancel();

    // The control that has the focus: a field's id, kButtonOK or kButtonCancel.
    int32_t GetFocus() const;
    // Whether the focused field's text is selected whole (false for an empty field or a button).
    bool IsTextSelected() const;
    // Whether the box has the field `id`.
    bool HasField(int32_t id) const;
    // The text a drawing layer shows for field `id`: masked for password fields.
    String GetDisplayText(int32_t id) const;
    // Replaces the text of field `id` (as a player's edit would); false without that field.
    bool SetFieldText(int32_t id, const String& text);
    const String& GetPrompt() const { return mPrompt; }

    // The message filter of the window's message pump: offers keyboard messages to the open box,
    // and mouse button messages over it (through the hit test).
    static bool PreTranslateMessage(const WindowMessageRecord& message);
    // Null restores the default (cancel).
    static void SetPresenter(Presenter presenter);
    // Null: no box can be hit (button messages all go to the game).
    static void SetHitTest(HitTest test);

protected:
    struct Field {
        int32_t mId = 0;
        String mText;
        bool mbPassword = false;
    };
    EntryBox(Slot& slot, const String& prompt);
    virtual ~EntryBox();
    // Opens the box: replaces a box of the same kind that is still open, records this one as
    // open with state 0, focuses the first field and tells the presenter.
    void Open();
    Field* FindField(int32_t id);
    const Field* FindField(int32_t id) const;
    virtual void StoreResults() = 0;

    std::vector<Field> mFields;

private:
    void Close(int32_t state);
    void MoveFocus();
    // Selects the focused field's text whole, as focusing a desktop text field does.
    void SelectFocusedText();
    // The focused field, or null when a button has the focus.
    Field* FocusedField();
    void TypeCharacter(uint32_t codePoint);
    void DeleteCharacter();

    Slot& mSlot;
    String mPrompt;
    int32_t mFocus = 0;  // index over the fields, then OK, then Cancel
    bool mbTextSelected = false;  // the focused field's text, selected whole
    int32_t mPressedButton = kPanel;  // the button the left button went down on, or kPanel
};

// The password box: e-mail (1014), password (1015) and, when wanted, confirmation (1280).
class PasswordDlg final : public EntryBox {
public:
    static constexpr int32_t kEmailField = 1014;
    static constexpr int32_t kPasswordField = 1015;
    static constexpr int32_t kConfirmationField = 1280;

    // Opens a password box with `email` as the initial e-mail text.
    static void Create(bool confirmationWanted, const String& email, const String& prompt);
    static int32_t GetState();
    static PasswordDlg* GetOpen();
    static String GetEmail();
    // The password and confirmation results, kept (for every script query) until the next
    // accepted box replaces them or ResetResults wipes them.
    static String GetPassword();
    static String GetConfirmation();
    // The same, handed over once: the stored copies are wiped.
    static String TakePassword();
    static String TakeConfirmation();
    // Forgets the results (wiping the secrets) and the state (for tests).
    static void ResetResults();

private:
    PasswordDlg(bool confirmationWanted, const String& email, const String& prompt);
    void StoreResults() override;
};

// The generic text box: one line of text (1283).
class GenericDlg final : public EntryBox {
public:
    static constexpr int32_t kTextField = 1283;

    static void Create(const String& text, const String& prompt);
    static int32_t GetState();
    static GenericDlg* GetOpen();
    static String GetText();
    static void ResetResults();

private:
    GenericDlg(const String& text, const String& prompt);
    void StoreResults() override;
};
