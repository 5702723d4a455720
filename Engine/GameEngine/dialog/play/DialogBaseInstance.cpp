/*
 * Ties a played dialog element to its saved state and its background chore. The state lives in a
 * set embedded in the runtime properties under the instance name; it is made on first request by
 * GetStateProps and tidied by the destructor. The chore is pushed to the play host at most once
 * per start, and two flags keep apart "already dealt with" and "pushed by this instance", so that
 * a stop takes back only what this instance added. The template layer adds the typed element and
 * picks the default set for its kind.
 */
#include "dialog/play/DialogBaseInstance.h"

#include "animation/chores/Chore.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/play/DialogPlayHost.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/SaveLoadManager.h"

namespace {

// The overloads choose by pointer type alone and ignore the value, so the template constructor can
// call them with a null pointer.
const char* DialogDefaultsNameOf(const DialogItem*) { return "Default_Dialog_Item.prop"; }
const char* DialogDefaultsNameOf(const DialogBranch*) { return "Default_Dialog_Branch.prop"; }
const char* DialogDefaultsNameOf(const DialogDialog*) { return "Default_Dialog_Dialog.prop"; }

// Answers an empty handle without a cache or a name, so callers test the handle's object info
// before using it.
Handle<PropertySet> DialogCachedDefaults(const char* name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr || name == nullptr)
        return Handle<PropertySet>();
    return Handle<PropertySet>(cache->FindHandle(ResourceAddress(Symbol(name))));
}

// An unnamed instance takes its element's uid in decimal: uid 42 gives "42". Unnamed instances of
// one element therefore share a state set.
String DialogInstanceNameFor(const String& name, uint32_t uid) {
    return name.empty() ? String::Format("%u", uid) : name;
}

}  // namespace

DialogElementInstance::DialogElementInstance(DialogBase* element, uint32_t uid, const String& name, int32_t dialogID,
                                             int32_t priority, const char* defaultsName)
    : mpElement(element),
      mpDefaultsName(defaultsName),
      mInstanceName(DialogInstanceNameFor(name, uid)),
      mDialogInstanceID(dialogID),
      mBGChorePriority(priority) {}

// Does not take back the background chore; a derived class that starts one has to stop it in its
// own destructor, as DialogBranchInstance does.
DialogElementInstance::~DialogElementInstance() {
    PropertySet* runtime = GetRuntimeState();
    const Symbol key(mInstanceName.c_str());
    PropertySet* state = runtime != nullptr ? runtime->GetEmbeddedPropertySet(key, false) : nullptr;
    if (state == nullptr)
        return;
    // Keys equal to the defaults are dropped, which may leave the set empty; handing over the name
    // lets the play host deal with that later.
    if (state->GetNumKeys(false) > 0) {
        state->RemoveKeysMatchingParents();
        GetDialogPlayHost().KeepStateKey(mInstanceName);
    } else {
        runtime->RemoveKey(key);
    }
}

PropertySet* DialogElementInstance::GetRuntimeState() {
    if (HandleObjectCache::Get() == nullptr)
        return nullptr;
    Handle<PropertySet> handle = SaveLoadManager::GetRuntimeProperties(Symbol(kRuntimeStateName));
    // The object info is tested first, so GetObject is not called on an empty handle.
    return handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
}

// Looks without creating, so asking leaves no empty set behind in the runtime state.
bool DialogElementInstance::HasStateProps() const {
    PropertySet* runtime = GetRuntimeState();
    return runtime != nullptr && runtime->GetEmbeddedPropertySet(Symbol(mInstanceName.c_str()), false) != nullptr;
}

// The defaults are attached only when the set is made; one found under the name is answered as it
// is. If the defaults are not in the cache, the new set simply has no parent.
PropertySet* DialogElementInstance::GetStateProps() {
    PropertySet* runtime = GetRuntimeState();
    if (runtime == nullptr)
        return nullptr;
    const Symbol key(mInstanceName.c_str());
    if (PropertySet* state = runtime->GetEmbeddedPropertySet(key, false))
        return state;
    auto* state = static_cast<PropertySet*>(runtime->CreateKeyValue(key, GetTypeDescription<PropertySet>()));
    if (state == nullptr)
        return nullptr;
    Handle<PropertySet> defaults = DialogCachedDefaults(mpDefaultsName);
    if (defaults.GetHandleObjectInfo() != nullptr)
        state->AddParent(defaults, false, true, false, false);
    return state;
}

String DialogElementInstance::BackgroundChoreName(const HandleBase& chore) {
    const HandleObjectInfo* info = chore.GetHandleObjectInfo();
    return info != nullptr ? info->GetObjectNameText() : String();
}

// True means the chore is dealt with, not that it was pushed.
bool DialogElementInstance::StartBackgroundChore() {
    if (mbBGChoreHandled || mpElement == nullptr)
        return false;
    Handle<Chore> chore = mpElement->GetBackgroundChore(false);
    // Leaves mbBGChoreHandled unset, so a later call tries again.
    if (chore.GetHandleObjectInfo() == nullptr || chore.GetObject() == nullptr)
        return false;
    DialogPlayHost& host = GetDialogPlayHost();
    const String name = BackgroundChoreName(chore);
    // Without the version 2 flag, a chore of the same name already held for this dialog is not
    // pushed again. mbBGChoreStarted then stays false, and StopBackgroundChore leaves the other
    // holder's use in place.
    if ((host.GetBehaviorFlags() & DialogPlayHost::eBackgroundChoreVersion2) != 0 ||
        !host.HasBackgroundChore(mDialogInstanceID, name)) {
        host.PushBackgroundChore(mDialogInstanceID, name, mBGChorePriority);
        mbBGChoreStarted = true;
    }
    mbBGChoreHandled = true;
    return true;
}

// Leaves mbBGChoreHandled set, so StartBackgroundChore does nothing afterwards unless the caller
// clears that flag first.
void DialogElementInstance::StopBackgroundChore() {
    if (!mbBGChoreStarted || mpElement == nullptr)
        return;
    mbBGChoreStarted = false;
    Handle<Chore> chore = mpElement->GetBackgroundChore(false);
    if (chore.GetHandleObjectInfo() != nullptr)
        GetDialogPlayHost().PopBackgroundChore(mDialogInstanceID, BackgroundChoreName(chore));
}

// A null element is allowed and gives uid 0. mpElem is destroyed before the base destructor runs,
// so ~DialogElementInstance must not touch mpElement; it works from mInstanceName alone.
template <class T>
DialogBaseInstance<T>::DialogBaseInstance(const Ptr<T>& element, const String& name, int32_t dialogID,
                                          int32_t priority)
    : DialogElementInstance(element.Get(), element ? element->mUID : 0u, name, dialogID, priority,
                            DialogDefaultsNameOf(static_cast<const T*>(nullptr))),
      mpElem(element) {}

template <class T>
MetaClassDescription* DialogBaseInstance<T>::GetMetaClassDescription() const {
    return GetTypeDescription<DialogBaseInstance<T>>();
}

// The template's members are defined in this source, so each element kind has to be instantiated
// here. A new kind also needs a DialogDefaultsNameOf overload, the matching declarations in the
// header and a descriptor below.
template class DialogBaseInstance<DialogItem>;
template class DialogBaseInstance<DialogBranch>;
template class DialogBaseInstance<DialogDialog>;

namespace {

template <class T>
void DialogDescribeBaseInstance(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<DialogBaseInstance<T>>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DialogBaseInstance<DialogItem>>::Get() {
    return MetaBuildDescription<DialogBaseInstance<DialogItem>>(&DialogDescribeBaseInstance<DialogItem>);
}
MetaClassDescription* MetaTypeDescriptor<DialogBaseInstance<DialogBranch>>::Get() {
    return MetaBuildDescription<DialogBaseInstance<DialogBranch>>(&DialogDescribeBaseInstance<DialogBranch>);
}
MetaClassDescription* MetaTypeDescriptor<DialogBaseInstance<DialogDialog>>::Get() {
    return MetaBuildDescription<DialogBaseInstance<DialogDialog>>(&DialogDescribeBaseInstance<DialogDialog>);
}
