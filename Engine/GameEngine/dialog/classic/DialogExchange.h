#pragma once
// An exchange of a dialog item: an ordered list of elements, each a line of the resource (by
// line id) or one of the exchange's own notes (by note id). Every operation that counts or
// indexes lines skips the notes.
//
// Stored layout: Baseclass_DialogBase, mElems (an int32 count, then per element mID and mType,
// int32 each, in blocks), mBranchLink, mEnterScript, mExitScript (String), mDispTextProxy,
// mExitTrigger (int32), mhChore (Handle<Chore>), mhTexture (Handle<K3Texture>), mNotes
// (NoteCollection).
#include <vector>

#include "dialog/classic/DialogBase.h"
#include "dialog/notes/NoteCollection.h"
#include "voice/language/LanguageResourceProxy.h"

class DialogLine;
class Chore;
class K3Texture;
class StyleGuideRef;

class PropertySet;

class DialogExchange : public DialogBase {
public:
    // The kind's default set (empty).
    static constexpr const char* kDefaultPropsName = "Default_Dialog_Exchange.prop";

    enum ElemType : int32_t { eElemLine = 1, eElemNote = 2 };
    struct ExchangeElem {
        int32_t mID = 0;
        int32_t mType = 0;
    };

    DialogExchange() { mDialogElemType = eExchange; }
    explicit DialogExchange(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eExchange; }
    // Copies duplicate the lines under new ids of the owner and keep the note ids; the
    // target's former lines leave the resource.
    DialogExchange(const DialogExchange& other);
    DialogExchange& operator=(const DialogExchange& other);

    // The cached default set; empty when it was never registered.
    static Handle<PropertySet> GetDefaultProps();
    // Registers the (empty, non-purgeable) default set in the object cache.
    static Handle<PropertySet> CreateDefaultProps();

    int GetID() const override;
    bool IsValid() const override;
    // Whether the exchange may play: its rule's conditions hold, or it has no rule.
    bool IsAvailable() override;
    void UpdateParentIDs() override;
    // The lines leave the resource; elements and notes are emptied.
    void RemoveChildren() override;
    void VisitLangResIDs(DialogLangResSink& ids, bool linesOnly, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    int GetNumLines() const;
    // The line of the index-th line element; null out of range or when the resource lacks it.
    Ptr<DialogLine> GetLine(int index) const;
    bool HasLine(int lineID) const;
    void GetElementIDs(int type, DArray<int>& out) const;
    // The display text's text; else the first line's; else empty.
    String GetDisplayName(bool refresh) override;

    Ptr<DialogLine> AddNewLine();
    Ptr<DialogLine> AddLineCopy(const Ptr<DialogLine>& source);
    bool RemoveLine(int index);
    bool RemoveLastLine();
    Note* AddNote();
    bool RemoveLastNote();
    // Takes over the other exchange's lines (as new lines of this one) and notes, then
    // empties the other.
    void MoveElementsFrom(DialogExchange& other);

    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    Handle<Chore> mhChore;
    // Shown with the exchange when it is offered as a choice; not copied with the exchange.
    Handle<K3Texture> mhTexture;
    LanguageResourceProxy mDispTextProxy;
    NoteCollection mNotes;
    DArray<ExchangeElem> mElems;

    // The line ids of the line elements, in element order.
    void CollectLineIDs(DArray<int>& out) const;

    // ---- Chore generation (DialogExchangeChore.cpp) --------------------------------------
    // A spoken line taken into the generated chore: the chore agent that speaks it, the
    // style-guide reference of its speaker (null when none loads) and its language record.
    struct LineInfo {
        String mAgentName;
        StyleGuideRef* mpStyleGuideRef = nullptr;
        LanguageResourceProxy* mpProxy = nullptr;
    };
    // Rebuilds mhChore from the lines: emptied, then one agent per speaker (through the actor
    // mapping; action actors' lines are left out) holding its lines' language records one
    // after the other, spaced by the pause commands of their texts (a pause at a line's start,
    // with its "pausetime" or "Acting-Command Pause Default Length", else a random 0.25-0.35 s
    // between lines), each agent bound to its speaker; saved when it holds a line. Style
    // guides come from `styleGuides` by speaker, else from the game's agent map, else the
    // speaker's own ".style". False, with nothing changed, when the chore does not load.
    bool GenerateChore(const Ptr<DialogExchange>& unused, Map<String, StyleGuideRef>* styleGuides);
    static bool LineInfoListHasAgent(const String& name, const std::vector<LineInfo>& infos);

private:
    // The generation's steps: line agents' bindings and language records taken off, the
    // records placed on their agents in line order, the agents bound to their speakers.
    static void ClearLineAgents(Chore& chore, const std::vector<LineInfo>& infos);
    static void PlaceLines(Chore& chore, const std::vector<LineInfo>& infos);
    static void BindLineActors(Chore& chore, const std::vector<LineInfo>& infos);
    int FindLineElement(int index) const;
    void RemoveElementAt(int position);
};

KV_META_CLASS_NAME(DialogExchange)
KV_META_STRUCT_NAME(DialogExchange::ExchangeElem)
KV_META_DECLARE_TYPE(DialogExchange)
KV_META_DECLARE_TYPE(DialogExchange::ExchangeElem)
