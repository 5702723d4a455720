#pragma once
// The runtime state of a condition set while something waits on it (a wait node, an offered
// choice): one condition instance per authored condition, in order. A rule condition tests its
// rule each time; a time condition counts game-scaled seconds from the moment the set instance
// is built (paused time not counted; nothing while the bottom scene is inactive); an input
// condition is met once a script selects its id. Input ids are process-wide and consecutive
// from 1.
//
// The clock and the scene's time factor are injectable: tests drive time by hand, and the
// scene layer, which sits above the dialogs, supplies its bottom scene's factor.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/text/MetaTypeName.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/ids/UID.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DlgContext;

class DlgConditionInstance {
public:
    explicit DlgConditionInstance(DlgCondition* condition) : mpCondition(condition) {}
    virtual ~DlgConditionInstance() = default;
    DlgConditionInstance(const DlgConditionInstance&) = delete;
    DlgConditionInstance& operator=(const DlgConditionInstance&) = delete;

    virtual bool Evaluate(const Ptr<DlgContext>& context) = 0;
    virtual void SetActive(bool active) { mbActive = active; }
    virtual void Pause() {}
    virtual void Resume() {}

    bool mbActive = true;
    WeakPtr<DlgCondition> mpCondition;
};

class DlgConditionInstanceRule : public DlgConditionInstance {
public:
    using DlgConditionInstance::DlgConditionInstance;
    bool Evaluate(const Ptr<DlgContext>& context) override;
};

class DlgConditionInstanceTime : public DlgConditionInstance, public UID::Owner {
public:
    // Remaining seconds reported for a wait without end.
    static constexpr float kIndefiniteRemaining = 10000.0f;
    using ClockSource = uint64_t (*)();
    // The bottom scene's factor: its time scale, 0 while it is inactive, 1 without one.
    using SceneFactorSource = float (*)();

    explicit DlgConditionInstanceTime(DlgCondition* condition);
    bool Evaluate(const Ptr<DlgContext>& context) override;
    void SetActive(bool active) override;
    void Pause() override;
    void Resume() override;
    float GetRemainingSeconds() const;
    float GetDurationSeconds() const;

    // Null restores the engine's counter (ticks of Timer::GetSecondsPerCycle seconds).
    static void SetClockSource(ClockSource clock);
    static void SetSceneFactorSource(SceneFactorSource source);

    uint64_t mMarkTime = 0;
    float mElapsed = 0.0f;
    bool mbPaused = false;

private:
    const DlgConditionTime* GetTime() const;
};

class DlgConditionInstanceInput : public DlgConditionInstance, public UID::Owner {
public:
    explicit DlgConditionInstanceInput(DlgCondition* condition);
    ~DlgConditionInstanceInput() override;
    bool Evaluate(const Ptr<DlgContext>& context) override;
};

// Makes the instance of `condition`'s kind; null for an unknown kind.
DlgConditionInstance* DlgCreateConditionInstance(DlgCondition* condition);

class DlgConditionSetInstance {
public:
    explicit DlgConditionSetInstance(const DlgConditionSet* set);
    virtual ~DlgConditionSetInstance();
    DlgConditionSetInstance(const DlgConditionSetInstance&) = delete;
    DlgConditionSetInstance& operator=(const DlgConditionSetInstance&) = delete;

    // Every condition in order, stopping at the first false; an empty set holds.
    bool Evaluate(const Ptr<DlgContext>& context);
    void PauseConditions();
    void ResumeConditions();
    // The id of the (last) input condition, -1 and false without one.
    bool GetInputConditionID(int32_t& id) const;
    // The (last) time condition's id, seconds left and duration; false without one.
    bool GetTimeConditionInfo(int32_t& id, float& remaining, float& duration) const;
    void DestroyConditions();
    // Marks the input condition `id` (selected by a script); unknown ids change nothing.
    static void SetInputSelected(int32_t id, bool selected);
    static bool IsInputSelected(int32_t id);

    DCArray<DlgConditionInstance*> mConditions;
};

// The set instance's array is described like every container (with the condition set's
// description); its element is a plain pointer.
KV_META_CLASS_NAME(DlgConditionInstance)
KV_META_DECLARE_TYPE(DlgConditionInstance*)
