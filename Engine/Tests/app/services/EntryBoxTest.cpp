// The text and password entry boxes: requests, keyboard routing, results and secrecy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/EntryBox.h"
#include "engine/GameEngine.h"
#include "app/input/InputCodes.h"
#include "support/engine/ConsoleCapture.h"
#include "window/WindowMessages.h"

namespace {

EntryBox* spShown = nullptr;

void KeepOpen(EntryBox& box) {
    spShown = &box;
}

class EntryBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        spShown = nullptr;
        EntryBox::SetPresenter(&KeepOpen);
    }
    void TearDown() override {
        PasswordDlg::ResetResults();
        GenericDlg::ResetResults();
        EntryBox::SetPresenter(nullptr);
    }
};

// Sends a key press the way the window delivers it; answers whether the game would see it.
bool GameSees(uint32_t message, uint64_t wParam) {
    return !EntryBox::PreTranslateMessage(WindowMessageRecord{message, wParam, 0});
}

void Press(int32_t key) {
    GameSees(WindowMessage::eKeyDown, static_cast<uint64_t>(key));
    GameSees(WindowMessage::eKeyUp, static_cast<uint64_t>(key));
}

void Type(const char32_t* text) {
    for (; *text != 0; ++text)
        GameSees(WindowMessage::eChar, *text);
}

TEST_F(EntryBoxTest, RequestsOpenAtTheRenderStepAndTheLastOneWins) {
    EXPECT_EQ(GameEngine::GetGenericTextBoxState(), EntryBox::eState_Closed);  // before any box
    GameEngine::RequestPasswordBox("a@b.c", "", false);
    GameEngine::RequestGenericTextBox("first", "Name?");
    EXPECT_EQ(GameEngine::GetGenericTextBoxState(), EntryBox::eState_Open);  // waiting
    EXPECT_EQ(GenericDlg::GetOpen(), nullptr);
    GameEngine::OpenRequestedEntryBox();
    ASSERT_NE(GenericDlg::GetOpen(), nullptr);
    EXPECT_EQ(PasswordDlg::GetOpen(), nullptr);  // replaced by the second request
    EXPECT_STREQ(GenericDlg::GetOpen()->GetPrompt().c_str(), "Name?");
    EXPECT_EQ(GameEngine::GetGenericTextBoxState(), EntryBox::eState_Open);

    Press(InputCode::eEnd);  // the initial text, selected as the box opened, is kept
    Type(U"!");
    Press(InputCode::eReturn);
    EXPECT_EQ(GenericDlg::GetOpen(), nullptr);
    String text;
    EXPECT_EQ(GameEngine::GetGenericTextBoxResults(text), EntryBox::eState_Confirmed);
    EXPECT_STREQ(text.c_str(), "first!");

    { // The default presenter cancels: the box cannot be shown yet. Results stay as they were.
        EntryBox::SetPresenter(nullptr);
        GameEngine::RequestGenericTextBox("other", "");
        GameEngine::OpenRequestedEntryBox();
        EXPECT_EQ(GenericDlg::GetOpen(), nullptr);
        String unchanged = "x";
        EXPECT_EQ(GameEngine::GetGenericTextBoxResults(unchanged), EntryBox::eState_Closed);
        EXPECT_STREQ(unchanged.c_str(), "x");
        EXPECT_STREQ(GenericDlg::GetText().c_str(), "first!");
    }
}

TEST_F(EntryBoxTest, KeysGoToTheBoxNotTheGame) {
    GenericDlg::Create("caf\xC3\xA9", "");
    ASSERT_NE(spShown, nullptr);
    EXPECT_STREQ(spShown->GetPrompt().c_str(), "Please enter text!");
    EXPECT_EQ(spShown->GetFocus(), GenericDlg::kTextField);
    EXPECT_FALSE(GameSees(WindowMessage::eKeyDown, 'A'));
    EXPECT_FALSE(GameSees(WindowMessage::eSysKeyDown, 'A'));
    EXPECT_TRUE(GameSees(WindowMessage::eMouseMove, 0));  // the mouse is not the box's
    Press(InputCode::eTab);
    EXPECT_EQ(spShown->GetFocus(), EntryBox::kButtonOK);
    Press(InputCode::eTab);
    EXPECT_EQ(spShown->GetFocus(), EntryBox::kButtonCancel);
    Press(InputCode::eTab);
    EXPECT_EQ(spShown->GetFocus(), GenericDlg::kTextField);
    Press(InputCode::eEnd);
    Press(InputCode::eBackspace);  // removes the whole two-byte character
    Type(U"e\u00e8\U0001F600");
    Press(InputCode::eReturn);
    EXPECT_EQ(GenericDlg::GetState(), EntryBox::eState_Confirmed);
    EXPECT_STREQ(GenericDlg::GetText().c_str(), "cafe\xC3\xA8\xF0\x9F\x98\x80");
    EXPECT_TRUE(GameSees(WindowMessage::eKeyDown, 'A'));  // closed: the game has its keys again

    { // Escape cancels and keeps the last results; Enter on Cancel cancels too.
        GenericDlg::Create("new", "");
        Press(InputCode::eEscape);
        EXPECT_EQ(GenericDlg::GetState(), EntryBox::eState_Closed);
        GenericDlg::Create("new", "");
        Press(InputCode::eTab);
        Press(InputCode::eTab);
        Press(InputCode::eReturn);
        EXPECT_EQ(GenericDlg::GetState(), EntryBox::eState_Closed);
        EXPECT_STREQ(GenericDlg::GetText().c_str(), "cafe\xC3\xA8\xF0\x9F\x98\x80");
    }
    { // Non-ASCII initial text comes back unchanged; control characters are not typed.
        GenericDlg::Create("\xE2\x82\xAC 5", "");
        GameSees(WindowMessage::eChar, 0x07);
        spShown->Confirm();
        EXPECT_STREQ(GenericDlg::GetText().c_str(), "\xE2\x82\xAC 5");
    }
}

// The field's initial text is selected when the box opens and when Tab brings the focus back,
// as a desktop text field's is: typing replaces it, Backspace clears it, End or the right
// arrow keeps it and the typing goes after it.
TEST_F(EntryBoxTest, TheInitialTextIsSelectedSoTypingReplacesIt) {
    const struct {
        const char* mName;
        std::vector<int32_t> mKeys;  // pressed before the typing
        const char32_t* mpTyped;
        const char* mpResult;
    } kCases[] = {
        {"typed at once", {}, U"Nip", "Nip"},
        {"Backspace first", {InputCode::eBackspace}, U"X", "X"},
        {"End first", {InputCode::eEnd}, U"s", "Crabs"},
        {"right arrow first", {InputCode::eRight}, U"s", "Crabs"},
        {"Tab around and back", {InputCode::eEnd, InputCode::eTab, InputCode::eTab, InputCode::eTab}, U"Z", "Z"},
        {"nothing typed", {}, U"", "Crab"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mName);
        GenericDlg::Create("Crab", "Name the crab");
        ASSERT_NE(spShown, nullptr);
        EXPECT_TRUE(spShown->IsTextSelected());
        for (int32_t key : c.mKeys)
            Press(key);
        Type(c.mpTyped);
        EXPECT_EQ(spShown->IsTextSelected(), *c.mpTyped == 0 && c.mKeys.empty());
        Press(InputCode::eReturn);
        EXPECT_STREQ(GenericDlg::GetText().c_str(), c.mpResult);
    }
    GenericDlg::Create("", "");
    EXPECT_FALSE(spShown->IsTextSelected());  // nothing to select
    PasswordDlg::Create(false, "me@example.invalid", "");
    Press(InputCode::eTab);
    EXPECT_FALSE(spShown->IsTextSelected());  // the empty password field
    Press(InputCode::eTab);
    EXPECT_FALSE(spShown->IsTextSelected());  // a button
}

TEST_F(EntryBoxTest, PasswordBoxMasksAndHandsThePasswordOverOnce) {
    ConsoleCapture console;
    GameEngine::RequestPasswordBox("me@example.invalid", "", true);
    GameEngine::OpenRequestedEntryBox();
    PasswordDlg* box = PasswordDlg::GetOpen();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->HasField(PasswordDlg::kConfirmationField));
    Press(InputCode::eTab);
    EXPECT_EQ(box->GetFocus(), PasswordDlg::kPasswordField);
    Type(U"s3cr\u00e9t");
    Press(InputCode::eTab);
    Type(U"s3cr\u00e9t");
    EXPECT_STREQ(box->GetDisplayText(PasswordDlg::kPasswordField).c_str(), "******");
    EXPECT_STREQ(box->GetDisplayText(PasswordDlg::kEmailField).c_str(), "me@example.invalid");
    Press(InputCode::eReturn);

    String email, password, confirmation;
    ASSERT_EQ(GameEngine::GetPasswordBoxResults(email, password, confirmation), EntryBox::eState_Confirmed);
    EXPECT_STREQ(email.c_str(), "me@example.invalid");
    EXPECT_STREQ(password.c_str(), "s3cr\xC3\xA9t");
    EXPECT_STREQ(confirmation.c_str(), "s3cr\xC3\xA9t");
    String again;
    GameEngine::GetPasswordBoxResults(email, again, confirmation);
    EXPECT_STREQ(again.c_str(), "s3cr\xC3\xA9t");  // kept until the next accepted box
    EXPECT_STREQ(email.c_str(), "me@example.invalid");
    EXPECT_FALSE(console.Contains("s3cr"));

    { // Without confirmation there is no third field and the confirmation result is empty.
        PasswordDlg::Create(false, "", "Log in");
        ASSERT_NE(spShown, nullptr);
        EXPECT_FALSE(spShown->HasField(PasswordDlg::kConfirmationField));
        EXPECT_TRUE(spShown->SetFieldText(PasswordDlg::kPasswordField, "pw"));
        spShown->Confirm();
        EXPECT_STREQ(PasswordDlg::TakePassword().c_str(), "pw");
        EXPECT_TRUE(PasswordDlg::TakeConfirmation().empty());
    }
    { // A field takes a bounded number of characters.
        GenericDlg::Create("", "");
        for (size_t i = 0; i < EntryBox::kFieldLimit + 10; ++i)
            GameSees(WindowMessage::eChar, 'x');
        spShown->Confirm();
        EXPECT_EQ(GenericDlg::GetText().size(), EntryBox::kFieldLimit);
    }
}

}  // namespace
