/*
 * Finds the dialog that owns a language line id, using a list of sets that pair a dialog handle
 * with one id range and some additional ids. AddDialog fills a set from the dialog's language
 * database and FindDialog searches the sets, so a set is a snapshot: later changes to the database
 * show up here once AddDialog runs again. The describe functions at the end give the meta system
 * the members of the map, its sets and their ranges.
 */
#include "dialog/dlg/LanguageLookupMap.h"

#include <algorithm>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/containers/SetDescription.h"

namespace {

// The stored bounds that mean "no limit".
constexpr float kLookupOpenLowerAsFloat = 4294967296.0f - 10000000.0f;
constexpr unsigned int kLookupOpenUpper = 9999999u;

// Compares as float, where numbers of this size are 256 apart, so nearby bounds match too:
// 4284967297, which is -9999999 stored unsigned, rounds to the same float as the constant.
bool LookupLowerIsOpen(unsigned int bound) { return static_cast<float>(bound) == kLookupOpenLowerAsFloat; }

}  // namespace

void LanguageLookupMap::DlgIDSet::Clear() {
    mhDlg.Clear();
    mAdditionalIDs.clear();
    mIDRange = TRange<unsigned int>{0, 0};
}

// Both ends are inclusive and may be stored in either order: 200 to 100 covers 150. An open end
// skips its comparison, so 100 to 9999999 also covers 20000000. A cleared range, 0 to 0, covers
// just id 0.
bool LanguageLookupMap::DlgIDSet::RangeCovers(uint32_t id) const {
    const unsigned int low = std::min(mIDRange.min, mIDRange.max);
    const unsigned int high = std::max(mIDRange.min, mIDRange.max);
    const bool aboveLow = LookupLowerIsOpen(mIDRange.min) || id >= low;
    const bool belowHigh = mIDRange.max == kLookupOpenUpper || id <= high;
    return aboveLow && belowHigh;
}

Handle<LanguageLookupMap> LanguageLookupMap::GetDefault() {
    Handle<LanguageLookupMap> handle;
    handle.SetObjectByName("LanguageLookup.llm");
    return handle;
}

// Ranges of all sets are tried before any additional ids, and the first match whose dialog is
// loaded wins. Without a loaded one, the last match is returned unloaded, an additional-id match
// replacing a range match. An id that matches nothing gives a default handle.
Handle<Dlg> LanguageLookupMap::FindDialog(uint32_t id) const {
    const DlgIDSet* lastNamed = nullptr;
    for (const DlgIDSet& set : mIDSets) {
        if (!set.RangeCovers(id))
            continue;
        if (set.mhDlg.IsLoaded())
            return set.mhDlg;
        lastNamed = &set;
    }
    for (const DlgIDSet& set : mIDSets) {
        if (set.mAdditionalIDs.count(id) == 0)
            continue;
        if (set.mhDlg.IsLoaded())
            return set.mhDlg;
        lastNamed = &set;
    }
    return lastNamed != nullptr ? lastNamed->mhDlg : Handle<Dlg>();
}

// The result points into mIDSets, so finish with it before adding another set. It is null when the
// dialog has no set and `add` is false, or when no element could be added.
LanguageLookupMap::DlgIDSet* LanguageLookupMap::FindSet(const Handle<Dlg>& dialog, bool add) {
    for (DlgIDSet& set : mIDSets)
        if (set.mhDlg == dialog)
            return &set;
    if (!add)
        return nullptr;
    if (mIDSets.GetSize() == mIDSets.GetCapacity())
        mIDSets.Resize(std::max(mIDSets.GetCapacity(), 4));
    DlgIDSet* set = mIDSets.AddElement();
    if (set != nullptr)
        set->mhDlg = dialog;
    return set;
}

// Adding a dialog again rebuilds its existing set instead of making a second one.
void LanguageLookupMap::AddDialog(const Handle<Dlg>& dialog) {
    DlgIDSet* set = FindSet(dialog, true);
    Dlg* dlg = dialog.GetObject();
    if (set == nullptr)
        return;
    set->Clear();
    // Clear also emptied the handle, so it is set again here. A dialog without an object then
    // keeps a set with its handle, the range 0 to 0 and no additional ids.
    set->mhDlg = dialog;
    if (dlg == nullptr)
        return;
    LanguageDB& database = dlg->GetLanguageDB();
    DCArray<TRange<unsigned int>> ranges;
    database.GetIDRanges(ranges, false);
    // A set has room for one range, so just the first is kept.
    if (ranges.GetSize() > 0)
        set->mIDRange = ranges[0];
    database.CollectIDs(set->mAdditionalIDs, true);
}

namespace {

void LookupDescribeRange(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // Stored as its two numbers with no block of its own.
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<TRange<unsigned int>>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "min", offsetof(TRange<unsigned int>, min), GetTypeDescription<unsigned int>());
    members.Add(sMembers[1], "max", offsetof(TRange<unsigned int>, max), GetTypeDescription<unsigned int>());
}

void LookupDescribeSet(MetaClassDescription* desc) {
    using S = LanguageLookupMap::DlgIDSet;
    // Static, so the records outlive this call; describing another member means enlarging the
    // array too.
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<S>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mIDRange", KV_META_OFFSET_OF(S, mIDRange), GetTypeDescription<TRange<unsigned int>>());
    members.Add(sMembers[1], "mAdditionalIDs", KV_META_OFFSET_OF(S, mAdditionalIDs),
                GetTypeDescription<Set<unsigned int>>());
    members.Add(sMembers[2], "mhDlg", KV_META_OFFSET_OF(S, mhDlg), GetTypeDescription<Handle<Dlg>>());
}

void LookupDescribeMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMember;
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageLookupMap>::kTable;
    // Matches the extension of the resource name GetDefault asks for.
    desc->mpExt = "llm";
    MetaMemberList members(desc);
    members.Add(sMember, "mIDSets", KV_META_OFFSET_OF(LanguageLookupMap, mIDSets),
                GetTypeDescription<DCArray<LanguageLookupMap::DlgIDSet>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TRange<unsigned int>>::Get() {
    return MetaBuildDescription<TRange<unsigned int>>(&LookupDescribeRange);
}
MetaClassDescription* MetaTypeDescriptor<LanguageLookupMap::DlgIDSet>::Get() {
    return MetaBuildDescription<LanguageLookupMap::DlgIDSet>(&LookupDescribeSet);
}
MetaClassDescription* MetaTypeDescriptor<LanguageLookupMap>::Get() {
    return MetaBuildDescription<LanguageLookupMap>(&LookupDescribeMap);
}
