/*
 * Gives running dialog nodes their common behaviour: visibility, visitors, halting, visit counts,
 * preloading and Lua notifications. BeginUpdate tests visibility, shows the node to the run's
 * visitors and then takes any halt they asked for; CompleteEvaluation finishes the node at once in
 * evaluation runs. IsVisible combines a rule, the died-off flag, a virtual look-ahead test and a
 * script, while RecordDiedOff carries the flag over through the dialog state. The callback tables
 * and the preload counter are static and shared by all node instances.
 */
#include "dialog/runtime/execution/DlgNodeInstance.h"

#include <lua.hpp>
#include <string>

#include "core/console/ConsoleBase.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgVisibilityScripts.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/types/PreloadPackageDialog.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptManager.h"

namespace {

struct DlgNodeInstanceCallbacks {
    Map<int32_t, String> mBegin;
    Map<int32_t, String> mEnd;
    int32_t mPreloadRequests = 0;
};

DlgNodeInstanceCallbacks& DlgNodeInstanceTables() {
    static DlgNodeInstanceCallbacks sTables;
    return sTables;
}

constexpr int32_t kDlgNodeInstanceAllClasses = 22;

// Pushes what `name` names as a call written with it would: a global, or a field reached
// through tables ("Hooks.OnNode"). Nil when a step is not a table.
void DlgNodeInstancePushNamed(lua_State* L, const String& name) {
    const std::string path(name.c_str());
    size_t start = 0;
    size_t dot = path.find('.');
    lua_getglobal(L, path.substr(0, dot).c_str());
    while (dot != std::string::npos) {
        // For "Hooks.OnNode" the global Hooks is fetched first; then start is 6 and no further dot
        // is found, so the rest, "OnNode", is the last field.
        start = dot + 1;
        dot = path.find('.', start);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, path.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str());
        // Removes the table beneath the field, so each step leaves exactly one value and the
        // caller pops one whatever the depth.
        lua_remove(L, -2);
    }
}

// Calls global `function` with the four callback arguments; a missing function or an error is
// reported on the console.
void DlgNodeInstanceCall(const String& function, const String& dialogName, const DlgObjID& node, int32_t instanceID,
                         int32_t count) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || function.empty())
        return;
    DlgNodeInstancePushNamed(L, function);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        ConsolePrintf("Dialog node callback %s is not a function\n", function.c_str());
        return;
    }
    const std::string nodeText = "dlg_id: " + std::to_string(node.mID.GetCRC());
    lua_pushstring(L, dialogName.c_str());
    lua_pushstring(L, nodeText.c_str());
    lua_pushinteger(L, instanceID);
    lua_pushinteger(L, count);
    // The protected call keeps a script error from unwinding through the dialog run; as 0 results
    // are asked for, only an error message can be left to pop.
    if (lua_pcall(L, 4, 0, 0) != LUA_OK) {
        ConsolePrintf("Dialog node callback %s failed: %s\n", function.c_str(), lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

// ---- Visibility --------------------------------------------------------------------------------

String DlgVisibilityConditionsOwnerInstance::MakeVisibilityScript(const String& text) {
    String trimmed = text;
    trimmed.Trim();
    // An expression such as "  HasKey()  " becomes "return HasKey()\n" so that its value reaches
    // the caller; a text with "return " anywhere in it is kept as a chunk of its own. Empty text
    // stays empty, which IsVisible takes as no script.
    if (trimmed.empty() || trimmed.find("return ") != String::npos)
        return trimmed;
    return String("return ") + trimmed + "\n";
}

bool DlgVisibilityConditionsOwnerInstance::ResultMeansInvisible(const String& result) {
    return result.EqualsNoCase("false") || result.EqualsNoCase("nil");
}

// Later tests still run after an earlier one has failed, so the rule, the look-ahead and a
// non-empty script are evaluated on each call; the object shows only if none of them fails. Having
// no conditions means visible.
bool DlgVisibilityConditionsOwnerInstance::IsVisible(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context) {
    DlgVisibilityConditions* conditions = mpVisConds.Get();
    if (conditions == nullptr)
        return true;
    PropertySet* state = context ? context->mpDlgStateProps.Get() : nullptr;
    if (state != nullptr && keys != nullptr) {
        const Symbol& key = keys->GetKey(DlgStatePropKeyOwner::eVisDiedOff);
        // A stored value replaces the member, so an instance made later in the same dialog state
        // learns that its object has already died off.
        if (const bool* diedOff = state->GetKeyValue<bool>(key, true))
            mbDiedOff = *diedOff;
    }
    bool visible = true;
    if (Rule* rule = conditions->FindRule())
        visible = rule->TestConditions();
    if (conditions->mbDiesOff && mbDiedOff)
        visible = false;
    if (!TestConditionSet())
        visible = false;
    const String script = MakeVisibilityScript(conditions->mScriptVisCond);
    if (!script.empty() && !DlgVisibilityScripts::Run(script))
        visible = false;
    return visible;
}

void DlgVisibilityConditionsOwnerInstance::RecordDiedOff(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context) {
    DlgVisibilityConditions* conditions = mpVisConds.Get();
    if (conditions == nullptr || !conditions->mbDiesOff)
        return;
    mbDiedOff = true;
    PropertySet* state = context ? context->mpDlgStateProps.Get() : nullptr;
    const Symbol key = keys != nullptr ? keys->GetKey(DlgStatePropKeyOwner::eVisDiedOff) : Symbol();
    // With an empty key nothing is written to the dialog state, so the flag then lasts only as
    // long as this instance.
    if (state != nullptr && key != Symbol())
        state->SetKeyValue<bool>(key, true);
}

void DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(DlgStatePropKeyOwner* keys, const DlgObjID& id) {
    if (keys != nullptr)
        keys->EnsureStatePropKey(id, DlgStatePropKeyOwner::eVisDiedOff, "vis died off");
}

// ---- Node instance -----------------------------------------------------------------------------

DlgNodeInstance::DlgNodeInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgContext(parent, dlg),
      DlgVisibilityConditionsOwnerInstance(node != nullptr ? &node->mVisCond : nullptr),
      mpNode(node) {}

DlgNodeInstance::~DlgNodeInstance() = default;

void DlgNodeInstance::RegisterStateKeys() {
    if (DlgNode* node = mpNode.Get())
        RegisterDiedOffKey(node, node->mDlgObjID);
}

Ptr<DlgInstance> DlgNodeInstance::GetSubInstance() { return nullptr; }

bool DlgNodeInstance::TestConditionSet() {
    DlgNode* node = mpNode.Get();
    if (node == nullptr)
        return false;
    const DlgDownstreamVisibilityConditions& ahead = node->mVisCond.mDownstreamVisCond;
    // No requirement passes at once; asking for the active child would run its conditions for
    // nothing.
    if (ahead.mNodeTypeFlags.mFlags == 0)
        return true;
    DlgObjID active;
    // The active child's chain is tried first. A failure there is not final: the test then starts
    // again from the node with no child given.
    if (GetActiveChildID(active)) {
        int index = -1;
        Ptr<DlgChildSet> set = node->FindChild(active, nullptr, &index);
        Ptr<DlgChild> child = set && index >= 0 ? set->GetChild(index) : nullptr;
        int32_t budget = ahead.mMaxNumNodeEvals;
        if (child && DlgEvaluateDownstream(ahead, Ptr<DlgContext>(this), budget, node, child))
            return true;
    }
    // The second look-ahead gets the full mMaxNumNodeEvals, whatever the first one used.
    int32_t budget = ahead.mMaxNumNodeEvals;
    return DlgEvaluateDownstream(ahead, Ptr<DlgContext>(this), budget, node, nullptr);
}

Ptr<DlgChildInstance> DlgNodeInstance::GetChildInstance(const DlgObjID& child) {
    return DlgCreateChildInstance(mpNode.Get(), child, Ptr<DlgContext>(this), Handle<Dlg>());
}

void DlgNodeInstance::Preload() {
    DlgNode* node = mpNode.Get();
    if (node == nullptr)
        return;
    // Counted before the dialog's preload data is looked at, so requests that end up loading
    // nothing are in the total as well.
    ++DlgNodeInstanceTables().mPreloadRequests;
    Dlg* dlg = mhDlg.GetObject();
    // A dialog without preload data preloads nothing, and says nothing.
    if (dlg == nullptr || dlg->mhPreloadData.GetHandleObjectInfo() == nullptr)
        return;
    // GetObject is reached only when the data is loaded already, or is loadable and can be located
    // by name; otherwise the request is dropped without a console line.
    if (!dlg->mhPreloadData.IsLoaded() &&
        (!dlg->mhPreloadData.IsLoadable() || !ResourceFinder::LocateConcrete(dlg->mhPreloadData.GetObjectName())))
        return;
    PreloadPackage::RuntimeDataDialog* data = dlg->mhPreloadData.GetObject();
    if (data == nullptr)
        return;
    data->Preload(node->mDlgObjID, 0.0f, GetPreloadSeconds(*node), -1, false, false);
}

float DlgNodeInstance::GetPreloadSeconds(const DlgNode& node) {
    static const Symbol kSeconds("Preload - Seconds of Content");
    Ptr<PropertySet> props = node.mDlgObjectProps.FindPropertySet(1);
    const float* seconds = props ? props->GetKeyValue<float>(kSeconds, true) : nullptr;
    return seconds != nullptr ? *seconds : 0.0f;
}

void DlgNodeInstance::RunChildVisitors(const DlgObjID& child) {
    if (Ptr<DlgChildInstance> instance = GetChildInstance(child))
        instance->RunVisitors();
}

void DlgNodeInstance::CheckHalt() {
    if (mbHaltRequested && mState != eEndDialog) {
        StopPlayback();
        mState = eEndDialog;
    }
}

bool DlgNodeInstance::BeginUpdate() {
    DlgNode* node = GetNode();
    // Visitors run before the halt check because they may set mbHaltRequested on this very
    // instance; in the other order the halt would wait for a later check. An invisible node is not
    // shown to them.
    if (node == nullptr || IsVisible(node, Ptr<DlgContext>(this)))
        RunVisitorsOnce();
    CheckHalt();
    return mState == eEndDialog;
}

bool DlgNodeInstance::CompleteEvaluation() {
    if (mMode != eModeEvaluate && mMode != eModeEvaluateCounting)
        return false;
    // Has to come before the state change, since CountStart counts only a node still in
    // eNotStarted.
    if (mMode == eModeEvaluateCounting)
        CountStart();
    mState = eComplete;
    return true;
}

void DlgNodeInstance::CountStart() {
    // The state guard keeps a node that updates over several frames at one count, provided the
    // caller counts before moving it to eRunning.
    if (mState == eNotStarted && GetNode() != nullptr)
        IncrementExecutionCount(GetNode()->mDlgObjID);
}

void DlgNodeInstance::NotifyNode(bool begin) {
    DlgNode* node = mpNode.Get();
    if (mMode != eModeLive || node == nullptr)
        return;
    const Map<int32_t, String>& table = begin ? DlgNodeInstanceTables().mBegin : DlgNodeInstanceTables().mEnd;
    const int32_t count = GetExecutionCount(node->mDlgObjID);
    const int32_t classID = node->GetClassID();
    Dlg* dlg = mhDlg.GetObject();
    const String dialogName = dlg != nullptr ? dlg->mName : String();
    auto own = table.find(classID);
    if (own != table.end())
        DlgNodeInstanceCall(own->second, dialogName, node->mDlgObjID, miUniqueID, count);
    // Classes 23 and 24 get their own callback above but not the general one under 22; a class
    // such as 5 gets both, its own first.
    if (classID == 23 || classID == 24)
        return;
    auto all = table.find(kDlgNodeInstanceAllClasses);
    if (all != table.end())
        DlgNodeInstanceCall(all->second, dialogName, node->mDlgObjID, miUniqueID, count);
}

void DlgNodeInstance::SetNodeBeginCallback(int32_t classID, const String& function) {
    DlgNodeInstanceTables().mBegin[classID] = function;
}
void DlgNodeInstance::SetNodeEndCallback(int32_t classID, const String& function) {
    DlgNodeInstanceTables().mEnd[classID] = function;
}
void DlgNodeInstance::ClearNodeCallbacks() {
    DlgNodeInstanceTables().mBegin.clear();
    DlgNodeInstanceTables().mEnd.clear();
}
void DlgNodeInstance::CallNodeBeginCallback(int32_t classID, const String& dialogName, const DlgObjID& id,
                                            int32_t instanceID, int32_t count) {
    const Map<int32_t, String>& table = DlgNodeInstanceTables().mBegin;
    // Unlike NotifyNode this does not look at the run's mode and consults only the entry of
    // classID, so the caller decides whether the visit is one to report.
    auto own = table.find(classID);
    if (own != table.end())
        DlgNodeInstanceCall(own->second, dialogName, id, instanceID, count);
}
int32_t DlgNodeInstance::GetPreloadRequestCount() { return DlgNodeInstanceTables().mPreloadRequests; }

void PtrModifyRefCount(DlgNodeInstance* instance, int delta) {
    // The cast selects the DlgContext overload; without it this function would be the best match
    // and call itself without end.
    PtrModifyRefCount(static_cast<DlgContext*>(instance), delta);
}
