/*
 * Tries the idle's animation first and its chore only if no animation loads, hands the one found
 * to a helper that builds a controller around it, then starts, fades and loops that controller the
 * same way for both kinds. Neither helper calls Play; each returns a configured controller, so
 * playback settings belong in the public function at the end.
 */
#include "acting/status/PlayIdleOnAgent.h"

#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreInst.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/walking/WalkAnimator.h"
#include "scene/world/Agent.h"

namespace {

Ptr<PlaybackController> PlayIdleAnimation(Animation& animation, const AnimOrChore& idle, int32_t priority,
                                          const Ptr<Agent>& agent, const HandleBase& hold) {
    AnimationManager* manager = nullptr;
    // Without an agent the manager stays null, which skips ApplyAnimation below but still yields a
    // controller with length, priority and name.
    if (agent) {
        manager = AnimationManager::GetOrCreate(agent->GetNode());
        if (manager != nullptr)
            manager->SetAgent(agent);
    }
    Ptr<PlaybackController> controller(new PlaybackController());
    if (hold.GetHandleObjectInfo() != nullptr)
        controller->HoldHandle(hold);
    controller->SetLength(animation.mLength);
    controller->SetPriority(priority);
    if (manager != nullptr)
        manager->ApplyAnimation(controller, &animation, eApplyAll, HandleBase());
    controller->SetName(idle.mhAnim.GetObjectName());
    return controller;
}

// Unlike the animation path, the priority goes to the chore instance and the controller gets no
// length or name here. With no agent the role map is passed empty.
Ptr<PlaybackController> PlayIdleChore(Chore& chore, int32_t priority, const Ptr<Agent>& agent,
                                      const HandleBase& hold) {
    Map<String, String> roles;
    if (agent) {
        // A walk animator's remap replaces the whole role map, so the three default spellings are
        // then not added.
        if (const WalkAnimator* walker = WalkAnimator::Find(agent.Get())) {
            roles = walker->mIdleAgentRemap;
        } else {
            for (const char* role : {"default", "Default", "DEFAULT"})
                roles[String(role)] = agent->GetName();
        }
    }
    Ptr<PlaybackController> controller(new PlaybackController());
    if (hold.GetHandleObjectInfo() != nullptr)
        controller->HoldHandle(hold);
    ChoreInst::Create(&chore, agent ? agent->GetScene() : nullptr, priority, &roles, controller.Get(), true, false,
                      eApplyAll);
    return controller;
}

}  // namespace

Ptr<PlaybackController> PlayIdleOnAgent(const AnimOrChore& idle, int32_t priority, const Ptr<Agent>& agent,
                                        const HandleBase& hold, float fadeTime, bool eased) {
    Ptr<PlaybackController> controller;
    if (Animation* animation = idle.mhAnim.GetObject())
        controller = PlayIdleAnimation(*animation, idle, priority, agent, hold);
    else if (Chore* chore = idle.mhChore.GetObject())
        controller = PlayIdleChore(*chore, priority, agent, hold);
    if (!controller)
        return controller;
    controller->Play();
    controller->PlayWithFadeIn(fadeTime, eased ? 1 : 0);
    controller->SetLooping(true);
    return controller;
}
