/*
 * Starts a chore node's chore on the first effective update and polls its controller on later
 * ones. StartChore decides whether there is anything to wait for by raising mState to eRunning;
 * the crossfade and stopping logic comes from the chore player base, which shares mpController and
 * mState with this class.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceChore.h"

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "scene/world/Scene.h"

Handle<Chore> DlgNodeInstanceChore::GetChoreHandle() {
    auto* node = dynamic_cast<DlgNodeChore*>(GetNode());
    return node != nullptr ? node->mChore : Handle<Chore>();
}

int32_t DlgNodeInstanceChore::Update() {
    if (BeginUpdate() || CompleteEvaluation())
        return mState;
    if (mMode == eModeLive)
        Preload();
    if (mState == eNotStarted) {
        CountStart();
        // Completion is the default outcome: each early return in StartChore leaves it standing,
        // and only a chore that really started changes it to eRunning.
        mState = eComplete;
        StartChore();
        return mState;
    }
    if (mState == eRunning) {
        // May already complete the node while the controller is still fading out; the controller
        // is then left to play on, as the stop check below does not apply yet.
        UpdateCrossfade();
        if (mpController && mpController->IsStopped()) {
            StopPlayback();
            mState = eComplete;
        }
    }
    return mState;
}

void DlgNodeInstanceChore::StartChore() {
    auto* node = dynamic_cast<DlgNodeChore*>(GetNode());
    if (node == nullptr || node->mChore.GetHandleObjectInfo() == nullptr)
        return;
    Handle<Chore> handle = node->mChore;
    Chore* chore = handle.GetObject();
    if (chore == nullptr)
        return;
    const float fadeIn = chore->mFlags.Test(eChoreBackgroundFade) ? kFadeInSeconds : 0.0f;
    DlgManager* manager = DlgManager::GetManager();
    // Names this instance as the owner just while the chore instance is created. The reset to -1
    // comes before the failure return, so a failed creation does not leave the ID behind.
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = miUniqueID;
    mpController = Ptr<PlaybackController>(new PlaybackController());
    if (Ptr<Scene> bottom = Scene::GetBottomScene())
        mpController->SetRootOwnerObject(bottom.Get());
    // A failed creation drops the new controller, and the check further down then leaves the node
    // complete.
    if (ChoreInst::Create(chore, nullptr, node->mPriority, nullptr, mpController.Get(), false, true, 0xFFFFFFFFu) ==
        nullptr)
        mpController = nullptr;
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = -1;
    if (!mpController)
        return;
    mpController->SetLooping(node->mLooping);
    if (fadeIn > 0.0f)
        mpController->PlayWithFadeIn(fadeIn, 0);
    else
        mpController->Play();
    FindCrossfadeTime();
    mState = eRunning;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceChore>& instance) { VisitNodeInstance(instance); }
