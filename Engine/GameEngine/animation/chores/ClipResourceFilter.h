#pragma once
// The clip filters of chores and the acting status of chore resources.
//
// ClipResourceFilter decides which resources of one agent get a playback controller: with
// mbExclusiveMode false only the listed resources pass, with true every resource but the
// listed ones (a default filter passes everything). PerAgentClipResourceFilter decides which
// agents of a chore are instanced, each with its own clip filter: an agent listed in
// mIncludedAgents is included with that filter; otherwise, in exclusive mode, every agent
// not in mExcludedAgents is included with no filter; outside exclusive mode no other agent
// is. Agent names match without regard to case.
//
// Older data stored the per-agent filter as a map from agent name to a set of resource
// names ("Chore Clip Filter All" standing for every agent or every resource) and the acting
// status as a plain int32: operation 6 of the two types converts those forms.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/text/TextConstants.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct ClipResourceFilter {
    Set<Symbol> mResources;
    bool mbExclusiveMode = true;

    // Whether the resource named `resource` passes.
    bool Passes(const Symbol& resource) const { return mResources.contains(resource) != mbExclusiveMode; }
};

struct PerAgentClipResourceFilter {
    Map<String, ClipResourceFilter, StringCompareCaseInsensitive> mIncludedAgents;
    Set<String, StringCompareCaseInsensitive> mExcludedAgents;
    bool mbExclusiveMode = true;

    // Whether the agent is included. *pOutFilter is always written: the agent's own clip
    // filter when it is listed in mIncludedAgents, else null.
    bool IsAgentIncluded(const String& agent, const ClipResourceFilter** pOutFilter) const;
    bool IsAgentIncluded(const String& agent) const;
    // Whether the resource `resource` of the agent passes both levels.
    bool Passes(const String& agent, const Symbol& resource) const;
};

// The acting status kept by every chore resource.
struct AutoActStatus {
    int32_t m_Status = 0;
};

KV_META_STRUCT_NAME(ClipResourceFilter)
KV_META_STRUCT_NAME(PerAgentClipResourceFilter)
KV_META_STRUCT_NAME(AutoActStatus)
KV_META_DECLARE_TYPE(ClipResourceFilter)
KV_META_DECLARE_TYPE(PerAgentClipResourceFilter)
KV_META_DECLARE_TYPE(AutoActStatus)

// The text that stands for every agent or every resource in the older stored filter form is
// kChoreClipFilterAll (core/text/TextConstants.h).

// Builds the three descriptions, in this order (start-up registration).
void Chore_RegisterClipFilterTypes();
