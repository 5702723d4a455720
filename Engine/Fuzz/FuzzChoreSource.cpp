// The readable chore source of the game-data tool (JSON: resources, blocks, curves, agents),
// built into a Chore as the tool builds it.
#include <string>

#include "FuzzSupport.h"
#include "GameData/ChoreSource.h"
#include "animation/chores/Chore.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "resource/handles/ResourceOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        Animation_RegisterTypeOperations();
        Meta_RegisterResourceOperations();
        return true;
    }();
    (void)sRegistered;
    Chore chore;
    std::string error;
    BuildChoreFromJson(std::string(reinterpret_cast<const char*>(data), size), "fuzz.chore", chore, &error);
    return 0;
}
