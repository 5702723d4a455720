#pragma once
// Lets code below the meta layer run a meta operation on an object it holds with its type
// description: the type's own operation for the id, or the meta core's default for the id.
// The meta core installs its runner (Meta_RunOperation) when it starts; until then nothing
// runs. The containers walk their elements this way.
#include <cstdint>

class MetaClassDescription;
struct MetaMemberRecord;

class MetaOperationHook {
public:
    using Runner = int (*)(int32_t id, void* object, MetaClassDescription* type, MetaMemberRecord* member,
                           void* userData);

    // Runs operation `id` on `object` of `type` and answers its result (1 done, 0 failed,
    // 2 not handled). Answers 0, running nothing, when no runner is installed or the object
    // or the type is null.
    static int Run(int32_t id, void* object, MetaClassDescription* type, MetaMemberRecord* member, void* userData);
    // Installs the meta core's runner (null removes it). Any thread, any time.
    static void Install(Runner runner);
    static bool IsInstalled();
};
