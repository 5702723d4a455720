#pragma once
// DlgNode: the abstract node of a graph dialog. Nodes join into chains through mPrev and mNext;
// some own named child sets whose children head chains of their own. The nineteen concrete
// classes are in dialog/nodes/DlgNodeClasses.h; DlgNodeFactory makes a node of one class and
// completes it.
//
// Node type flags (one word per class): 0x01 action node, 0x04 data node, 0x02 and 0x08
// neutral nodes that take the context they are given, 0x20 classes that own child sets;
// 0x10 and 0x40 are further class properties. Chain contexts: 1 unspecified, 2 action, 3 data.
//
// Stored layout, in member order: Baseclass_DlgObjIDOwner (0x10, 0x20),
// Baseclass_DlgVisibilityConditionsOwner (0x10), Baseclass_DlgObjectPropsOwner (0x10),
// Baseclass_TaskOwner (0x10), mPrev, mNext (DlgNodeLink, 0x20), mName (Symbol, 0x20),
// mFlags (Flags, 0x20), mChainContextTypeID (int32, 0x20). The child-set map and the state
// keys are not stored; each class stores its child sets as members of its own.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/attachments/DlgStatePropKeyOwner.h"
#include "dialog/attachments/DlgVisibilityConditions.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNodeLink.h"
#include "dialog/ids/TaskOwner.h"

class DlgChild;
class PropertySet;
struct DlgNodeClassInfo;

class DlgNode : public WeakPointerID,
                public DlgObjIDOwner,
                public DlgObjectPropsOwner,
                public DlgVisibilityConditionsOwner,
                public DlgStatePropKeyOwner,
                public TaskOwner {
public:
    enum NodeTypeFlag : int32_t {
        eActionNode = 0x01,
        eNeutralNode = 0x02,
        eDataNode = 0x04,
        eNeutralAnnotationNode = 0x08,
        eHasChildSets = 0x20,
    };
    enum ChainContext : int32_t {
        eChainContextUnspecified = 1,
        eChainContextAction = 2,
        eChainContextData = 3,
    };
    // Bit of mFlags: the node is the first of its chain, and mPrev names the chain head.
    static constexpr int32_t kFirstInChain = 4;

    // Links (default identifier, `chainContextTypeID`), no child sets; every class passes 1.
    explicit DlgNode(int32_t chainContextTypeID);
    // Copies every part but the child-set map: each class enters its own copied sets.
    DlgNode(const DlgNode& other);
    DlgNode& operator=(const DlgNode& other);
    ~DlgNode() override;

    // Completes a node a factory has just made: an unspecified context becomes action (bit
    // 0x01) or data (bit 0x04); then the user property set's parents follow the groups. A node
    // read from a dialog does not pass here and keeps its stored context.
    virtual void Initialize();
    // The class's node type flags: one word per class, set on the first call.
    virtual int32_t* GetNodeTypeFlags() const = 0;
    virtual int32_t GetClassID() const = 0;
    virtual DlgNodeClassInfo* GetClassInfo() const = 0;
    // Appends the node's child sets in the class's order and answers the array's size after
    // that; a class without child sets appends nothing and answers 0.
    virtual int32_t GetChildSets(DCArray<Ptr<DlgChildSet>>& /*pOutSets*/) { return 0; }
    // The class's main child set, or null.
    virtual Ptr<DlgChildSet> GetPrimaryChildSet() { return nullptr; }

    void CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) override;

    void SetName(const Symbol& name) { mName = name; }
    // Sets the context of the node and of both links.
    void SetChainContextTypeID(int32_t id);
    // An unspecified node takes `id` (node and links) and answers true; any other answers
    // whether `id` is its context, and nothing changes.
    bool AdoptChainContextTypeID(int32_t id);
    // The chain head named by mPrev when the node is the first of its chain, else the default
    // identifier.
    const DlgObjID& GetChainHeadID() const;

    // ---- Child sets ------------------------------------------------------------------------
    // Enters `set` under `name` (replacing an entry of that name); the map never owns a set.
    void AddChildSet(const Symbol& name, Ptr<DlgChildSet> set);
    bool RemoveChildSet(const Symbol& name);
    // The first set, in name order, that holds children of `childType`.
    Ptr<DlgChildSet> FindChildSetByChildType(const MetaClassDescription* childType) const;
    // The set holding child `id`, searched in ascending set-name Symbol order; the set's name
    // and the child's index go out (the empty Symbol and -1 on a miss; pOutIndex may be null).
    Ptr<DlgChildSet> FindChild(const DlgObjID& id, Symbol* pOutSetName, int* pOutIndex) const;
    // The first child, sets in name order, named `name`.
    Ptr<DlgChild> FindChildByName(const Symbol& name) const;
    bool HasChildren() const;
    int CollectChildSets(Set<Ptr<DlgChildSet>>& pOutSets) const;
    bool CollectChildren(Set<Ptr<DlgChild>>& pOutChildren) const;
    // The node's own identifier first with `includeSelf`, then every child's; answers how many.
    int CollectIDs(DCArray<DlgObjID>& pOutIDs, bool includeSelf) const;
    // The chains leaving the node: each child's first node (children without one are skipped),
    // then mNext when set. Answers how many.
    int CollectOutgoingLinks(DCArray<DlgObjID>& pOutIDs);
    // Every child set's parent link names this node (context 1).
    void UpdateChildSetParents();
    // Removes the node's state keys and its start count from `stateSet`.
    void ClearState(PropertySet* stateSet) const { ClearStateOf(stateSet, mDlgObjID); }

    DlgNodeLink mPrev;
    DlgNodeLink mNext;
    Map<Symbol, Ptr<DlgChildSet>> mChildSets;
    Symbol mName;
    Flags mFlags;
    int32_t mChainContextTypeID = eChainContextUnspecified;
};

// Makes nodes of one class: a new default node, completed by its Initialize.
class DlgNodeFactory {
public:
    virtual ~DlgNodeFactory() = default;
    // The new node into `pOutNode`.
    virtual void CreateNode(Ptr<DlgNode>& pOutNode) = 0;
};

// The factory of node class T.
template <class T>
class DlgNodeFactoryOf : public DlgNodeFactory {
public:
    void CreateNode(Ptr<DlgNode>& pOutNode) override {
        T* node = new T();
        pOutNode = node;
        node->Initialize();
    }
};

KV_META_CLASS_NAME(DlgNode)
KV_META_DECLARE_TYPE(DlgNode)

