#pragma once
// The shared part of the instances that play a classic dialog, a branch or an item: the
// element played, the name of its state set, the id of the running dialog, the priority of
// chores started for it, and the element's background chore handed to the running dialog.
//
// State sets: "runtime_dialog_logic.prop" (a runtime set, saved with the game) holds one
// embedded set per instance name, parented to the element kind's default set. When an
// instance ends, a state set of its own keys loses those equal to the defaults and its name is
// handed to the manager to tidy away once nothing of its own is left; a state set without
// keys of its own is removed at once.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class DialogBase;
class DialogBranch;
class DialogDialog;
class DialogItem;
class PropertySet;

class DialogElementInstance {
public:
    static constexpr const char* kRuntimeStateName = "runtime_dialog_logic.prop";

    DialogElementInstance(const DialogElementInstance&) = default;
    DialogElementInstance& operator=(const DialogElementInstance&) = default;
    virtual ~DialogElementInstance();

    virtual void Suspend() {}
    virtual void Resume() {}
    virtual MetaClassDescription* GetMetaClassDescription() const = 0;

    // The instance's state set, made (parented to the defaults) when missing; null without a
    // handle object cache.
    PropertySet* GetStateProps();
    bool HasStateProps() const;
    // Hands the element's own background chore to the running dialog (once; false when there
    // is none that loads).
    bool StartBackgroundChore();
    // Takes back the use StartBackgroundChore added.
    void StopBackgroundChore();

    const String& GetInstanceName() const { return mInstanceName; }
    int32_t GetDialogInstanceID() const { return mDialogInstanceID; }
    int32_t GetPriority() const { return mBGChorePriority; }

    // The runtime state set; null without a handle object cache.
    static PropertySet* GetRuntimeState();

protected:
    // The background chore's resource name, as the running dialog loads and keeps it (the
    // handle's Symbol alone is a number, which names no resource).
    static String BackgroundChoreName(const HandleBase& chore);

    // `defaultsName`: the kind's default set in the object cache ("Default_Dialog_Item.prop").
    DialogElementInstance(DialogBase* element, uint32_t uid, const String& name, int32_t dialogID, int32_t priority,
                          const char* defaultsName);

    DialogBase* mpElement = nullptr;
    const char* mpDefaultsName = nullptr;
    String mInstanceName;
    int32_t mDialogInstanceID = -1;
    bool mbBGChoreHandled = false;
    bool mbActive = false;
    int32_t mBGChorePriority = 0;
    bool mbBGChoreStarted = false;
    bool mbSuspended = false;
};

// Each instantiation is described without members: its description makes, copies (every
// field) and destroys instances; one it makes plays no element.
template <class T>
class DialogBaseInstance : public DialogElementInstance {
public:
    DialogBaseInstance() : DialogBaseInstance(Ptr<T>(), String(), -1, 0) {}
    DialogBaseInstance(const Ptr<T>& element, const String& name, int32_t dialogID, int32_t priority);

    MetaClassDescription* GetMetaClassDescription() const override;

    const Ptr<T>& GetElement() const { return mpElem; }

protected:
    Ptr<T> mpElem;
};

extern template class DialogBaseInstance<DialogItem>;
extern template class DialogBaseInstance<DialogBranch>;
extern template class DialogBaseInstance<DialogDialog>;

KV_META_TYPE_NAME(DialogBaseInstance<DialogItem>, "class DialogBaseInstance<class DialogItem>")
KV_META_TYPE_NAME(DialogBaseInstance<DialogBranch>, "class DialogBaseInstance<class DialogBranch>")
KV_META_TYPE_NAME(DialogBaseInstance<DialogDialog>, "class DialogBaseInstance<class DialogDialog>")
KV_META_DECLARE_TYPE(DialogBaseInstance<DialogItem>)
KV_META_DECLARE_TYPE(DialogBaseInstance<DialogBranch>)
KV_META_DECLARE_TYPE(DialogBaseInstance<DialogDialog>)
