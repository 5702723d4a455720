#include "animation/locomotion/AgentMap.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/containers/SetDescription.h"

namespace {

void DescribeAgentMapEntry(MetaClassDescription* desc) {
    using Entry = AgentMap::AgentMapEntry;
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mzName", KV_META_OFFSET_OF(Entry, mzName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mzActor", KV_META_OFFSET_OF(Entry, mzActor), GetTypeDescription<String>());
    members.Add(sMembers[2], "mazModels", KV_META_OFFSET_OF(Entry, mazModels), GetTypeDescription<Set<String>>());
    members.Add(sMembers[3], "mazGuides", KV_META_OFFSET_OF(Entry, mazGuides), GetTypeDescription<Set<String>>());
    members.Add(sMembers[4], "mazStyleIdles", KV_META_OFFSET_OF(Entry, mazStyleIdles), GetTypeDescription<Set<String>>());
}

void DescribeAgentMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<AgentMap>::kTable;
    desc->mpExt = "amap";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "maAgents", KV_META_OFFSET_OF(AgentMap, maAgents),
                GetTypeDescription<Map<String, AgentMap::AgentMapEntry>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AgentMap::AgentMapEntry>::Get() {
    return MetaBuildDescription<AgentMap::AgentMapEntry>(&DescribeAgentMapEntry);
}

MetaClassDescription* MetaTypeDescriptor<AgentMap>::Get() {
    return MetaBuildDescription<AgentMap>(&DescribeAgentMap);
}
