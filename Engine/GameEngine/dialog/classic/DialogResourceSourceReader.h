#pragma once
// Builds a classic DialogResource from a readable source, one statement a line (the game-data
// tool writes the result as a ".dlg" file; tests build resources with it). '#' starts a
// comment line.
//
//     project 1                  the resource's project id
//     dialog Quay                a dialog, listed by the resource
//     branch START               a branch of the last dialog (the first names the branch
//                                every new dialog has, "START" when no statement names it)
//     item Greeting              a normal item of the last branch ("enter item" and "exit
//                                item" add to its enter and exit lists)
//     solo Farewell              a solo item of the resource
//     exchange                   an exchange of the last item
//     say 102                    a line of the last exchange, naming language record 102
//     display 103                the display text of the last exchange or item (record 103)
//     link Gulls                 the last item's branch link: the branch played after it
//     leave 2                    the last item's exit trigger (0 none, 1 or 2: its branch
//                                leaves through its exit item)
//     text Sign 104              a display text of the resource with language record 104
//     note Staging Keep it short an authoring note of the last exchange: one entry, its
//                                category (one word) and its text
//     style crab.style           a style guide reference of the last exchange or item; "class
//       class 1 used 1 0 1       <index>" names its palette class by index (the older stored
//                                form, which reading converts) and "used" ends it with its
//                                palettes' used flags
//     rule when crab int Legs = 8  a key of the last exchange's or item's rule: "when" a
//     rule set crab string Mood = pleased    condition (the element plays only while the
//                                agent "crab" has that value), "set" an action (the value is
//                                written when the item ends); the target is one word, an
//                                agent's name or "logic" (the game logic), the type bool,
//                                int, float or string
//
// Every element gets the next unique id (1, 2, ...) and the ids of its kind in order, so the
// same source always gives the same bytes.
#include <cstdint>
#include <string>

#include "core/text/String.h"
#include "dialog/classic/DialogResource.h"

class DialogResourceSourceReader {
public:
    explicit DialogResourceSourceReader(DialogResource& resource) : mResource(resource) {}

    // Applies one statement (trimmed, not a comment); false with the reason in `pError`.
    bool ApplyLine(const String& line, String* pError);
    // Reads the statements of `text`, line by line; the failing line's number goes to
    // `pOutLine` (1-based).
    bool ReadText(const String& text, String* pError, int* pOutLine);

private:
    bool AddItem(const String& name, int list, String* pError);
    bool AddRuleKey(const std::string& rest, String* pError);
    uint32_t NextUID() { return ++mLastUID; }

    DialogResource& mResource;
    uint32_t mLastUID = 0;
    Ptr<DialogDialog> mpDialog;
    Ptr<DialogBranch> mpBranch;
    Ptr<DialogItem> mpItem;
    Ptr<DialogExchange> mpExchange;
    bool mbLastIsExchange = false;
    // Whether a branch statement has named the last dialog's first branch ("START" until then).
    bool mbFirstBranchNamed = false;
};
