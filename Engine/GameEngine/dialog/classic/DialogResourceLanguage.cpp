/*
 * Gathers, counts, replaces, shares and detaches the language record ids held by the elements of
 * dialog resources, and exports their lines as text rows. The project-wide calls load the dialog
 * resources one after another and hand each to the matching per-resource method, which walks the
 * element maps directly instead of following dialogs down to their lines. The export is different:
 * it follows the ordered lists from dialog to branch to item to exchange, so its rows come in list
 * order. It numbers rows through one global counter, so two exports must not run at the same time.
 */
#include "dialog/classic/DialogResource.h"

#include <vector>

#include "containers/Set.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceFinder.h"
#include "voice/LanguageRes.h"
#include "voice/language/LanguageDatabase.h"

// Number for the next exported row. ExportLines resets it and ExportItemLines advances it, so the
// numbering carries on from one item to the next.
int LineExportCounter = 10;

namespace {

constexpr int kLineExportStep = 10;
constexpr int kLineExportWidth = 6;

// Calls `visit` on every element of every kind, kinds in stored order, ids ascending.
template <class Visit>
void ForEachResElement(const DialogResource& resource, Visit visit) {
    // `visit` is called with the concrete element type; a callback taking `const DialogBase&`
    // therefore serves all six kinds.
    for (const auto& [id, element] : resource.mResDialogs)
        visit(*element);
    for (const auto& [id, element] : resource.mResBranches)
        visit(*element);
    for (const auto& [id, element] : resource.mResItems)
        visit(*element);
    for (const auto& [id, element] : resource.mResExchanges)
        visit(*element);
    for (const auto& [id, element] : resource.mResLines)
        visit(*element);
    for (const auto& [id, element] : resource.mResTexts)
        visit(*element);
}

// The language proxies inside every element (operation 28 over each element's own members,
// not following its children: every element is visited), kinds in stored order.
std::vector<LanguageResourceProxy*> GatherLangResProxies(DialogResource& resource) {
    // The pointers lead into the elements themselves, so the list is good only while those
    // elements stay alive.
    std::vector<LanguageResourceProxy*> proxies;
    const auto gather = [&](auto& map) {
        for (auto& [id, element] : map) {
            if (!element)
                continue;
            CollectRequest request(GetTypeDescription<LanguageResourceProxy>());
            Meta_RunOperation(eMetaOperation_CollectByType, element.Get(), element->GetMetaClassDescription(), nullptr,
                              &request);
            // The results are untyped pointers. The cast holds because the request asks for
            // LanguageResourceProxy alone.
            for (int32_t i = 0; i < request.GetCount(); ++i)
                proxies.push_back(static_cast<LanguageResourceProxy*>(request.GetResult(i)));
        }
    };
    gather(resource.mResDialogs);
    gather(resource.mResBranches);
    gather(resource.mResItems);
    gather(resource.mResExchanges);
    gather(resource.mResLines);
    gather(resource.mResTexts);
    return proxies;
}

// Ids that resolve to no element are skipped, so a stale id in a list does not end the export.
void ExportItemLines(const DialogResource& resource, int itemID, DCArray<String>& out,
                     const LineExportOptions* options) {
    Ptr<DialogItem> item = resource.GetResItem(itemID);
    if (!item)
        return;
    for (int exchangeID : item->mExchanges) {
        Ptr<DialogExchange> exchange = resource.GetResExchange(exchangeID);
        if (!exchange)
            continue;
        for (int index = 0; index < exchange->GetNumLines(); ++index) {
            Ptr<DialogLine> line = exchange->GetLine(index);
            if (!line)
                continue;
            String row;
            line->ExportRow(row, LineExportCounter, kLineExportWidth, options);
            // An empty row is neither stored nor counted: if the second of three lines gives one,
            // the other two get 10 and 20, without a gap.
            if (row.empty())
                continue;
            out.AddElement(row);
            LineExportCounter += kLineExportStep;
        }
    }
}

// Every dialog resource of the project that loads, with its name. The mask takes every name
// ending in ".dlg" (a mask of ".*dlg" would find only names beginning with a full stop).
template <class Visit>
void ForEachProjectDialogResource(Visit visit) {
    // A set, so a name reported more than once is still visited once.
    Set<String> names;
    const String mask("*.dlg");
    ResourceFinder::GetResourceNames(&names, &mask);
    for (const String& name : names) {
        Handle<DialogResource> handle;
        handle.SetObject(Symbol(name.c_str()));
        if (HandleBase::IsUnavailable(handle))
            continue;
        if (DialogResource* resource = handle.GetObject())
            visit(name, *resource);
    }
}

}  // namespace

// Nothing is cleared here, so the list gathers ids over all resources; pass an empty one for a
// fresh result.
void DialogResource::CollectAllLangResIDs(DArray<int>& ids, bool skipTexts) {
    ForEachProjectDialogResource(
        [&](const String&, const DialogResource& resource) { resource.CollectLangResIDs(ids, skipTexts); });
}

void DialogResource::CountAllLangResIDs(Map<int, int>& counts) {
    ForEachProjectDialogResource([&](const String&, const DialogResource& resource) { resource.CountLangResIDs(counts); });
}

void DialogResource::CollectLangResIDsByResource(Map<String, DArray<int>>& lists, bool skipTexts) {
    ForEachProjectDialogResource([&](const String& name, const DialogResource& resource) {
        // The entry is made before collecting, so a resource without ids still appears, with an
        // empty list. Clearing drops the ids of an earlier call, while entries for names not
        // visited this time stay.
        DArray<int>& ids = lists[name];
        ids.Clear();
        resource.CollectLangResIDs(ids, skipTexts);
    });
}

void DialogResource::CollectLangResIDs(DArray<int>& ids, bool skipTexts) const {
    ForEachResElement(*this, [&](const DialogBase& element) { element.CollectLangResIDs(ids, skipTexts, false); });
}

void DialogResource::CountLangResIDs(Map<int, int>& counts) const {
    ForEachResElement(*this, [&](const DialogBase& element) { element.CountLangResIDs(counts, false, false); });
}

// Counts the whole resource for a single answer. For many ids, call CountLangResIDs once and look
// them up in its map.
int DialogResource::GetLangResIDRefCount(int id) const {
    Map<int, int> counts;
    CountLangResIDs(counts);
    auto found = counts.find(id);
    return found != counts.end() ? found->second : 0;
}

// Lines do their own comparison; texts, exchanges and items are compared here. Replacing 5 by 9
// merges with uses that already had 9, so a later call from 9 to 5 does not restore the earlier
// state.
void DialogResource::ReplaceLangResID(int oldID, int newID) {
    for (auto& [id, line] : mResLines)
        line->ReplaceLangResID(oldID, newID);
    for (auto& [id, text] : mResTexts)
        if (text->GetLangResProxy().mLangID == oldID)
            text->GetLangResProxy().mLangID = newID;
    for (auto& [id, exchange] : mResExchanges)
        if (exchange->mDispTextProxy.mLangID == oldID)
            exchange->mDispTextProxy.mLangID = newID;
    for (auto& [id, item] : mResItems)
        if (item->mDispTextProxy.mLangID == oldID)
            item->mDispTextProxy.mLangID = newID;
}

// Const because the change is made to the database records, not to this resource. True means that
// the database was available; ids without a record are passed over and do not alter the result.
bool DialogResource::SetLangResShared() const {
    DArray<int> ids;
    CollectLangResIDs(ids, false);
    Handle<LanguageDatabase> database = LanguageDatabase::GetCurrent();
    if (HandleBase::IsUnavailable(database))
        return false;
    for (int id : ids)
        if (LanguageResource* record = database.GetObject()->GetResource(id))
            record->SetShared(true);
    return true;
}

void DialogResource::DetachLangResProxies() {
    for (LanguageResourceProxy* proxy : GatherLangResProxies(*this))
        proxy->Detach();
}

void DialogResource::ExportLines(DCArray<String>& out, const LineExportOptions* options) {
    // Restarted for each export, so the same content gets the same numbers on every run. Rows are
    // appended to `out`, which is not cleared.
    LineExportCounter = kLineExportStep;
    for (int dialogID : mDialogs) {
        Ptr<DialogDialog> dialog = GetResDialog(dialogID);
        if (!dialog)
            continue;
        for (int branchID : dialog->mBranches) {
            Ptr<DialogBranch> branch = GetResBranch(branchID);
            if (!branch)
                continue;
            // The order of this list fixes the order of rows within a branch: enter items, normal
            // items, exit items. An item listed twice is exported twice, under different numbers.
            for (const DArray<int>* list : {&branch->mEnterItems, &branch->mItems, &branch->mExitItems})
                for (int itemID : *list)
                    ExportItemLines(*this, itemID, out, options);
        }
    }
    // Solo items belong to no branch list and follow last, continuing the numbering of the
    // dialogs.
    for (int itemID : mSoloItems)
        ExportItemLines(*this, itemID, out, options);
}
