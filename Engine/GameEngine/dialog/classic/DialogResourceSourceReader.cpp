/*
 * Builds the contents of a dialog resource from a line-based source text. ReadText trims each
 * line, drops blank lines and comments, and passes the rest to ApplyLine, which picks the
 * statement by its first word. The statements depend on their order: the reader remembers the
 * current dialog, branch, item and exchange, and later statements attach to these. Opening an
 * outer element clears the inner ones, so nothing lands in an element of the previous block.
 * Reading stops at the first bad statement with a message and line number, and what was applied
 * before it stays in the resource.
 */
#include "dialog/classic/DialogResourceSourceReader.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "acting/style/StyleGuideRef.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/rules/Rules.h"

namespace {

// A language record id or project number: a whole decimal int32.
bool DialogSourceNumber(const std::string& text, int32_t* pOut) {
    // strtol reads an empty text as 0 with `end` on the terminator, which would pass the test
    // below.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not reset it on success, so an old error would be
    // taken for a new one.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The explicit range matters where long has 64 bits: 2147483648 fits there without an error
    // but not in an int32. "12x" is refused because `end` stops at the x. On failure *pOut keeps
    // its value.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    *pOut = static_cast<int32_t>(value);
    return true;
}

// The rest of the line after the keyword, trimmed.
std::string DialogSourceRest(std::istringstream& fields) {
    std::string rest;
    std::getline(fields, rest);
    const size_t first = rest.find_first_not_of(" \t");
    // Covers a keyword with nothing after it; substr with npos as its start would throw.
    if (first == std::string::npos)
        return std::string();
    const size_t last = rest.find_last_not_of(" \t");
    return rest.substr(first, last - first + 1);
}

// Passed as an int to AddItem, where it selects the ordered list that receives the new item's id.
enum DialogSourceItemList { eListNormal, eListEnter, eListExit, eListSolo };

// Sets `key` of `keys` to `value` read as `type`; false for an unknown type or a value that is
// not one.
bool DialogSourceRuleValue(PropertySet& keys, const Symbol& key, const std::string& type, const std::string& value) {
    char* end = nullptr;
    // A bool with another value fails this condition, matches none of the type names below and so
    // ends in the last branch as an error.
    if (type == "bool" && (value == "true" || value == "false")) {
        keys.SetKeyValue<bool>(key, value == "true");
    } else if (type == "int") {
        int32_t number = 0;
        if (!DialogSourceNumber(value, &number))
            return false;
        keys.SetKeyValue<int32_t>(key, number);
    } else if (type == "float") {
        // strtof stops at the first character it can't use, so `end` must have reached the
        // terminator. The test for an empty value is needed because there `end` is at the
        // terminator from the start.
        const float number = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != '\0')
            return false;
        keys.SetKeyValue<float>(key, number);
    } else if (type == "string") {
        keys.SetKeyValue<String>(key, String(value.c_str()));
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Adds one key to the rule of the current item or exchange. "when logic int Score = 3" sets the
// key Score to the int 3 in the "Game Logic" item of the conditions; with "set" it would go to the
// actions.
bool DialogResourceSourceReader::AddRuleKey(const std::string& rest, String* pError) {
    std::istringstream words(rest);
    std::string kind, target, type;
    words >> kind >> target >> type;
    const std::string assignment = DialogSourceRest(words);
    // Split at the first " = ", so a value may contain that sequence itself and a key may contain
    // spaces. As the text is trimmed, "Score =" has no such separator and is refused: an empty
    // value can't be written.
    const size_t equals = assignment.find(" = ");
    if (!mpItem || (kind != "when" && kind != "set") || target.empty() || equals == std::string::npos ||
        equals == 0) {
        *pError = "rule needs an item or exchange first, when or set, a target, a type and <key> = <value>";
        return false;
    }
    // Checking mpItem is enough for both cases: the flag is set only by an exchange statement,
    // which needs an item, and AddItem clears it. The cast gives both arms of the conditional one
    // common type.
    DialogBase& element = mbLastIsExchange ? static_cast<DialogBase&>(*mpExchange) : *mpItem;
    Rule* rule = element.GetRule();
    LogicGroup& group = kind == "when" ? rule->mConditions : rule->mActions;
    LogicGroup::LogicItem* item = group.GetItem(String(target == "logic" ? "Game Logic" : target.c_str()), true);
    const Symbol key(assignment.substr(0, equals).c_str());
    if (!DialogSourceRuleValue(item->mKeys, key, type, assignment.substr(equals + 3))) {
        *pError = String(("rule: '" + assignment.substr(equals + 3) + "' is no " + type + " value").c_str());
        return false;
    }
    return true;
}

// Makes an item, enters it in the list chosen by `list` and makes it the current one. A solo item
// needs no branch and leaves mpBranch alone, so a normal item after it still joins the open
// branch.
bool DialogResourceSourceReader::AddItem(const String& name, int list, String* pError) {
    if (list != eListSolo && !mpBranch) {
        *pError = "an item needs a branch first";
        return false;
    }
    Ptr<DialogItem> item;
    const int id = mResource.CreateResItem(&item, name);
    if (id == 0) {
        *pError = "no item id is free";
        return false;
    }
    item->mUID = NextUID();
    DArray<int>* ids = list == eListSolo    ? &mResource.mSoloItems
                       : list == eListEnter ? &mpBranch->mEnterItems
                       : list == eListExit  ? &mpBranch->mExitItems
                                            : &mpBranch->mItems;
    ids->AddElement(id);
    mpItem = item;
    // Without this, a say or note after the new item would go to the previous item's exchange.
    mpExchange = Ptr<DialogExchange>();
    mbLastIsExchange = false;
    return true;
}

// Applies one trimmed statement. *pError is written only when the result is false.
bool DialogResourceSourceReader::ApplyLine(const String& line, String* pError) {
    std::istringstream fields(line.c_str());
    std::string keyword;
    fields >> keyword;
    const std::string rest = DialogSourceRest(fields);
    const String restText(rest.c_str());
    int32_t number = 0;
    if (keyword == "project") {
        if (!DialogSourceNumber(rest, &number)) {
            *pError = "project needs a number";
            return false;
        }
        mResource.mProjectID = number;
        return true;
    }
    if (keyword == "dialog") {
        if (rest.empty()) {
            *pError = "a dialog needs a name";
            return false;
        }
        const int id = mResource.CreateResDialog(&mpDialog);
        if (id == 0) {
            *pError = "no dialog id is free";
            return false;
        }
        mpDialog->mName = restText;
        // A new dialog already holds a branch, which the first branch statement is to rename
        // instead of adding another.
        mbFirstBranchNamed = false;
        mpDialog->mUID = NextUID();
        mResource.mDialogs.AddElement(id);
        // The inner elements belong to the previous dialog. With them cleared, an item before the
        // first branch statement is refused instead of joining the old dialog.
        mpBranch = Ptr<DialogBranch>();
        mpItem = Ptr<DialogItem>();
        mpExchange = Ptr<DialogExchange>();
        return true;
    }
    if (keyword == "branch") {
        if (!mpDialog || rest.empty()) {
            *pError = "a branch needs a name and a dialog first";
            return false;
        }
        // The first statement names the branch the dialog was made with; later ones add.
        mpBranch = !mbFirstBranchNamed && mpDialog->mBranches.GetSize() == 1 ? mpDialog->GetBranch(0)
                                                                             : Ptr<DialogBranch>();
        // Null here when the dialog's first branch has been named already, or when it did not hold
        // exactly one. For "branch A" and then "branch B", A renames the existing branch and B is
        // created and appended.
        if (!mpBranch) {
            const int id = mResource.CreateResBranch(&mpBranch);
            if (id == 0) {
                *pError = "no branch id is free";
                return false;
            }
            mpDialog->mBranches.AddElement(id);
        }
        mbFirstBranchNamed = true;
        mpBranch->mName = restText;
        mpBranch->mUID = NextUID();
        mpItem = Ptr<DialogItem>();
        mpExchange = Ptr<DialogExchange>();
        return true;
    }
    if (keyword == "item" || keyword == "solo") {
        std::string name = rest;
        int list = keyword == "solo" ? eListSolo : eListNormal;
        // rfind with position 0 is a test for a prefix. "enter Hello" gives an enter item called
        // "Hello", while "enter" alone has no space after it and becomes a normal item of that
        // name. After "solo" the words have no special meaning.
        if (list == eListNormal && (rest.rfind("enter ", 0) == 0 || rest.rfind("exit ", 0) == 0)) {
            // The second letter tells the two prefixes apart: n in "enter", x in "exit".
            list = rest[1] == 'n' ? eListEnter : eListExit;
            name = rest.substr(rest.find(' ') + 1);
        }
        if (name.empty()) {
            *pError = "an item needs a name";
            return false;
        }
        return AddItem(String(name.c_str()), list, pError);
    }
    if (keyword == "exchange") {
        if (!mpItem) {
            *pError = "an exchange needs an item first";
            return false;
        }
        mpItem->mExchanges.AddElement(mResource.CreateResExchange(&mpExchange));
        mpExchange->mUID = NextUID();
        // From here on display, style and rule apply to the exchange, until the next item
        // statement. Link and leave still go to the item.
        mbLastIsExchange = true;
        return true;
    }
    if (keyword == "say") {
        // `number` is filled by the condition itself, so past this point it holds the parsed id.
        if (!mpExchange || !DialogSourceNumber(rest, &number)) {
            *pError = "say needs an exchange first and a language record id";
            return false;
        }
        Ptr<DialogLine> said = mpExchange->AddNewLine();
        if (!said) {
            *pError = "no line id is free";
            return false;
        }
        said->mUID = NextUID();
        said->mLangResProxy.mLangID = number;
        return true;
    }
    if (keyword == "display") {
        if (!mpItem || !DialogSourceNumber(rest, &number)) {
            *pError = "display needs an item or exchange first and a language record id";
            return false;
        }
        (mbLastIsExchange ? mpExchange->mDispTextProxy : mpItem->mDispTextProxy).mLangID = number;
        return true;
    }
    if (keyword == "link") {
        if (!mpItem || rest.empty()) {
            *pError = "link needs an item first and a branch name";
            return false;
        }
        mpItem->mBranchLink = restText;
        return true;
    }
    if (keyword == "leave") {
        if (!mpItem || !DialogSourceNumber(rest, &number) || number < 0 || number > 2) {
            *pError = "leave needs an item first and an exit trigger 0, 1 or 2";
            return false;
        }
        mpItem->mExitTrigger = number;
        return true;
    }
    // Reads a guide name and then options: "Guide class 2 used 1 0 1" gives palette class index 2
    // and the flags true, false, true. The reference is attached only after the whole statement
    // has been read, so a bad option leaves the element's list unchanged.
    if (keyword == "style") {
        const auto fail = [pError](const String& reason) {
            *pError = reason;
            return false;
        };
        if (!mpItem)
            return fail("style needs an item or exchange first");
        std::istringstream words(rest);
        std::string guide, word;
        words >> guide;
        if (guide.empty())
            return fail("style needs a style guide name");
        StyleGuideRef reference;
        reference.mhStyleGuide.SetObjectByName(guide.c_str());
        while (words >> word) {
            if (word == "class") {
                std::string index;
                words >> index;
                // A missing index leaves the string empty, which DialogSourceNumber refuses.
                if (!DialogSourceNumber(index, &number) || number < 0)
                    return fail("style: class needs a palette class index");
                reference.mPaletteClassIndex = number;
            } else if (word == "used") {
                std::string flag;
                while (words >> flag && (flag == "0" || flag == "1"))
                    reference.mPalettesUsed.AddElement(flag == "1");
                // The loop ends either at the end of the text, with the stream failed, or at a
                // word that is no flag. Only the first is accepted, so "class" has to come before
                // "used". The failed stream also ends the outer loop.
                if (!words.fail() || reference.mPalettesUsed.GetSize() == 0)
                    return fail("style: used needs a list of 0 and 1 and ends the statement");
            } else {
                return fail(String(("style: unknown option '" + word + "'").c_str()));
            }
        }
        DialogBase& element = mbLastIsExchange ? static_cast<DialogBase&>(*mpExchange) : *mpItem;
        // The list is made with the first style of an element; later styles are appended to it.
        if (element.mpStyleGuideRefs == nullptr)
            element.mpStyleGuideRefs = new DCArray<StyleGuideRef>();
        element.mpStyleGuideRefs->AddElement(reference);
        return true;
    }
    if (keyword == "rule")
        return AddRuleKey(rest, pError);
    if (keyword == "note") {
        // The first space divides the two parts, so the category is one word and the text may hold
        // spaces.
        const size_t space = rest.find(' ');
        if (!mpExchange || space == std::string::npos) {
            *pError = "note needs an exchange first, a category and a text";
            return false;
        }
        Note* note = nullptr;
        mpExchange->mNotes.AddNote(&note);
        Note::Entry* entry = note->AddEntry();
        // No clock time and no random id: the same source gives the same bytes.
        entry->mStamp = DateStamp();
        entry->mDlgObjID = DlgObjID();
        entry->mCategory = String(rest.substr(0, space).c_str());
        entry->mText = String(rest.substr(space + 1).c_str());
        return true;
    }
    if (keyword == "text") {
        // The last space divides the two parts, so the name may hold spaces: "Main title 120"
        // gives the name "Main title" and the id 120.
        const size_t space = rest.find_last_of(' ');
        if (space == std::string::npos || !DialogSourceNumber(rest.substr(space + 1), &number)) {
            *pError = "text needs a name and a language record id";
            return false;
        }
        Ptr<DialogText> text;
        const int id = mResource.CreateResText(&text, String(rest.substr(0, space).c_str()));
        text->mUID = NextUID();
        text->mLangResProxy.mLangID = number;
        mResource.mTexts.AddElement(id);
        return true;
    }
    *pError = String(("unknown statement '" + keyword + "'").c_str());
    return false;
}

// The current dialog, branch, item and exchange are members and are not reset here, so a second
// call carries on where the last one stopped. *pOutLine is written only on failure.
bool DialogResourceSourceReader::ReadText(const String& text, String* pError, int* pOutLine) {
    std::istringstream lines(text.c_str());
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank lines and comments are skipped, so the reported number is the
        // line's place in the source text, starting at 1.
        ++number;
        // Trimming "\r" lets text with Windows line ends through. A # starts a comment only as the
        // first visible character; further on it is part of the statement.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        if (!ApplyLine(String(line.substr(first, last - first + 1).c_str()), pError)) {
            if (pOutLine != nullptr)
                *pOutLine = number;
            return false;
        }
    }
    return true;
}
