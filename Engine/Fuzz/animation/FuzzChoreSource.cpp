// The readable chore, animation, skeleton and blend-graph sources of the game-data tool (JSON),
// each input built into a Chore, an Animation, a Skeleton, a BlendGraph and a BlendGraphManager
// as the tool builds them. An animation it builds is written and read back by the engine's
// reader: what the tool writes, the engine reads.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "GameData/ChoreSource.h"
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
#include "animation/chores/Chore.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceAddress.h"

namespace {

void ExpectAnimationReadsBack(Animation& animation) {
    MetaStream out;
    const ResourceAddress address(Symbol("fuzz.anm"), ResourceAddress::eScheme_Memory);
    if (!out.OpenInMemory(address, MetaStreamOpenParams()) ||
        Meta_SerializeFull(&out, &animation, GetTypeDescription<Animation>()) != eMetaOp_Succeed)
        std::abort();
    Ptr<DataStream> written = out.CloseAndDetachStream();
    MetaStream in;
    Animation read;
    if (!in.OpenOnStream(written, eMetaStream_Read, MetaStreamOpenParams()) ||
        Meta_SerializeFull(&in, &read, GetTypeDescription<Animation>()) != eMetaOp_Succeed ||
        read.mValues.GetSize() != animation.mValues.GetSize())
        std::abort();
    in.Close();
}

}  // namespace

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
    if (BuildAnimationFromJson(text, "fuzz.anm", animation, &error))
        ExpectAnimationReadsBack(animation);
    Skeleton skeleton;
    BuildSkeletonFromJson(text, skeleton, &error);
    BlendGraph graph;
    BuildBlendGraphFromJson(text, graph, &error);
    BlendGraphManager manager;
    BuildBlendGraphManagerFromJson(text, manager, &error);
    return 0;
}
