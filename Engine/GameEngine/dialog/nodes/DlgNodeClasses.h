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
#include "dialog/nodes/DlgNodeCriteria.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "script/Rules.h"

class Dlg;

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

KV_DLG_PLAIN_NODE_CLASS(DlgNodeChore)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeExchange)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeExit)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeIdle)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeScript)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeText)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeNotes)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeMarker)
KV_DLG_PLAIN_NODE_CLASS(DlgNodeStoryBoard)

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
    class Cohort : public DlgChild {
    public:
        KV_DLG_CHILD_CLASS_INTERFACE(Cohort)
    };
    class DlgChildSetCohort : public DlgChildSet {
    public:
        KV_DLG_CHILD_SET_INTERFACE
    };

    KV_DLG_NODE_WITH_SETS_INTERFACE(DlgNodeStats)
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return Ptr<DlgChildSet>(&mCohorts); }

    DlgChildSetCohort mCohorts;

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
    X(DlgNodeParallel::DlgChildSetElement) X(DlgNodeStats::Cohort) X(DlgNodeStats::DlgChildSetCohort)
#define KV_DLG_NAME_TYPE(Type) KV_META_CLASS_NAME(Type) KV_META_DECLARE_TYPE(Type)
KV_DLG_NAME_TYPES(KV_DLG_NAME_TYPE)
#undef KV_DLG_NAME_TYPE
#undef KV_DLG_NAME_TYPES
