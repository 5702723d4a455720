#pragma once
// Plays a chore node's chore on a controller of its own, at the node's priority, looping
// exactly when the node says so, with a 0.25 s fade-in for a chore marked as a background
// fade; the bottom scene owns the controller. The node completes when the controller stops or
// at the chore's crossfade mark (which fades the rest out); an empty or unloadable chore
// completes at once. Live runs ask for the content ahead on every update.
#include "dialog/runtime/nodes/DlgNodeInstanceChorePlayer.h"

class DlgNodeInstanceChore : public DlgNodeInstanceChorePlayer {
public:
    static constexpr float kFadeInSeconds = 0.25f;

    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceChore>(this)); }
    int32_t Update() override;
    Handle<Chore> GetChoreHandle() override;

private:
    void StartChore();
};
