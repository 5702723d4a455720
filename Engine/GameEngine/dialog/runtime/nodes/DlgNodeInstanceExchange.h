#pragma once
// Speaks an exchange node: plays the exchange's chore at the node's priority (truncated toward
// zero, never looping) and completes when the chore stops or passes its crossfade mark. An
// exchange without a usable chore but with lines plays a generated chore of length 0 instead
// (priority 9900, controller flag 0x400000, the chore kept as the controller's object data
// "Exchange-generated chore"), so it still takes part in the dialog's timing; one with notes
// only completes at once. Evaluation runs play nothing.
//
// While a generated chore plays it has a record of its own in the handle cache (a handle names
// it, and the chore knows its record), held by the instance; stopping the playback, a halt or
// the instance's end releases that record exactly once, before the controller (which owns the
// chore) is let go.
#include "dialog/runtime/nodes/DlgNodeInstanceChorePlayer.h"

class DlgNodeInstanceExchange : public DlgNodeInstanceChorePlayer {
public:
    // The controller flag of a generated chore, and the key of its object data.
    static constexpr int32_t kGeneratedChoreFlag = 0x400000;
    static constexpr int32_t kGeneratedChorePriority = 9900;
    static const Symbol& GeneratedChoreKey();

    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    ~DlgNodeInstanceExchange() override;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->Visit(Ptr<DlgNodeInstanceExchange>(this));
    }
    int32_t Update() override;
    // Marks a controller still playing (0x100000) before finishing it.
    void StopPlayback() override;
    Handle<Chore> GetChoreHandle() override;
    // A new chore of length 0 when the node has line entries; null otherwise.
    Chore* BuildGeneratedChore() const;

    // The generated chore's own handle while it plays; empty otherwise.
    Handle<Chore> mhGeneratedChore;

private:
    // Plays `chore` on a new controller at `priority`; a generated chore goes to the controller.
    void StartChore(Chore* chore, int32_t priority, bool generated);
    // Drops the generated chore's record (and the chore's link to it).
    void ReleaseGeneratedChoreRecord();
};
