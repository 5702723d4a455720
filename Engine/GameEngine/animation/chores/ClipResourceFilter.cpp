/*
 * Answers which agents of a chore, and which of their resources, take part, and describes the
 * three types to the meta system. Queries run in two levels: the agent lookup yields a yes or no
 * plus an optional clip filter, and the resource test is put to that filter only when there is
 * one. The describe callbacks below are handed to MetaBuildDescription by the Get functions. Two
 * of them also register a convert operation, through which values stored in an older form are
 * turned into the present types.
 */
#include "animation/chores/ClipResourceFilter.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/containers/SetDescription.h"

// The included list is searched first, so an agent on both lists is included with its own filter.
// With "A" included, "B" excluded and exclusive mode on, "A" gives its filter, "B" gives false,
// and "C" gives true with a null filter. The pointer handed out points into mIncludedAgents, so it
// must not be used after that entry is removed.
bool PerAgentClipResourceFilter::IsAgentIncluded(const String& agent, const ClipResourceFilter** pOutFilter) const {
    *pOutFilter = nullptr;
    auto listed = mIncludedAgents.find(agent);
    if (listed != mIncludedAgents.end()) {
        *pOutFilter = &listed->second;
        return true;
    }
    return mbExclusiveMode && !mExcludedAgents.contains(agent);
}

// For callers that need only the yes or no; the filter found on the way is dropped.
bool PerAgentClipResourceFilter::IsAgentIncluded(const String& agent) const {
    const ClipResourceFilter* filter = nullptr;
    return IsAgentIncluded(agent, &filter);
}

bool PerAgentClipResourceFilter::Passes(const String& agent, const Symbol& resource) const {
    const ClipResourceFilter* filter = nullptr;
    if (!IsAgentIncluded(agent, &filter))
        return false;
    // A null filter here means the agent came in through exclusive mode without an entry of its
    // own, so nothing restricts its resources.
    return filter == nullptr || filter->Passes(resource);
}

namespace {

using OldFilterMap = Map<String, Set<Symbol>>;
using OldFilterMapNoCase = Map<String, Set<Symbol>, StringCompareCaseInsensitive>;

// The comparer only answers "less than", so equality is tested as neither text sorting before the
// other. Letter case is ignored, as it is for agent names.
bool IsClipFilterAll(const String& text) {
    const StringCompareCaseInsensitive less;
    const String all(kChoreClipFilterAll);
    return !less(text, all) && !less(all, text);
}

// One entry of the older form: the key "Chore Clip Filter All" turns exclusive mode on;
// any other key turns it off and includes the agent, with every resource when its set
// holds "Chore Clip Filter All", else with exactly the resources of its set.
void ConvertOldEntry(PerAgentClipResourceFilter& filter, const String& agent, const Set<Symbol>& resources) {
    // The mode flag belongs to the whole filter, not to the entry, so after several entries it
    // holds what the last one visited has set.
    if (IsClipFilterAll(agent)) {
        filter.mbExclusiveMode = true;
        return;
    }
    filter.mbExclusiveMode = false;
    // Looks the agent up without regard to case and creates a default filter when there is none.
    // Old keys "Bob" and "BOB" therefore share one entry, and their resource lists are joined.
    ClipResourceFilter& own = filter.mIncludedAgents[agent];
    if (resources.contains(Symbol(String(kChoreClipFilterAll)))) {
        // Exclusive mode with an empty list passes everything. The other names of the set are not
        // copied, since in this mode they would be blocked instead of passed.
        own.mbExclusiveMode = true;
        return;
    }
    // A new ClipResourceFilter starts in exclusive mode, so without this line the names inserted
    // below would be the ones refused.
    own.mbExclusiveMode = false;
    for (const Symbol& resource : resources)
        own.mResources.insert(resource);
}

// The source arrives untyped, so OldMap must be exactly the type it was stored as;
// PerAgentFilterConvert compares descriptions before it picks the instantiation.
template <class OldMap>
void ConvertOldMap(PerAgentClipResourceFilter& filter, const void* source) {
    for (const auto& [agent, resources] : *static_cast<const OldMap*>(source))
        ConvertOldEntry(filter, agent, resources);
}

// 6: from the older map of agent names to resource-name sets; anything else by default.
int PerAgentFilterConvert(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    const auto* data = static_cast<MetaConvertValueData*>(pUserData);
    auto& filter = *static_cast<PerAgentClipResourceFilter*>(pObj);
    if (data->mpFromObjDesc == GetTypeDescription<OldFilterMap>()) {
        // A null source still counts as converted: the filter keeps what it held and the operation
        // succeeds.
        if (data->mpFromObj != nullptr)
            ConvertOldMap<OldFilterMap>(filter, data->mpFromObj);
        return eMetaOp_Succeed;
    }
    // The same content under a case-insensitive comparer is a different C++ type with its own
    // description, so it needs its own test and its own cast.
    if (data->mpFromObjDesc == GetTypeDescription<OldFilterMapNoCase>()) {
        if (data->mpFromObj != nullptr)
            ConvertOldMap<OldFilterMapNoCase>(filter, data->mpFromObj);
        return eMetaOp_Succeed;
    }
    return MetaOperation_ConvertValue(pObj, desc, member, pUserData);
}

// 6: from a plain int32; anything else by default.
int AutoActStatusConvert(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    // Anything but an int source goes to the default conversion before the source pointer is read
    // as an int32.
    const auto* data = static_cast<MetaConvertValueData*>(pUserData);
    if (data->mpFromObjDesc != GetTypeDescription<int>())
        return MetaOperation_ConvertValue(pObj, desc, member, pUserData);
    if (data->mpFromObj != nullptr)
        static_cast<AutoActStatus*>(pObj)->m_Status = *static_cast<const int32_t*>(data->mpFromObj);
    return eMetaOp_Succeed;
}

// The records are static so that they outlive this call. Each Add takes a record of its own, so
// the array size has to grow with the number of members.
void DescribeClipResourceFilter(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<ClipResourceFilter>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResources", KV_META_OFFSET_OF(ClipResourceFilter, mResources),
                GetTypeDescription<Set<Symbol>>());
    members.Add(sMembers[1], "mbExclusiveMode", KV_META_OFFSET_OF(ClipResourceFilter, mbExclusiveMode),
                GetTypeDescription<bool>());
}

void DescribePerAgentClipResourceFilter(MetaClassDescription* desc) {
    using Filter = PerAgentClipResourceFilter;
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Filter>::kTable;
    // Makes PerAgentFilterConvert the handler for convert requests on this type; it passes on to
    // the default whatever is not one of the two old maps.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_ConvertValue, &PerAgentFilterConvert);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mIncludedAgents", KV_META_OFFSET_OF(Filter, mIncludedAgents),
                GetTypeDescription<decltype(Filter::mIncludedAgents)>());
    members.Add(sMembers[1], "mExcludedAgents", KV_META_OFFSET_OF(Filter, mExcludedAgents),
                GetTypeDescription<decltype(Filter::mExcludedAgents)>());
    members.Add(sMembers[2], "mbExclusiveMode", KV_META_OFFSET_OF(Filter, mbExclusiveMode), GetTypeDescription<bool>());
}

void DescribeAutoActStatus(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<AutoActStatus>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_ConvertValue, &AutoActStatusConvert);
    MetaMemberList members(desc);
    // Described as a plain int with the enum-values flag, which fits the int32_t field.
    members.Add(sMembers[0], "m_Status", KV_META_OFFSET_OF(AutoActStatus, m_Status), GetTypeDescription<int>(),
                kMetaMember_EnumValues);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ClipResourceFilter>::Get() {
    return MetaBuildDescription<ClipResourceFilter>(&DescribeClipResourceFilter);
}

MetaClassDescription* MetaTypeDescriptor<PerAgentClipResourceFilter>::Get() {
    return MetaBuildDescription<PerAgentClipResourceFilter>(&DescribePerAgentClipResourceFilter);
}

MetaClassDescription* MetaTypeDescriptor<AutoActStatus>::Get() {
    return MetaBuildDescription<AutoActStatus>(&DescribeAutoActStatus);
}

// Called for the effect of asking: the returned descriptions are not needed here.
void Chore_RegisterClipFilterTypes() {
    GetTypeDescription<ClipResourceFilter>();
    GetTypeDescription<PerAgentClipResourceFilter>();
    GetTypeDescription<AutoActStatus>();
}
