/*
 * Builds a dialog from a line-based text source. ReadText cuts the text into statements, ApplyLine
 * picks the handler by the first word, and Finish checks the open chains and rebuilds the parent
 * index. The stack mChains holds the chains being filled: new nodes go to the end of the top one,
 * a choice or similar child pushes a chain, and 'end' pops it. Statements that add to an earlier
 * node use the mpLast members, so their order in the source matters. The first error stops the
 * reading and leaves in the dialog what was built so far.
 */
#include "dialog/dlg/DlgSourceReader.h"

#include <cstdlib>
#include <string>

#include "animation/chores/Chore.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/LanguageRes.h"

namespace {

// The carriage return is among the trimmed characters so that texts with CRLF line ends read the
// same as others.
String DlgSourceTrim(const String& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    // Blank text returns here, because the npos position cannot be used as a start for substr.
    if (first == String::npos)
        return String();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits "word rest": the first word and the trimmed rest.
void DlgSourceSplit(const String& text, String* pWord, String* pRest) {
    const size_t space = text.find(' ');
    *pWord = text.substr(0, space);
    *pRest = space == String::npos ? String() : DlgSourceTrim(text.substr(space + 1));
}

// Accepts a whole decimal number within the bounds and leaves *pOut alone on failure.
bool DlgSourceNumber(const String& text, long low, long high, long* pOut, String* pError) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then stops at the terminator as it does after
    // a good number. "12x" fails as parsing stops at the x, and a value too large for long is
    // clamped by strtol and then has to pass the range test.
    if (text.empty() || *end != '\0' || value < low || value > high) {
        *pError = String("'") + text + "' is no number from " + std::to_string(low).c_str() + " to " +
                  std::to_string(high).c_str();
        return false;
    }
    *pOut = value;
    return true;
}

}  // namespace

// IDs follow from the dialog name and a running number: with name "intro" and the serial at 6, the
// next is "intro#7". The same source therefore gives the same IDs, while a statement inserted
// earlier shifts the ones after it.
DlgObjID DlgSourceReader::NextID() {
    ++mSerial;
    return DlgObjID(String(mDlg.mName + "#" + std::to_string(mSerial).c_str()));
}

// Makes a node that belongs to no chain yet; the caller passes it to AppendNode or deletes it.
DlgNode* DlgSourceReader::MakeNode(const String& className, const String& name, String* pError) {
    String registryName = className;
    for (char& c : registryName) {
        // Statements are split at spaces, so a class name that contains a space is written with an
        // underscore in the source.
        if (c == '_')
            c = ' ';
    }
    DlgNodeClassInfo* info = FindNodeClassInfoByName(Symbol(registryName.c_str()));
    if (info == nullptr || info->mpFactory == nullptr) {
        *pError = String("no node class named '") + className + "'";
        return nullptr;
    }
    Ptr<DlgNode> made;
    info->mpFactory->CreateNode(made);
    made->mDlgObjID = NextID();
    // Without a name in the source, the node keeps the one it was created with.
    if (!name.empty())
        made->mName = Symbol(name.c_str());
    return made.Get();
}

// Takes over the node: it joins the top chain and the dialog, or is deleted on failure, so callers
// must not touch it after false.
bool DlgSourceReader::AppendNode(DlgNode* node, String* pError) {
    if (mChains.empty()) {
        delete node;
        *pError = "'chain <name>' (or a choice, element or child) must come before the nodes";
        return false;
    }
    OpenChain& chain = mChains.back();
    // The first node is tied to the child that heads the chain: its mPrev holds the child's ID and
    // the child's link points back to it. Dlg::FindChainFirstNode and Dlg::FindChildOwningChain
    // rely on the flag and mPrev being set together.
    if (chain.mpLast == nullptr) {
        node->mFlags.Set(DlgNode::kFirstInChain);
        node->mPrev.SetID(chain.mpHead->mDlgObjID);
        chain.mpHead->SetLink(node->mDlgObjID);
    } else {
        // Later nodes are joined in both directions, replacing any mNext the previous node had.
        node->mPrev.SetID(chain.mpLast->mDlgObjID);
        chain.mpLast->mNext.SetID(node->mDlgObjID);
    }
    chain.mpLast = node;
    // Kept for 'userprop', which applies to the node added last.
    mpLastNode = node;
    mDlg.AddNode(node);
    return true;
}

bool DlgSourceReader::OpenChildChain(DlgChild* child, DlgChildSet& set, bool closedByEnd, String* pError) {
    if (!set.AddChild(child)) {
        *pError = "the child set cannot grow";
        return false;
    }
    // With no last node yet, the next node appended becomes the head of this chain.
    mChains.push_back({child, nullptr, closedByEnd});
    return true;
}

// Sees only nodes already made, so a statement that refers to a node by name must come after it.
// When a name is used twice, the first node in the list is taken.
DlgNode* DlgSourceReader::FindNamed(const String& name) const {
    const Symbol sought(name.c_str());
    for (const Ptr<DlgNode>& node : mDlg.mNodes) {
        if (node->mName == sought)
            return node.Get();
    }
    return nullptr;
}

bool DlgSourceReader::ApplyCondition(const String& rest, String* pError) {
    // Set by the most recent choice or wait node, whichever came later.
    if (mpLastConditionSet == nullptr) {
        *pError = "a condition needs a choice or a wait node before it";
        return false;
    }
    String kind, value;
    DlgSourceSplit(rest, &kind, &value);
    DlgCondition* condition = nullptr;
    if (kind == "time") {
        // Plain 'condition time' without a value keeps the defaults of the constructor.
        auto* time = new DlgConditionTime();
        if (value == "forever") {
            time->mDurationClass = DlgConditionTime::eIndefinitely;
        } else if (!value.empty()) {
            char* end = nullptr;
            time->mSeconds = std::strtof(value.c_str(), &end);
            // The text must be used up to its end and the number must not be negative.
            if (*end != '\0' || time->mSeconds < 0.0f) {
                // The condition is in no set yet, so nobody else would free it.
                delete time;
                *pError = String("'") + value + "' is no number of seconds";
                return false;
            }
        }
        condition = time;
    } else if (kind == "input") {
        condition = new DlgConditionInput();
    } else if (kind == "rule") {
        condition = new DlgConditionRule();
    } else {
        *pError = String("no condition kind '") + kind + "' (time, input or rule)";
        return false;
    }
    // Assigned once the kind and value are accepted, so a rejected condition uses up no serial
    // number.
    condition->mDlgObjID = NextID();
    return mpLastConditionSet->AddCondition(condition);
}

bool DlgSourceReader::ApplyJump(const String& rest, String* pError) {
    String name, words;
    DlgSourceSplit(rest, &name, &words);
    String how, target;
    DlgSourceSplit(words, &how, &target);
    // Only 'return' may go without a target.
    if (name.empty() || (how != "to" && how != "call" && how != "return") || (how != "return" && target.empty())) {
        *pError = "'jump <name> to <node name | parent | after-wait>', 'jump <name> call <node name> [in <dialog>]' "
                  "or 'jump <name> return' expected";
        return false;
    }
    DlgNode* made = MakeNode("Jump", name, pError);
    if (made == nullptr)
        return false;
    auto* jump = static_cast<DlgNodeJump*>(made);
    if (how == "return") {
        // A return has no destination, so the target handling below is skipped.
        jump->mJumpBehavior = DlgNodeJump::eReturn;
        return AppendNode(jump, pError);
    }
    if (how == "call") {
        jump->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
        // 'jump Go call Start in Other' leaves the target "Start in Other": " in " is found at 5,
        // the dialog name starts at 5 + 4 = 9, and the node name is the first five characters. The
        // dialog is read before target is cut down to the node name.
        const size_t in = target.find(" in ");
        if (in != String::npos) {
            jump->mhJumpToDlg.SetObject(ResourceAddress(DlgSourceTrim(target.substr(in + 4))),
                                        GetTypeDescription<Dlg>());
            target = DlgSourceTrim(target.substr(0, in));
        }
    }
    // 'parent' and 'after-wait' are reserved words, so a node with such a name cannot be reached
    // by a jump by name.
    if (target == "parent") {
        jump->mJumpTargetClass = DlgNodeJump::eToParent;
    } else if (target == "after-wait") {
        jump->mJumpTargetClass = DlgNodeJump::eToNodeAfterParentWaitNode;
    } else {
        jump->mJumpTargetClass = DlgNodeJump::eToName;
        // The name is stored without a lookup, so the target may come later in the source or be in
        // another dialog.
        jump->mJumpToName = Symbol(target.c_str());
    }
    return AppendNode(jump, pError);
}

bool DlgSourceReader::ApplyLanguageLine(const String& rest, String* pError) {
    // Zero stands for a number not given yet, as both statements accept values from 1 up. The line
    // ID is composed from them, so they have to be known first.
    if (mProject == 0 || mDatabase == 0) {
        *pError = "'project' and 'database' must come before the lines";
        return false;
    }
    String index, entry;
    DlgSourceSplit(rest, &index, &entry);
    long number = 0;
    if (!DlgSourceNumber(index, 1, 4095, &number, pError))
        return false;
    // The first equals sign separates, so the text may contain more: "english = a = b" gives the
    // text "a = b".
    const size_t equals = entry.find('=');
    if (equals == String::npos) {
        *pError = "'line <index> <language> = <text>' expected";
        return false;
    }
    LocalizeInfo tag;
    const String language = DlgSourceTrim(entry.substr(0, equals));
    if (!tag.SetLanguageFromName(Symbol(language.c_str()))) {
        *pError = String("no language named '") + language + "'";
        return false;
    }
    const uint32_t id = LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number));
    // Creates the line on first use. Further statements with the same index find it again and add
    // a language, or replace the text of one already present.
    LanguageRes& line = mDlg.mLangDB.mLanguageResources[id];
    line.mID = id;
    line.GetOrAddLocalData(tag, true)->mText = DlgSourceTrim(entry.substr(equals + 1));
    return true;
}

bool DlgSourceReader::ApplyLineSpeaker(const String& rest, String* pError) {
    String index, entry;
    DlgSourceSplit(rest, &index, &entry);
    long number = 0;
    if (!DlgSourceNumber(index, 1, 4095, &number, pError))
        return false;
    const size_t equals = entry.find('=');
    LocalizeInfo tag;
    // The test for a missing equals sign comes first, so entry is cut only at a position that
    // exists.
    if (equals == String::npos || !tag.SetLanguageFromName(Symbol(DlgSourceTrim(entry.substr(0, equals)).c_str()))) {
        *pError = "'speaker <index> <language> = <name>' expected";
        return false;
    }
    const uint32_t id = LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number));
    // Uses find and not the index operator, which would create an empty line for a mistyped
    // number.
    auto found = mDlg.mLangDB.mLanguageResources.find(id);
    LanguageResLocal* local = found != mDlg.mLangDB.mLanguageResources.end() ? found->second.GetOrAddLocalData(tag, false)
                                                                             : nullptr;
    // Covers both a line that is missing and a line that lacks this language.
    if (local == nullptr) {
        *pError = "'speaker' names a line entry that no 'line' statement made";
        return false;
    }
    local->mPrefix = DlgSourceTrim(entry.substr(equals + 1));
    return true;
}

bool DlgSourceReader::ApplyLineVoiced(const String& rest, String* pError) {
    long number = 0;
    if (!DlgSourceNumber(rest, 1, 4095, &number, pError))
        return false;
    auto found = mDlg.mLangDB.mLanguageResources.find(
        LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number)));
    if (found == mDlg.mLangDB.mLanguageResources.end()) {
        *pError = "'voiced' names a line that no 'line' statement made";
        return false;
    }
    // Marks the line as a whole, for each of its languages.
    found->second.mFlags.Set(eLanguageRes_IsVoiced);
    return true;
}

bool DlgSourceReader::ApplyLineResource(const String& word, const String& rest, String* pError) {
    String index, entry;
    DlgSourceSplit(rest, &index, &entry);
    long number = 0;
    if (!DlgSourceNumber(index, 1, 4095, &number, pError))
        return false;
    const size_t equals = entry.find('=');
    // A missing equals sign and an empty name both end as an empty string, so one test rejects
    // both.
    const String name = equals != String::npos ? DlgSourceTrim(entry.substr(equals + 1)) : String();
    if (name.empty()) {
        *pError = String("'") + word + " <index> = <name>' expected";
        return false;
    }
    auto found = mDlg.mLangDB.mLanguageResources.find(
        LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number)));
    if (found == mDlg.mLangDB.mLanguageResources.end()) {
        *pError = String("'") + word + "' names a line that no 'line' statement made";
        return false;
    }
    LanguageRes& line = found->second;
    if (word == "linename") {
        line.mResName = Symbol(name.c_str());
    } else if (word == "linevoice") {
        line.mhVoiceData.SetObject(Symbol(name.c_str()));
        // A voice resource implies a voiced line, so 'linevoice' needs no separate 'voiced'.
        line.mFlags.Set(eLanguageRes_IsVoiced);
    } else {
        // Only 'lineanim' is left here, as ApplyLine passes on just the three words.
        line.mhAnimation.SetObject(Symbol(name.c_str()));
    }
    return true;
}

bool DlgSourceReader::ApplyUserProperty(const String& rest, String* pError) {
    const size_t equals = rest.find('=');
    // The key stays empty without an equals sign, so past the next test the position is known to
    // be valid.
    const String key = equals != String::npos ? DlgSourceTrim(rest.substr(0, equals)) : String();
    if (mpLastNode == nullptr || key.empty()) {
        *pError = "'userprop <key> = <text>' needs a node before it";
        return false;
    }
    mpLastNode->mDlgObjectProps.GetPropertySet(1)->SetKeyValue<String>(Symbol(key.c_str()),
                                                                       DlgSourceTrim(rest.substr(equals + 1)));
    return true;
}

bool DlgSourceReader::ApplyExchangeLine(const String& rest, String* pError) {
    if (mpLastExchange == nullptr) {
        *pError = "'say' needs an exchange node before it";
        return false;
    }
    if (mProject == 0 || mDatabase == 0) {
        *pError = "'project' and 'database' must come before the lines";
        return false;
    }
    long number = 0;
    if (!DlgSourceNumber(rest, 1, 4095, &number, pError))
        return false;
    // The line is created inside the exchange's collection; the entry added below refers to it by
    // its unique ID.
    DlgLine* line = mpLastExchange->GetLineCollection()->AddLine();
    line->mDlgObjID = NextID();
    // The index is not compared with the lines read so far, so the 'line' statement may also come
    // later.
    line->mLangResProxy.mID = LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number));
    DlgNodeExchange::Entry entry;
    entry.mID = line->miUniqueID;
    entry.mType = DlgNodeExchange::eLine;
    // Lines and notes share this list, so it keeps the order in which 'say' and 'note' appear.
    mpLastExchange->mEntries.AddElement(entry);
    return true;
}

bool DlgSourceReader::ApplyTextLine(const String& rest, String* pError) {
    String name, index;
    DlgSourceSplit(rest, &name, &index);
    // A dynamic_cast of null gives null, so a name that is not found and a node of another class
    // both end in the same error.
    auto* node = dynamic_cast<DlgNodeText*>(FindNamed(name));
    if (node == nullptr) {
        *pError = "'text <text node> <line index>' names no text node";
        return false;
    }
    if (mProject == 0 || mDatabase == 0) {
        *pError = "'project' and 'database' must come before the lines";
        return false;
    }
    long number = 0;
    if (!DlgSourceNumber(index, 1, 4095, &number, pError))
        return false;
    node->mLangResProxy.mID = LanguageResID::Compose(mProject, mDatabase, static_cast<uint32_t>(number));
    return true;
}

bool DlgSourceReader::ApplyExchangeNote(const String& rest, String* pError) {
    const size_t equals = rest.find('=');
    if (mpLastExchange == nullptr || equals == String::npos) {
        *pError = "'note <category> = <text>' after an exchange node expected";
        return false;
    }
    Note* note = nullptr;
    DlgNodeExchange::Entry entry;
    // Returns the ID for the entry and hands out the note itself through the pointer, to be filled
    // below.
    entry.mID = mpLastExchange->GetNoteCollection()->AddNote(&note);
    entry.mType = DlgNodeExchange::eNote;
    Note::Entry* text = note->AddEntry();
    text->mDlgObjID = NextID();
    text->mStamp = DateStamp();  // the same source gives the same bytes
    text->mAuthor = "source";
    text->mCategory = DlgSourceTrim(rest.substr(0, equals));
    text->mText = DlgSourceTrim(rest.substr(equals + 1));
    mpLastExchange->mEntries.AddElement(entry);
    return true;
}

bool DlgSourceReader::ApplyScript(const String& rest, String* pError) {
    const size_t equals = rest.find('=');
    if (equals == String::npos) {
        *pError = "'script <name> [blocking] = <text>' expected";
        return false;
    }
    String name, option;
    // The part before the equals sign holds the name and the option: 'script Open blocking = x ==
    // 1' gives "Open", "blocking" and the script "x == 1".
    DlgSourceSplit(DlgSourceTrim(rest.substr(0, equals)), &name, &option);
    if (!option.empty() && option != "blocking") {
        *pError = String("'") + option + "' is not 'blocking'";
        return false;
    }
    DlgNode* made = MakeNode("Script", name, pError);
    if (made == nullptr)
        return false;
    auto* script = static_cast<DlgNodeScript*>(made);
    script->mScriptText = DlgSourceTrim(rest.substr(equals + 1));
    // Past the check above, an option that is not empty can only be 'blocking'.
    script->mbBlocking = !option.empty();
    return AppendNode(script, pError);
}

bool DlgSourceReader::ApplyChoreNode(const String& word, const String& rest, String* pError) {
    String name, tail, chore, option;
    DlgSourceSplit(rest, &name, &tail);
    // 'chore Wave wave_file loop' gives the name "Wave", the chore "wave_file" and the option
    // "loop"; for 'idle' the option may hold several pairs.
    DlgSourceSplit(tail, &chore, &option);
    if (name.empty() || chore.empty()) {
        *pError = String("'") + word + " <name> <chore file>' expected";
        return false;
    }
    const Symbol choreName(chore.c_str());
    if (word == "chore") {
        if (!option.empty() && option != "loop") {
            *pError = String("'") + option + "' is not 'loop'";
            return false;
        }
        DlgNode* made = MakeNode("Chore", name, pError);
        if (made == nullptr)
            return false;
        auto* node = static_cast<DlgNodeChore*>(made);
        node->mChore.SetObject(choreName);
        node->mLooping = !option.empty();
        return AppendNode(node, pError);
    }
    DlgNode* made = MakeNode("Idle", name, pError);
    if (made == nullptr)
        return false;
    auto* node = static_cast<DlgNodeIdle*>(made);
    node->mhIdle.SetObject(choreName);
    // Used when no 'slot' option is given.
    long slot = 1;
    // Options in any order: "slot <n>", "time <seconds>", "style immediate|linear|ease".
    for (String left = option; !left.empty();) {
        String keyword, value, after;
        // Each pass takes one keyword and one value off left. "slot 2 time 0.5" gives "slot" and
        // "2" and leaves "time 0.5"; the loop ends when nothing is left.
        DlgSourceSplit(left, &keyword, &after);
        DlgSourceSplit(after, &value, &left);
        if (keyword == "slot") {
            if (!DlgSourceNumber(value, 1, 64, &slot, pError)) {
                // The node is not in the dialog until AppendNode at the end, so each error path in
                // this loop has to free it.
                delete node;
                return false;
            }
        } else if (keyword == "time") {
            char* end = nullptr;
            const float seconds = std::strtof(value.c_str(), &end);
            // An empty value is tested separately, since strtof would return 0 for it with end at
            // the terminator.
            if (value.empty() || *end != '\0' || seconds < 0.0f) {
                *pError = String("'") + value + "' is no number of seconds";
                delete node;
                return false;
            }
            node->mTransitionTimeOverride = seconds;
            node->mOverrideOptionTime = DlgNodeIdle::eOverride;
        } else if (keyword == "style" && (value == "immediate" || value == "linear" || value == "ease")) {
            // The condition above admits three words, so the last branch can only mean 'ease'.
            node->mTransitionStyleOverride = value == "immediate" ? 2 : value == "linear" ? 3 : 4;
            node->mOverrideOptionStyle = DlgNodeIdle::eOverride;
        } else {
            *pError = String("'") + keyword + " " + value + "' is not 'slot <n>', 'time <seconds>' or 'style <name>'";
            delete node;
            return false;
        }
    }
    node->mIdleSlot = static_cast<int32_t>(slot);
    return AppendNode(node, pError);
}

// Applies one trimmed statement. Words with their own handler return early; what remains at the
// end are the statements that make a plain node.
bool DlgSourceReader::ApplyLine(const String& line, String* pError) {
    String word, rest;
    DlgSourceSplit(line, &word, &rest);
    long number = 0;
    if (word == "dialog") {
        // The name is part of each generated ID, so it must be settled before the first folder
        // draws one.
        if (!mDlg.mFolders.IsEmpty() || rest.empty()) {
            *pError = "'dialog <name>' comes first";
            return false;
        }
        mDlg.mName = rest;
        return true;
    }
    if (word == "project" || word == "database") {
        // The upper limits 2047, 511 and, for line indexes, 4095 need 11, 9 and 12 bits, together
        // the 32 bits of a line ID.
        if (!DlgSourceNumber(rest, 1, word == "project" ? 2047 : 511, &number, pError))
            return false;
        // Stored in the dialog's language database and in the reader, which uses its own copy to
        // compose line IDs.
        if (word == "project")
            mDlg.mLangDB.mProjectID = mProject = static_cast<uint32_t>(number);
        else
            mDlg.mLangDB.miUniqueID = static_cast<int32_t>(mDatabase = static_cast<uint32_t>(number));
        return true;
    }
    if (word == "line")
        return ApplyLanguageLine(rest, pError);
    if (word == "speaker")
        return ApplyLineSpeaker(rest, pError);
    if (word == "voiced")
        return ApplyLineVoiced(rest, pError);
    if (word == "linename" || word == "linevoice" || word == "lineanim")
        return ApplyLineResource(word, rest, pError);
    if (word == "userprop")
        return ApplyUserProperty(rest, pError);
    if (word == "folder") {
        // A folder starts afresh: nodes need a new 'chain' before they can be added again.
        mChains.clear();
        mpFolder = mDlg.AddFolder(Symbol(rest.c_str()), NextID(), false);
        // The first folder becomes the default one.
        if (mDlg.mFolders.GetSize() == 1)
            mDlg.mDefFolderID = mpFolder->mDlgObjID;
        return true;
    }
    if (word == "chain") {
        if (mpFolder == nullptr) {
            *pError = "'folder <name>' must come before a chain";
            return false;
        }
        // A chain is the bottom of the stack, so the previous one ends here without an 'end'.
        mChains.clear();
        auto* child = new DlgFolderChild();
        child->mDlgObjID = NextID();
        child->mName = Symbol(rest.c_str());
        child->mParent.SetID(mpFolder->mDlgObjID);
        return OpenChildChain(child, *mpFolder, false, pError);
    }
    if (word == "choice" || word == "pre" || word == "post" || word == "element" || word == "case") {
        // The owner is the matching node made most recently, wherever it stands; 'end' does not
        // bring back an earlier one.
        DlgNode* owner = word == "element" ? mpLastSequence : (word == "case" ? mpLastConditional : mpLastChoices);
        if (owner == nullptr) {
            const char* needed = word == "element" ? "sequence or parallel" : (word == "case" ? "conditional" : "choices");
            *pError = String("'") + word + "' needs a " + needed + " node before it";
            return false;
        }
        DlgChild* child = nullptr;
        DlgChildSet* set = nullptr;
        String childName = rest;
        // mpLastSequence holds either a sequence or a parallel node, so the real class is checked
        // before either static_cast.
        if (word == "element" && dynamic_cast<DlgNodeParallel*>(owner) != nullptr) {
            child = new DlgNodeParallel::PElement();
            set = &static_cast<DlgNodeParallel*>(owner)->mPElements;
        } else if (word == "element") {
            child = new DlgNodeSequence::Element();
            set = &static_cast<DlgNodeSequence*>(owner)->mElements;
        } else if (word == "case") {
            child = new DlgConditionalCase();
            set = &static_cast<DlgNodeConditional*>(owner)->mCases;
            // 'case Rich = money == 5' gives the name "Rich" and the condition script "money ==
            // 5"; without an equals sign the whole rest is the name.
            const size_t equals = rest.find('=');
            if (equals != String::npos) {
                child->mVisCond.mScriptVisCond = DlgSourceTrim(rest.substr(equals + 1));
                childName = DlgSourceTrim(rest.substr(0, equals));
            }
        } else if (word == "choice") {
            auto* choice = new DlgChoice();
            // Conditions that follow now go to this choice; the other child kinds leave the target
            // as it was.
            mpLastConditionSet = choice;
            child = choice;
            set = &static_cast<DlgNodeChoices*>(owner)->mChoices;
        } else if (word == "pre") {
            child = new DlgChoicesChildPre();
            set = &static_cast<DlgNodeChoices*>(owner)->mPreChoice;
        } else {
            child = new DlgChoicesChildPost();
            set = &static_cast<DlgNodeChoices*>(owner)->mPostChoice;
        }
        child->mDlgObjID = NextID();
        child->mName = Symbol(childName.c_str());
        child->mParent.SetID(owner->mDlgObjID);
        return OpenChildChain(child, *set, true, pError);
    }
    if (word == "end") {
        // Only chains opened by a child statement can be closed this way; one opened by 'chain'
        // stays open.
        if (mChains.empty() || !mChains.back().mbClosedByEnd) {
            *pError = "'end' closes nothing";
            return false;
        }
        // The outer chain is on top again with its last node kept, so the next node follows the
        // one that owns the closed child.
        mChains.pop_back();
        return true;
    }
    if (word == "condition")
        return ApplyCondition(rest, pError);
    if (word == "say")
        return ApplyExchangeLine(rest, pError);
    if (word == "note")
        return ApplyExchangeNote(rest, pError);
    if (word == "script")
        return ApplyScript(rest, pError);
    if (word == "chore" || word == "idle")
        return ApplyChoreNode(word, rest, pError);
    if (word == "jump")
        return ApplyJump(rest, pError);
    if (word == "text")
        return ApplyTextLine(rest, pError);
    if (word == "link") {
        String from, to;
        DlgSourceSplit(rest, &from, &to);
        DlgNode* source = FindNamed(from);
        DlgNode* target = FindNamed(to);
        if (source == nullptr || target == nullptr) {
            *pError = String("'link <node> <node>' names a node that is not there");
            return false;
        }
        // Changes the source node only; the target keeps its mPrev and its own chain, so chains
        // can join or loop. Put the link after the source's chain is complete, because appending
        // another node there writes mNext again.
        source->mNext.SetID(target->mDlgObjID);
        return true;
    }
    String className = word, name = rest, choreName;
    if (word == "node")
        DlgSourceSplit(rest, &className, &name);
    else if (word == "choices")
        className = "Choices";
    else if (word == "sequence")
        className = "Sequence";
    else if (word == "parallel")
        className = "Parallel";
    else if (word == "conditional")
        className = "Conditional";
    else if (word == "wait")
        className = "Wait";
    else if (word == "exchange") {
        className = "Exchange";
        DlgSourceSplit(rest, &name, &choreName);
    }
    else {
        *pError = String("unknown statement '") + word + "'";
        return false;
    }
    DlgNode* node = MakeNode(className, name, pError);
    if (node == nullptr || !AppendNode(node, pError))
        return false;
    // Tests the class of the node and not the word, since 'node Choices <name>' makes the same
    // node as 'choices <name>'.
    if (auto* choices = dynamic_cast<DlgNodeChoices*>(node))
        mpLastChoices = choices;
    else if (auto* sequence = dynamic_cast<DlgNodeSequence*>(node))
        mpLastSequence = sequence;
    else if (auto* parallel = dynamic_cast<DlgNodeParallel*>(node))
        mpLastSequence = parallel;
    else if (auto* conditional = dynamic_cast<DlgNodeConditional*>(node))
        mpLastConditional = conditional;
    else if (auto* wait = dynamic_cast<DlgNodeWait*>(node))
        mpLastConditionSet = wait;
    else if (auto* exchange = dynamic_cast<DlgNodeExchange*>(node)) {
        mpLastExchange = exchange;
        if (!choreName.empty())
            exchange->mhChore.SetObject(Symbol(choreName.c_str()));
    }
    return true;
}

bool DlgSourceReader::Finish(String* pError) {
    for (const OpenChain& chain : mChains) {
        // A chain opened by 'chain' may be open at the end of the text; one opened by a choice or
        // similar may not.
        if (chain.mbClosedByEnd) {
            *pError = "a choice, element or child chain is not closed by 'end'";
            return false;
        }
    }
    mChains.clear();
    // Runs when all sets are filled. Dlg::FindChild and the owner lookups answer from this index.
    mDlg.RebuildParentIndex();
    return true;
}

// On failure the line number counts from 1 and includes blank and comment lines, so it matches
// what an editor shows.
bool DlgSourceReader::ReadText(const String& text, String* pError, int* pOutLine) {
    size_t start = 0;
    // The bound includes the text size so that the last line needs no line break. For "a\nb", size
    // 3, the second line starts at 2 and then sets start to 4, which ends the loop.
    for (int number = 1; start <= text.size(); ++number) {
        const size_t end = text.find('\n', start);
        const String line = DlgSourceTrim(text.substr(start, end == String::npos ? String::npos : end - start));
        start = end == String::npos ? text.size() + 1 : end + 1;
        // A '#' begins a comment only as the first character of a trimmed line; elsewhere it
        // belongs to the statement.
        if (line.empty() || line[0] == '#')
            continue;
        if (!ApplyLine(line, pError)) {
            if (pOutLine != nullptr)
                *pOutLine = number;
            return false;
        }
    }
    // Zero means that no single line is at fault, which also holds when Finish then reports an
    // unclosed chain.
    if (pOutLine != nullptr)
        *pOutLine = 0;
    return Finish(pError);
}
