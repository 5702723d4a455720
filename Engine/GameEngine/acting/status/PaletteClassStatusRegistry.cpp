// The registry of palette-class statuses: per style-idle slot (1 to 4) a map from the agent's
// key ("<agent>:<scene>") to its statuses in the order they were made, the last being the
// slot's latest. The registry owns the statuses. The maps and the monitor are start-up
// globals: built before the engine starts (or on first use, in a program that registers no
// globals) and destroyed, every status first, after it has shut down; a palette class
// destroyed after that finds no registry and has no statuses to take along.
#include "acting/props/ActingPreferences.h"
#include "acting/status/PaletteClassStatus.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/StartupGlobals.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Scene.h"

namespace {

using Status = ActingPaletteClass::PaletteClassStatus;
using StatusArray = DCArray<Ptr<Status>>;
using StatusMap = Map<String, StatusArray>;

StatusMap* gRegistrySlots = nullptr;  // kStatusSlots maps while built
void (*gStyleIdlesOffHook)(PropertySet& props) = nullptr;
ActingPaletteClass::PaletteClassMonitor* gPaletteClassMonitor = nullptr;

// The maps, built on first use.
StatusMap* RegistrySlots() {
    if (gRegistrySlots == nullptr)
        gRegistrySlots = new StatusMap[ActingPaletteClass::kStatusSlots];
    return gRegistrySlots;
}

StatusMap* RegistrySlot(int slot) {
    return slot >= 1 && slot <= ActingPaletteClass::kStatusSlots ? &RegistrySlots()[slot - 1] : nullptr;
}

// Every array, in slot, key and array order; nothing once the maps are gone.
template <typename Visit>
void RegistryForEachArray(Visit visit) {
    if (gRegistrySlots == nullptr)
        return;
    for (int slot = 0; slot < ActingPaletteClass::kStatusSlots; ++slot)
        for (auto& [key, statuses] : gRegistrySlots[slot])
            visit(statuses);
}

// Deletes the statuses `doomed` picks, later elements moving down.
template <typename Pick>
void RegistryDeleteWhere(Pick doomed) {
    RegistryForEachArray([&](StatusArray& statuses) {
        int index = 0;
        while (index < statuses.GetSize()) {
            Status* status = statuses[index].Get();
            if (!doomed(*status)) {
                ++index;
                continue;
            }
            statuses.RemoveElement(index);
            delete status;
        }
    });
}

bool RegistryPreferenceFloat(const char* key, float& out) {
    PropertySet* preferences = ActingPreferences::Get();
    const float* value = preferences != nullptr ? preferences->GetKeyValue<float>(Symbol(key), true) : nullptr;
    if (value != nullptr)
        out = *value;
    return value != nullptr;
}

bool RegistryFixPopIn() {
    PropertySet* preferences = ActingPreferences::Get();
    const bool* value =
        preferences != nullptr ? preferences->GetKeyValue<bool>(Symbol("Fix Pop In Additive Idle Transitions"), true)
                               : nullptr;
    return value != nullptr && *value;
}

// The latest status fades out over the out-time override, else its group's own time.
void RegistryFadeOutLatest(Status* latest) {
    if (latest == nullptr)
        return;
    float seconds = -1.0f;
    float override = 0.0f;
    if (RegistryPreferenceFloat("Style Idle Transition Out Time Override", override) &&
        !(override >= -1.000001f && override <= -0.999999f))
        seconds = override;
    latest->FadeOut(seconds);
}

// A new status on top of `latest` in the agent's array of `slot`; its own members are the
// caller's to fill before it starts.
Status* RegistryAddStatus(int slot, const Ptr<Agent>& agent, Status* latest, int32_t dialogInstanceID) {
    auto* status = new Status();
    (*RegistrySlot(slot))[ActingPaletteClass::MakeStatusKey(agent.Get())].AddElement(Ptr<Status>(status));
    status->mpAgent = WeakPtr<Agent>(agent.Get());
    status->mpPreviousStatus = latest != nullptr && latest->mState != Status::eFinished ? latest : nullptr;
    status->mDialogInstanceID = dialogInstanceID;
    status->mState = Status::eStarting;
    const bool fix = RegistryFixPopIn();
    Status* previous = status->mpPreviousStatus;
    status->mPriority = previous == nullptr || (slot != 1 && fix) ? Status::kBasePriority : previous->mPriority + 1;
    return status;
}

// Starts `status` and, in slot 2 with the pop-in fix, drops the one it replaces below it.
void RegistryStartStatus(int slot, Status* status) {
    Status* previous = status->mpPreviousStatus;
    status->Update();
    if (previous != nullptr && slot == 2 && RegistryFixPopIn())
        previous->SetPriority(Status::kBasePriority - 1);
}

}  // namespace

void ActingPaletteClass::PaletteClassMonitor::Update() { PurgeFinishedStatuses(); }

namespace {

void BuildStatusMaps() {
    RegistrySlots();
    // Removing every scene (also at shutdown) ends every status before its agent goes.
    Scene::AddRemoveAllHook(&ActingPaletteClass::DeleteAllStatuses);
}

void DestroyStatusMaps() {
    ActingPaletteClass::DeleteAllStatuses();
    delete[] gRegistrySlots;
    gRegistrySlots = nullptr;
}

void BuildPaletteClassMonitor() { gPaletteClassMonitor = new ActingPaletteClass::PaletteClassMonitor(); }

void DestroyPaletteClassMonitor() {
    delete gPaletteClassMonitor;
    gPaletteClassMonitor = nullptr;
}

}  // namespace

void Acting_RegisterStartupGlobals() {
    StartupGlobals::Register(StartupGlobals::eOrder_Acting, "ActingPaletteClass status maps", &BuildStatusMaps,
                             &DestroyStatusMaps);
    StartupGlobals::Register(StartupGlobals::eOrder_Acting + 1, "ActingPaletteClass::PaletteClassMonitor",
                             &BuildPaletteClassMonitor, &DestroyPaletteClassMonitor);
}

void ActingPaletteClass::SetStyleIdlesOffHook(void (*hook)(PropertySet& props)) { gStyleIdlesOffHook = hook; }

bool ActingPaletteClass::IsMonitorRunning() { return gPaletteClassMonitor != nullptr && gPaletteClassMonitor->IsInList(); }

String ActingPaletteClass::MakeStatusKey(const Agent* agent) {
    if (agent == nullptr)
        return String();
    String key = agent->GetName();
    key.append(":");
    if (const Scene* scene = agent->GetScene())
        key.append(scene->GetName());
    return key;
}

ActingPaletteClass::PaletteClassStatus* ActingPaletteClass::FindLatestStatus(int slot, const Agent* agent) {
    StatusMap* map = gRegistrySlots != nullptr ? RegistrySlot(slot) : nullptr;
    if (map == nullptr)
        return nullptr;
    const auto found = map->find(MakeStatusKey(agent));
    if (found == map->end() || found->second.IsEmpty())
        return nullptr;
    return found->second[found->second.GetSize() - 1].Get();
}

int32_t ActingPaletteClass::CountStatuses(int slot, const String& key) {
    StatusMap* map = gRegistrySlots != nullptr ? RegistrySlot(slot) : nullptr;
    const auto found = map != nullptr ? map->find(key) : StatusMap::iterator();
    return map != nullptr && found != map->end() ? found->second.GetSize() : 0;
}

bool ActingPaletteClass::StartPaletteClass(int slot, const Ptr<Agent>& agent, const Handle<StyleGuide>& styleGuide,
                                           ActingPaletteClass* paletteClass, int32_t groupID,
                                           int32_t dialogInstanceID) {
    if (RegistrySlot(slot) == nullptr)
        return false;  // the registry keeps slots 1 to 4 only
    if (paletteClass != nullptr && groupID == -1) {
        const ActingPaletteGroup* group = paletteClass->GetDefaultPaletteGroup();
        groupID = group != nullptr ? group->miUniqueID : -1;
    }
    if (paletteClass != nullptr && paletteClass->FindPaletteGroup(groupID) == nullptr)
        return false;  // no status can play a group that does not exist
    Status* latest = FindLatestStatus(slot, agent.Get());
    if (latest != nullptr && latest->mMode == Status::eModeGroup && paletteClass != nullptr &&
        latest->mpPaletteClass == paletteClass && latest->mPaletteGroupID == groupID) {
        if (latest->mState != Status::eFadingOut && latest->mState != Status::eFinished)
            return false;
        latest->mState = Status::eStarting;
        latest->Start();
    }
    if (paletteClass == nullptr) {
        RegistryFadeOutLatest(latest);
        return true;
    }
    Status* status = RegistryAddStatus(slot, agent, latest, dialogInstanceID);
    status->mpPaletteClass = paletteClass;
    status->mPaletteGroupID = groupID;
    status->mhStyleGuide = styleGuide;
    status->mIdle.Clear();
    status->mMode = Status::eModeGroup;
    RegistryStartStatus(slot, status);
    return true;
}

bool ActingPaletteClass::StartIdle(int slot, const Ptr<Agent>& agent, const AnimOrChore& idle,
                                   int32_t dialogInstanceID) {
    if (RegistrySlot(slot) == nullptr)
        return false;
    Status* latest = FindLatestStatus(slot, agent.Get());
    if (latest != nullptr && latest->mMode == Status::eModeIdle && !(latest->mIdle.GetObjectName() == Symbol()) &&
        latest->mIdle.GetObjectAddress() == idle.GetObjectAddress())
        return false;
    if (idle.GetObjectName() == Symbol()) {
        RegistryFadeOutLatest(latest);
        return true;
    }
    Status* status = RegistryAddStatus(slot, agent, latest, dialogInstanceID);
    status->mIdle = idle;
    status->mMode = Status::eModeIdle;
    RegistryStartStatus(slot, status);
    return true;
}

void ActingPaletteClass::StopForDialogInstance(int32_t dialogInstanceID) {
    for (int slot = 0; slot < kStatusSlots && gRegistrySlots != nullptr; ++slot) {
        for (auto& [key, statuses] : gRegistrySlots[slot]) {
            Status* lastMatch = nullptr;
            for (int index = 0; index < statuses.GetSize(); ++index) {
                Status* status = statuses[index].Get();
                if (status->mDialogInstanceID != dialogInstanceID)
                    continue;
                status->FadeOut(-1.0f);
                if (status->mpPreviousStatus != nullptr)
                    status->mpPreviousStatus->FadeOut(0.01f);
                status->mState = Status::ePlaying;
                status->CallFinishedCallbacks();
                status->Detach();
                lastMatch = status;
            }
            Agent* agent = lastMatch != nullptr ? lastMatch->mpAgent.Get() : nullptr;
            if (agent == nullptr || agent->GetAgentProperties() == nullptr)
                continue;
            // The style module's switch: its idles stay off until a script turns them on.
            if (gStyleIdlesOffHook != nullptr)
                gStyleIdlesOffHook(*agent->GetAgentProperties());
            else
                agent->GetAgentProperties()->SetKeyValue(Symbol("Style Idles On"), false, true);
            ClearStyleIdleKeys(agent->GetAgentPropertiesHandle());
        }
    }
    PurgeFinishedStatuses();
}

void ActingPaletteClass::ClearStyleIdleKeys(const Handle<PropertySet>& props) {
    PropertySet* set = props.GetObject();
    if (set == nullptr)
        return;
    static constexpr const char* kKeys[] = {"Style Idle",  "Style Guide",  "Style Idle2", "Style Guide2",
                                            "Style Idle3", "Style Guide3", "Style Idle4", "Style Guide4",
                                            "Style Idle5", "Style Guide5"};
    for (const char* key : kKeys)
        set->SetKeyValue(Symbol(key), String(), true);
}

void ActingPaletteClass::PurgeFinishedStatuses() {
    RegistryDeleteWhere([](const Status& status) { return status.mState == Status::eFinished; });
}

void ActingPaletteClass::DeleteAllStatuses() {
    RegistryDeleteWhere([](const Status&) { return true; });
}

void ActingPaletteClass::DeleteStatusesOfClass(const ActingPaletteClass* paletteClass) {
    RegistryDeleteWhere([paletteClass](const Status& status) { return status.mpPaletteClass == paletteClass; });
}

void ActingPaletteClass::AdvanceAllStatuses(float seconds) {
    // Only the statuses' own controllers step (a chore idle's resource controllers follow
    // their parent's time); every other controller is left to the frame.
    RegistryForEachArray([seconds](StatusArray& statuses) {
        for (int index = 0; index < statuses.GetSize(); ++index) {
            Status* status = statuses[index].Get();
            if (const Ptr<PlaybackController> controller = status->mpController)
                controller->Advance(seconds, seconds);
            status->Update();
        }
    });
}
