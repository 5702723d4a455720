#pragma once
// Which dialog holds a line number: per dialog, a range of line numbers and a set of further
// numbers ("llm" files, the project's "LanguageLookup.llm"). The running game neither builds nor
// consults one; project tools do.
//
// Stored layouts, in member order:
//   LanguageLookupMap           mIDSets (DCArray<LanguageLookupMap::DlgIDSet>)
//   LanguageLookupMap::DlgIDSet mIDRange (TRange<unsigned int>: min, max), mAdditionalIDs
//                               (Set<unsigned int>), mhDlg (Handle<Dlg>)
//
// A range bound is open when its lower value, as a float, equals 4294967296 - 10000000 (the
// unsigned form of -10000000) or its upper value is exactly 9999999.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/math/numbers/TRange.h"
#include "dialog/dlg/Dlg.h"
#include "resource/handles/Handle.h"

class LanguageLookupMap {
public:
    class DlgIDSet {
    public:
        // Range {0, 0}, no further numbers, no dialog.
        void Clear();
        // Whether `id` lies within mIDRange (bounds in either order, open bounds unlimited).
        bool RangeCovers(uint32_t id) const;

        TRange<unsigned int> mIDRange;
        Set<unsigned int> mAdditionalIDs;
        Handle<Dlg> mhDlg;
    };

    // The project's map, "LanguageLookup.llm".
    static Handle<LanguageLookupMap> GetDefault();

    // The dialog that holds line `id`: a loaded dialog whose range covers it, else a loaded one
    // listing it among its further numbers, else the last set that named it (not loaded), else
    // an empty handle.
    Handle<Dlg> FindDialog(uint32_t id) const;
    // Rebuilds the set of `dialog` from its language database.
    void AddDialog(const Handle<Dlg>& dialog);
    // The first set of `dialog`; a new one appended when there is none and `add` is set.
    DlgIDSet* FindSet(const Handle<Dlg>& dialog, bool add);
    void Clear() { mIDSets.Truncate(0); }

    DCArray<DlgIDSet> mIDSets;
};

KV_META_CLASS_NAME(LanguageLookupMap)
KV_META_CLASS_NAME(LanguageLookupMap::DlgIDSet)
KV_META_DECLARE_TYPE(LanguageLookupMap)
KV_META_DECLARE_TYPE(LanguageLookupMap::DlgIDSet)
// The description of the unsigned range, which only the lookup map stores.
KV_META_DECLARE_TYPE(TRange<unsigned int>)
