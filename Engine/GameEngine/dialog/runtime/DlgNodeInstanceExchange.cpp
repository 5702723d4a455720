#include "dialog/runtime/DlgNodeInstanceExchange.h"

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/DlgManager.h"

const Symbol& DlgNodeInstanceExchange::GeneratedChoreKey() {
    static const Symbol sKey("Exchange-generated chore");
    return sKey;
}

Handle<Chore> DlgNodeInstanceExchange::GetChoreHandle() {
    auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
    return exchange != nullptr ? exchange->mhChore : Handle<Chore>();
}

Chore* DlgNodeInstanceExchange::BuildGeneratedChore() const {
    auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
    DCArray<int32_t> lines;
    // Without line entries there is nothing to stand in for, and the null result lets Update
    // complete the node at once.
    if (exchange == nullptr || exchange->GetEntryIDs(DlgNodeExchange::eLine, lines) == 0)
        return nullptr;
    auto* chore = new Chore();
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);  // recomputed from its (no) resources: 0
    return chore;
}

void DlgNodeInstanceExchange::StartChore(Chore* chore, int32_t priority, bool generated) {
    // The manager holds this instance's id only while the chore is being created; it goes back to
    // -1 at the end.
    DlgManager* manager = DlgManager::GetManager();
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = miUniqueID;
    mpController = Ptr<PlaybackController>(new PlaybackController());
    if (generated) {
        mpController->mFlags.Set(kGeneratedChoreFlag);
        if (mpController->AddObjData<Chore>(chore, GeneratedChoreKey()) == nullptr)
            delete chore;
    }
    const Map<String, String>& remap = DlgNodeExchange::GetChoreAgentRemap();
    // Agent names are remapped for authored chores only, and an empty map is passed as null.
    const Map<String, String>* used = !generated && !remap.empty() ? &remap : nullptr;
    // A failed creation drops the controller of an authored chore, so the node completes; a
    // generated one keeps its controller and still goes to running.
    if (ChoreInst::Create(chore, nullptr, priority, used, mpController.Get(), false, true, 0xFFFFFFFFu) == nullptr &&
        !generated)
        mpController = nullptr;
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = -1;
}

void DlgNodeInstanceExchange::StopPlayback() {
    if (mpController && !mpController->IsStopped())
        mpController->mFlags.Set(ePlaybackTimeSetByScript);
    DlgNodeInstanceChorePlayer::StopPlayback();
}

int32_t DlgNodeInstanceExchange::Update() {
    if (BeginUpdate() || CompleteEvaluation())
        return mState;
    Preload();
    if (mState == eNotStarted) {
        CountStart();
        // Complete is the default outcome: only a controller left by StartChore turns it into
        // running.
        mState = eComplete;
        auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
        if (exchange == nullptr)
            return mState;
        Handle<Chore> authored = exchange->mhChore;
        if (Chore* chore = authored.GetObject()) {
            StartChore(chore, static_cast<int32_t>(exchange->mPriority), false);
        } else if (Chore* generated = BuildGeneratedChore()) {
            StartChore(generated, kGeneratedChorePriority, true);
        }
        if (mpController) {
            mpController->SetLooping(false);
            mpController->Play();
            FindCrossfadeTime();
            mState = eRunning;
        }
        return mState;
    }
    if (mState == eRunning) {
        UpdateCrossfade();
        if (mpController && mpController->IsStopped()) {
            StopPlayback();
            mState = eComplete;
        }
    }
    return mState;
}
