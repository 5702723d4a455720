/*
 * Implements the dialog resource: lifetime and the live list, ownership of folders and nodes, the
 * choice between the embedded and a per-language line database, and the reflection operations that
 * store and load it all. Loading runs from DlgSerialize to DlgRead, which clears the dialog, reads
 * the members, then folders, then nodes, and finally points the dialog at the database of the
 * current language; DlgSerializeFinish follows as a second pass. DlgWrite must keep the same order
 * as DlgRead. The static callbacks and searches all walk the shared list that the constructor and
 * destructor maintain.
 */
#include "dialog/dlg/Dlg.h"

#include <cctype>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/text/KeySymbols.h"
#include "core/threads/Thread.h"
#include "dialog/NoteCategory.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "dialog/ids/DlgTypedStream.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "dialog/text/DlgNodeTextLookup.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceFinder.h"
#include "voice/language/Localization.h"
#include "core/text/SymbolTable.h"

namespace {

// The live dialogs, in order of construction.
struct DlgLiveList {
    // Both ends are null for an empty list and both are set otherwise. The links sit in the
    // dialogs themselves, so the list allocates and owns nothing.
    Dlg* mpHead = nullptr;
    Dlg* mpTail = nullptr;
};
DlgLiveList sDlgLiveList;

// Each folder stores at least its identifier; each node at least its type Symbol.
constexpr uint64_t kDlgMinFolderBytes = 8;
// These minimums let DlgReadCount bound a count before an array is sized by it: at 8 bytes a node,
// a stored count of 1000 needs at least 8000 bytes left in the stream.
constexpr uint64_t kDlgMinNodeBytes = 8;

// Only A to Z change; other bytes, including those of multi-byte characters, pass through whatever
// the locale is. The text is taken by value, so the caller's string keeps its case.
String DlgLowerAscii(String text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// ---- Dlg -----------------------------------------------------------------------------------

Dlg::Dlg() : mProjectID(LanguageDB::GetCurrentProjectID()) { LinkIntoList(); }

// The language data is left out of this Clear because GetLanguageDB could pick, or even load, the
// external database, which is a resource of its own. The embedded one goes with the members.
Dlg::~Dlg() {
    Clear(false);
    UnlinkFromList();
}

MetaClassDescription* Dlg::GetMetaClassDescription() const { return GetTypeDescription<Dlg>(); }

// Appends at the tail, which gives the construction order that the searches rely on when several
// dialogs match. For the first dialog the tail is null, so head and tail both become this one.
void Dlg::LinkIntoList() {
    if (mbListed)
        return;
    // A dialog constructed again in place of a listed one finds itself in the list.
    for (Dlg* dlg = sDlgLiveList.mpHead; dlg != nullptr; dlg = dlg->mpListNext) {
        if (dlg == this) {
            mbListed = true;
            return;
        }
    }
    mpListPrev = sDlgLiveList.mpTail;
    mpListNext = nullptr;
    if (sDlgLiveList.mpTail != nullptr)
        sDlgLiveList.mpTail->mpListNext = this;
    else
        sDlgLiveList.mpHead = this;
    sDlgLiveList.mpTail = this;
    mbListed = true;
}

// Each conditional picks the pointer that has to change: the neighbour's link, or the list's own
// end when there is no neighbour. For a sole dialog both neighbours are null, so head and tail
// both become null. A dialog that is not listed is left alone, since its null links would
// otherwise empty the whole list.
void Dlg::UnlinkFromList() {
    if (!mbListed)
        return;
    (mpListPrev != nullptr ? mpListPrev->mpListNext : sDlgLiveList.mpHead) = mpListNext;
    (mpListNext != nullptr ? mpListNext->mpListPrev : sDlgLiveList.mpTail) = mpListPrev;
    mpListPrev = mpListNext = nullptr;
    mbListed = false;
}

Dlg* Dlg::GetListHead() { return sDlgLiveList.mpHead; }

// The indices go first because they hold plain pointers to the nodes about to be deleted.
void Dlg::Clear(bool resetLanguageData) {
    mNodesByName.clear();
    mNodeByID.clear();
    mParentByChildID.clear();
    for (Ptr<DlgNode>& slot : mNodes) {
        DlgNode* node = slot.Get();
        // The slot is emptied before the delete so that no Ptr still refers to the node when it is
        // destroyed. The plain pointer taken above keeps the address for the delete.
        slot = nullptr;
        delete node;
    }
    mNodes.Truncate(0);
    for (Ptr<DlgFolder>& slot : mFolders) {
        DlgFolder* folder = slot.Get();
        slot = nullptr;
        delete folder;
    }
    mFolders.Truncate(0);
    // This clears whichever database GetLanguageDB picks at this moment, which can be the external
    // one rather than mLangDB.
    if (resetLanguageData)
        GetLanguageDB().Clear();
}

// A given `id` wins over `assignNewID`. With the sentinel and false the folder keeps the
// identifier it was built with, which is what DlgRead asks for because the stored identifier is
// read into the folder afterwards. Answers null when the array cannot grow; the dialog owns the
// folder otherwise.
DlgFolder* Dlg::AddFolder(const Symbol& name, const DlgObjID& id, bool assignNewID) {
    auto* folder = new DlgFolder();
    // Room is made before the element is added, so a failed growth is caught here and the new
    // folder is deleted instead of leaking.
    if (mFolders.GetSize() == mFolders.GetCapacity() && !mFolders.Resize(std::max(10, mFolders.GetCapacity()))) {
        delete folder;
        return nullptr;
    }
    mFolders.AddElement(Ptr<DlgFolder>(folder));
    if (id != DlgObjID())
        folder->mDlgObjID = id;
    else if (assignNewID)
        folder->mDlgObjID = GenerateDlgObjID();
    if (name != Symbol())
        folder->mName = name;
    return folder;
}

void Dlg::RemoveFolderAt(int index) {
    if (index < 0 || index >= mFolders.GetSize())
        return;
    // The pointer is kept aside and the slot emptied before the delete; only then is the gap
    // closed, which moves the later folders down by one index.
    DlgFolder* folder = mFolders[index].Get();
    mFolders[index] = nullptr;
    delete folder;
    mFolders.RemoveElement(index);
}

// Ownership passes even on failure: when the array cannot grow the node is deleted and nothing is
// reported, so a caller must not assume that its pointer is still valid afterwards. Null is
// ignored.
void Dlg::AddNode(DlgNode* node) {
    if (node == nullptr)
        return;
    if (mNodes.GetSize() == mNodes.GetCapacity() && !mNodes.Resize(std::max(10, mNodes.GetCapacity()))) {
        delete node;
        return;
    }
    mNodes.AddElement(Ptr<DlgNode>(node));
    // Indexing comes after the array has taken the node, so the indices never name a node that the
    // dialog does not own.
    IndexNode(node);
}

// ---- Language ------------------------------------------------------------------------------

LanguageDB& Dlg::GetLanguageDB() {
    // The external database needs the flag, a record, and to be loaded or loadable. GetObject may
    // load it at this point, so this call can cost a file read; if it still gives null, the
    // embedded database answers.
    if (mFlags.Test(kPerLanguageDatabases) && mhExternalLangDB.GetHandleObjectInfo() != nullptr &&
        (mhExternalLangDB.IsLoaded() || mhExternalLangDB.IsLoadable())) {
        if (LanguageDB* external = mhExternalLangDB.GetObject())
            return *external;
    }
    return mLangDB;
}

// The second test asks the database in use, so the answer can differ between languages and the
// call can trigger a load through GetLanguageDB. The cheap runtime bit is tested first and avoids
// that.
bool Dlg::IsActive() {
    if ((mRuntimeFlags & kRuntimeDisabled) != 0)
        return false;
    return !GetLanguageDB().mFlags.Test(1);
}

// The extension stays in place, unlike in GetLanguageDBName: "intro.dlog" gives
// "intro.dlog.preloadpackagertd".
String Dlg::GetPreloadDataName() const { return mName + ".preloadpackagertd"; }

// The suffix has to match the String overload above, or the two would name different resources for
// the same dialog.
Symbol Dlg::GetPreloadDataName(const Symbol& name) { return name.Concatenated(".preloadpackagertd"); }

// With mName "Intro.dlog" and language "English" the result is "intro_english.landb". Only the
// part after the last dot is dropped, so "a.b.dlog" keeps "a.b"; a name without a dot is used
// whole.
String Dlg::GetLanguageDBName(const String& language) const {
    String base = mName;
    const size_t dot = base.rfind('.');
    if (dot != String::npos)
        base = base.substr(0, dot);
    return DlgLowerAscii(base + "_" + language + ".landb");
}

void Dlg::UseLanguage(const String& language, bool loadNow) {
    if (!mFlags.Test(kPerLanguageDatabases))
        return;
    const String name = GetLanguageDBName(language);
    const Symbol nameSymbol(name.c_str());
    // Setting the handle again to the same name would give up the current record for nothing, so
    // an unchanged name ends here, even when `loadNow` is set and the database is not loaded yet.
    if (mhExternalLangDB.GetHandleObjectInfo() != nullptr && mhExternalLangDB.GetObjectName() == nameSymbol)
        return;
    mhExternalLangDB.SetObject(ResourceAddress(name), GetTypeDescription<LanguageDB>());
    // With `loadNow` false only the handle changes. DlgRead uses that form and lets
    // DlgStartLanguageDBLoad decide how the load happens on its thread.
    if (loadNow && mhExternalLangDB.IsLoadable())
        mhExternalLangDB.GetObject();
}

void Dlg::OnGameLanguageChanged(const String& language) {
    for (Dlg* dlg = sDlgLiveList.mpHead; dlg != nullptr; dlg = dlg->mpListNext) {
        // The embedded database holds every language: it answers in the new one from now on
        // (it is also the fallback of a dialog whose per-language database is missing).
        dlg->mLangDB.ForgetLanguageSelection();
        if (dlg->mFlags.Test(kPerLanguageDatabases))
            dlg->UseLanguage(language);
    }
}

// Compares addresses with the database each dialog uses at present. A dialog answering from its
// external database is therefore not found by the address of its embedded one.
Dlg* Dlg::FindByLanguageDB(const LanguageDB* database) {
    for (Dlg* dlg = sDlgLiveList.mpHead; dlg != nullptr; dlg = dlg->mpListNext) {
        if (&dlg->GetLanguageDB() == database)
            return dlg;
    }
    return nullptr;
}

Handle<Dlg> Dlg::GetHandleByID(const DlgObjID& id) {
    Handle<Dlg> handle;
    for (Dlg* dlg = sDlgLiveList.mpHead; dlg != nullptr; dlg = dlg->mpListNext) {
        // The identifier is compared first because IsActive may load a language database; that way
        // only matching dialogs pay for it. When two live dialogs share an identifier, an inactive
        // one is passed over and the earliest active one wins.
        if (dlg->mDlgObjID == id && dlg->IsActive()) {
            handle.HandleBase::SetObject(ResourceAddress(dlg->mName), GetTypeDescription<Dlg>());
            break;
        }
    }
    return handle;
}

namespace {

// The cast is valid only for a String value, so a preference holding another type is ignored and
// the language stays as it was.
void DlgOnGameLanguagePreference(const void* value, MetaClassDescription* type) {
    if (type == GetTypeDescription<String>())
        Dlg::OnGameLanguageChanged(*static_cast<const String*>(value));
}

}  // namespace

void Dlg::RegisterEngineSteps() {
    // Runs when the engine performs its initialise steps, not at registration. Asking for the two
    // descriptions makes them available before the preferences are attached, and without a
    // preference set the step ends there.
    GameEngine::GetInitializeSteps().Add("DlgManager::Create", [] {
        GetTypeDescription<Dlg>();
        GetTypeDescription<LanguageLookupMap>();
        if (PropertySet* prefs = GameEngine::GetPreferenceSet()) {
            AttachToPreferences(*prefs);
            DlgNodeTextLookup::AttachToPreferences(*prefs);
        }
    });
    GameEngine::GetShutdownSteps().Add("NoteCategory::ClearAll", &NoteCategory::ClearAll);
    DlgManager::RegisterEngineSteps();
    // Localization's start-up step loads the project's languages only under the graph system.
    Localization::SetDialogSystemQuery(&IsDialogSystemVersion2);
    // Text layouts find dialog-node text and the language's direction through this lookup.
    DlgNodeTextLookup::Install();
}

void Dlg::AttachToPreferences(PropertySet& preferences) {
    GameEngine::AddPreferenceCallback(preferences, kSymGameLanguage, &DlgOnGameLanguagePreference);
    DlgAttachSettingsToPreferences(preferences);
}

// ---- Stored form ---------------------------------------------------------------------------

namespace {

// Reads one stored node: its type Symbol, then the node through that type. Answers the node or
// null with the result in `pOutResult`; a type that is not a node class adds nothing.
DlgNode* DlgReadNode(MetaStream* stream, int* pOutResult) {
    // On a null node the caller returns the code left in `pOutResult`, so a wrong type has to be
    // turned into a failure here.
    DlgTypedReadResult read;
    auto* node = static_cast<DlgNode*>(DlgReadTyped(stream, GetTypeDescription<DlgNode>(), &read));
    *pOutResult = read.mbWrongType ? eMetaOp_Fail : read.mResult;
    if (read.mbWrongType)
        ConsolePrintf("Dialog: stored node type %s is not a registered node class; the load stops here\n",
                      SymbolTable::NameOf(read.mTypeName).c_str());
    return node;
}

// The counts come from the arrays and precede their elements, because DlgRead sizes its arrays
// from them. Folders carry no type tag since they are all DlgFolder; nodes differ in class and
// need one.
int DlgWrite(Dlg& dlg, MetaStream* stream, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember) {
    const int result = MetaOperation_Serialize(&dlg, pClassDesc, pMember, stream);
    int32_t folderCount = dlg.mFolders.GetSize();
    stream->SerializeInt32(&folderCount);
    for (const Ptr<DlgFolder>& folder : dlg.mFolders)
        Meta_RunOperation(eMetaOperation_Serialize, folder.Get(), GetTypeDescription<DlgFolder>(), nullptr, stream);
    int32_t nodeCount = dlg.mNodes.GetSize();
    stream->SerializeInt32(&nodeCount);
    // The object address and the description must belong together: member offsets count from the
    // most derived object, whose address may differ from that of its DlgNode base.
    for (const Ptr<DlgNode>& node : dlg.mNodes)
        DlgWriteTyped(stream, node->GetMostDerivedObject(), node->GetMetaClassDescription());
    return result;
}

// A count read from the file: negative or more than the bytes left can hold is refused.
bool DlgReadCount(MetaStream* stream, int32_t& count, uint64_t minBytes, const char* what) {
    if (!stream->SerializeInt32(&count))
        return false;
    if (count < 0) {
        ConsolePrintf("Dialog: negative %s count %d\n", what, count);
        return false;
    }
    return MetaCountFits(stream, count, minBytes, what);
}

// Starts loading the per-language database the dialog now points at: at once on the main
// thread, queued to the loader (as a dependency of the load reading `stream`) elsewhere.
void DlgStartLanguageDBLoad(Dlg& dlg, MetaStream* stream) {
    // No record means that no database was set; one that is already loaded needs no second load.
    HandleObjectInfo* info = dlg.mhExternalLangDB.GetHandleObjectInfo();
    if (info == nullptr || info->IsLoaded())
        return;
    if (Thread::IsMainThread()) {
        // A database that is not there is left to GetLanguageDB's fallback, without a load.
        if (dlg.mhExternalLangDB.IsLoadable() && ResourceFinder::LocateConcrete(dlg.mhExternalLangDB.GetObjectName()))
            dlg.mhExternalLangDB.GetObject();
        return;
    }
    // Off the main thread the object is not fetched here, and the dialog being read may finish
    // before its lines are available.
    info->LoadOrQueue(stream);
}

int DlgRead(Dlg& dlg, MetaStream* stream, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember) {
    // Reading into a dialog that was already filled must replace its contents, not add to them.
    dlg.Clear(true);
    // The members come first because later steps depend on them: mFlags decides about the language
    // database, and mName gives the names of that database and of the preload data. A failure here
    // is remembered and turns the final result into a failure, while the folders and nodes are
    // still attempted.
    const bool membersRead = MetaOperation_Serialize(&dlg, pClassDesc, pMember, stream) == eMetaOp_Succeed;
    int32_t folderCount = 0;
    if (!DlgReadCount(stream, folderCount, kDlgMinFolderBytes, "dialog folder"))
        return eMetaOp_Fail;
    // Sizing the array once up front means AddFolder need not grow it for each folder.
    if (folderCount > 0 && !dlg.mFolders.Resize(folderCount))
        return eMetaOp_OutOfMemory;
    for (int32_t i = 0; i < folderCount; ++i) {
        DlgFolder* folder = dlg.AddFolder(Symbol(), DlgObjID(), false);
        if (folder == nullptr)
            return eMetaOp_OutOfMemory;
        // A folder that fails leaves its later members unread, so what follows it cannot be
        // found: the load stops (the folder keeps the children read before the failure).
        const int folderResult =
            Meta_RunOperation(eMetaOperation_Serialize, folder, GetTypeDescription<DlgFolder>(), nullptr, stream);
        // Tested before the operation's own result so that a truncated file gets its own message.
        if (stream->HasReadError()) {
            ConsolePrintf("Dialog %s: the file ends inside folder %d\n", dlg.mName.c_str(), i);
            return eMetaOp_Fail;
        }
        // Running out of memory is passed on as such; every other bad result becomes a plain
        // failure.
        if (folderResult != eMetaOp_Succeed) {
            ConsolePrintf("Dialog %s: folder %d could not be read; the load stops here\n", dlg.mName.c_str(), i);
            return folderResult == eMetaOp_OutOfMemory ? eMetaOp_OutOfMemory : eMetaOp_Fail;
        }
    }
    int32_t nodeCount = 0;
    if (!DlgReadCount(stream, nodeCount, kDlgMinNodeBytes, "dialog node"))
        return eMetaOp_Fail;
    // The reservation matters more for nodes than for folders: AddNode reports nothing when it
    // cannot grow, so the room is secured here, where a failure can still be returned.
    if (nodeCount > 0 && !dlg.mNodes.Resize(nodeCount))
        return eMetaOp_OutOfMemory;
    for (int32_t i = 0; i < nodeCount; ++i) {
        int result = eMetaOp_Succeed;
        DlgNode* node = DlgReadNode(stream, &result);
        // The first unreadable node ends the load, since the start of the next one is unknown.
        // Nodes added before it stay in the dialog.
        if (node == nullptr)
            return result;
        dlg.AddNode(node);
    }
    // Done once, after every folder and node is present, rather than after each addition.
    dlg.RebuildParentIndex();
    if (dlg.mFlags.Test(Dlg::kPerLanguageDatabases)) {
        // The embedded database is unlinked before the external one is named. Loading is held back
        // in UseLanguage because this code may run on a loader thread; DlgStartLanguageDBLoad then
        // picks the direct or the queued way.
        dlg.mLangDB.Unlink();
        dlg.UseLanguage(Localization::GetGameLanguage(), false);
        DlgStartLanguageDBLoad(dlg, stream);
    }
    // An unnamed dialog would yield the bare suffix as a resource name, so its handle stays unset.
    if (!dlg.mName.empty())
        dlg.mhPreloadData.SetObject(ResourceAddress(dlg.GetPreloadDataName()),
                                    GetTypeDescription<PreloadPackage::RuntimeDataDialog>());
    return membersRead ? eMetaOp_Succeed : eMetaOp_Fail;
}

// One operation serves both directions; `pUserData` must be the stream, and its mode picks the
// path.
int DlgSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& dlg = *static_cast<Dlg*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    return stream->IsWriting() ? DlgWrite(dlg, stream, pClassDesc, pMember) : DlgRead(dlg, stream, pClassDesc, pMember);
}

// 75: the members, then every folder and node through its type; reading ends with the
// database of the current language.
int DlgSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& dlg = *static_cast<Dlg*>(pObj);
    bool allDone = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed;
    // The call stands on the right of &=, so it runs even after an earlier failure. With a
    // short-circuiting && the first failed folder would leave the rest without their second pass.
    for (const Ptr<DlgFolder>& folder : dlg.mFolders) {
        allDone &= Meta_RunOperation(eMetaOperation_SerializeFinish, folder.Get(), GetTypeDescription<DlgFolder>(),
                                     nullptr, pUserData) == eMetaOp_Succeed;
    }
    for (const Ptr<DlgNode>& node : dlg.mNodes) {
        allDone &= Meta_RunOperation(eMetaOperation_SerializeFinish, node->GetMostDerivedObject(),
                                     node->GetMetaClassDescription(), nullptr, pUserData) == eMetaOp_Succeed;
    }
    // The embedded database's own pass above registered it, as every database read is, also
    // when the dialog's lines live per language (its read took it out of the list only for
    // the pass to enter it again).
    auto* stream = static_cast<MetaStream*>(pUserData);
    // DlgRead has normally set this name already, and UseLanguage then returns at once. The call
    // has an effect when the language or the dialog's name changed between the two passes; it then
    // loads directly.
    if (stream != nullptr && stream->IsReading())
        dlg.UseLanguage(Localization::GetGameLanguage());
    return allDone ? eMetaOp_Succeed : eMetaOp_Fail;
}

// 22: the given String becomes the resource name.
int DlgSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Null leaves the name alone and still counts as done. Names derived from mName are worked out
    // when asked for, but handles that are already set keep their old target.
    if (pUserData != nullptr)
        static_cast<Dlg*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 54: every node through its type; always done.
int DlgPreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Results of single nodes are not collected, so one that fails does not hold back the others.
    for (const Ptr<DlgNode>& node : static_cast<Dlg*>(pObj)->mNodes)
        Meta_RunOperation(eMetaOperation_Preload, node->GetMostDerivedObject(), node->GetMetaClassDescription(),
                          nullptr, pUserData);
    return eMetaOp_Succeed;
}

// 28: the members, then every node and folder through its type.
int DlgCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& dlg = *static_cast<Dlg*>(pObj);
    // The default operation handles the described members only. Folders and nodes are not among
    // those members, so they have to be visited by hand, here as in the other operations.
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    for (const Ptr<DlgNode>& node : dlg.mNodes)
        Meta_RunOperation(eMetaOperation_CollectByType, node->GetMostDerivedObject(),
                          node->GetMetaClassDescription(), nullptr, pUserData);
    for (const Ptr<DlgFolder>& folder : dlg.mFolders)
        Meta_RunOperation(eMetaOperation_CollectByType, folder.Get(), GetTypeDescription<DlgFolder>(), nullptr,
                          pUserData);
    return eMetaOp_Succeed;
}

// 15: the members, then every folder and node through its type; 1 only when all succeeded.
int DlgStateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& dlg = *static_cast<Dlg*>(pObj);
    // The return value tells only whether all steps succeeded; the sum itself travels through
    // `pUserData`, which each step receives in turn. As in the finish pass, a failure does not
    // skip later elements.
    bool allDone = MetaOperation_StateCrc(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed;
    for (const Ptr<DlgFolder>& folder : dlg.mFolders)
        allDone &= Meta_RunOperation(eMetaOperation_StateCrc, folder.Get(), GetTypeDescription<DlgFolder>(), nullptr,
                                     pUserData) == eMetaOp_Succeed;
    for (const Ptr<DlgNode>& node : dlg.mNodes)
        allDone &= Meta_RunOperation(eMetaOperation_StateCrc, node->GetMostDerivedObject(),
                                     node->GetMetaClassDescription(), nullptr, pUserData) == eMetaOp_Succeed;
    return allDone ? eMetaOp_Succeed : eMetaOp_Fail;
}

// 72: the embedded handles; the dialog's record then becomes the record of its embedded
// database's entries.
int DlgRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // The owner is set only after the embedded handles were added successfully. `pUserData` must
    // then be the dialog's HandleObjectInfo.
    if (result == eMetaOp_Succeed && pObj != nullptr)
        static_cast<Dlg*>(pObj)->mLangDB.SetOwnerRecord(static_cast<HandleObjectInfo*>(pUserData));
    return result;
}

// The records are static because the description refers to them after this function returns. Each
// member and operation needs its own slot, so adding one means enlarging the array as well: 14
// members use indices 0 to 13, 7 operations 0 to 6.
void DlgDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[14];
    static MetaOperationEntry sOperations[7];
    // Dlg deletes its copy constructor and assignment, so its description uses the lifecycle table
    // for types that are not copied.
    desc->mpLifecycle = &MetaUncopiedLifecycle<Dlg>::kTable;
    desc->mpExt = "dlog";
    MetaMemberList members(desc);
    // The order of these calls is the order in the stored file. Moving, inserting or removing one
    // changes the format for dialogs already written.
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<Dlg, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass | kMetaMember_Marker20);
    members.Add(sMembers[1], "Baseclass_TaskOwner", MetaBaseClassOffset<Dlg, TaskOwner>(),
                GetTypeDescription<TaskOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "mName", KV_META_OFFSET_OF(Dlg, mName), GetTypeDescription<String>(), kMetaMember_Marker20);
    members.Add(sMembers[3], "mVersion", KV_META_OFFSET_OF(Dlg, mVersion), GetTypeDescription<int>(), kMetaMember_Marker20);
    members.Add(sMembers[4], "mDefFolderID", KV_META_OFFSET_OF(Dlg, mDefFolderID), GetTypeDescription<DlgObjID>(),
                kMetaMember_Marker20);
    members.Add(sMembers[5], "mLangDB", KV_META_OFFSET_OF(Dlg, mLangDB), GetTypeDescription<LanguageDB>(),
                kMetaMember_Marker20);
    // The constructor fills this with the current project; reading a dialog replaces it with the
    // stored value.
    members.Add(sMembers[6], "mProjectID", KV_META_OFFSET_OF(Dlg, mProjectID), GetTypeDescription<uint32_t>(),
                kMetaMember_Marker20);
    members.Add(sMembers[7], "mResourceLocationID", KV_META_OFFSET_OF(Dlg, mResourceLocationID),
                GetTypeDescription<Symbol>(), kMetaMember_Marker20);
    members.Add(sMembers[8], "mChronology", KV_META_OFFSET_OF(Dlg, mChronology), GetTypeDescription<int>());
    members.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(Dlg, mFlags), GetTypeDescription<Flags>(), kMetaMember_Marker20);
    members.Add(sMembers[10], "mDependencies", KV_META_OFFSET_OF(Dlg, mDependencies),
                GetTypeDescription<DependencyLoader<1>>(), kMetaMember_Marker20);
    members.Add(sMembers[11], "mProdReportProps", KV_META_OFFSET_OF(Dlg, mProdReportProps),
                GetTypeDescription<PropertySet>());
    members.Add(sMembers[12], "mJiraRecordManager", KV_META_OFFSET_OF(Dlg, mJiraRecordManager),
                GetTypeDescription<JiraRecordManager>(), kMetaMember_Marker20);
    members.Add(sMembers[13], "mbHasToolOnlyData", KV_META_OFFSET_OF(Dlg, mbHasToolOnlyData),
                GetTypeDescription<bool>(), kMetaMember_Marker20);
    // From here the dialog's own functions take over seven operations. The ones that need the
    // plain member handling as well call the default version themselves.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &DlgSerializeFinish);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_SetName, &DlgSetName);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_Preload, &DlgPreload);
    MetaAddOperation(desc, sOperations[4], eMetaOperation_CollectByType, &DlgCollectByType);
    MetaAddOperation(desc, sOperations[5], eMetaOperation_StateCrc, &DlgStateCrc);
    MetaAddOperation(desc, sOperations[6], eMetaOperation_RegisterEmbedded, &DlgRegisterEmbedded);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Dlg>::Get() { return MetaBuildDescription<Dlg>(&DlgDescribe); }
