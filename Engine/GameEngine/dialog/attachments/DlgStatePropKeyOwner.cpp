#include "dialog/attachments/DlgStatePropKeyOwner.h"

#include "resource/propertyset/PropertySet.h"

namespace {

DlgStatePropKeyOwner::ExecutionCountReset gDlgStateExecutionCountReset = nullptr;

}  // namespace

const char* DlgStatePropKeyOwner::GetKindSuffix(int32_t kind) {
    switch (kind) {
    case eCompleteCycles: return "complete cycles";
    case eCurElemIndex: return "cur elem index";
    case eFinished: return "finished";
    case eFinalShuffle: return "final shuffle";
    case eElemData: return "elem data";
    case eElemUsesInCycle: return "elem uses in cycle";
    case eVisDiedOff: return "vis died off";
    default: return nullptr;
    }
}

void DlgStatePropKeyOwner::RegisterKey(const Symbol& base, int32_t kind, const char* text) {
    if (mStatePropKeys.find(kind) != mStatePropKeys.end())
        return;
    mStatePropKeys[kind] = base.Concatenated(text);
}

const Symbol& DlgStatePropKeyOwner::GetKey(int32_t kind) const {
    const auto entry = mStatePropKeys.find(kind);
    return entry != mStatePropKeys.end() ? entry->second : Symbol::EmptySymbol;
}

void DlgStatePropKeyOwner::RemoveKeysFrom(PropertySet* set) const {
    if (set == nullptr)
        return;
    for (const auto& entry : mStatePropKeys)
        set->RemoveKey(entry.second);
}

void DlgStatePropKeyOwner::ClearStateOf(PropertySet* set, const DlgObjID& id) const {
    RemoveKeysFrom(set);
    if (set != nullptr && gDlgStateExecutionCountReset != nullptr)
        gDlgStateExecutionCountReset(set, id);
}

void DlgStatePropKeyOwner::SetExecutionCountReset(ExecutionCountReset reset) { gDlgStateExecutionCountReset = reset; }
