#pragma once
// What the instances that play a classic dialog (items, branches, dialogs, timed texts) ask of
// the running dialog and of the classic dialog manager: the manager's behaviour switches, its
// script callbacks and its chore agent remap, and the dialog instance of an id (whether it
// plays a background chore, that an exchange completed, that choices wait, whether it ended).
//
// The manager installs its host with SetDialogPlayHost; without one (or for an id no dialog
// has) the answers are those of a run with no behaviour switches on and nothing to notify.
// Main thread only.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"

class DialogPlayHost {
public:
    // Behaviour switches of the classic dialog manager (each set by one script function).
    enum BehaviorFlag : int32_t {
        eEnterItemAlways = 1,         // the first enter item plays even when unavailable
        eItemExecuteAlways = 2,       // an item that does not play still runs its exit processing
        eBackgroundChoreVersion2 = 4, // every instance adds and removes its own background use
        eDispTextForEmptyExchanges = 8,
    };

    virtual ~DialogPlayHost() = default;

    virtual int32_t GetBehaviorFlags() { return 0; }
    // The exchange with `uid` began again.
    virtual void CallExchangeRepeatedCallback(uint32_t uid) { static_cast<void>(uid); }
    // An element instance kept its state set `name` (holding only defaults now): the manager
    // removes it at its next update when it still has no keys of its own.
    virtual void KeepStateKey(const String& name) { static_cast<void>(name); }
    // Agent names chores and lip sync are played on instead of the authored ones.
    virtual const Map<String, String>* GetChoreAgentRemap() { return nullptr; }
    // The dialog instance id voice playback reads while an item creates its chore; -1 after.
    virtual void SetChoreOwnerID(int32_t id) { static_cast<void>(id); }

    // ---- The dialog instance of `dialogID` ----
    virtual bool HasDialogInstance(int32_t dialogID) { return static_cast<void>(dialogID), false; }
    virtual void SetItemSpoken(int32_t dialogID, bool spoken) { static_cast<void>(dialogID), static_cast<void>(spoken); }
    virtual bool HasBackgroundChore(int32_t dialogID, const String& chore) {
        return static_cast<void>(dialogID), static_cast<void>(chore), false;
    }
    virtual void PushBackgroundChore(int32_t dialogID, const String& chore, int32_t priority) {
        static_cast<void>(dialogID), static_cast<void>(chore), static_cast<void>(priority);
    }
    virtual void PopBackgroundChore(int32_t dialogID, const String& chore) {
        static_cast<void>(dialogID), static_cast<void>(chore);
    }
    // A timed text of the dialog showed its last line.
    virtual void OnExchangeComplete(int32_t dialogID) { static_cast<void>(dialogID); }
    // A branch of the dialog offers choices and waits for one.
    virtual void OnChoicesWaiting(int32_t dialogID) { static_cast<void>(dialogID); }
    // The dialog was ended while an item played.
    virtual bool HasEnded(int32_t dialogID) { return static_cast<void>(dialogID), false; }
};

// The installed host, else one that answers as described above. Never null.
DialogPlayHost& GetDialogPlayHost();
// Installs `host` (not owned; null goes back to the default).
void SetDialogPlayHost(DialogPlayHost* host);
