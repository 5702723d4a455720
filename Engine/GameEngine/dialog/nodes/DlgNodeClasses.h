#pragma once
// The nineteen node classes and eight child classes of graph dialogs, with the child-set
// classes that hold the children, their factories and their registration. Each class here
// answers the class-wide questions (class id, registry name, node type flags, child sets, name
// prefix); the data and behaviour particular to a class (a choice's conditions, a script
// node's text, ...) are added to these classes by their own families.
//
//   id  class                  name             flags  child sets
//    1  DlgNodeChoices         "Choices"        0x61   "choices", "pre-choices", "post-choices"
//    2  DlgNodeConditional     "Conditional"    0x62   "cases"
//    3  DlgNodeChore           "Chore"          0x01
//    4  DlgNodeExchange        "Exchange"       0x51
//    5  DlgNodeExit            "Exit"           0x01
//    6  DlgNodeIdle            "Idle"           0x01
//    7  DlgNodeJump            "Jump"           0x02
//    8  DlgNodeLogic           "Logic"          0x01
//    9  DlgNodeScript          "Script"         0x01
//   10  DlgNodeSequence        "Sequence"       0x62   "elements"
//   11  DlgNodeStart           "Start"          0x42
//   12  DlgNodeText            "Text"           0x54
//   13  DlgNodeWait            "Wait"           0x01
//   14  DlgNodeNotes           "Notes"          0x48
//   15  DlgNodeCancelChoices   "Cancel Choices" 0x01
//   16  DlgNodeParallel        "Parallel"       0x62   "pelements"
//   17  DlgNodeMarker          "Marker"         0x01
//   18  DlgNodeStoryBoard      "StoryBoard"     0x08
//   19  DlgNodeStats           "Stats"          0x62   "cohorts"
//
//   id   child class                 name            owner  prefix
//   100  DlgChoice                   "Choice"        1      "Choice:"
//   101  DlgChoicesChildPre          "Pre-Choice"    1      "Pre Choice:"
//   102  DlgChoicesChildPost         "Post-Choice"   1      "Post Choice:"
//   103  DlgNodeSequence::Element    "Element"       10     "Element:"
//   104  DlgConditionalCase          "Case"          2      "Case:"
//   105  DlgFolderChild              "Folder Child"  21     "Chain:"
//   106  DlgNodeParallel::PElement   "PElement"      16     "Element:"
//   107  DlgNodeStats::Cohort        "Cohort"        19     ""
//
// Stored layouts so far: a node class as "Baseclass_DlgNode" (0x10) followed by its child sets
// (0x20) in the order of their members; a child class as "Baseclass_DlgChild" (0x10); a set
// class as "Baseclass_DlgChildSet" (0x10).
#include <cstdint>

#include "dialog/conditions/DlgCondition.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/notes/DlgLineCollection.h"
#include "dialog/notes/NoteCollection.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"

class Chore;
class Dlg;
class K3Texture;

// ---- Child classes -------------------------------------------------------------------------

#define KV_DLG_CHILD_CLASS_INTERFACE(Class)                                 \
    MetaClassDescription* GetMetaClassDescription() const override;        \
    void* GetMostDerivedObject() override { return this; }                  \
    int32_t GetClassID() const override;                                    \
    DlgChildClassInfo* GetClassInfo() const override;                       \
    const String& GetNamePrefix() const override;                           \
    DlgChild* Clone() const override { return new Class(*this); }

// A choice: a child with the conditions under which it is taken. Stored as
// "Baseclass_DlgChild" (0x10), then "Baseclass_DlgConditionSet" (0x10).
class DlgChoice : public DlgChild, public DlgConditionSet {
public:
    KV_DLG_CHILD_CLASS_INTERFACE(DlgChoice)
    void* GetSelf() override { return this; }
};

class DlgChoicesChildPre : public DlgChild {
public:
    KV_DLG_CHILD_CLASS_INTERFACE(DlgChoicesChildPre)
};

class DlgChoicesChildPost : public DlgChild {
public:
    KV_DLG_CHILD_CLASS_INTERFACE(DlgChoicesChildPost)
};

class DlgConditionalCase : public DlgChild {
public:
    KV_DLG_CHILD_CLASS_INTERFACE(DlgConditionalCase)
};

class DlgFolderChild : public DlgChild {
public:
    KV_DLG_CHILD_CLASS_INTERFACE(DlgFolderChild)
};

// ---- Child-set classes ---------------------------------------------------------------------

#define KV_DLG_CHILD_SET_INTERFACE                                          \
    MetaClassDescription* GetChildMetaClassDescription() const override;   \
    MetaClassDescription* GetMetaClassDescription() const override;        \
    void* GetSelf() override { return this; }

class DlgChildSetChoice : public DlgChildSet {
public:
    KV_DLG_CHILD_SET_INTERFACE
};

class DlgChildSetChoicesChildPre : public DlgChildSet {
public:
    KV_DLG_CHILD_SET_INTERFACE
};

class DlgChildSetChoicesChildPost : public DlgChildSet {
public:
    KV_DLG_CHILD_SET_INTERFACE
};

class DlgChildSetConditionalCase : public DlgChildSet {
public:
    KV_DLG_CHILD_SET_INTERFACE
};

// ---- Node classes --------------------------------------------------------------------------

#define KV_DLG_NODE_CLASS_INTERFACE                                         \
    MetaClassDescription* GetMetaClassDescription() const override;        \
    void* GetMostDerivedObject() override { return this; }                  \
    int32_t* GetNodeTypeFlags() const override;                             \
    int32_t GetClassID() const override;                                    \
    DlgNodeClassInfo* GetClassInfo() const override;

// A node class with child sets: it enters them in its map when made, and a copy holds copies.
#define KV_DLG_NODE_WITH_SETS_INTERFACE(Class)                            \
    Class();                                                              \
    Class(const Class& other);                                            \
    Class& operator=(const Class& other);                                 \
    ~Class() override;                                                    \
    KV_DLG_NODE_CLASS_INTERFACE                                           \
    int32_t GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) override;

// A node class without child sets.
#define KV_DLG_PLAIN_NODE_CLASS(Class)   \
    class Class : public DlgNode {       \
    public:                              \
        Class() : DlgNode(1) {}          \
        KV_DLG_NODE_CLASS_INTERFACE      \
    };

KV_DLG_PLAIN_NODE_CLASS(DlgNodeExit)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeMarker)

// ---- Content nodes: what a dialog presents or performs ----------------------------------------

// Lines and notes played with a chore. The node owns its line and note collections, made on
// first use; mFlags bit kHasNotes (kHasLines) says a note (line) collection exists. Stored as
// "mPriority", "mhChore", "Baseclass_DlgNode" (0x10), "mEntries" (0x20), then the note
// collection when kHasNotes and the line collection when kHasLines. An empty collection is
// dropped (with the entries that named it) before a write, so a stored exchange never carries
// one, and a read makes exactly the collections its flags announce.
class DlgNodeExchange : public DlgNode {
public:
    enum EntryType : int32_t { eLine = 1, eNote = 2 };
    static constexpr int32_t kHasNotes = 1;
    static constexpr int32_t kHasLines = 2;
    static constexpr float kDefaultPriority = 9900.0f;

    // One step of the exchange's script: a line or a note, by its id in its collection.
    // Stored as "mID" (int32), "mType" (int32, 0x40).
    class Entry {
    public:
        int32_t mID = 0;
        int32_t mType = 0;  // of no kind until it is added as a line or a note
        bool operator==(const Entry&) const = default;
    };

    DlgNodeExchange() : DlgNode(1) {}
    // A copy holds copies of the source's collections.
    DlgNodeExchange(const DlgNodeExchange& other);
    DlgNodeExchange& operator=(const DlgNodeExchange& other);
    ~DlgNodeExchange() override;
    KV_DLG_NODE_CLASS_INTERFACE

    // Appends the id of every entry of `type`, in entry order; answers how many.
    int32_t GetEntryIDs(int32_t type, DCArray<int32_t>& pOutIDs) const;
    // The collections, made empty (and flagged) when missing.
    NoteCollection* GetNoteCollection();
    DlgLineCollection* GetLineCollection();
    // The collections when they exist, else null.
    NoteCollection* FindNoteCollection() const { return mpNotes; }
    DlgLineCollection* FindLineCollection() const { return mpLines; }
    // The line (note) with `id`, the collection made first when missing; null when absent.
    DlgLine* GetLine(int32_t id);
    Ptr<Note> GetNote(int32_t id);
    // The same without making a collection.
    DlgLine* FindLine(int32_t id) const;
    Ptr<Note> FindNote(int32_t id) const;
    // The text of the first line entry whose line exists, into `outText`; unchanged when none.
    void GetFirstLineText(String& outText) const;
    // Deletes (`deleteCollection`) or empties the collection, then prunes the entries.
    void RemoveNotes(bool deleteCollection);
    void RemoveLines(bool deleteCollection);
    // Removes every entry that names a line or note its collection does not hold.
    void PruneEntries();
    // Drops an empty collection with its entries and flag, as a write does.
    void DropEmptyCollections();

    // The process-wide remap of chore agent names applied by the exchanges that play.
    static void SetChoreAgentRemap(const Map<String, String>& remap);
    static const Map<String, String>& GetChoreAgentRemap();
    static void ClearChoreAgentRemap();

    Handle<Chore> mhChore;
    DCArray<Entry> mEntries;
    float mPriority = kDefaultPriority;

private:
    void CopyCollectionsFrom(const DlgNodeExchange& other);
    NoteCollection* mpNotes = nullptr;
    DlgLineCollection* mpLines = nullptr;
};

// Plays a chore. Stored as "mChore", "mPriority" (int32), "mLooping", "Baseclass_DlgNode".
class DlgNodeChore : public DlgNode {
public:
    DlgNodeChore() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    Handle<Chore> mChore;
    int32_t mPriority = 100;
    bool mLooping = false;
};

// Applies an idle chore to an agent's idle slot. Stored as "Baseclass_DlgNode" (0x10),
// "mhIdle", "mOverrideOptionTime" (0x40), "mOverrideOptionStyle" (0x40),
// "mTransitionTimeOverride", "mTransitionStyleOverride" (0x20), "mIdleSlot" (0x20).
class DlgNodeIdle : public DlgNode {
public:
    enum OverrideOption : int32_t { eUseDefaults = 1, eOverride = 2 };

    DlgNodeIdle() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    // An idle node names no agent of its own: its instance takes the context's.
    Symbol GetIdleAgentName() const { return Symbol(); }

    Handle<Chore> mhIdle;
    float mTransitionTimeOverride = 0.25f;
    int32_t mTransitionStyleOverride = 4;
    int32_t mIdleSlot = 1;
    int32_t mOverrideOptionTime = eUseDefaults;
    int32_t mOverrideOptionStyle = eUseDefaults;
};

// Runs a script text. mbBlocking starts as the script-node blocking default in force when the
// node is built. Stored as "Baseclass_DlgNode" (0x10), "mScriptText" (0x20), "mbBlocking",
// "mbExecuteOnInstanceRetire".
class DlgNodeScript : public DlgNode {
public:
    DlgNodeScript();
    KV_DLG_NODE_CLASS_INTERFACE

    String mScriptText;
    bool mbBlocking = false;
    bool mbExecuteOnInstanceRetire = false;
};

// Shows a localized text. Stored as "Baseclass_DlgNode" (0x10), "mLangResProxy" (0x20).
class DlgNodeText : public DlgNode {
public:
    DlgNodeText() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    LanguageResProxy mLangResProxy;
};

// An author's note in the graph. Stored as "Baseclass_DlgNode" (0x10), "mNoteText" (0x20).
class DlgNodeNotes : public DlgNode {
public:
    DlgNodeNotes() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    String mNoteText;
};

// A storyboard image in the graph. Stored as "Baseclass_DlgNode" (0x10), "mStoryBoardImage".
class DlgNodeStoryBoard : public DlgNode {
public:
    DlgNodeStoryBoard() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    Symbol mStoryBoardImage;
};

// Continues at another node, possibly of another dialog. Stored after its node part:
// mJumpToLink (0x20), mJumpToName, mJumpTargetClass (0x40), mJumpBehavior (0x40),
// mChoiceTransparency, mVisibilityBehavior (0x40), mhJumpToDlg.
// Plays the game rule mRule. Stored after its node part: mRule.
class DlgNodeLogic : public DlgNode {
public:
    DlgNodeLogic() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    Rule mRule;
};

// Where a chain starts. Stored after its node part: mProdReportProps.
class DlgNodeStart : public DlgNode {
public:
    // The output index of a start node without one.
    static constexpr int32_t kNoOutputIndex = 10000;

    DlgNodeStart() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    // "Output Index" of the node's kind-2 property set (parents searched) when it holds an
    // int, else kNoOutputIndex.
    int32_t GetOutputIndex() const;

    PropertySet mProdReportProps;
};

// Holds the run until its conditions are met. Stored as "Baseclass_DlgNode" (0x10), then
// "Baseclass_DlgConditionSet" (0x10).
class DlgNodeWait : public DlgNode, public DlgConditionSet {
public:
    DlgNodeWait() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE
    void* GetSelf() override { return this; }
};

// Cancels the choices of group mCancelGroup. Stored after its node part: mCancelGroup (0x20).
class DlgNodeCancelChoices : public DlgNode {
public:
    DlgNodeCancelChoices() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    int32_t mCancelGroup = 1;
};

class DlgNodeJump : public DlgNode {
public:
    enum JumpTargetClass : int32_t { eToName = 1, eToParent = 2, eToNodeAfterParentWaitNode = 3 };
    enum JumpBehavior : int32_t { eJumpAndExecute = 1, eJumpExecuteAndReturn = 2, eReturn = 3 };
    enum VisibilityBehavior : int32_t { eIgnoreVisibility = 1, eObeyVisibility = 2, eVisibilityReturn = 3 };

    DlgNodeJump() : DlgNode(1) {}
    KV_DLG_NODE_CLASS_INTERFACE

    // The node the jump leads to, in `dlg` or in mhJumpToDlg when that one loads; the dialog
    // the answer is valid in goes to `pOutDlg`, whether a node was found to `pOutFound`.
    DlgObjID ResolveTarget(const Handle<Dlg>& dlg, Handle<Dlg>* pOutDlg = nullptr, bool* pOutFound = nullptr) const;
    // The same over a dialog at hand (mhJumpToDlg still wins when it loads).
    DlgObjID ResolveTargetIn(Dlg& dlg, Dlg** pOutDlg = nullptr, bool* pOutFound = nullptr) const;

    DlgNodeLink mJumpToLink;
    Symbol mJumpToName;
    int32_t mJumpTargetClass = eToName;
    int32_t mJumpBehavior = eJumpAndExecute;
    int32_t mVisibilityBehavior = eIgnoreVisibility;
    // Non-zero: choices searches look through the jump (criteria of default result 3 refuse
    // such a node).
    int32_t mChoiceTransparency = 0;
    // The dialog to jump into; empty: the caller's.
    Handle<Dlg> mhJumpToDlg;
};

class DlgNodeChoices : public DlgNode {
public:
    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeChoices)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mChoices); }

    // The first pre-choice (post-choice) child, or null.
    Ptr<DlgChoicesChildPre> GetFirstPreChoiceChild() const;
    Ptr<DlgChoicesChildPost> GetFirstPostChoiceChild() const;
    // The handle of "module_dlg_choice_presentation.prop", through which choices are presented.
    static Handle<PropertySet> GetChoicePresentationProps();
    // The callback of "Choice Presentation Properties": a loadable set that the preference
    // names becomes the only parent of the presentation set; otherwise nothing changes.
    static void OnChoicePresentationPropertiesChanged();
    static void AttachToPreferences(PropertySet& preferences);

    DlgChildSetChoice mChoices;
    DlgChildSetChoicesChildPre mPreChoice;
    DlgChildSetChoicesChildPost mPostChoice;

private:
    void EnterChildSets();
};

class DlgNodeConditional : public DlgNode {
public:
    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeConditional)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mCases); }

    DlgChildSetConditionalCase mCases;

private:
    void EnterChildSets();
};

// Plays its elements one at a time. Stored after its node part: mElements (0x20),
// mPlaybackMode (0x40), mLifetimeMode (0x40), mElemUseCriteria (0x20).
class DlgNodeSequence : public DlgNode {
public:
    enum PlaybackMode : int32_t { eSequential = 1, eShuffle = 2 };
    enum LifetimeMode : int32_t { eLooping = 1, eSingleSequence = 2, eSingleSequenceRepeatFinal = 3 };

    // Stored after its child part: mRepeat (0x40), mPlayPosition (0x40).
    class Element : public DlgChild {
    public:
        enum Repeat : int32_t {
            eIndefinitely = 1, eOne = 2, eTwo = 3, eThree = 4, eFour = 5, eFive = 6, eSix = 7, eMaxPlusOne = 8
        };
        enum PlayPosition : int32_t { eUnspecified = 1, eFirst = 2, eLast = 3 };
        KV_DLG_CHILD_CLASS_INTERFACE(Element)

        int32_t mRepeat = eOne;
        int32_t mPlayPosition = eUnspecified;
    };
    class DlgChildSetElement : public DlgChildSet {
    public:
        KV_DLG_CHILD_SET_INTERFACE
    };

    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeSequence)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mElements); }

    DlgChildSetElement mElements;
    int32_t mPlaybackMode = eSequential;
    int32_t mLifetimeMode = eSingleSequenceRepeatFinal;
    DlgNodeCriteria mElemUseCriteria;

private:
    void EnterChildSets();
};

// Plays its elements together. Stored after its node part: mPElements (0x20),
// mElemUseCriteria (0x20).
class DlgNodeParallel : public DlgNode {
public:
    class PElement : public DlgChild {
    public:
        KV_DLG_CHILD_CLASS_INTERFACE(PElement)
    };
    class DlgChildSetElement : public DlgChildSet {
    public:
        KV_DLG_CHILD_SET_INTERFACE
    };

    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeParallel)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mPElements); }

    DlgChildSetElement mPElements;
    DlgNodeCriteria mElemUseCriteria;

private:
    void EnterChildSets();
};

class DlgNodeStats : public DlgNode {
public:
    // mStatsType: the kind of statistics shown.
    enum StatsType : int32_t { kChoices = 1, kExtended = 2, kTumultra = 3 };

    // Stored: "Baseclass_DlgChild" (0x10), "mhImage", "mDisplayText1", "mDisplayText2".
    class Cohort : public DlgChild {
    public:
        KV_DLG_CHILD_CLASS_INTERFACE(Cohort)

        Handle<K3Texture> mhImage;
        LanguageResProxy mDisplayText1;
        LanguageResProxy mDisplayText2;
    };
    class DlgChildSetCohort : public DlgChildSet {
    public:
        KV_DLG_CHILD_SET_INTERFACE
    };

    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeStats)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mCohorts); }

    // Stored: "Baseclass_DlgNode" (0x10), "mStatsType" (0x40), "mCohorts" (0x20), "mhImage",
    // "mDisplayText".
    DlgChildSetCohort mCohorts;
    int32_t mStatsType = kChoices;
    Handle<K3Texture> mhImage;
    LanguageResProxy mDisplayText;

private:
    void EnterChildSets();
};

#undef KV_DLG_PLAIN_NODE_CLASS
#undef KV_DLG_NODE_WITH_SETS_INTERFACE
#undef KV_DLG_NODE_CLASS_INTERFACE
#undef KV_DLG_CHILD_SET_INTERFACE
#undef KV_DLG_CHILD_CLASS_INTERFACE

// The factory of each node class.
using DlgNodeFactoryChoices = DlgNodeFactoryOf<DlgNodeChoices>;
using DlgNodeFactoryConditional = DlgNodeFactoryOf<DlgNodeConditional>;
using DlgNodeFactoryChore = DlgNodeFactoryOf<DlgNodeChore>;
using DlgNodeFactoryExchange = DlgNodeFactoryOf<DlgNodeExchange>;
using DlgNodeFactoryExit = DlgNodeFactoryOf<DlgNodeExit>;
using DlgNodeFactoryIdle = DlgNodeFactoryOf<DlgNodeIdle>;
using DlgNodeFactoryJump = DlgNodeFactoryOf<DlgNodeJump>;
using DlgNodeFactoryLogic = DlgNodeFactoryOf<DlgNodeLogic>;
using DlgNodeFactoryScript = DlgNodeFactoryOf<DlgNodeScript>;
using DlgNodeFactorySequence = DlgNodeFactoryOf<DlgNodeSequence>;
using DlgNodeFactoryStart = DlgNodeFactoryOf<DlgNodeStart>;
using DlgNodeFactoryText = DlgNodeFactoryOf<DlgNodeText>;
using DlgNodeFactoryWait = DlgNodeFactoryOf<DlgNodeWait>;
using DlgNodeFactoryNotes = DlgNodeFactoryOf<DlgNodeNotes>;
using DlgNodeFactoryCancelChoices = DlgNodeFactoryOf<DlgNodeCancelChoices>;
using DlgNodeFactoryParallel = DlgNodeFactoryOf<DlgNodeParallel>;
using DlgNodeFactoryMarker = DlgNodeFactoryOf<DlgNodeMarker>;
using DlgNodeFactoryStoryBoard = DlgNodeFactoryOf<DlgNodeStoryBoard>;
using DlgNodeFactoryStats = DlgNodeFactoryOf<DlgNodeStats>;

// Registers the node classes (with their factories and prototypes) and the child classes into
// the class registries, once per start of the dialog system; the registries must be empty.
void DlgRegisterNodeAndChildClasses();
// Empties both registries, as the dialog system does at shutdown.
void DlgUnregisterNodeAndChildClasses();

#define KV_DLG_NAME_TYPES(X)                                                                    \
    X(DlgChoice) X(DlgChoicesChildPre) X(DlgChoicesChildPost) X(DlgConditionalCase) X(DlgFolderChild) \
    X(DlgChildSetChoice) X(DlgChildSetChoicesChildPre) X(DlgChildSetChoicesChildPost)           \
    X(DlgChildSetConditionalCase) X(DlgNodeChoices) X(DlgNodeConditional) X(DlgNodeChore)       \
    X(DlgNodeExchange) X(DlgNodeExit) X(DlgNodeIdle) X(DlgNodeJump) X(DlgNodeLogic)              \
    X(DlgNodeScript) X(DlgNodeSequence) X(DlgNodeStart) X(DlgNodeText) X(DlgNodeWait)            \
    X(DlgNodeNotes) X(DlgNodeCancelChoices) X(DlgNodeParallel) X(DlgNodeMarker)                 \
    X(DlgNodeStoryBoard) X(DlgNodeStats) X(DlgNodeSequence::Element)                             \
    X(DlgNodeSequence::DlgChildSetElement) X(DlgNodeParallel::PElement)                         \
    X(DlgNodeParallel::DlgChildSetElement) X(DlgNodeStats::Cohort) X(DlgNodeStats::DlgChildSetCohort) X(DlgNodeExchange::Entry)
#define KV_DLG_NAME_TYPE(Type) KV_META_CLASS_NAME(Type) KV_META_DECLARE_TYPE(Type)
KV_DLG_NAME_TYPES(KV_DLG_NAME_TYPE)
#undef KV_DLG_NAME_TYPE
#undef KV_DLG_NAME_TYPES
