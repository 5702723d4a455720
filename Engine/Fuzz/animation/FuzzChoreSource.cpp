// The readable chore, animation, skeleton and blend-graph sources of the game-data tool (JSON),
// each input built into a Chore, an Animation, a Skeleton, a BlendGraph and a BlendGraphManager
// as the tool builds them.
#include <string>

#include "FuzzSupport.h"
#include "GameData/ChoreSource.h"
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    Chore chore;
    std::string error;
    BuildChoreFromJson(text, "fuzz.chore", chore, &error);
    Animation animation;
    BuildAnimationFromJson(text, "fuzz.anm", animation, &error);
    Skeleton skeleton;
    BuildSkeletonFromJson(text, skeleton, &error);
    BlendGraph graph;
    BuildBlendGraphFromJson(text, graph, &error);
    BlendGraphManager manager;
    BuildBlendGraphManagerFromJson(text, manager, &error);
    return 0;
}
