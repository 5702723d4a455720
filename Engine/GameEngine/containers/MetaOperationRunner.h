#pragma once
// How a container runs a meta operation on one of its elements or keys: the type's own
// operation for the id, or the meta core's default for that id. The meta core installs the
// runner when it starts (it sits above the containers); until then no operation runs.
class MetaClassDescription;

// The meta operation ids that the containers use.
enum ContainerMetaOperationId : int {
    eContainerOp_StateCrc = 15,
    eContainerOp_ToString = 23,
    eContainerOp_CollectByType = 28,
};

using MetaOperationRunnerFn = int (*)(void* object, MetaClassDescription* type, int operationId, void* userData);

class MetaOperationRunner {
public:
    // Runs operation `operationId` of `type` on `object` with `userData` and returns its result
    // (1 done, 0 failed, 2 not handled). Answers 0 without running anything when no runner is
    // installed, the type is null or the object is null.
    static int Run(void* object, MetaClassDescription* type, int operationId, void* userData);
    // Installs the meta core's runner; null removes it.
    static void Install(MetaOperationRunnerFn runner);
    static bool IsInstalled();
};
