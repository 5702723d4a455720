// The stored layouts of game data above the resource area: scenes, save games, cameras, walk
// boxes and walk paths, animations and their key tracks, agent maps, locomotion data,
// transition maps, voice data, clip filters, rule sets, textures, meshes and mesh records, mesh
// render instances, skeleton instances, the inverse-kinematics chore modules, walk animators,
// triangle sets, blend graphs and their managers, and the keyframed values of every animated
// type, read from the binary meta stream.
// The first two bytes pick the type among every registered readable type.
#include "FuzzSupport.h"
#include "GameTypeRegistration.h"
#include "meta/reflection/values/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        FuzzRegisterGameTypes();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    FuzzReadPickedType(stream, data, size);
    return 0;
}
