#include "dialog/runtime/nodes/DlgNodeInstanceExchange.h"

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/world/Scene.h"

const Symbol& DlgNodeInstanceExchange::GeneratedChoreKey() {
    // One shared key, because storing the chore in the controller and finding it again for release
    // must use the same symbol.
    static const Symbol sKey("Exchange-generated chore");
    return sKey;
}

Handle<Chore> DlgNodeInstanceExchange::GetChoreHandle() {
    auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
    return exchange != nullptr ? exchange->mhChore : Handle<Chore>();
}

// The caller takes over the returned chore; StartChore passes it on to the controller.
Chore* DlgNodeInstanceExchange::BuildGeneratedChore() const {
    auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
    DCArray<int32_t> lines;
    if (exchange == nullptr || exchange->GetEntryIDs(DlgNodeExchange::eLine, lines) == 0)
        return nullptr;
    auto* chore = new Chore();
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);  // recomputed from its (no) resources: 0
    return chore;
}

void DlgNodeInstanceExchange::StartChore(Chore* chore, int32_t priority, bool generated) {
    DlgManager* manager = DlgManager::GetManager();
    // Set around the creation of the chore instance and put back to -1 below, whether creation
    // succeeds or not.
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = miUniqueID;
    mpController = Ptr<PlaybackController>(new PlaybackController());
    // The bottom scene's clock drives the exchange, whichever scene its agents are in.
    if (Ptr<Scene> bottom = Scene::GetBottomScene())
        mpController->SetRootOwnerObject(bottom.Get());
    if (generated) {
        mpController->mFlags.Set(kGeneratedChoreFlag);
        // On success the controller owns the chore. On failure nobody does, so it is deleted here.
        if (mpController->AddObjData<Chore>(chore, GeneratedChoreKey()) == nullptr) {
            delete chore;
            chore = nullptr;
        } else if (HandleObjectCache* cache = HandleObjectCache::Get()) {
            // A record that does not own the chore (the controller does), named after it.
            mhGeneratedChore = Handle<Chore>(cache->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(), true));
            chore->SetHandleObjectInfo(mhGeneratedChore.GetHandleObjectInfo());
        }
    }
    const Map<String, String>& remap = DlgNodeExchange::GetChoreAgentRemap();
    // The agent remap applies to authored chores only, and null is passed when the map is empty.
    const Map<String, String>* used = !generated && !remap.empty() ? &remap : nullptr;
    // A failed creation discards the controller for an authored chore; a generated one keeps it,
    // since the controller alone is enough for the node to run.
    if (ChoreInst::Create(chore, nullptr, priority, used, mpController.Get(), false, true, 0xFFFFFFFFu) == nullptr &&
        !generated)
        mpController = nullptr;
    if (manager != nullptr)
        manager->mChoreOwnerInstanceID = -1;
}

// Runs before the base destructor lets go of mpController, so the chore can still be reached
// through it.
DlgNodeInstanceExchange::~DlgNodeInstanceExchange() { ReleaseGeneratedChoreRecord(); }

// Can be called repeatedly: after the first release the handle is empty and the call returns at
// once.
void DlgNodeInstanceExchange::ReleaseGeneratedChoreRecord() {
    if (mhGeneratedChore.GetHandleObjectInfo() == nullptr)
        return;
    // The chore's link is cleared before the handle is dropped, so the chore never points at a
    // record that has gone.
    if (Chore* chore = mpController ? mpController->GetObjData<Chore>(GeneratedChoreKey()) : nullptr)
        chore->SetHandleObjectInfo(nullptr);
    mhGeneratedChore = Handle<Chore>();  // the record leaves the cache with its last handle
}

void DlgNodeInstanceExchange::StopPlayback() {
    // Has to precede the base call, which clears mpController and with it the way to the generated
    // chore.
    ReleaseGeneratedChoreRecord();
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
        // Stands unless a controller comes out of StartChore below; an exchange with neither a
        // usable chore nor lines thus completes here.
        mState = eComplete;
        auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
        if (exchange == nullptr)
            return mState;
        Handle<Chore> authored = exchange->mhChore;
        // An authored handle that yields no object falls through to the generated chore, just like
        // an empty one.
        if (Chore* chore = authored.GetObject()) {
            // The cast drops the fraction: a priority of 2.7 plays at 2.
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
        // After a crossfade the controller is normally still fading, so it is kept rather than
        // stopped here.
        if (mpController && mpController->IsStopped()) {
            StopPlayback();
            mState = eComplete;
        }
    }
    return mState;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceExchange>& instance) { VisitNodeInstance(instance); }
