// Chores read from the binary meta stream: the chore's members, its resources with their
// embedded objects (animations, cuts, sub-chores, look-at objects), link resolution over the
// cuts, and its agents. The whole input is one stream image read into a Chore.
#include "FuzzSupport.h"
#include "animation/chores/Chore.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/ResourceOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        Animation_RegisterTypeOperations();  // chores, the animated values of their curves
        Meta_RegisterResourceOperations();   // records dispose of the embedded objects they own
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams{}))
        return 0;
    Chore chore;
    Meta_SerializeFull(&stream, &chore, GetTypeDescription<Chore>());
    stream.Close();
    chore.IsSilent();
    chore.GetMasterCut();
    chore.LoadDependants();
    return 0;
}
