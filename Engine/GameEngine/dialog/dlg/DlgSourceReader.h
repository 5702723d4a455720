#pragma once
// Builds a Dlg from a readable dialog source, one statement a line (the game-data tool writes
// the result as a ".dlog" file; tests build dialogs with it). '#' starts a comment line.
//
//     dialog intro.dlog              the resource name (before anything else; else the caller's)
//     project 1                      the project and database of the embedded language lines
//     database 2
//     folder Main                    a folder; the first one is the default folder
//     chain Opening                  a folder child of the current folder; the nodes after it
//                                    form its chain, each linked after the one before
//     node Start begin               a node of a class (its registry name, spaces as '_') and
//                                    an optional name
//     choices menu                   a choices node; its choices follow:
//     choice ask                     a choice of the last choices node; the nodes after it form
//                                    the choice's chain up to "end"
//     condition time 2.5             a condition of the last choice or wait node: "time
//     condition input                <seconds>" ("time forever": eIndefinitely), "input", "rule"
//     pre / post                     a pre-choice or post-choice child, its chain up to "end"
//     sequence seq                   a sequence node; "element <name>" opens an element's chain
//     parallel par                   a parallel node; "element <name>" opens an element's chain
//     conditional cond               a conditional node; "case <name>" opens a case's chain,
//     case high = x > 3              "= <text>" giving the case's visibility script
//     end                            closes the innermost choice, case, element or child chain
//     jump j1 to <node name>         a jump to a node by name, "to parent", or "to after-wait";
//     jump j2 call <node name>       "call" runs the target's chain and comes back, "in
//       in other.dlog                <dialog>" after the target looks there
//     jump j3 return                 a return from a "call"
//     link <from> <to>               sets the mNext of the node named <from> to <to>
//     line 1 english = Hello.        a line of the embedded language database (index 1..4095)
//     speaker 1 english = GUIDE      the speaker of that line's entry (after the line)
//     voiced 1                       marks line 1 voiced (a spoken line scripts list)
//     linename 1 = hello.lang        the resource name chores play line 1 by
//     linevoice 1 = hello.wav        its voice (marks it voiced) and its lip-sync animation
//     lineanim 1 = hello.anm
//     userprop Mood = calm           a text in the user properties of the last node
//     text greet 1                   the text node named greet shows embedded line 1
//     exchange talk [talk.chore]     an exchange node, with the chore that speaks its lines;
//                                    its lines and notes follow:
//     say 1                          a line of the last exchange, naming embedded line 1
//     note todo = Warmer take.       a note of the last exchange: its category and text
//     script go = Game_Go()          a script node and its text; "script go blocking = ..."
//                                    waits for the script
//     idle rest guide_idle.chore     an idle node and its idle chore; after it, in any order,
//       slot 2 time 0.5 style ease   its slot, and a transition time and style ("immediate",
//                                    "linear", "ease") that override the slot's defaults
//     chore wave wave.chore          a chore node and its chore; "loop" after it loops
//
// Node and child identifiers are made from the dialog name and a running number, so the same
// source always gives the same bytes.
#include <cstdint>
#include <vector>

#include "core/text/String.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/Dlg.h"

class DlgNodeExchange;

class DlgSourceReader {
public:
    explicit DlgSourceReader(Dlg& dlg) : mDlg(dlg) {}

    // Applies one statement (trimmed, not a comment); false with the reason in `pError`.
    bool ApplyLine(const String& line, String* pError);
    // Completes the dialog: the indices and the parent index. False when a chain is left open.
    bool Finish(String* pError);
    // Reads the statements of `text`, line by line; the failing line's number goes to
    // `pOutLine` (1-based).
    bool ReadText(const String& text, String* pError, int* pOutLine);

private:
    // A chain being filled: the child heading it and the node last appended to it.
    struct OpenChain {
        DlgChild* mpHead = nullptr;
        DlgNode* mpLast = nullptr;
        bool mbClosedByEnd = false;
    };

    DlgObjID NextID();
    DlgNode* MakeNode(const String& className, const String& name, String* pError);
    bool AppendNode(DlgNode* node, String* pError);
    bool OpenChildChain(DlgChild* child, DlgChildSet& set, bool closedByEnd, String* pError);
    DlgNode* FindNamed(const String& name) const;
    bool ApplyCondition(const String& rest, String* pError);
    bool ApplyJump(const String& rest, String* pError);
    bool ApplyLanguageLine(const String& rest, String* pError);
    bool ApplyLineSpeaker(const String& rest, String* pError);
    bool ApplyLineVoiced(const String& rest, String* pError);
    // "linename", "linevoice" or "lineanim <index> = <name>": the line's resource name, voice
    // (which marks it voiced) or lip-sync animation.
    bool ApplyLineResource(const String& word, const String& rest, String* pError);
    bool ApplyUserProperty(const String& rest, String* pError);
    bool ApplyTextLine(const String& rest, String* pError);
    bool ApplyExchangeLine(const String& rest, String* pError);
    bool ApplyExchangeNote(const String& rest, String* pError);
    bool ApplyScript(const String& rest, String* pError);
    bool ApplyChoreNode(const String& word, const String& rest, String* pError);

    Dlg& mDlg;
    DlgFolder* mpFolder = nullptr;
    std::vector<OpenChain> mChains;
    DlgNode* mpLastNode = nullptr;
    DlgNode* mpLastChoices = nullptr;
    DlgNode* mpLastSequence = nullptr;  // the last sequence or parallel node: elements join it
    DlgNode* mpLastConditional = nullptr;
    DlgNodeExchange* mpLastExchange = nullptr;
    DlgConditionSet* mpLastConditionSet = nullptr;
    uint32_t mProject = 0;
    uint32_t mDatabase = 0;
    int32_t mSerial = 0;
};
