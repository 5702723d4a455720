// The game-data tool's reader of agent map sources ("*.amap.txt", GameData/AgentMapSource.h):
// any text either builds a map or is refused with a message. A map it builds answers the
// lookups of the dialog and style code and is written out, as the tool writes it.
#include <string>

#include "FuzzSupport.h"
#include "GameData/AgentMapSource.h"
#include "animation/locomotion/AgentMap.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    AgentMap map;
    std::string error;
    if (!BuildAgentMapFromText(std::string(reinterpret_cast<const char*>(data), size), map, &error))
        return 0;
    for (const auto& [key, entry] : map.maAgents) {
        (void)map.ActorToAgent(entry.mzActor);
        for (String model = map.AgentToModels(key); !model.empty(); model = map.AgentToModels(key, &model))
            (void)map.ModelToAgents(model);
        (void)map.GetAgentStyleGuideName(key, true);
    }
    (void)map.ComputeCRC();
    MetaStream out;
    if (out.OpenOnStorage(FuzzMetaStorage(nullptr, 0), eMetaStream_Write, MetaStreamOpenParams()))
        (void)Meta_SerializeFull(&out, &map, GetTypeDescription<AgentMap>());
    out.Close();
    return 0;
}
