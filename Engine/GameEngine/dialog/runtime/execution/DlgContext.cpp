#include "dialog/runtime/execution/DlgContext.h"

#include <lua.hpp>
#include <string>

#include "core/text/KeySymbols.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "script/runtime/ScriptManager.h"

namespace {

// A new empty table on the main script state, referenced; empty without a script state.
LuaReference DlgContextNewTable() {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return LuaReference();
    lua_newtable(L);
    LuaReference table = LuaReference::FromValue(L, -1);
    lua_pop(L, 1);
    return table;
}

}  // namespace

UID::Generator& DlgGetRunIDGenerator() {
    if (DlgManager* manager = DlgManager::GetManager())
        return *manager;
    static UID::Generator sGenerator;
    return sGenerator;
}

namespace {

// The dialog state a root context takes when given none: the manager's "all_dlg_state.prop".
Ptr<PropertySet> DlgContextDefaultState(Ptr<PropertySet> given) {
    if (given || DlgManager::GetManager() == nullptr)
        return given;
    return Ptr<PropertySet>(DlgManager::GetAllDlgStateProps().GetObject());
}

}  // namespace

DlgExecutionState::DlgExecutionState() = default;
DlgExecutionState::~DlgExecutionState() = default;

DlgChoiceSets* DlgExecutionState::GetChoiceSets() {
    if (!mpChoiceSets)
        mpChoiceSets = std::make_unique<DlgChoiceSets>();
    return mpChoiceSets.get();
}

DlgContext::DlgContext() : mUserTable(DlgContextNewTable()) {}

DlgContext::DlgContext(const Handle<Dlg>& dlg, int32_t mode, UID::Generator* generator,
                       Ptr<PropertySet> dlgStateProps)
    : UID::Owner(generator != nullptr ? *generator : DlgGetRunIDGenerator()),
      mpDlgStateProps(DlgContextDefaultState(dlgStateProps)),
      mpExecState(new DlgExecutionState()),
      mpRequests(new DlgRequestQueueRef()),
      mMode(mode),
      mhDlg(dlg),
      mUserTable(DlgContextNewTable()) {}

DlgContext::DlgContext(Ptr<DlgContext> parent, const Handle<Dlg>& dlg)
    : mpDlgStateProps(parent->mpDlgStateProps),
      mpExecState(parent->mpExecState),
      mpRequests(parent->mpRequests),
      mMode(parent->mMode),
      mhDlg(parent->mhDlg),
      mVisitors(parent->mVisitors),
      mUserTable(parent->mUserTable) {
    miUniqueID = parent->miUniqueID;
    if (dlg.GetHandleObjectInfo() != nullptr)
        mhDlg = dlg;
}

DlgContext::~DlgContext() {
    mUserTable.ReleaseAndClear();
    mVisitors.clear();
    mhDlg.Clear();
    mpRequests = nullptr;
    mpExecState = nullptr;
    mpDlgStateProps = nullptr;
}

Ptr<DlgContextVisitor> DlgContext::AddVisitor(DlgContextVisitorFactory& factory) {
    Ptr<DlgContextVisitor> visitor = factory.CreateVisitor();
    if (visitor)
        mVisitors.insert(visitor);
    return visitor;
}

void DlgContext::RunVisitors() {
    for (const Ptr<DlgContextVisitor>& visitor : mVisitors)
        Accept(visitor);
    mbVisitorsRun = true;
}

Symbol DlgContext::GetContextSymbol() const {
    return Symbol("DlgContext").Concatenated(std::to_string(miUniqueID).c_str());
}

DlgExecutionCountMap* FindExecutionCountMap(PropertySet* set) {
    if (set == nullptr)
        return nullptr;
    if (auto* map = set->GetKeyValue<DlgExecutionCountMap>(kSymIdExecutionCountMap, true))
        return map;
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    set->FindKeyInfo(kSymIdExecutionCountMap, &info, &owner, PropertySet::eFindSearchParents);
    const auto* old = info != nullptr ? info->mValue.GetValue<DlgExecutionCountMapOld>() : nullptr;
    if (old == nullptr)
        return nullptr;
    DlgExecutionCountMap counts;
    for (const auto& [id, count] : *old)
        counts[id] = count;
    info->SetValue(owner, &counts, GetTypeDescription<DlgExecutionCountMap>());
    return info->mValue.GetValue<DlgExecutionCountMap>();
}

DlgExecutionCountMap* DlgContext::GetExecutionCountMap() {
    if (!mpDlgStateProps)
        return nullptr;
    if (auto* map = FindExecutionCountMap(mpDlgStateProps.Get()))
        return map;
    mpDlgStateProps->SetKeyValue<DlgExecutionCountMap>(kSymIdExecutionCountMap, DlgExecutionCountMap());
    return mpDlgStateProps->GetKeyValue<DlgExecutionCountMap>(kSymIdExecutionCountMap, false);
}

void DlgContext::IncrementExecutionCount(const DlgObjID& id) {
    if (DlgExecutionCountMap* counts = GetExecutionCountMap())
        ++(*counts)[id];
}

int32_t DlgContext::GetExecutionCount(const DlgObjID& id) {
    DlgExecutionCountMap* counts = GetExecutionCountMap();
    if (counts == nullptr)
        return 0;
    auto found = counts->find(id);
    return found != counts->end() ? found->second : 0;
}

void DlgContext::SetNodeBudget(int32_t budget) {
    if (PropertySet* state = GetExecStateProps())
        state->SetKeyValue<int32_t>(kSymNodeCountRemaining, budget);
}

int32_t DlgContext::GetNodeBudget() const {
    PropertySet* state = GetExecStateProps();
    const int32_t* budget = state != nullptr ? state->GetKeyValue<int32_t>(kSymNodeCountRemaining, true) : nullptr;
    return budget != nullptr ? *budget : kUnlimitedBudget;
}

int32_t DlgContext::ConsumeNodeBudget() {
    const int32_t budget = GetNodeBudget();
    if (budget == kUnlimitedBudget)
        return kUnlimitedBudget;
    SetNodeBudget(budget - 1);
    return budget - 1;
}

void DlgContext::AddPostExitScriptCall(const String& statement) {
    PropertySet* state = GetExecStateProps();
    if (state == nullptr)
        return;
    auto* calls = state->GetKeyValue<DCArray<String>>(kSymPostExitScriptCalls, true);
    if (calls == nullptr) {
        state->SetKeyValue<DCArray<String>>(kSymPostExitScriptCalls, DCArray<String>());
        calls = state->GetKeyValue<DCArray<String>>(kSymPostExitScriptCalls, false);
    }
    if (calls != nullptr)
        calls->AddElement(statement);
}

void DlgContext::GetPostExitScriptCalls(DCArray<String>& out) const {
    PropertySet* state = GetExecStateProps();
    const auto* calls = state != nullptr ? state->GetKeyValue<DCArray<String>>(kSymPostExitScriptCalls, true) : nullptr;
    if (calls != nullptr)
        out = *calls;
}

DlgRequestQueue* DlgContext::GetRequestQueue() { return mpRequests ? mpRequests->GetQueue() : nullptr; }

DlgRequest* DlgContext::PushRequest(int32_t type, int32_t priority) {
    DlgRequestQueue* queue = GetRequestQueue();
    return queue != nullptr ? queue->Insert(type, priority) : nullptr;
}

bool DlgContext::IsHaltRequested() const {
    if (!mpRequests || !mpRequests->HasQueue())
        return false;
    const DlgRequest* front = mpRequests->GetQueue()->Front();
    return front != nullptr && front->mType == DlgRequest::eHalt;
}

std::unique_ptr<DlgRequestSnapshot> DlgContext::SaveRequests() const {
    auto snapshot = std::make_unique<DlgRequestSnapshot>();
    snapshot->mbHadQueue = mpRequests && mpRequests->HasQueue();
    if (snapshot->mbHadQueue)
        snapshot->mQueue = *mpRequests->GetQueue();
    return snapshot;
}

void DlgContext::RestoreRequests(std::unique_ptr<DlgRequestSnapshot> snapshot) {
    if (!snapshot || !mpRequests)
        return;
    if (snapshot->mbHadQueue)
        *mpRequests->GetQueue() = snapshot->mQueue;
    else if (mpRequests->HasQueue())
        mpRequests->GetQueue()->Clear();
}

void ResetExecutionCount(PropertySet* set, const DlgObjID& id) {
    if (auto* counts = FindExecutionCountMap(set))
        counts->erase(id);
}

namespace {

// Clearing a node's or child's state forgets its start count too.
const bool kDlgContextClearsCounts = (DlgStatePropKeyOwner::SetExecutionCountReset(&ResetExecutionCount), true);

}  // namespace

const int& GetExecutionCount(PropertySet* set, const DlgObjID& id) {
    static const int sZero = 0;
    if (set == nullptr && DlgManager::GetManager() != nullptr)
        set = DlgManager::GetAllDlgStateProps().GetObject();
    const DlgExecutionCountMap* counts = FindExecutionCountMap(set);
    if (counts == nullptr)
        return sZero;
    auto found = counts->find(id);
    return found != counts->end() ? found->second : sZero;
}

void PtrModifyRefCount(DlgExecutionState* state, int delta) {
    if (state->mRefCount.Modify(delta) == 0 && delta < 0)
        delete state;
}

void PtrModifyRefCount(DlgContext* context, int delta) {
    if (context->mRefCount.Modify(delta) == 0 && delta < 0)
        delete context;
}
