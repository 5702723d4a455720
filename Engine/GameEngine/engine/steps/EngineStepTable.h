#pragma once
// An ordered table of named engine steps: the engine's initialisation, its shutdown and the
// updates of one frame are each such a table, run step by step in their fixed order.
//
// Each step holds up to kMaxFunctions functions, run in the order they were added. The shell
// adds the work of the areas below it (core, meta, resource) when it builds a table; an area
// above the shell (scripts, scenes, the renderer, ...) adds its own work to a step by name
// through its registration function, which the program calls in link order, so the shell
// never includes a higher area. A step with no function runs nothing.
//
// A step observer, when set, is told the name of every step as it starts, also of steps with
// nothing to run: tests record the order with it.
#include <cstdint>

class EngineStepTable {
public:
    using StepFunction = void (*)();
    using StepObserver = void (*)(const EngineStepTable& table, const char* stepName, void* user);
    static constexpr int32_t kMaxFunctions = 8;

    // A table named `name` over `count` step names (kept by pointer: literals).
    EngineStepTable(const char* name, const char* const* stepNames, int32_t count);
    EngineStepTable(const EngineStepTable&) = delete;
    EngineStepTable& operator=(const EngineStepTable&) = delete;
    ~EngineStepTable();

    // The index of step `stepName`, -1 when the table has none of that name.
    int32_t Find(const char* stepName) const;
    // Appends `function` to step `stepName`. False (with a console message) for an unknown
    // name, a null function, a function the step holds already, or a full step.
    bool Add(const char* stepName, StepFunction function);
    // As Add, but `function` runs before the step's other functions (work that must come
    // first in a step the shell fills itself).
    bool AddFirst(const char* stepName, StepFunction function);
    // Takes `function` out of step `stepName`; false when the step does not hold it.
    bool Remove(const char* stepName, StepFunction function);
    // Empties every step.
    void Clear();

    // Runs step `index`: tells the observer, then calls the step's functions in order.
    void Run(int32_t index) const;
    // Runs every step in order.
    void RunAll() const;

    const char* GetName() const { return mpName; }
    int32_t GetCount() const { return mCount; }
    const char* GetStepName(int32_t index) const;
    // Functions held by step `index` (0 for an index outside the table).
    int32_t GetFunctionCount(int32_t index) const;

    // The process-wide observer of every table (null for none).
    static void SetObserver(StepObserver observer, void* user);
    // Tells the observer about `stepName` without running anything: the frame driver reports
    // its fixed in-between work (property deliveries, queued-action passes) this way.
    void Report(const char* stepName) const;

private:
    bool Insert(const char* stepName, StepFunction function, bool first);

    struct Step {
        const char* mpName;
        StepFunction mFunctions[kMaxFunctions];
        int32_t mFunctionCount;
    };

    const char* mpName;
    Step* mpSteps;
    int32_t mCount;
};
