/*
 * Holds the playback handling shared by the nodes that play a chore. A subclass sets mpController,
 * calls FindCrossfadeTime once playback has begun, and then calls UpdateCrossfade on each running
 * update, which may set mState to eComplete before the chore has ended.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceChorePlayer.h"

#include <cstring>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/KeyframedValue.h"

namespace {

const Symbol kDlgChorePlayerCrossfade("Chore Crossfade");

}  // namespace

// Gives up the reference without finishing the controller; StopPlayback is the path that finishes
// it.
DlgNodeInstanceChorePlayer::~DlgNodeInstanceChorePlayer() { mpController = nullptr; }

void DlgNodeInstanceChorePlayer::Pause() {
    if (mpController)
        mpController->PlayPaused();
}

void DlgNodeInstanceChorePlayer::Resume() {
    // A controller that is not paused is left alone, so Resume does not restart a stopped chore.
    if (mpController && mpController->IsPaused())
        mpController->Play();
}

void DlgNodeInstanceChorePlayer::StopPlayback() {
    if (!mpController)
        return;
    // The local reference keeps the controller alive through Finish, while the cleared member
    // makes a nested StopPlayback return at once.
    const Ptr<PlaybackController> controller = mpController;
    mpController = nullptr;
    if (!controller->IsStopped()) {
        if (controller->IsPaused())
            controller->Play();
        controller->Finish();
    }
}

bool DlgNodeInstanceChorePlayer::IsSceneAgentName(const String& name) {
    static constexpr char kSuffix[] = ".scene";
    constexpr size_t kLength = sizeof(kSuffix) - 1;
    // The length test comes first so the pointer never lands before the name's start: the suffix
    // has 6 characters, so a 5-character name fails without a compare.
    return name.size() >= kLength && std::memcmp(name.c_str() + name.size() - kLength, kSuffix, kLength) == 0;
}

// Later finds overwrite earlier ones, across agents and across keys: samples stored at 2.0 and
// then 5.5 give 5.5. A mark without samples changes nothing.
float DlgNodeInstanceChorePlayer::ReadCrossfadeTime(const Chore& chore) {
    float time = -1.0f;
    for (int index = 0; index < chore.GetNumAgents(); ++index) {
        Ptr<ChoreAgent> agent = chore.GetAgent(index);
        if (!agent || !IsSceneAgentName(agent->GetAgentName()))
            continue;
        DCArray<int> resources;
        if (!chore.FindResourcesByName(Symbol(agent->GetAgentName().c_str()), resources))
            continue;
        // Only the first resource carrying the agent's name is looked at.
        Ptr<ChoreResource> resource = chore.GetResource(resources[0]);
        auto* mark = resource ? dynamic_cast<KeyframedValue<bool>*>(
                                    resource->FindControlValue(kDlgChorePlayerCrossfade, 0))
                              : nullptr;
        if (mark == nullptr)
            continue;
        for (const auto& key : mark->mSamples)
            time = key.mTime;
    }
    return time;
}

void DlgNodeInstanceChorePlayer::FindCrossfadeTime() {
    const Handle<Chore> handle = GetChoreHandle();
    if (const Chore* chore = handle.GetObject())
        mCrossfadeTime = ReadCrossfadeTime(*chore);
}

void DlgNodeInstanceChorePlayer::UpdateCrossfade() {
    // Zero and -1 both mean no pending mark, so a mark at time 0 never triggers.
    if (!(mCrossfadeTime > 0.0f) || !mpController || mCrossfadeTime > mpController->GetTime())
        return;
    // Disarms the mark, so the priority step and the fade happen once.
    mCrossfadeTime = 0.0f;
    mState = eComplete;
    mpController->SetPriority(mpController->GetPriority() + 1);
    // The fade fills what is left: at 7.5 s of a 10 s chore it lasts 2.5 s.
    mpController->StopWithFadeOut(mpController->GetLength() - mpController->GetTime(), 0);
}
