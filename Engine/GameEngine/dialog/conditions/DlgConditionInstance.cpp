/*
 * Runs the authored conditions: each gets an instance of the matching kind, and a set instance
 * holds when all its instances do. Rules are tested afresh on each call, time instances add up
 * scaled clock time between calls, and input instances look up a flag by their id. Those flags
 * live in one process-wide map, which lets outside code select an input knowing only its id.
 * Evaluating a time instance changes it, so its progress depends on being called.
 */
#include "dialog/conditions/DlgConditionInstance.h"

#include "containers/Map.h"
#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "dialog/runtime/execution/DlgContext.h"

namespace {

// Both hooks are optional: without a clock the timer's cycles are read, and without a scene factor
// no extra scaling is applied.
DlgConditionInstanceTime::ClockSource gDlgConditionClock = nullptr;
DlgConditionInstanceTime::SceneFactorSource gDlgConditionSceneFactor = nullptr;

uint64_t DlgConditionNow() { return gDlgConditionClock != nullptr ? gDlgConditionClock() : Timer::ReadCycles(); }

UID::Generator& DlgInputConditionIDs() {
    static UID::Generator sGenerator;
    return sGenerator;
}

// Has one entry per living input instance, keyed by its miUniqueID.
Map<int, bool>& DlgInputConditionStates() {
    static Map<int, bool> sStates;
    return sStates;
}

}  // namespace

// ---- Rule --------------------------------------------------------------------------------------

bool DlgConditionInstanceRule::Evaluate(const Ptr<DlgContext>& /*context*/) {
    // A missing condition or one of another class makes the cast null, and the result is false.
    auto* rule = dynamic_cast<DlgConditionRule*>(mpCondition.Get());
    return rule != nullptr && rule->mRule.TestConditions();
}

// ---- Time --------------------------------------------------------------------------------------

DlgConditionInstanceTime::DlgConditionInstanceTime(DlgCondition* condition)
    : DlgConditionInstance(condition), mMarkTime(DlgConditionNow()) {
    // Stays inactive until SetActive(true), which also takes a new time mark.
    mbActive = false;
}

const DlgConditionTime* DlgConditionInstanceTime::GetTime() const {
    return dynamic_cast<const DlgConditionTime*>(mpCondition.Get());
}

// Adds the time since the last mark, scaled by the factors in force now. With mSeconds 1.0 and
// calls 0.5 s apart, a scale of 1 passes on the second call; a scale of 0.5 adds 0.25 each and
// passes on the fourth.
bool DlgConditionInstanceTime::Evaluate(const Ptr<DlgContext>& /*context*/) {
    if (!mbActive || mbPaused)
        return false;
    const DlgConditionTime* time = GetTime();
    if (time == nullptr || time->mDurationClass == DlgConditionTime::eIndefinitely)
        return false;
    const uint64_t now = DlgConditionNow();
    double dt = static_cast<double>(now - mMarkTime) * Timer::GetSecondsPerCycle();
    // Moving the mark keeps the same span from being counted twice.
    mMarkTime = now;
    dt *= FrameTimer::Get().GetTimeScale();
    if (gDlgConditionSceneFactor != nullptr)
        dt *= gDlgConditionSceneFactor();
    mElapsed += static_cast<float>(dt);
    return mElapsed >= time->mSeconds;
}

// Activating restarts the count from zero, even when already active; deactivating keeps mElapsed.
void DlgConditionInstanceTime::SetActive(bool active) {
    mbActive = active;
    if (active) {
        mMarkTime = DlgConditionNow();
        mElapsed = 0.0f;
    }
}

void DlgConditionInstanceTime::Pause() {
    // Banks the time up to now. This must come before the flag is set, because Evaluate returns
    // early once paused.
    Evaluate(nullptr);
    mbPaused = true;
}

void DlgConditionInstanceTime::Resume() {
    mbPaused = false;
    // A new mark leaves the paused span out: paused at 0.5 s and resumed 10 s later, the count
    // goes on from 0.5.
    mMarkTime = DlgConditionNow();
}

float DlgConditionInstanceTime::GetRemainingSeconds() const {
    const DlgConditionTime* time = GetTime();
    if (time == nullptr || time->mDurationClass == DlgConditionTime::eIndefinitely)
        return kIndefiniteRemaining;
    // Reflects the last Evaluate, not the present clock, and can fall below zero: 1.0 minus 1.25
    // elapsed gives -0.25.
    return time->mSeconds - mElapsed;
}

float DlgConditionInstanceTime::GetDurationSeconds() const {
    const DlgConditionTime* time = GetTime();
    if (time == nullptr || time->mDurationClass == DlgConditionTime::eIndefinitely)
        return -1.0f;
    return time->mSeconds;
}

// A source must count in timer cycles, since differences are multiplied by GetSecondsPerCycle.
// Existing marks are not converted, so set it before time instances are made.
void DlgConditionInstanceTime::SetClockSource(ClockSource clock) { gDlgConditionClock = clock; }
void DlgConditionInstanceTime::SetSceneFactorSource(SceneFactorSource source) { gDlgConditionSceneFactor = source; }

// ---- Input -------------------------------------------------------------------------------------

DlgConditionInstanceInput::DlgConditionInstanceInput(DlgCondition* condition)
    : DlgConditionInstance(condition), UID::Owner(DlgInputConditionIDs()) {
    // The UID::Owner base has already supplied the id; the input starts unselected.
    DlgInputConditionStates()[miUniqueID] = false;
}

DlgConditionInstanceInput::~DlgConditionInstanceInput() { DlgInputConditionStates().erase(miUniqueID); }

bool DlgConditionInstanceInput::Evaluate(const Ptr<DlgContext>& /*context*/) {
    // Reading does not reset the flag: it stays selected until SetInputSelected changes it.
    return mbActive && DlgConditionSetInstance::IsInputSelected(miUniqueID);
}

// The caller owns the result. Null, or a class not tested here, gives null.
DlgConditionInstance* DlgCreateConditionInstance(DlgCondition* condition) {
    if (dynamic_cast<DlgConditionRule*>(condition) != nullptr)
        return new DlgConditionInstanceRule(condition);
    if (dynamic_cast<DlgConditionTime*>(condition) != nullptr)
        return new DlgConditionInstanceTime(condition);
    if (dynamic_cast<DlgConditionInput*>(condition) != nullptr)
        return new DlgConditionInstanceInput(condition);
    return nullptr;
}

// ---- Set ---------------------------------------------------------------------------------------

DlgConditionSetInstance::DlgConditionSetInstance(const DlgConditionSet* set) {
    if (set == nullptr)
        return;
    for (const Ptr<DlgCondition>& condition : set->mConditions) {
        DlgConditionInstance* instance = DlgCreateConditionInstance(condition.Get());
        // A condition without an instance is left out and so cannot hold the set back.
        if (instance == nullptr)
            continue;
        // Time conditions start counting here, when the set instance is made.
        instance->SetActive(true);
        mConditions.AddElement(instance);
    }
}

DlgConditionSetInstance::~DlgConditionSetInstance() { DestroyConditions(); }

// Stops at the first false, so later time instances are not updated in that call; their marks
// stay, and the next call that reaches them counts the whole gap. An empty set is true.
bool DlgConditionSetInstance::Evaluate(const Ptr<DlgContext>& context) {
    for (DlgConditionInstance* condition : mConditions)
        if (!condition->Evaluate(context))
            return false;
    return true;
}

void DlgConditionSetInstance::PauseConditions() {
    for (DlgConditionInstance* condition : mConditions)
        condition->Pause();
}

void DlgConditionSetInstance::ResumeConditions() {
    for (DlgConditionInstance* condition : mConditions)
        condition->Resume();
}

bool DlgConditionSetInstance::GetInputConditionID(int32_t& id) const {
    id = -1;
    bool found = false;
    // The loop does not stop at a match, so with several inputs the last id is returned.
    for (DlgConditionInstance* condition : mConditions)
        if (auto* input = dynamic_cast<DlgConditionInstanceInput*>(condition)) {
            id = input->miUniqueID;
            found = true;
        }
    return found;
}

// The last time condition wins. When there is none, id is -1 while remaining and duration keep the
// caller's values.
bool DlgConditionSetInstance::GetTimeConditionInfo(int32_t& id, float& remaining, float& duration) const {
    id = -1;
    bool found = false;
    for (DlgConditionInstance* condition : mConditions)
        if (auto* time = dynamic_cast<DlgConditionInstanceTime*>(condition)) {
            remaining = time->GetRemainingSeconds();
            duration = time->GetDurationSeconds();
            id = time->miUniqueID;
            found = true;
        }
    return found;
}

void DlgConditionSetInstance::DestroyConditions() {
    for (DlgConditionInstance* condition : mConditions)
        delete condition;
    // Emptying the array lets the destructor call this again without deleting twice.
    mConditions.Truncate(0);
}

void DlgConditionSetInstance::SetInputSelected(int32_t id, bool selected) {
    // Uses find rather than indexing, so an id whose instance is gone is ignored instead of
    // gaining a new entry.
    auto it = DlgInputConditionStates().find(id);
    if (it != DlgInputConditionStates().end())
        it->second = selected;
}

bool DlgConditionSetInstance::IsInputSelected(int32_t id) {
    auto it = DlgInputConditionStates().find(id);
    return it != DlgInputConditionStates().end() && it->second;
}

// A pointer's size; no members, operations or lifecycle.
MetaClassDescription* MetaTypeDescriptor<DlgConditionInstance*>::Get() {
    return MetaBuildDescription<DlgConditionInstance*>(nullptr);
}
