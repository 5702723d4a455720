/*
 * Runs one dialog from a resource, either as named dialogs with branches or as a single solo item,
 * and keeps the background chores its elements ask for. StartDialog and PlaySoloItem each turn a
 * request down while the other kind is present. Update then drives the active dialog or the solo
 * item, and on its finish deletes the instances before End raises the end callbacks. The choice
 * queries all go through the top branch of the active dialog and answer an empty value when there
 * is none. Background chores are counted by a stack of priorities per chore, so pushes and pops
 * must balance.
 */
#include "dialog/manager/DialogInstance.h"

#include <vector>

#include "acting/classes/ActingPaletteClass.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/play/DialogPlayHost.h"
#include "dialog/play/DialogBranchInstance.h"
#include "dialog/play/DialogDialogInstance.h"
#include "dialog/play/DialogItemInstance.h"
#include "dialog/play/DialogUI.h"
#include "dialog/settings/DlgMarkup.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "script/runtime/PlaybackController.h"

namespace {

constexpr const char* kDialogChannel = "Dialog System";

// A request the instance turns down (a dialog where a solo item plays, or the reverse): the
// console is only put on the dialog channel, nothing is printed.
void PointConsoleAtDialogChannel() {
    ConsoleBase& console = ConsoleBase::Get();
    console.SetLevel(0);
    console.SetChannel(kDialogChannel);
}

// Null when the name resolves to no chore; both callers go on without one.
Chore* OpenBackgroundChore(const String& name) {
    Handle<Chore> chore;
    chore.SetObjectByName(name.c_str());
    return chore.GetObject();
}

}  // namespace

DialogInstance::DialogInstance(const Handle<DialogResource>& resource) : mhResource(resource) {}

DialogInstance::~DialogInstance() {
    // The style idles its lines started fade out with it.
    if (mInstanceID > 0)
        ActingPaletteClass::StopForDialogInstance(mInstanceID);
    // The entries are gone after this, so a later PopBackgroundChore for one of these names finds
    // nothing and returns.
    StopBackgroundChores();
    DestroyDialogInstances();
    delete mpSoloItemInstance;
    mpSoloItemInstance = nullptr;
}

DialogResource* DialogInstance::GetResource() const {
    return mhResource.GetHandleObjectInfo() != nullptr ? mhResource.GetObject() : nullptr;
}

// Unlike GetResource, which looks for the handle's object info first, this one gives up only when
// the handle is reported unavailable. The entry points that start something use it.
DialogResource* DialogInstance::EnsureResource() const {
    if (HandleBase::IsUnavailable(mhResource))
        return nullptr;
    return mhResource.GetObject();
}

void DialogInstance::StartDialog(const String& name, const String& branch) {
    if (mpSoloItemInstance != nullptr) {
        PointConsoleAtDialogChannel();
        return;
    }
    DialogResource* resource = EnsureResource();
    // A missing resource ends the whole instance, end callbacks included, while an unknown dialog
    // name below only prints an error and leaves the state as it was.
    if (resource == nullptr) {
        End();
        return;
    }
    if (!resource->FindDialog(name)) {
        ConsoleBase::Get().PrintfAt(0, kDialogChannel, "Error, unable to find dialog \"%s\"\n", name.c_str());
        return;
    }
    // Set before Enter, so that GetActiveDialogInstance already looks for this dialog while it is
    // being entered. A dialog that was active before stays in the map, but Update no longer
    // reaches it.
    mActiveDialogName = name;
    DialogDialogInstance** found = mDialogInstances.FindValue(name);
    if (found == nullptr || *found == nullptr) {
        CreateDialogInstance(name, branch)->Enter();
        return;
    }
    // Started again, it keeps its stack and enters it anew: the top branch (or one set since)
    // offers its choices again; an empty stack ends it.
    (*found)->Enter();
}

// Sets the branch without starting the dialog: neither the active name nor Enter is touched. An
// instance created here waits in the map until StartDialog finds it and enters it, and while it
// waits PlaySoloItem is turned down because the map is not empty.
bool DialogInstance::SetActiveBranch(const String& dialog, const String& branch) {
    DialogResource* resource = EnsureResource();
    Ptr<DialogDialog> element = resource != nullptr ? resource->FindDialog(dialog) : Ptr<DialogDialog>();
    if (!element) {
        ConsoleBase::Get().PrintfAt(0, kDialogChannel, "SetActiveBranch could not find dialog \"%s\"\n", dialog.c_str());
        return false;
    }
    Ptr<DialogBranch> target = element->FindBranch(branch);
    if (!target) {
        ConsoleBase::Get().PrintfAt(0, kDialogChannel, "SetActiveBranch could not find branch \"%s\" in dialog \"%s\"\n",
                                    branch.c_str(), dialog.c_str());
        return false;
    }
    DialogDialogInstance* instance = nullptr;
    // The search compares element names without regard to case instead of using the map key, which
    // is the name as the creating caller spelled it.
    for (auto& [name, candidate] : mDialogInstances) {
        if (candidate != nullptr && candidate->GetElement() && candidate->GetElement()->mName.EqualsNoCase(dialog)) {
            instance = candidate;
            break;
        }
    }
    if (instance == nullptr)
        instance = CreateDialogInstance(dialog, String());
    instance->SetBranch(target);
    return true;
}

// The caller must have found the dialog in a loaded resource already, as the result of GetResource
// is used unchecked. The new instance is owned by the map and is not entered here.
DialogDialogInstance* DialogInstance::CreateDialogInstance(const String& name, const String& branch) {
    Ptr<DialogDialog> dialog = GetResource()->FindDialog(name);
    auto* created =
        new DialogDialogInstance(dialog, String(), mInstanceID, DialogDialogInstance::kBasePriority, branch);
    DialogDialogInstance*& slot = mDialogInstances[name];
    // Replaces whatever the name held; for a name new to the map this deletes a null pointer,
    // which does nothing.
    delete slot;
    slot = created;
    return created;
}

void DialogInstance::PlaySoloItem(const String& name) {
    if (!mDialogInstances.empty()) {
        PointConsoleAtDialogChannel();
        return;
    }
    DialogResource* resource = EnsureResource();
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, true) : Ptr<DialogItem>();
    if (!item) {
        End();
        return;
    }
    // A solo item still playing is dropped without raising the end callbacks; only the new item's
    // finish will raise them.
    delete mpSoloItemInstance;
    mpSoloItemInstance = new DialogItemInstance(item, String(), mInstanceID, DialogDialogInstance::kBasePriority);
    mpSoloItemInstance->Play();
}

void DialogInstance::Update() {
    // Only the active dialog is updated, but its finish destroys every dialog instance in the map,
    // including ones that were merely prepared by SetActiveBranch.
    if (DialogDialogInstance* active = GetActiveDialogInstance()) {
        active->Update();
        if (active->IsFinished()) {
            DestroyDialogInstances();
            End();
        }
    }
    if (mpSoloItemInstance != nullptr) {
        mpSoloItemInstance->Update();
        if (mpSoloItemInstance->IsFinished(nullptr)) {
            // Deleted and cleared before End, so that an end callback asking for the current item
            // is not handed the finished one.
            delete mpSoloItemInstance;
            mpSoloItemInstance = nullptr;
            End();
        }
    }
}

// The callbacks run first: while they do, mbFinished does not yet reflect this end and the active
// dialog name is still set.
void DialogInstance::End() {
    // The callbacks take the address of their argument, so the id is passed through a local.
    int32_t id = mInstanceID;
    mEndCallbacks.Call(&id, GetTypeDescription<int32_t>());
    mbFinished = true;
    mActiveDialogName = String();
}

void DialogInstance::CompleteCurrentExchange() {
    // A solo item takes precedence over the dialog's current item, as in GetCurrentItemInstance.
    if (mpSoloItemInstance != nullptr) {
        mpSoloItemInstance->Complete(true);
        return;
    }
    if (DialogBranchInstance* branch = GetActiveBranchInstance())
        if (DialogItemInstance* item = branch->GetCurrentItem())
            item->Complete(true);
}

void DialogInstance::NotifyNewChoices() { DialogUI::Get().CallNewChoiceCallbacks(mInstanceID); }

DialogDialogInstance* DialogInstance::GetActiveDialogInstance() const {
    // An empty name means no dialog was started or the last one ended, even if the map still holds
    // instances.
    if (mActiveDialogName.empty())
        return nullptr;
    auto found = mDialogInstances.find(mActiveDialogName);
    return found != mDialogInstances.end() ? found->second : nullptr;
}

DialogBranchInstance* DialogInstance::GetActiveBranchInstance() const {
    DialogDialogInstance* dialog = GetActiveDialogInstance();
    return dialog != nullptr ? dialog->GetTop() : nullptr;
}

DialogItemInstance* DialogInstance::GetCurrentItemInstance() const {
    if (mpSoloItemInstance != nullptr)
        return mpSoloItemInstance;
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetCurrentItem() : nullptr;
}

int32_t DialogInstance::GetNumChoices() const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetNumChoices() : 0;
}

String DialogInstance::GetChoiceDispText(int32_t index, bool strip) const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    if (branch == nullptr)
        return String();
    String text = branch->GetChoiceDispText(index);
    return strip ? DlgStripMarkup(text) : text;
}

String DialogInstance::GetChoiceFirstLine(int32_t index) const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetChoiceFirstLine(index) : String();
}

String DialogInstance::GetChoiceName(int32_t index) const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetChoiceName(index) : String();
}

Symbol DialogInstance::GetChoiceUserdata(int32_t index) const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetChoiceUserdata(index) : Symbol();
}

Handle<K3Texture> DialogInstance::GetChoiceTexture(int32_t index) const {
    DialogBranchInstance* branch = GetActiveBranchInstance();
    return branch != nullptr ? branch->GetChoiceTexture(index) : Handle<K3Texture>();
}

void DialogInstance::SelectChoice(int32_t index) {
    if (DialogBranchInstance* branch = GetActiveBranchInstance())
        branch->SelectChoice(index);
}

// The first push of a chore starts it under a new controller; further pushes only change the
// priority and deepen the stack. The latest push wins even when it is lower: pushed at 9 and then
// at 5, the chore runs at 5, and one pop brings it back to 9.
void DialogInstance::PushBackgroundChore(const String& name, int32_t priority) {
    const Symbol key(name);
    auto found = mBGChores.find(key);
    if (found == mBGChores.end()) {
        BGChoreState& state = mBGChores[key];
        state.mChoreName = name;
        Chore* chore = OpenBackgroundChore(name);
        const bool fade = chore != nullptr && chore->mFlags.Test(eChoreBackgroundFade);
        // The owner id is set only around the creation of the chore instance and put back to -1
        // before playback starts, so that chores created later are not attributed to this dialog.
        GetDialogPlayHost().SetChoreOwnerID(mInstanceID);
        state.mChorePBC = Ptr<PlaybackController>(new PlaybackController());
        // When the chore could not be opened the controller stays empty, yet the entry and its
        // priority are still recorded, so the matching pop finds its push.
        if (chore != nullptr)
            ChoreInst::Create(chore, nullptr, priority, nullptr, state.mChorePBC.Get(), false, false, 0xFFFFFFFFu);
        if (chore != nullptr && chore->mFlags.Test(eChoreBackgroundLoop))
            state.mChorePBC->mFlags.Set(kBGChoreLoopControllerFlag);
        else
            state.mChorePBC->mFlags.Clear(kBGChoreLoopControllerFlag);
        GetDialogPlayHost().SetChoreOwnerID(-1);
        if (fade)
            state.mChorePBC->PlayWithFadeIn(kBGChoreFadeSeconds, 0);
        else
            state.mChorePBC->Play();
        state.mPriorityStack.AddElement(priority);
        return;
    }
    // The chore is already playing and is not restarted.
    found->second.mChorePBC->SetPriority(priority);
    found->second.mPriorityStack.AddElement(priority);
}

// Gives back one use. The most recent priority is removed whoever pushed it, since the stack does
// not record its users; a name with no entry is ignored.
void DialogInstance::PopBackgroundChore(const String& name) {
    auto found = mBGChores.find(Symbol(name));
    if (found == mBGChores.end())
        return;
    BGChoreState& state = found->second;
    if (state.mPriorityStack.GetSize() > 0)
        state.mPriorityStack.RemoveElement(state.mPriorityStack.GetSize() - 1);
    if (state.mPriorityStack.GetSize() > 0) {
        // Uses remain, so the chore plays on at the priority now on top of the stack.
        state.mChorePBC->SetPriority(state.mPriorityStack[state.mPriorityStack.GetSize() - 1]);
        return;
    }
    // The last use is gone. The chore is opened again just to read its fade flag; without a chore
    // the controller is finished at once, with no fade.
    Chore* chore = OpenBackgroundChore(state.mChoreName);
    if (chore != nullptr && chore->mFlags.Test(eChoreBackgroundFade))
        state.mChorePBC->StopWithFadeOut(kBGChoreFadeSeconds, 0);
    else
        state.mChorePBC->Finish();
    // Must come last, because state refers into the erased entry.
    mBGChores.erase(found);
}

PlaybackController* DialogInstance::GetBackgroundChoreController(const Symbol& chore) const {
    auto found = mBGChores.find(chore);
    return found != mBGChores.end() ? found->second.mChorePBC.Get() : nullptr;
}

// The number of pushes not yet popped, 0 for a chore that has no entry.
int32_t DialogInstance::GetBackgroundChoreDepth(const Symbol& chore) const {
    auto found = mBGChores.find(chore);
    return found != mBGChores.end() ? found->second.mPriorityStack.GetSize() : 0;
}

// Every use is given back, not one per chore: a chore pushed by several elements would
// otherwise keep playing with nobody holding it.
void DialogInstance::StopBackgroundChores() {
    // The names are copied first because PopBackgroundChore erases from the map, which would break
    // a loop running over it.
    std::vector<String> names;
    for (const auto& [key, state] : mBGChores)
        names.push_back(state.mChoreName);
    for (const String& name : names) {
        ConsoleBase::Get().PrintfAt(2, kDialogChannel, "Dialog %d stops background chore \"%s\"\n", mInstanceID,
                                    name.c_str());
        // Each pass shortens the stack by one and the last erases the entry, so a chore pushed
        // three times takes three passes.
        while (HasBackgroundChore(Symbol(name)))
            PopBackgroundChore(name);
    }
}

// Clearing the map right after the deletes leaves no dangling pointers for GetActiveDialogInstance
// to return.
void DialogInstance::DestroyDialogInstances() {
    for (auto& [name, instance] : mDialogInstances)
        delete instance;
    mDialogInstances.clear();
}
