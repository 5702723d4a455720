#pragma once
// ChoreAgent: one named participant of a chore: the agent name, the indices of the chore
// resources that act on it (no duplicates), how it is attached while the chore plays and
// the rule that enables it.
//
// Every agent may own two agent resources, found and created by name: the blocking
// resource ("<agent> blocking", priority 100000, flag 0x10) and the path-blocking resource
// ("<agent> path blocking", 90000, 0x800). With the agent's own resource (named like the
// agent) they follow the agent when it is renamed.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/rules/Rules.h"

class Chore;
class ChoreResource;

// The binding of a chore agent to an actor.
struct ActorAgentBinding {
    String mActorName;
};

// Bits of ChoreAgent::mFlags.
enum ChoreAgentFlags : int32_t {
    eChoreAgentNoBlockingKeys = 0x1,
    eChoreAgentIsChoreAgent = 0x4,  // the agent that stands for the chore itself
};

inline constexpr const char* kChoreBlockingSuffix = " blocking";
inline constexpr const char* kChorePathBlockingSuffix = " path blocking";
constexpr int32_t kChoreBlockingPriority = 100000;
constexpr int32_t kChorePathBlockingPriority = 90000;

class ChoreAgent {
public:
    struct Attachment {
        bool mbDoAttach = false;
        String mAttachTo;
        String mAttachToNode;
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;
    };

    ChoreAgent();
    ChoreAgent(const ChoreAgent& other) = default;
    ChoreAgent& operator=(const ChoreAgent&) = delete;

    void SetChore(const Ptr<Chore>& chore) { mpChore = chore; }
    Ptr<Chore> GetChore() const { return mpChore; }
    const String& GetAgentName() const { return mAgentName; }
    int GetNumResources() const { return mResources.GetSize(); }
    int GetResourceIndex(int i) const { return mResources[i]; }
    // Appends `index` unless it is listed.
    void AddResourceIndex(int index);
    // Removes every entry equal to `index` and lowers every greater one by one.
    void RemoveResourceIndex(int index);
    // Removes every entry equal to `index`, nothing renumbered.
    void RemoveResourceIndexOnly(int index);
    void SetIsChoreAgent(bool on);
    // The first resource of the chore named like the agent (as a Symbol), or null.
    Ptr<ChoreResource> GetAgentResource() const;
    // The blocking and path-blocking resources; with `create`, added when missing.
    Ptr<ChoreResource> GetBlockingResource(bool create);
    Ptr<ChoreResource> GetPathBlockingResource(bool create);
    // Renames the agent; its own, blocking and path-blocking resources follow (none is made).
    void SetAgentName(const String& name);

    Ptr<Chore> mpChore;
    String mAgentName;
    ActorAgentBinding mAABinding;
    Flags mFlags;
    DCArray<int> mResources;
    Attachment mAttachment;
    Rule mAgentEnabledRule;

private:
    Ptr<ChoreResource> GetNamedAgentResource(const char* suffix, int32_t priority, int32_t flag, bool create);
};

KV_META_STRUCT_NAME(ActorAgentBinding)
KV_META_CLASS_NAME(ChoreAgent)
KV_META_TYPE_NAME(ChoreAgent::Attachment, "struct ChoreAgent::Attachment")
KV_META_DECLARE_TYPE(ActorAgentBinding)
KV_META_DECLARE_TYPE(ChoreAgent)
KV_META_DECLARE_TYPE(ChoreAgent::Attachment)
