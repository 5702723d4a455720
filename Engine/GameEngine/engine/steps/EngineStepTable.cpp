/*
 * Keeps a fixed array of named steps and calls the functions registered in them. Both ways of
 * adding go through Insert, which looks the name up with Find and keeps each step's functions
 * packed at the front of its array, so mFunctionCount alone says which entries are live. Run
 * reports the step before calling its functions, and RunAll does this for the whole table in index
 * order. The observer is shared by all tables, which is why it receives the table as well.
 */
#include "engine/steps/EngineStepTable.h"

#include <cstring>

#include "core/console/ConsoleBase.h"

namespace {

EngineStepTable::StepObserver sObserver = nullptr;
void* spObserverUser = nullptr;

}  // namespace

// The step names are copied as pointers, so the strings must outlive the table. A count of zero or
// less still allocates one Step, but mCount stays 0 and nothing reaches it.
EngineStepTable::EngineStepTable(const char* name, const char* const* stepNames, int32_t count)
    : mpName(name), mpSteps(new Step[count > 0 ? count : 1]), mCount(count > 0 ? count : 0) {
    for (int32_t i = 0; i < mCount; ++i)
        mpSteps[i] = Step{stepNames[i], {}, 0};
}

EngineStepTable::~EngineStepTable() {
    delete[] mpSteps;
}

int32_t EngineStepTable::Find(const char* stepName) const {
    if (stepName == nullptr)
        return -1;
    for (int32_t i = 0; i < mCount; ++i)
        if (std::strcmp(mpSteps[i].mpName, stepName) == 0)
            return i;
    return -1;
}

bool EngineStepTable::Add(const char* stepName, StepFunction function) {
    return Insert(stepName, function, false);
}

bool EngineStepTable::AddFirst(const char* stepName, StepFunction function) {
    return Insert(stepName, function, true);
}

bool EngineStepTable::Insert(const char* stepName, StepFunction function, bool first) {
    const int32_t index = Find(stepName);
    if (index < 0 || function == nullptr) {
        // A misspelt step would silently drop an area's start-up work: say so loudly.
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "%s: no step '%s' to add to\n", mpName,
                                    stepName != nullptr ? stepName : "(null)");
        return false;
    }
    Step& step = mpSteps[index];
    // A step holds a function at most once, which lets Remove stop at its first match.
    for (int32_t i = 0; i < step.mFunctionCount; ++i)
        if (step.mFunctions[i] == function)
            return false;
    if (step.mFunctionCount == kMaxFunctions) {
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "%s: step '%s' is full\n", mpName, stepName);
        return false;
    }
    if (first) {
        // Shifts from the back so no entry is overwritten before it is copied: adding c in front
        // of {a, b} moves b to 2, then a to 1, then stores c at 0.
        for (int32_t i = step.mFunctionCount; i > 0; --i)
            step.mFunctions[i] = step.mFunctions[i - 1];
        step.mFunctions[0] = function;
        ++step.mFunctionCount;
        return true;
    }
    step.mFunctions[step.mFunctionCount++] = function;
    return true;
}

bool EngineStepTable::Remove(const char* stepName, StepFunction function) {
    const int32_t index = Find(stepName);
    if (index < 0)
        return false;
    Step& step = mpSteps[index];
    for (int32_t i = 0; i < step.mFunctionCount; ++i) {
        if (step.mFunctions[i] != function)
            continue;
        // Closes the gap and keeps the remaining functions in their order.
        for (int32_t j = i + 1; j < step.mFunctionCount; ++j)
            step.mFunctions[j - 1] = step.mFunctions[j];
        --step.mFunctionCount;
        return true;
    }
    return false;
}

void EngineStepTable::Clear() {
    // Old pointers stay in the arrays but lie beyond the count, so they are never called.
    for (int32_t i = 0; i < mCount; ++i)
        mpSteps[i].mFunctionCount = 0;
}

void EngineStepTable::Run(int32_t index) const {
    if (index < 0 || index >= mCount)
        return;
    const Step& step = mpSteps[index];
    Report(step.mpName);
    // Read the count each time: a step may add work to itself for its next run, not this one.
    const int32_t count = step.mFunctionCount;
    // The second bound covers a step that shrinks while it runs: if the first of three functions
    // clears the table, the count drops to 0 and the loop ends.
    for (int32_t i = 0; i < count && i < step.mFunctionCount; ++i)
        step.mFunctions[i]();
}

void EngineStepTable::RunAll() const {
    for (int32_t i = 0; i < mCount; ++i)
        Run(i);
}

const char* EngineStepTable::GetStepName(int32_t index) const {
    return index >= 0 && index < mCount ? mpSteps[index].mpName : nullptr;
}

int32_t EngineStepTable::GetFunctionCount(int32_t index) const {
    return index >= 0 && index < mCount ? mpSteps[index].mFunctionCount : 0;
}

void EngineStepTable::SetObserver(StepObserver observer, void* user) {
    sObserver = observer;
    spObserverUser = user;
}

void EngineStepTable::Report(const char* stepName) const {
    if (sObserver != nullptr)
        sObserver(*this, stepName, spObserverUser);
}
