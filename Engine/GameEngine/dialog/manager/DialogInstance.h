#pragma once
// One running classic dialog or solo item, known to the scripts by the id the dialog manager
// gave it. It keeps its resource locked while it lives, owns either one solo item instance or
// the dialog instances started in it (by name; the active one is updated), answers the choice
// queries through the active dialog's top branch, and keeps the background chores its
// elements start: one controller per chore, shared by every element that asks for it and
// following the priority of the one that asked last.
//
// End runs the end callbacks (with the id, the instance still known to the manager) and marks
// the instance finished; the manager deletes it at its next update. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/callbacks/Callbacks.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dialog/ids/DialogInstanceID.h"
#include "resource/handles/Handle.h"

class DialogBranchInstance;
class DialogDialogInstance;
class DialogItemInstance;
class K3Texture;
class DialogResource;
class PlaybackController;

class DialogInstance {
public:
    using InstanceID = DialogInstanceID;

    // A background chore held by the instance: the priorities of the elements that asked for
    // it (last on top) and the controller it plays on.
    struct BGChoreState {
        String mChoreName;
        DCArray<int> mPriorityStack;
        Ptr<PlaybackController> mChorePBC;
    };

    // Seconds a background chore with the fade flag fades in and out.
    static constexpr float kBGChoreFadeSeconds = 0.25f;
    // Controller flag set for a chore with the background-loop flag.
    static constexpr int32_t kBGChoreLoopControllerFlag = 0x40;

    explicit DialogInstance(const Handle<DialogResource>& resource);
    ~DialogInstance();
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;

    void StartDialog(const String& name, const String& branch);
    // Sets the branch at which the dialog `dialog` (its name in any letter case) of this
    // instance runs, making its dialog instance when there is none: its branch stack holds only
    // that branch, which plays when the dialog is started or updated as the active one. False,
    // with a console line, when the dialog or the branch does not exist.
    bool SetActiveBranch(const String& dialog, const String& branch);
    void PlaySoloItem(const String& name);
    void Update();
    void End();
    void CompleteCurrentExchange();
    void NotifyNewChoices();

    DialogDialogInstance* GetActiveDialogInstance() const;
    DialogBranchInstance* GetActiveBranchInstance() const;
    DialogItemInstance* GetSoloItemInstance() const { return mpSoloItemInstance; }
    DialogItemInstance* GetCurrentItemInstance() const;
    int32_t CountDialogInstances() const { return static_cast<int32_t>(mDialogInstances.size()); }

    // ---- Choices of the active branch (0-based) ----
    int32_t GetNumChoices() const;
    // The display text, with its markup taken out unless `strip` is false.
    String GetChoiceDispText(int32_t index, bool strip = true) const;
    String GetChoiceFirstLine(int32_t index) const;
    String GetChoiceName(int32_t index) const;
    // The choice item's user value, as the item keeps it.
    Symbol GetChoiceUserdata(int32_t index) const;
    Handle<K3Texture> GetChoiceTexture(int32_t index) const;
    void SelectChoice(int32_t index);

    // ---- Background chores ----
    bool HasBackgroundChore(const Symbol& chore) const { return mBGChores.count(chore) != 0; }
    void PushBackgroundChore(const String& chore, int32_t priority);
    void PopBackgroundChore(const String& chore);
    // The controller of a held chore; null when not held.
    PlaybackController* GetBackgroundChoreController(const Symbol& chore) const;
    int32_t GetBackgroundChoreDepth(const Symbol& chore) const;

    bool IsItemSpoken() const { return mbItemSpoken; }
    void SetItemSpoken(bool spoken) { mbItemSpoken = spoken; }
    bool IsFinished() const { return mbFinished; }
    Callbacks& GetEndCallbacks() { return mEndCallbacks; }
    int32_t GetInstanceID() const { return mInstanceID; }
    void SetInstanceID(int32_t id) { mInstanceID = id; }
    const String& GetActiveDialogName() const { return mActiveDialogName; }
    DialogResource* GetResource() const;

private:
    DialogDialogInstance* CreateDialogInstance(const String& name, const String& branch);
    void DestroyDialogInstances();
    void StopBackgroundChores();
    // The resource when it is loaded or loads now; null otherwise.
    DialogResource* EnsureResource() const;

    bool mbItemSpoken = true;
    bool mbFinished = false;
    HandleLock<DialogResource> mhResource;
    Callbacks mEndCallbacks;
    Map<String, DialogDialogInstance*> mDialogInstances;
    String mActiveDialogName;
    DialogItemInstance* mpSoloItemInstance = nullptr;
    int32_t mInstanceID = -1;
    Map<Symbol, BGChoreState> mBGChores;
};
