#pragma once
// Dlg: one graph dialog as a resource ("dlog"). It owns its folders (whose folder children head
// chains of nodes), its nodes of every class, the language database that holds its lines, its
// authoring properties, and three indices that resolve identifiers and names in constant time.
// Every live dialog is in one process-wide list, in order of construction.
//
// Stored form: the members below in this order, by the default member serialisation:
//   Baseclass_DlgObjIDOwner (0x10, 0x20), Baseclass_TaskOwner (0x10), mName (String),
//   mVersion (int32), mDefFolderID (DlgObjID), mLangDB (LanguageDB), mProjectID (uint32),
//   mResourceLocationID (Symbol), mChronology (int32), mFlags (Flags), mDependencies
//   (DependencyLoader<1>),
//   mProdReportProps (PropertySet), mJiraRecordManager, mbHasToolOnlyData (bool);
// then int32 folder count and each folder (no type tag), int32 node count and per node the
// Symbol of its type name and the node through its type.
//
// Walks over links keep a visited set and never recurse per chain step: a cyclic chain read
// from a file ends the walk instead of hanging it, and a node reached along several paths is
// visited once.
//
// Main thread only: the list, the indices and the warned-name set take no lock.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dialog/dlg/DlgFolder.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/JiraRecordManager.h"
#include "dialog/ids/TaskOwner.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "script/stored/DependencyLoader.h"

class DlgChild;

class Dlg : public DlgObjIDOwner, public TaskOwner {
public:
    // Bit of mFlags: the lines live in a separate language database per game language.
    static constexpr int32_t kPerLanguageDatabases = 4;
    // Bit of mRuntimeFlags: the dialog is disabled.
    static constexpr int32_t kRuntimeDisabled = 1;
    // Node class numbers run from 1 to 19; CollectNodesOfClass takes any other as "every class".
    static constexpr int32_t kCollectNoClass = 22;

    using IDCallback = std::function<void(const DlgObjID&)>;

    // Empty, and entered at the tail of the list of live dialogs.
    Dlg();
    Dlg(const Dlg&) = delete;
    Dlg& operator=(const Dlg&) = delete;
    // Clears (without the language reset) and leaves the list.
    ~Dlg() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    // Empties the indices, deletes every node and folder; with `resetLanguageData` also clears
    // the database in use.
    void Clear(bool resetLanguageData);
    // A new folder at the end: `id` when it is not the sentinel, else a fresh one when asked.
    DlgFolder* AddFolder(const Symbol& name, const DlgObjID& id, bool assignNewID);
    // Deletes the folder at `index` and closes the gap (walks never meet an empty entry).
    void RemoveFolderAt(int index);
    // Appends `node` (owned from now on) and indexes it.
    void AddNode(DlgNode* node);

    // ---- Language --------------------------------------------------------------------------
    // The per-language database when the flag is set and it is (or can now be) loaded, else
    // the embedded one.
    LanguageDB& GetLanguageDB();
    bool IsActive();
    String GetPreloadDataName() const;
    static Symbol GetPreloadDataName(const Symbol& name);
    // "<name without extension>_<language>.landb", lower case.
    String GetLanguageDBName(const String& language) const;
    // Points the per-language database at `language`'s (flag 4 only); the same name keeps the
    // current record and its lock. `loadNow` loads it at once.
    void UseLanguage(const String& language, bool loadNow = true);
    // Every live dialog's embedded database answers in the new language; UseLanguage is
    // applied to those with per-language databases.
    static void OnGameLanguageChanged(const String& language);
    // Follows "Game Language" in `preferences` (every change goes to OnGameLanguageChanged)
    // and "Choice Presentation Properties".
    static void AttachToPreferences(PropertySet& preferences);
    // The start-up step that attaches to the engine's preferences.
    static void RegisterEngineSteps();
    static Dlg* FindByLanguageDB(const LanguageDB* database);
    // A handle to the first active live dialog with identifier `id` (by its mName); empty
    // when there is none.
    static Handle<Dlg> GetHandleByID(const DlgObjID& id);
    static Dlg* GetListHead();
    Dlg* GetListNext() const { return mpListNext; }

    // ---- Indices ---------------------------------------------------------------------------
    void IndexNode(DlgNode* node);
    void RebuildParentIndex();
    void SetParent(const DlgObjID& childID, const DlgObjID& ownerID);
    void ClearParentIndex() { mParentByChildID.clear(); }

    // ---- Lookups ---------------------------------------------------------------------------
    DlgNode* FindNode(const DlgObjID& id) const;
    // The first node indexed under `name`; the first ambiguous use of a name warns once per
    // process.
    DlgNode* FindNodeByName(const Symbol& name) const;
    DlgFolder* FindFolder(const DlgObjID& id, int* pOutIndex = nullptr) const;
    DlgFolder* GetDefaultFolder() const { return FindFolder(mDefFolderID); }
    DlgFolder* FindFolderByName(const String& name, int* pOutIndex = nullptr) const;
    DlgFolder* GetFolder(int index) const;
    DlgFolder* FindFolderOfChild(const DlgObjID& childID) const;
    DlgFolder* FindFolderOfChainStart(const DlgObjID& nodeID) const;
    DlgChild* FindChild(const DlgObjID& childID) const;
    DlgChild* FindChildByName(const Symbol& name) const;
    bool FindOwner(const DlgObjID& childID, DlgNode** pOutNode, DlgFolder** pOutFolder) const;
    DlgObjID FindOwnerNodeID(const DlgObjID& childID) const;
    DlgObjID GetPrevNodeID(const DlgObjID& nodeID) const;
    DlgObjID GetNextID(const DlgObjID& id) const;
    // The first node of the outermost chain holding `id` (a node, or a child of a node);
    // null for a folder child, and with a console message for a broken or cyclic chain.
    DlgNode* FindChainFirstNode(const DlgObjID& id) const;
    DlgObjID FindChainLastNode(const DlgObjID& nodeID) const;
    DlgChild* FindChildOwningChain(const DlgObjID& id) const;
    DlgChild* FindChildByChainStart(const DlgObjID& nodeID) const;
    DlgNode* FindNodeInChain(const DlgNode* sought, const DlgObjID& startID, const DlgObjID& stopID) const;
    MetaClassDescription* GetTypeOf(const DlgObjID& id) const;

    // ---- Walks -----------------------------------------------------------------------------
    // `id` and everything below and after it, each object once, depth first; mDumpDepth is
    // the nesting depth during the callback.
    void ForEachInSubtree(const DlgObjID& id, const IDCallback& callback);
    // Every node reachable from node `startID`, each once, first successors first.
    void ForEachReachableNode(const DlgObjID& startID, const IDCallback& callback) const;
    // A path to `targetID`: from the dialog when `path` is empty, else onward from its last
    // object (see the .cpp); true when found. Otherwise `path` is left as given (an empty one
    // holds the dialog's own identifier).
    bool FindPath(DCArray<DlgObjID>& path, const DlgObjID& targetID) const;
    // Callbacks for the walks: the reference search sets mbSearchHit to 1 when the visited
    // node or one of its children is mSearchTargetID; the other inserts each visited
    // identifier into mVisitedIDs.
    void NoteSearchHit(const DlgObjID& nodeID);
    void NoteVisited(const DlgObjID& id) { mVisitedIDs.insert(id); }
    // 2 when the last reachable node with a kind decides action, 3 data, else 1.
    int32_t ClassifyChainFrom(const DlgObjID& nodeID);
    // The same after resolving a child to its owning node or its chain's first node.
    int32_t ClassifyChainOf(const DlgObjID& id);
    // The chain context of a node: the classification from its chain's first node.
    int32_t GetChainContext(const DlgObjID& nodeID);
    void CollectNodesOfClass(DCArray<Ptr<DlgNode>>& pOut, int32_t classID);
    void CollectChildIDsOfNode(const DlgObjID& nodeID, Set<DlgObjID>& pOutIDs) const;
    void RefreshAllObjectProps();
    // One console line for `id`, indented by mDumpDepth.
    void DumpObject(const DlgObjID& id) const;

    DCArray<Ptr<DlgNode>> mNodes;
    DCArray<Ptr<DlgFolder>> mFolders;
    std::unordered_map<uint64_t, DCArray<DlgNode*>> mNodesByName;
    std::unordered_map<uint64_t, DlgNode*> mNodeByID;
    std::unordered_map<uint64_t, DlgObjID> mParentByChildID;
    String mName;
    int32_t mVersion = 1;
    int32_t mChronology = 0;
    DlgObjID mDefFolderID;
    LanguageDB mLangDB;
    HandleLock<LanguageDB> mhExternalLangDB;
    int32_t mIndexSuspendCount = 0;
    int32_t mRuntimeFlags = 0;
    Flags mFlags;
    // The dialog's preload data, named from mName (GetPreloadDataName) when the dialog is
    // read; loaded only when a node preloads.
    Handle<PreloadPackage::RuntimeDataDialog> mhPreloadData;
    // The resources to load with the dialog (an optional list of resource names).
    DependencyLoader<1> mDependencies;
    uint32_t mProjectID = 0;
    Symbol mResourceLocationID;
    DlgObjID mSearchTargetID;
    int32_t mbSearchHit = 0;
    int32_t mClassification = 1;
    Set<DlgObjID> mVisitedIDs;
    DCArray<Ptr<DlgNode>>* mpCollectOut = nullptr;
    int32_t mCollectClassID = kCollectNoClass;
    int32_t mDumpDepth = 0;
    PropertySet mProdReportProps;
    JiraRecordManager mJiraRecordManager;
    bool mbHasToolOnlyData = false;

private:
    void LinkIntoList();
    void UnlinkFromList();
    // The node holding child `childID` when its owner is a node.
    DlgNode* FindOwnerNode(const DlgObjID& childID) const;

    Dlg* mpListPrev = nullptr;
    Dlg* mpListNext = nullptr;
    bool mbListed = false;
};

KV_META_CLASS_NAME(Dlg)
KV_META_DECLARE_TYPE(Dlg)
