#include "resource/types/PreloadPackageDialog.h"

#include <algorithm>

namespace PreloadPackage {

const RuntimeDataDialog::DlgObjIdAndResourceVector* RuntimeDataDialog::FindResourceVector(const DlgObjID& id) const {
    for (const DlgObjIdAndResourceVector& entry : mDialogResourceVectors)
        if (entry.mID == id)
            return &entry;
    return nullptr;
}

const RuntimeDataDialog::DlgObjIdAndStartNodeOffset* RuntimeDataDialog::FindStartNodeOffset(
    const DlgObjID& id) const {
    for (const DlgObjIdAndStartNodeOffset& entry : mStartNodeOffsets)
        if (entry.mID == id)
            return &entry;
    return nullptr;
}

int32_t RuntimeDataDialog::FindFirstSeenFrom(const DCArray<DialogResourceInfo>& list, float time) {
    const ResourceSeenTimes probe(time);
    const DialogResourceInfo* first = list.begin();
    const DialogResourceInfo* found =
        std::lower_bound(first, list.end(), probe, [](const DialogResourceInfo& info, const ResourceSeenTimes& value) {
            return info.mResourceSeenTimes < value;
        });
    return static_cast<int32_t>(found - first);
}

int32_t RuntimeDataDialog::SortResourceVectors() {
    auto earlier = [](const DialogResourceInfo& a, const DialogResourceInfo& b) {
        return a.mResourceSeenTimes < b.mResourceSeenTimes;
    };
    int32_t sorted = 0;
    for (DlgObjIdAndResourceVector& entry : mDialogResourceVectors) {
        if (std::is_sorted(entry.mVector.begin(), entry.mVector.end(), earlier))
            continue;
        std::stable_sort(entry.mVector.begin(), entry.mVector.end(), earlier);
        ++sorted;
    }
    return sorted;
}

}  // namespace PreloadPackage
