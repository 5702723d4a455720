/*
 * Hands a node's idle to a slot of the run's idle group and completes at once. Update counts and
 * sets the idle on the first pass only; the idle itself lives in the group, not in this instance.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceIdle.h"

#include "animation/idles/IdleManager.h"
#include "dialog/nodes/DlgNodeClasses.h"

int32_t DlgNodeInstanceIdle::Update() {
    if (BeginUpdate() || CompleteEvaluation())
        return mState;
    if (mMode == eModeLive)
        Preload();
    if (mState == eNotStarted) {
        CountStart();
        SetIdle();
    }
    // Reached even when SetIdle found no node or slot, so a missing idle cannot hold up the run.
    mState = eComplete;
    return mState;
}

void DlgNodeInstanceIdle::SetIdle() {
    auto* node = dynamic_cast<DlgNodeIdle*>(GetNode());
    if (node == nullptr)
        return;
    // The node names no group of its own: every idle node of a run shares the run's.
    const Symbol key = GetContextSymbol();
    IdleGroup* group = IdleManager::Get()->GetGroup(key, true);
    Ptr<IdleInstance> slot = group != nullptr ? group->GetOrCreateIdleInstance(node->mIdleSlot) : nullptr;
    if (!slot)
        return;
    // Style and time are chosen separately: a node overriding only the style plays with its own
    // style and a time of -1.
    const int32_t style =
        node->mOverrideOptionStyle == DlgNodeIdle::eOverride ? node->mTransitionStyleOverride : IdleInstance::eStyleDefault;
    const float time = node->mOverrideOptionTime == DlgNodeIdle::eOverride ? node->mTransitionTimeOverride : -1.0f;
    slot->Play(node->mhIdle, style, time);
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceIdle>& instance) { VisitNodeInstance(instance); }
